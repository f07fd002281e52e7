// The read-card API: one call shows the card-entry page, reads the card and
// runs the contact or contactless transaction up to the first decision; an
// online transaction may be kept open for the host's answer.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "emvflow_internal.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"

int g_iReadCardMode = 0;  // 0 nothing open, 1 magstripe, 2 contact kept, 3 contactless kept

namespace emvflow {

EmvProc stgEmvProc;
char track_info[380];
ReadSettings g_read;
int g_bypassFlag = 0;

namespace {
constexpr char kVersion[] = "EMVAPI20240614ZQW";
constexpr int kWorkSize = 4000;   // the kernel's work buffer, per transaction
constexpr int kExtraSize = 256;   // TLVs added to a contactless transaction
// set_rf_aidlist_flag: an application setting that holds until it is set
// again, so it lives outside the settings each read starts afresh.
int g_rfAidListFlag = 0;
// Sequence counter (9F41) when the application gives none: one up per read.
int g_runningSerial = 0;
// The kernel was started and its end (EMV_End or EMV_Rf_End) is still due.
bool g_endOwed = false;

// Card-entry page results.
constexpr int kPageCancelled = 0;
constexpr int kPageSwiped = 2;
constexpr int kPageInserted = 3;
constexpr int kPageTapped = 4;
constexpr int kPageTimedOut = 5;

// card_emv_free's kinds and emv_pack_out's.
constexpr int kFreeContact = 0;
constexpr int kFreeContactless = 1;
constexpr int kPackContact = 2;
constexpr int kPackContactless = 3;
}  // namespace

// Upper-case hex of bytes.
std::string hex(const Bytes& b) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t c : b) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

// Bytes of a hex text, up to the first pair that is not hex.
Bytes unhex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    auto nib = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1; };
    int hi = nib(s[i]), lo = nib(s[i + 1]);
    if (hi < 0 || lo < 0) break;
    b.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return b;
}

// The value of the digits of an amount text (other characters skipped).
uint64_t digits_value(const char* text, size_t maxLen) {
  uint64_t v = 0;
  for (size_t i = 0; text && i < maxLen && text[i]; i++)
    if (text[i] >= '0' && text[i] <= '9') v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  return v;
}

// One line of the platform's log, tagged with the calling function.
void log(const char* func, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  osl_log(3, "emv", "[DBG][%u][%-8s][%-16s] %s", static_cast<unsigned>(osl_RunTick()), "emv", func, text);
}

void wipe(void* p, size_t n) {
  if (p) explicit_bzero(p, n);
}

// The redaction rule of the whole system: never more than the first six and
// last four digits, and at least half of the digits hidden.
std::string masked(const std::string& pan) {
  const size_t n = pan.size();
  if (n <= 10) return std::string(n, '*');
  const size_t shown = std::min<size_t>(10, n / 2), first = shown - 4;
  return pan.substr(0, first) + std::string(n - shown, '*') + pan.substr(n - 4);
}

