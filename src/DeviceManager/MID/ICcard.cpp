// Contact cards: argument checks, record conversion, one re-initialisation
// on a muted card, and results mapped to the legacy codes. APDU traces show
// the command header and lengths only: a VERIFY command carries the PIN.
#include "ICcard.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mid_support.h"
#include "osal.h"

// Fixes the byte layout of the command and response records; a field change that moves these
// offsets fails the build.
static_assert(sizeof(IccApduSend) == 520 && offsetof(IccApduSend, Lc) == 4 &&
                  offsetof(IccApduSend, DataIn) == 6 && offsetof(IccApduSend, Le) == 518,
              "IccApduSend layout");
static_assert(sizeof(IccApduResp) == 516 && offsetof(IccApduResp, DataOut) == 2 &&
                  offsetof(IccApduResp, SWA) == 514,
              "IccApduResp layout");
static_assert(sizeof(ST_APDU_REQ) == 524, "platform command record");

// One process-wide setting for every slot: IccAutoResp sets it, and IccIsoCommand passes it to
// each exchange.
int32_t iAutorespFlag = 1;

namespace {

// Pairs of a platform result and a legacy code, read by getICCErrorNO through mid::map_code; 0
// maps to 0.
constexpr mid::CodePair ICC_ERR_ARRAY[] = {
    {0, 0},      {-2800, 32}, {-2802, 1},  {-2803, 51}, {-2804, 50}, {-2810, 49},
    {-2811, 52}, {-2812, 61}, {-2813, 53}, {-2814, 55}, {-2815, 56}, {-2816, 59},
    {-2817, 62}, {-2818, 54}, {-2819, 57}, {-2820, 60}, {-2821, 6},  {-2841, 66},
    {-2842, 29}, {-2851, 17}, {-2852, 18}, {-2855, 24}, {-2856, 26}, {-2857, 25},
};
// Catches a pair added or removed without checking the count.
static_assert(sizeof(ICC_ERR_ARRAY) / sizeof(ICC_ERR_ARRAY[0]) == 24, "24 pairs");

bool channel_ok(uint8_t slot) {
  // Only the low three bits select the channel: 0, 2, 3, 4 and 5 are accepted, and 1, 6 and 7 are
  // refused.
  switch (slot & 7) {
    case 0: case 2: case 3: case 4: case 5: return true;
    default: return false;
  }
}

// Codes of a failed power-up, fixed before the table.
int init_failure_code(int ch, int r) {
  // Power-up results that differ from the table: -2800 gives 2 on channel 0 but 51 elsewhere, and
  // -2803 gives 1 where the table has 51.
  switch (r) {
    case -2800: return ch == 0 ? 2 : 51;
    case -1004: return 4;
    case -2821: return 6;
    case -2803: return 1;
    default: return getICCErrorNO(r) & 0xFF;
  }
}

void trace_command(const char* what, const ST_APDU_REQ& req) {
  // Only the four header bytes and the lengths are printed, never DataIn.
  MIDLOG(MID_ERR, "%s[%02X %02X %02X %02X] Lc=%d Le=%d", what, req.Cmd[0], req.Cmd[1], req.Cmd[2], req.Cmd[3],
         static_cast<int>(req.LC), static_cast<int>(req.LE));
}

}  // namespace

namespace mid {
uint8_t icc_option_byte(uint8_t slot) {
  // Slot bits 3-5 become option bits 0-2, bit 6 becomes 0x10 and bit 7 becomes 0x20. Slot 0x4A
  // gives option 0x11 on channel 2.
  return static_cast<uint8_t>(((slot >> 3) & 7) | ((slot & 0x40) ? 0x10 : 0) | ((slot & 0x80) ? 0x20 : 0));
}
}  // namespace mid

