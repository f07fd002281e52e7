// Contactless cards and Mifare: argument checks, record conversion and the
// legacy result codes. Mifare sector keys and APDU data stay out of the log.
#include "picc.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "mid_support.h"
#include "osal.h"

// The platform parameter record is 268 bytes. PiccSetup reads and writes its 32-bit fields by byte
// offset.
static_assert(sizeof(ST_PICC_PARAM) == 268, "platform contactless parameters");

namespace {

// Pairs of platform contactless result and one-byte legacy code. Several platform codes share one
// legacy code: -2901, -2902 and -2905 all give 6.
constexpr mid::CodePair kPiccCodes[] = {
    {0, 0},     {-2951, 1},  {-2953, 2},  {-2903, 3},  {-2904, 4},  {-2901, 6},  {-2902, 6},
    {-2905, 6}, {-2955, 19}, {-2956, 19}, {-2957, 19}, {-2958, 19}, {-2910, 22}, {-2906, 23},
    {-2907, 23}, {-2909, 23}, {-2913, 23}, {-2908, 24}, {-2954, 27}, {-2952, 255},
};

// The platform code used for argument errors; the table maps it to legacy 1.
constexpr int kArgError = -2951;

// Legacy flag offset -> platform field byte offset (the value follows the flag).
struct ParaMap {
  // Offset of the presence byte in the legacy record; the value starts one byte after it.
  int flag;
  // Byte offset of the 32-bit field in ST_PICC_PARAM, read as Field[offset / 4].
  int field;
  bool wide;  // 16-bit value
};
// Legacy offsets 17 and 19 both refer to the field at 16. When a write has both flags set, 19 is
// applied last and wins. Only offset 23 carries two bytes, low byte first.
constexpr ParaMap kParaMap[] = {
    {17, 16, false}, {19, 16, false}, {21, 36, false}, {23, 4, true},   {32, 40, false},
    {34, 52, false}, {36, 20, false}, {38, 24, false}, {40, 28, false}, {42, 44, false},
    {44, 60, false}, {46, 56, false}, {48, 48, false},
};

// Writes a two-byte failure answer: length 2, then r / 256, then r's low byte. For -2903 that
// gives 2, 0xF5, 0xA9, which are -11 and -87 in two's complement.
void put_failure(uint8_t* other, int r) {
  if (!other) return;
  other[0] = 2;
  other[1] = static_cast<uint8_t>(r / 256);
  other[2] = static_cast<uint8_t>(r & 0xFF);
}

// Appends a length-prefixed platform answer to the other data, within the
// 255 bytes its length byte can count.
void append(uint8_t* other, const uint8_t* answer) {
  // other[0] holds the used length. With 250 bytes used and a 10-byte answer, only 5 bytes are
  // copied and the length stops at 255.
  size_t room = 255 - other[0];
  size_t n = std::min<size_t>(answer[0], room);
  std::memcpy(other + 1 + other[0], answer + 1, n);
  other[0] = static_cast<uint8_t>(other[0] + n);
}

}  // namespace