namespace {

// Releases the transaction's buffers and, when it is still owed, ends the
// kernel's transaction: kind 0 contact, 1 contactless (with the field off).
void card_emv_free(int kind) {
  free_rf_aid_list();
  std::free(stgEmvProc.workBuf);
  std::free(stgEmvProc.extraTlv);
  stgEmvProc.workBuf = nullptr;
  stgEmvProc.extraTlv = nullptr;
  stgEmvProc.extraTlvLen = 0;
  if (g_endOwed) {
    g_endOwed = false;
    if (kind == 0) {
      EMV_End();
    } else {
      EMV_Rf_End();
      Rf_PowerDown(0);
    }
  }
}

// Fresh buffers and counters for a kernel transaction of `tranType`.
void card_emv_init(int tranType) {
  std::free(stgEmvProc.workBuf);
  stgEmvProc.workBuf = static_cast<uint8_t*>(std::calloc(kWorkSize, 1));
  stgEmvProc.workBufSize = kWorkSize;
  const int serial = g_read.in ? g_read.in->trans_serial_9f41 : 0;
  stgEmvProc.transSerial = serial > 0 ? serial : ++g_runningSerial;
  stgEmvProc.one = '1';
  stgEmvProc.otherAmountFlag = tranType == 9 ? 1 : 0;
  stgEmvProc.tranType = static_cast<uint8_t>(tranType);
  std::free(stgEmvProc.extraTlv);
  stgEmvProc.extraTlv = static_cast<uint8_t*>(std::calloc(kExtraSize, 1));
  stgEmvProc.extraTlvLen = 0;
  stgEmvProc.cvmFlag = 0;
  g_endOwed = true;
}

// Ends a transaction an earlier read kept open for completion.
void end_kept() {
  if (g_iReadCardMode == 2) card_emv_free(0);
  if (g_iReadCardMode == 3) card_emv_free(1);
  g_iReadCardMode = 0;
}

// The start of every read: nothing left open, the read's settings taken,
// the magnetic reader emptied of old swipes.
void emv_card_begin(CardIn* in) {
  end_kept();
  char ver[18] = {0};
  Emvapi_Version(ver);
  ELOG("\r\n +++++%s+++++\r\n\r\n", ver);
  g_read = ReadSettings{};
  g_bypassFlag = 0;
  g_read.in = in;
  g_read.timeout = in->timeout;
  g_read.bypass = in->bypass;
  g_read.pinInput = in->pin_input;
  g_read.showPan = in->show_pan;
  rf_save_read_card_tip_info(in->title, in->timeout);
  g_read.amount = digits_value(in->amount, 12);
  if (in->tran_type == 9) g_read.otherAmount = digits_value(in->other_amount, 12);
  qd_mag_flush();
}

// The contact kernel up to its first decision: -1 declined, 0 offline
// approval, 1 online; -7 when the card could not be started or run, other
// negative results as the kernel gave them.
int card_emv_proc(CardIn* in) {
  SetEmvFunc();
  card_emv_init(in->tran_type);
  int r = EMV_Start(&stgEmvProc);
  if (r == -1) return -7;
  if (r < 0) return r;
  if (EMV_Trans(&stgEmvProc) != 0) return -7;
  return stgEmvProc.kernelResult == -1 ? -1 : stgEmvProc.kernelResult == 1 ? 1 : 0;
}

// Entry Point's pre-processing: the contactless AID list, the callbacks and
// the TLVs the application adds.
int lc_tranc_preprocss(int tranType) {
  build_rf_aid_list();
  SetEmvRfFunc();
  g_read.rfTranType = tranType;
  card_emv_init(tranType);
  if (g_rfAidListFlag) {
    const uint8_t flag[5] = {0xDF, 0x86, 0x08, 0x01, 0x01};
    std::memcpy(stgEmvProc.extraTlv, flag, sizeof flag);
    stgEmvProc.extraTlvLen = sizeof flag;
  }
  if (g_hooks.otherTlv) {
    uint8_t buf[kExtraSize];
    int len = 0;
    if (g_hooks.otherTlv(buf, &len) == 0 && len > 0 && stgEmvProc.extraTlvLen + len <= kExtraSize) {
      std::memcpy(stgEmvProc.extraTlv + stgEmvProc.extraTlvLen, buf, static_cast<size_t>(len));
      stgEmvProc.extraTlvLen += len;
    }
  }
  const auto& list = rf_aid_list();
  return EMV_Rf_PreProcess(&stgEmvProc, list.data(), static_cast<int>(list.size()));
}

// The contactless kernel: its result, or -6 (answers unusable), -8 (over
// the limit or card gone), -2 (other failure).
int card_rf_emv_proc() {
  int r = EMV_Rf_Trans(&stgEmvProc);
  if (EMV_GetCurrentKid() == EMV_KID_RUPAY) rupay_free_lists();
  if (r == -9) return -6;
  if (r == -12) return -8;
  if (r != 0) return -2;
  return stgEmvProc.kernelResult;
}

// Packs the failure record when the kernel id (DF810C) says so.
void fail_record(CardIn* in, CardOut* out, int wantId) {
  const Bytes kid = kernel_data("DF810C");
  if (kid.size() == 1 && kid[0] == wantId) SIBS_PackFailTransRecord(in, out);
}

// What happens to a kernel transaction after a result of 0 or 1.
int keep_or_end(CardIn* in, int result, int kind) {
  if (result == 1 && in->ic_online_keep == 1) {
    g_iReadCardMode = kind == 0 ? 2 : 3;
    return 1;
  }
  if (result == 0 && in->ic_offline_free_sign == 1) return 0;  // left open: the next read replaces it
  card_emv_free(kind);
  return result;
}

// An inserted card: the kernel's result turned into the read's outcome.
int contact_read(CardIn* in, CardOut* out) {
  out->card_type = 2;
  if (g_hooks.beforePin) {
    int h = g_hooks.beforePin();
    if (h != 0) return h;
  }
  EMV_iReadingCardDisp(1);
  int r = card_emv_proc(in);
  if (r != 0 && r != 1) {
    if (r == -1) fail_record(in, out, 3);
    card_emv_free(0);
    if (r == -4) return -7;
    if (r == -1) return -1;
    if (Emv_ISErrCode(EMV_ERR_NO_APP)) return -9;
    if (Emv_ISErrCode(EMV_ERR_CARD_DATA)) return -10;
    return -2;
  }
  int p = emv_pack_out(kPackContact, r, in, out);
  if (p == -3 || p == -4) {
    card_emv_free(kFreeContact);
    return p;
  }
  return keep_or_end(in, r, kFreeContact);
}

// A tapped card: as contact_read, with the beeps that tell the cardholder
// the card may be taken away.
int contactless_read(CardIn* in, CardOut* out) {
  lc_tranc_preprocss(in->tran_type);
  out->card_type = 3;
  EMV_iReadingCardDisp(2);
  int r = card_rf_emv_proc();
  if (r != 0 && r != 1) {
    fail_record(in, out, r == -1 ? 3 : 8);
    card_emv_free(1);
    osl_beep(500);
    osl_sleep(50);
    osl_beep(500);
    if (Emv_ISErrCode(EMV_ERR_RF_ANSWER)) return -6;
    if (Emv_ISErrCode(EMV_ERR_RF_LIMIT)) return -8;
    if (Emv_ISErrCode(EMV_ERR_NO_APP)) return -9;
    return r;
  }
  osl_beep(200);
  if (g_hooks.beforePin) {
    int h = g_hooks.beforePin();
    if (h != 0) {
      card_emv_free(1);
      return h;
    }
  }
  int p = emv_pack_out(kPackContactless, r, in, out);
  if (p == -3 || p == -4) {
    card_emv_free(kFreeContactless);
    return p;
  }
  return keep_or_end(in, r, kFreeContactless);
}

// Everything after the card page, by how the card came.
int emv_card_end(CardIn* in, CardOut* out, int page) {
  qd_mag_flush();
  g_read.pinMin = in->pin_min_len;
  g_read.pinMax = in->pin_max_len;
  switch (page) {
    case kPageCancelled:
      return EMV_OUT_CANCELLED;
    case kPageTimedOut:
      return EMV_OUT_TIMEOUT;
    case kPageSwiped: {
      out->card_type = 1;
      if (in->chip_first && emv_track_is_icc(track_info) == 1) return EMV_OUT_CHIP_SWIPED;
      g_iReadCardMode = 1;
      return mag_fill(in, out);
    }
    case kPageInserted:
      return contact_read(in, out);
    case kPageTapped:
      return contactless_read(in, out);
    default:
      out->card_type = 5;
      return -2;
  }
}

}  // namespace
}  // namespace emvflow