extern "C" {

int getICCErrorNO(int platform_result) { return mid::map_code(ICC_ERR_ARRAY, platform_result, platform_result); }

int IccInit(uint8_t slot, uint8_t* atr) {
  if (!atr) {
    MIDLOG(MID_ERR, "IccInit:ATR is NULL");
    return 5;
  }
  if (!channel_ok(slot)) {
    MIDLOG(MID_ERR, "IccInit:slot is error:%d", slot);
    return 4;
  }
  int ch = slot & 7;
  uint8_t option = mid::icc_option_byte(slot);
  int r = 0;
  // Up to three close-then-open tries. -1004 stops at once with code 4; three other failures give
  // code 7.
  for (int attempt = 0; attempt < 3; ++attempt) {
    OsIccClose(ch);
    r = OsIccOpen(ch);
    if (r == 0) break;
    if (r == -1004) {
      MIDLOG(MID_ERR, "IccInit:OsIccOpen return :%d", r);
      return 4;
    }
  }
  if (r != 0) {
    MIDLOG(MID_ERR, "IccInit:OsIccOpen return :%d", r);
    return 7;
  }
  r = OsIccInit(ch, option, atr);
  if (r == 0) return 0;
  MIDLOG(MID_ERR, "IccInit:OsIccInit return :%d", r);
  return init_failure_code(ch, r);
}

int IccClose(uint8_t slot) {
  if (!channel_ok(slot)) {
    MIDLOG(MID_ERR, "IccClose:solt is error:%d", slot);
    return 4;
  }
  int r = OsIccClose(slot & 7);
  if (r != 0) MIDLOG(MID_ERR, "IccClose:OsIccClose return:%d", r);
  return getICCErrorNO(r) & 0xFF;
}

int IccAutoResp(uint8_t slot, uint8_t flag) {
  if (!channel_ok(slot)) {
    MIDLOG(MID_ERR, "IccAutoResp:solt is error:%d", slot);
    return 4;
  }
  if (flag != 0 && flag != 1) {
    MIDLOG(MID_ERR, "IccAutoResp:autoresp is error:%d", flag);
    return 8;
  }
  iAutorespFlag = flag;
  return 0;
}

int IccIsoCommand(uint8_t slot, const IccApduSend* send, IccApduResp* resp) {
  if (!send || !resp) {
    MIDLOG(MID_ERR, "IccIsoCommand:para have NULL");
    return 8;
  }
  if (!channel_ok(slot)) {
    MIDLOG(MID_ERR, "IccIsoCommand:solt is error:%d", slot);
    return 4;
  }
  // 512 is the size of DataIn in both records, so a longer Lc is refused before anything is
  // copied.
  if (send->Lc > 512) {
    MIDLOG(MID_ERR, "IccIsoCommand:LC too long:%d", send->Lc);
    return 5;
  }
  int ch = slot & 7;
  ST_APDU_REQ req{};
  std::memcpy(req.Cmd, send->Command, 4);
  req.LC = send->Lc;
  std::memcpy(req.DataIn, send->DataIn, sizeof req.DataIn);
  req.LE = send->Le;
  ST_APDU_RSP rsp{};
  int r = OsIccExchange(ch, iAutorespFlag, &req, &rsp);
  // -2801 gets one power-up and one more exchange on the same request. A failed power-up wipes the
  // request and returns its own code.
  if (r == -2801) {
    uint8_t atr[64];
    int ri = OsIccInit(ch, mid::icc_option_byte(slot), atr);
    if (ri != 0) {
      MIDLOG(MID_ERR, "IccIsoCommand:OsIccInit return:%d", ri);
      std::memset(&req, 0, sizeof req);
      return init_failure_code(ch, ri);
    }
    rsp = ST_APDU_RSP{};
    r = OsIccExchange(ch, iAutorespFlag, &req, &rsp);
  }
  // The response length is clamped to 0..512, the size of DataOut.
  int len = std::clamp<int>(rsp.LenOut, 0, 512);
  resp->LenOut = static_cast<uint16_t>(len);
  // The response is copied out even when the exchange failed, so the caller sees whatever status
  // words came back.
  std::memcpy(resp->DataOut, rsp.DataOut, sizeof resp->DataOut);
  resp->SWA = rsp.SWA;
  resp->SWB = rsp.SWB;
  if (r != 0) {
    MIDLOG(MID_ERR, "IccIsoCommand:OsIccExchange return:%d,p1=%d", r, slot);
    trace_command("POS-->IC CARD", req);
  }
  // The request is wiped on both paths, after the failure trace has read its header.
  OPENSSL_cleanse(&req, sizeof req);  // may hold an offline PIN
  if (r != 0) {
    // These results have fixed codes ahead of the table; -2801 here means the retry also failed.
    switch (r) {
      case -2803: return 1;
      case -2800: return 2;
      case -2802: return 3;
      case -1004: return 4;
      case -2821: return 6;
      case -2801:
      case -1006: return 7;
      default: return getICCErrorNO(r) & 0xFF;
    }
  }
  MIDLOG(MID_TRACE, "IC_IsoCommand");
  MIDLOG(MID_TRACE, "POS-->IC CARD[%02X %02X %02X %02X] Lc=%d Le=%d", send->Command[0], send->Command[1],
         send->Command[2], send->Command[3], send->Lc, send->Le);
  MIDLOG(MID_TRACE, "POS<--IC CARD[%d bytes] SW=%02X%02X", len, rsp.SWA, rsp.SWB);
  return 0;
}

int IccDetect(uint8_t slot) {
  if (!channel_ok(slot)) {
    MIDLOG(MID_ERR, "IccDetect:solt is error:%d", slot);
    return 4;
  }
  int ch = slot & 7;
  int r = OsIccDetect(ch);
  // -1006 gets the channel opened once and the card detected again.
  if (r == -1006) {
    OsIccOpen(ch);
    r = OsIccDetect(ch);
  }
  if (r != 0 && r != -2800) MIDLOG(MID_WARN, "OsIccDetect return %d", r);
  // Every failure is reported as 255, whatever the platform result; -2800 is just not logged.
  return r == 0 ? 0 : 255;
}

}  // extern "C"