extern "C" {

// A code with no pair is cut to its low byte, so -2999 gives 73.
uint8_t convert_return_code(int platform_result) {
  return static_cast<uint8_t>(mid::map_code(kPiccCodes, platform_result, platform_result & 0xFF));
}

int PiccOpen(void) {
  int r = OsPiccOpen();
  if (r != 0) MIDLOG(MID_ERR, "PiccOpen:OsPiccOpen return %d", r);
  return convert_return_code(r);
}

int PiccSetup(uint8_t mode, PiccPara* para) {
  if (!para) {
    MIDLOG(MID_ERR, "PiccSetup:P2 is NULL");
    return convert_return_code(kArgError);
  }
  ST_PICC_PARAM p{};
  // A field byte offset of 36 refers to Field[9].
  auto field = [&p](int off) -> int32_t& { return p.Field[off / 4]; };
  uint8_t* b = para->raw;
  // A read fills bytes 0-14 with fixed texts, sets each mapped presence byte to 1 followed by its
  // value, and writes 1 and 0 into bytes 30 and 31.
  if (mode == 'R' || mode == 'r') {
    int r = OsPiccGetParam(&p);
    if (r != 0) {
      MIDLOG(MID_ERR, "PiccSetup:OsPiccGetParam return:%d", r);
      return convert_return_code(r);
    }
    std::memcpy(b, "1.01A", 5);
    std::memcpy(b + 5, "2006.08.25", 10);
    for (const auto& m : kParaMap) {
      b[m.flag] = 1;
      int32_t v = field(m.field);
      b[m.flag + 1] = static_cast<uint8_t>(v);
      if (m.wide) b[m.flag + 2] = static_cast<uint8_t>(v >> 8);
    }
    b[30] = 1;
    b[31] = 0;
    return 0;
  }
  // A write starts from the platform's current values and replaces only fields whose presence byte
  // is exactly 1, so unflagged fields are written back unchanged.
  if (mode == 'W' || mode == 'w') {
    int r = OsPiccGetParam(&p);
    if (r != 0) {
      MIDLOG(MID_ERR, "PiccSetup:OsPiccGetParam return:%d", r);
      return convert_return_code(r);
    }
    for (const auto& m : kParaMap) {
      if (b[m.flag] != 1) continue;
      field(m.field) = m.wide ? (b[m.flag + 1] | (b[m.flag + 2] << 8)) : b[m.flag + 1];
    }
    r = OsPiccSetParam(&p);
    if (r != 0) MIDLOG(MID_ERR, "PiccSetup:OsPiccSetParam return:%d (%d bytes)", r, static_cast<int>(sizeof p));
    return convert_return_code(r);
  }
  // Any mode other than R or W, in either case, is an argument error.
  MIDLOG(MID_ERR, "PiccSetup:P1 is error, P1=%d", mode);
  return convert_return_code(kArgError);
}

int PiccDetect(uint8_t mode, uint8_t* card_type, uint8_t* serial, uint8_t* cid, uint8_t* other) {
  // cid is cleared first, even when detection fails.
  if (cid) *cid = 0;
  switch (mode) {
    // Modes 0 and 1 take a type A or B card; A and M ask for type A, and B for type B.
    case 0: case 1: case 'A': case 'a': case 'B': case 'b': case 'M': case 'm': break;
    default:
      MIDLOG(MID_ERR, "PiccDetect:P1 is error:%d", mode);
      put_failure(other, kArgError);
      return convert_return_code(kArgError);
  }
  // Platform answers carry a length byte: 256 bytes hold any of them.
  uint8_t atq[256] = {0}, uid[256] = {0}, sak[256] = {0}, res[256] = {0}, data[256] = {0};
  char type = 0;
  int r = OsPiccPoll(&type, atq);
  if (r != 0) {
    MIDLOG(MID_ERR, "PiccDetect:OsPiccPoll return:%d", r);
    put_failure(other, r);
    return convert_return_code(r);
  }
  bool a_mode = mode == 'A' || mode == 'a' || mode == 'M' || mode == 'm';
  bool b_mode = mode == 'B' || mode == 'b';
  // A card type other than A or B, or one that conflicts with the mode, ends with -2903, which is
  // legacy 3.
  if ((type == 'A' && b_mode) || (type == 'B' && a_mode) || (type != 'A' && type != 'B')) {
    MIDLOG(MID_ERR, "PiccDetect:P1=%d, CardType=%d", mode, type);
    put_failure(other, -2903);
    return convert_return_code(-2903);
  }
  // data collects the ATQ, then the SAK for non-B cards, then the activation answer. It reaches
  // other only when every step succeeds.
  append(data, atq);
  // atq[1], the first ATQ data byte, is passed on to anticollision.
  r = OsPiccAntiSel(type, uid, atq[1], sak);
  if (r != 0) {
    MIDLOG(MID_ERR, "PiccDetect:OsPiccAntiSel return:%d", r);
    put_failure(other, r);
    return convert_return_code(r);
  }
  // A type A card whose SAK lacks bit 0x20 is treated as Mifare ('M').
  if (type == 'A' && !(sak[1] & 0x20)) type = 'M';
  if (card_type) *card_type = static_cast<uint8_t>(type);
  if (type != 'B') append(data, sak);
  // The serial is length-prefixed and cut to PICC_SERIAL_SIZE - 1 bytes. card_type and serial are
  // written before the Mifare check, so the mismatch failure below still leaves them set.
  if (serial) {
    size_t n = std::min<size_t>(uid[0], PICC_SERIAL_SIZE - 1);
    serial[0] = static_cast<uint8_t>(n);
    std::memcpy(serial + 1, uid + 1, n);
  }
  if (type == 'M') {
    // Mifare cards succeed only in M mode, and return 0 there without activation and without
    // writing other.
    if (mode == 'M' || mode == 'm') return 0;
    MIDLOG(MID_ERR, "PiccDetect:P1=%d, CardType=%d", mode, type);
    put_failure(other, -2903);
    return convert_return_code(-2903);
  }
  r = OsPiccActive(type, res);
  if (r != 0) {
    MIDLOG(MID_ERR, "PiccDetect:OsPiccActive return:%d", r);
    put_failure(other, r);
    return convert_return_code(r);
  }
  append(data, res);
  if (other) std::memcpy(other, data, 1 + static_cast<size_t>(data[0]));
  return 0;
}

int PiccIsoCommand(uint8_t cid, const IccApduSend* send, IccApduResp* resp) {
  // cid must be below 15, and Lc at most 512.
  if (cid >= 15) {
    MIDLOG(MID_ERR, "PiccIsoCommand:cid error=%d", cid);
    return convert_return_code(kArgError);
  }
  if (!send || !resp) {
    MIDLOG(MID_ERR, "PiccIsoCommand:p2 or p3 is NULL");
    return convert_return_code(kArgError);
  }
  if (send->Lc > 512) {
    MIDLOG(MID_ERR, "PiccIsoCommand:LC too long:%d", send->Lc);
    return convert_return_code(kArgError);
  }
  ST_APDU_REQ req{};
  std::memcpy(req.Cmd, send->Command, 4);
  req.LC = send->Lc;
  if (send->Lc) std::memcpy(req.DataIn, send->DataIn, send->Lc);
  req.LE = send->Le;
  ST_APDU_RSP rsp{};
  int r = OsPiccIsoCommand(cid, &req, &rsp);
  // The request copy holds the APDU data, so it is cleared right after the call.
  std::memset(&req, 0, sizeof req);
  if (r != 0) {
    MIDLOG(MID_ERR, "PiccIsoCommand:OsPiccIsoCommand return:%d [%02X %02X %02X %02X] Lc=%d", r, send->Command[0],
           send->Command[1], send->Command[2], send->Command[3], send->Lc);
    return convert_return_code(r);
  }
  // The platform's length is clamped to 0-512 before it is reported; the whole DataOut buffer is
  // copied regardless.
  int len = std::clamp<int>(rsp.LenOut, 0, 512);
  resp->LenOut = static_cast<uint16_t>(len);
  std::memcpy(resp->DataOut, rsp.DataOut, sizeof resp->DataOut);
  resp->SWA = rsp.SWA;
  resp->SWB = rsp.SWB;
  // The trace logs only the command header, the lengths and the status words.
  MIDLOG(MID_TRACE, "PICC_IsoCommand");
  MIDLOG(MID_TRACE, "POS-->PICC CARD[%02X %02X %02X %02X] Lc=%d Le=%d", send->Command[0], send->Command[1],
         send->Command[2], send->Command[3], send->Lc, send->Le);
  MIDLOG(MID_TRACE, "POS<--PICC CARD[%d bytes] SW=%02X%02X", len, rsp.SWA, rsp.SWB);
  return 0;
}

int PiccRemove(uint8_t mode, uint8_t cid) {
  // The mode check ignores case, but the mode is passed to the platform as given.
  int m = std::toupper(mode);
  if (m != 'R' && m != 'E' && m != 'H') {
    MIDLOG(MID_ERR, "OsPiccRemove p1 error:%d", mode);
    return convert_return_code(kArgError);
  }
  if (cid >= 15) {
    MIDLOG(MID_ERR, "OsPiccRemove p2 error:%d", cid);
    return convert_return_code(kArgError);
  }
  int r = OsPiccRemove(static_cast<char>(mode), cid);
  if (r != 0) MIDLOG(MID_ERR, "PiccRemove:OsPiccRemove return:%d,p1=%d,p2=%d", r, mode, cid);
  return convert_return_code(r);
}

int PiccClose(void) {
  int r = OsPiccClose();
  if (r != 0) MIDLOG(MID_ERR, "PiccClose:OsPiccClose return:%d", r);
  return convert_return_code(r);
}

int M1Authority(uint8_t type, uint8_t block, const uint8_t* pwd, const uint8_t* serial) {
  if (!pwd || !serial) {
    MIDLOG(MID_ERR, "M1Authority para have NULL");
    return convert_return_code(kArgError);
  }
  // The key type is passed on in upper case; pwd and serial are never logged.
  int t = std::toupper(type);
  if (t != 'A' && t != 'B') {
    MIDLOG(MID_ERR, "M1Authority p1 error:%d", type);
    return convert_return_code(kArgError);
  }
  int r = OsMifareAuthority(serial, block, static_cast<uint8_t>(t), pwd);
  if (r != 0) MIDLOG(MID_ERR, "M1Authority:OsMifareAuthority return:%d,p1=%d,p2=%d", r, type, block);
  return convert_return_code(r);
}

int M1ReadBlock(uint8_t block, uint8_t* data) {
  if (!data) {
    MIDLOG(MID_ERR, "M1ReadBlock para error");
    return convert_return_code(kArgError);
  }
  int r = OsMifareOperate('R', block, data, 0);
  if (r != 0) MIDLOG(MID_ERR, "M1ReadBlock:OsMifareOperate return:%d,p1=%d", r, block);
  return convert_return_code(r);
}

int M1WriteBlock(uint8_t block, const uint8_t* data) {
  // Block 0 is refused before anything else, with -2904, which is legacy 4.
  if (block == 0) {
    MIDLOG(MID_ERR, "M1WriteBlock p1 error,p1=0");
    return convert_return_code(-2904);
  }
  if (!data) {
    MIDLOG(MID_ERR, "M1WriteBlock para error");
    return convert_return_code(kArgError);
  }
  uint8_t buf[16];
  // The 16 block bytes are copied to a local buffer before the call.
  std::memcpy(buf, data, sizeof buf);
  int r = OsMifareOperate('W', block, buf, 0);
  if (r != 0) MIDLOG(MID_ERR, "M1WriteBlock:OsMifareOperate return:%d,p1=%d", r, block);
  return convert_return_code(r);
}

int M1Operate(uint8_t op, uint8_t block, uint8_t* value, uint8_t update_block) {
  // Only '+', '-' and '>' are accepted; value and update_block go straight to the platform.
  if (op != '+' && op != '-' && op != '>') {
    MIDLOG(MID_ERR, "M1Operate p1 error:%d", op);
    return convert_return_code(kArgError);
  }
  int r = OsMifareOperate(op, block, value, update_block);
  if (r != 0) MIDLOG(MID_ERR, "M1Operate:OsMifareOperate return:%d,p1=%d,p2=%d,p4=%d", r, op, block, update_block);
  return convert_return_code(r);
}

// Ignores both arguments.
void PiccLight(uint8_t, uint8_t) {}

int PiccInitFelica(uint8_t rate, uint8_t polarity) {
  if (rate > 1) {
    MIDLOG(MID_ERR, "PiccInitFelica p1 error:%d", rate);
    return convert_return_code(kArgError);
  }
  if (polarity > 1) {
    MIDLOG(MID_ERR, "PiccInitFelica p2 error:%d", polarity);
    return convert_return_code(kArgError);
  }
  // Polarity is inverted for the platform: legacy 0 becomes 1, and 1 becomes 0.
  int r = OsPiccInitFelica(rate, static_cast<uint8_t>(1 - polarity));
  if (r != 0) MIDLOG(MID_ERR, "PiccInitFelica:OsPiccInitFelica return:%d,p1=%d,p2=%d", r, rate, polarity);
  return convert_return_code(r);
}

int PiccCmdExchange(uint32_t len, const uint8_t* in, uint32_t* out_len, uint8_t* out) {
  // len is read as signed, so 0 and values of 0x80000000 or more are refused.
  if (static_cast<int32_t>(len) <= 0 || !in || !out_len || !out) {
    MIDLOG(MID_ERR, "PiccCmdExchange para error");
    return convert_return_code(kArgError);
  }
  int n = 0;
  // out_len is set only on success, to the count the platform reports.
  int r = OsPiccTransfer(in, static_cast<int>(len), out, &n);
  if (r != 0) {
    MIDLOG(MID_ERR, "PiccCmdExchange:OsPiccTransfer return:%d,p1=%u", r, len);
    return convert_return_code(r);
  }
  *out_len = static_cast<uint32_t>(n);
  return 0;
}

}  // extern "C"