using namespace emvflow;

extern "C" {

int emv_read_card(CardIn* in, CardOut* out) {
  if (!in || !out) return -2;
  std::memset(track_info, 0, sizeof track_info);
  emv_card_begin(in);
  const int page = emv_card_page_showd(in, in->card_prompt, track_info, in->timeout, in->read_flags);
  set_dcc_currency(in->dcc_currency);
  if (in->iAidStoreSign && (page == 3 || page == 4)) ResetAidFileName(page);
  const int result = emv_card_end(in, out, page);
  // The online PIN step turns `bypass` on for a card whose AID allows it;
  // the application's own choice is back in its record for the next card.
  in->bypass = g_read.bypass;
  // The clear tracks are in `out` enciphered now; nothing reads them again.
  wipe(track_info, sizeof track_info);
  set_default_currency();
  ELOG("outcome %d card %s exp %.4s type %d track2 %d bytes\r\n", result, masked(out->pan).c_str(), "****",
       out->card_type, out->track2_len);
  return result;
}

int emv_read_card_first_step(CardIn* in, CardOut* out) {
  if (!in || !out) return -1;
  std::memset(track_info, 0, sizeof track_info);
  emv_card_begin(in);
  if (emv_card_page_showd(in, in->card_prompt, track_info, in->timeout, 2) != 3) return -1;
  out->card_type = 2;
  SetEmvFunc();
  card_emv_init(in->tran_type);
  if (EMV_Start(&stgEmvProc) == 0) {
    std::string t2 = hex(kernel_data("57"));
    size_t sep = t2.find('D');
    std::snprintf(out->pan, sizeof out->pan, "%s", t2.substr(0, std::min<size_t>(sep, 19)).c_str());
    if (in->tag_list[0]) pack_tag_list(in, out);
  }
  card_emv_free(0);
  wipe(track_info, sizeof track_info);
  return 0;
}

int emv_online_resp_proc(int hostResult, const char* respCode, const uint8_t* issuerData, int issuerLen) {
  if (g_iReadCardMode != 2 && g_iReadCardMode != 3) return 0;
  if (!respCode) return -2;
  stgEmvProc.hostResult = hostResult;
  std::memcpy(stgEmvProc.respCode, respCode, 2);
  stgEmvProc.issuerData = const_cast<uint8_t*>(issuerData);
  stgEmvProc.issuerLen = issuerData ? issuerLen : 0;
  if (g_iReadCardMode == 2) {
    if (EMV_Final(&stgEmvProc) != 0) return -2;
    return stgEmvProc.kernelResult != 0 ? -1 : 0;
  }
  if (EMV_GetCurrentKid() != EMV_KID_RUPAY) return 0;
  int r = RuPay_completeProc(&stgEmvProc);
  return r == 0 ? 0 : r == -1 ? -1 : -2;
}

int emv_onlineresp_proc_pack(int hostResult, const char* respCode, const char* issuerHex, const char* tagListHex,
                             uint8_t* tlvOut, int* tlvLenOut) {
  if (tlvLenOut) *tlvLenOut = 0;
  if (!respCode) {
    if (g_iReadCardMode == 2) EMV_online_cardemv_free();
    return -2;
  }
  const size_t maxHex = g_iReadCardMode == 3 ? 256 : 512;
  std::string issuer = issuerHex ? std::string(issuerHex).substr(0, maxHex) : std::string();
  Bytes data = unhex(issuer);
  int r = emv_online_resp_proc(hostResult, respCode, data.data(), static_cast<int>(data.size()));
  if (tagListHex && tlvOut && tlvLenOut) {
    Bytes tags = unhex(std::string(tagListHex).substr(0, 256));
    EMVAPI_vPackTlvFrom(tags.data(), static_cast<int>(tags.size()), tlvOut, tlvLenOut);
  }
  EMV_online_cardemv_free();
  return r == 0 || r == -1 ? r : -2;
}

void EMV_online_cardemv_free(void) {
  if (g_iReadCardMode == 2) card_emv_free(0);
  if (g_iReadCardMode == 3) card_emv_free(1);
  g_iReadCardMode = 0;
}

void Emvapi_Version(char* out17) {
  if (out17) std::memcpy(out17, kVersion, 17);
}

const char* EMV_GetVersion(void) {
  static char text[128];
  char a[32] = {0}, b[32] = {0}, c[18] = {0};
  EMV_Version(a);
  Entry_Version(b);
  Emvapi_Version(c);
  std::snprintf(text, sizeof text, "%s\r\n%s\r\n%s", a, b, c);
  return text;
}

int GetTransSerialNum(void) { return stgEmvProc.transSerial; }
int emv_iGetCvmFlag(void) { return stgEmvProc.cvmFlag; }
int emv_iGetSignatrue(void) { return stgEmvProc.signFlag == '1' ? 1 : 0; }
int emv_iGetTranMode(void) { return stgEmvProc.tranMode; }
void lc_vSetTranType(int type) { g_read.rfTranType = type; }
int RF_cGetTranType(void) { return g_read.rfTranType; }
void set_rf_aidlist_flag(int flag) { g_rfAidListFlag = flag; }

void set_mag_track_info(const char* tracks380) {
  if (tracks380) std::memcpy(track_info, tracks380, sizeof track_info);
}

static char g_tipTitle[33];
static int g_tipTimeout;

void rf_save_read_card_tip_info(const char* title, int timeout) {
  std::snprintf(g_tipTitle, sizeof g_tipTitle, "%.32s", title ? title : "");
  g_tipTimeout = timeout;
}

void rf_get_read_card_tip_info(char* title32, int* timeout) {
  if (title32) {
    const size_t n = strnlen(g_tipTitle, 31);
    std::memcpy(title32, g_tipTitle, n);
    title32[n] = 0;
  }
  if (timeout) *timeout = g_tipTimeout;
}

}  // extern "C"
