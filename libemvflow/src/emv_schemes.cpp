// Per-scheme transaction parameters: when a scheme kernel asks for them,
// its data store is filled from the terminal parameters and the selected
// AID's record. Also the RuPay service and acquirer-key lists and the RuPay
// online completion.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "emvflow_internal.h"
#include "osl_pub.h"
#include "tamrix.h"
#include "xgui.h"

namespace emvflow {
namespace {

// What the scheme parameters are built from: the terminal's parameters and
// the selected AID's record (zeros where the kernel has none).
struct Params {
  EmvTermParam t{};
  EmvAidParam a{};
};

Params load() {
  Params p;
  term_param(&p.t);
  aid_param(&p.a);
  return p;
}

// n bytes of a record field.
Bytes b(const uint8_t* v, size_t n) { return Bytes(v, v + n); }

// The AID record's value unless it is all zero bytes, else the terminal's.
Bytes aid_or_term(const uint8_t* a, const uint8_t* t, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i]) return b(a, n);
  return b(t, n);
}

// The last two decimal digits of v as one BCD byte.
uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }

// Transaction date (YYMMDD), time (hhmmss) and unpredictable number.
Bytes now_date() {
  OslDateTime d{};
  osl_GetDateTime(&d);
  return {bcd(d.year % 100), bcd(d.month), bcd(d.day)};
}

Bytes now_time() {
  OslDateTime d{};
  osl_GetDateTime(&d);
  return {bcd(d.hour), bcd(d.minute), bcd(d.second)};
}

Bytes random4() {
  uint8_t r[4];
  qd_random(4, r);
  return b(r, 4);
}

// Where a scheme's elements go: the contact kernel's store or PayPass's.
using Store = bool (*)(const char*, const Bytes&);

Bytes merchant_name(const Params& p) {
  return b(reinterpret_cast<const uint8_t*>(p.t.merchantName), strnlen(p.t.merchantName, sizeof p.t.merchantName));
}

// Application version, today, now, terminal type and capabilities: how the
// kernels that take the AID's version start their data.
void store_version_and_now(Store s, const Params& p) {
  s("9F09", b(p.a.appVer, 2));
  s("9A", now_date());
  s("9F21", now_time());
  s("9F35", {p.t.termType});
  s("9F33", aid_or_term(p.a.ttq9F33, p.t.capability, 3));
}

// Country, currency, serial number and merchant name of the terminal, then
// the AID's currency exponent and risk data when it has them.
void store_terminal(Store s, const Params& p) {
  s("9F1A", b(p.t.countryCode, 2));
  s("5F2A", b(p.t.currency, 2));
  s("9F1E", b(p.t.ifdSerial, 8));
  s("9F4E", merchant_name(p));
  if (p.a.x5F36Len) s("5F36", {p.a.x5F36});
  if (p.a.x9F1DLen) s("9F1D", b(p.a.x9F1D, 8));
}

// Currency, floor limit, action codes and contactless limits, under the tags
// the kernels that read the AID's limits share.
void store_limits(Store s, const Params& p) {
  s("5F2A", b(p.t.currency, 2));
  s("9F1B", b(p.a.floorLimit, 4));
  s("DF8120", b(p.a.tacDefault, 5));
  s("DF8121", b(p.a.tacDenial, 5));
  s("DF8122", b(p.a.tacOnline, 5));
  s("DF8123", b(p.a.clFloor, 6));
  s("DF8124", b(p.a.clTranLimit, 6));
  s("DF8126", b(p.a.clCvmLimit, 6));
}

// American Express reader flags (DF8606) from the Entry Point's options.
uint8_t reader_flags(bool dpas) {
  const uint8_t* rf = RF_getParam();
  uint8_t f = 0x03;
  if (rf) {
    if (rf[4] == 1) f |= 0x80;
    if (rf[2] == 1) f |= 0x40;
    if (rf[3] == 1) f |= 0x20;
    if (rf[6] == 1) f |= 0x10;
    if (rf[5] == 1) f |= dpas ? 0x04 : 0x08;
    if (rf[1] == 1) f |= 0x04;
  }
  return f;
}

// American Express and D-PAS share their elements; D-PAS leaves out the
// serial number, the merchant category and the enhanced capabilities.
void card_acceptor_elements(const Params& p, bool dpas) {
  Store s = save_data;
  s("9F09", {0x00, 0x01});
  s("DF8606", {reader_flags(dpas)});
  s("9F1A", b(p.t.countryCode, 2));
  s("9F33", aid_or_term(p.a.ttq9F33, p.t.capability, 3));
  s("9F35", {p.t.termType});
  s("9F4E", merchant_name(p));
  if (!dpas) {
    s("9F1E", b(p.t.ifdSerial, 8));
    s("9F15", aid_or_term(p.a.mcc9F15, p.t.mcc, 2));
  }
  s("9F66", aid_or_term(p.a.ttq9F66, p.t.ttq, 4));
  store_limits(s, p);
  if (!dpas) {
    // Enhanced contactless reader capabilities from the terminal's 9F66.
    Bytes e{0x48, 0x80, 0x00, 0x00};
    uint8_t d = 0x40;
    const uint8_t t0 = p.t.ttq[0], t1 = p.t.ttq[1];
    if (t0 & 0x20) {
      e[0] = 0x58;
      d |= 0xC0;
    }
    if (t0 & 0x10) e[0] |= 0x80;
    if (t0 & 0x08) e[2] |= 0x80;
    if (t0 & 0x04) e[1] |= 0xC0;
    if (t0 & 0x02) e[1] |= 0x20;
    if (t1 & 0x40) {
      e[2] |= 0x40;
      d |= 0x08;
    }
    s("9F6E", e);
    s("9F6D", {d});
  }
  s("9A", now_date());
  s("9F21", now_time());
  s("9F37", random4());
}

}  // namespace

// The scheme kernel's parameters by kernel id (DF810C); the generic kernels
// take theirs in s_Obtain.
int scheme_params(int kernelId) {
  switch (kernelId) {
    case EMV_KID_PAYPASS:
      return PP_iSetTranParam();
    case EMV_KID_AMEX:
      return AMEX_iSetTranParam();
    case EMV_KID_DPAS:
      return DPAS_iSetTranParam();
    case EMV_KID_SIBS:
      return SIBS_iSetTranParam();
    case EMV_KID_PURE:
      return PURE_iSetTranParam();
    case EMV_KID_RUPAY:
      return RuPay_iSetTranParam();
    default:
      return 0;
  }
}

namespace {

// A scheme's CA public key: RID, index, modulus (hex) and exponent.
struct SchemeCaKey {
  uint8_t rid[5];
  uint8_t index;
  const char* modulusHex;
  uint8_t exponent;
};

// The schemes' CA public keys come from the schemes' own publications,
// which this library does not carry: the table is empty, no index is
// known, and the kernel is handed a zeroed key (no offline data
// authentication).
constexpr std::array<SchemeCaKey, 0> kSchemeCaKeys{};

// 0 with the key in `capk` (an EmvCapk) when the index is known; else the
// record is left zeroed and -1 returned.
int scheme_ca_key(const uint8_t* rid, int index, void* capk) {
  if (!capk) return -1;
  auto* out = static_cast<EmvCapk*>(capk);
  std::memset(out, 0, sizeof *out);
  if (!rid) return -1;
  for (const SchemeCaKey& k : kSchemeCaKeys) {
    if (std::memcmp(k.rid, rid, sizeof k.rid) != 0 || k.index != index) continue;
    const Bytes modulus = unhex(k.modulusHex);
    if (modulus.size() > sizeof out->modulus) return -1;
    std::memcpy(out->rid, k.rid, sizeof k.rid);
    out->index = k.index;
    std::memcpy(out->modulus, modulus.data(), modulus.size());
    out->modulusLen = static_cast<uint8_t>(modulus.size());
    out->exponent[0] = k.exponent;
    out->exponentLen = 1;
    return 0;
  }
  return -1;
}

// The terminal's RuPay service and acquirer-key lists handed to the kernel
// for one transaction, count-prefixed as the kernel takes them.
std::vector<uint8_t> g_termServices, g_termKeys;

constexpr int kMaxListed = EMV_RUPAY_LIST_MAX;
constexpr size_t kKeyRecord = sizeof(RuPayAcqKeyRecord);

// The header's records are the kernel's.
static_assert(sizeof(EmvCaPublicKey) == sizeof(EmvCapk) && offsetof(EmvCaPublicKey, modulus) == offsetof(EmvCapk, modulus) &&
                  offsetof(EmvCaPublicKey, modulus_len) == offsetof(EmvCapk, modulusLen) &&
                  offsetof(EmvCaPublicKey, exponent_len) == offsetof(EmvCapk, exponentLen),
              "CA key record");
static_assert(sizeof(RuPayServiceRecord) == sizeof(RuPayService) &&
                  offsetof(RuPayServiceRecord, data_len) == offsetof(RuPayService, dataLen),
              "RuPay service record");
static_assert(EMV_RUPAY_SERVICE_LIST_SIZE == 4 + kMaxListed * sizeof(RuPayService) &&
                  EMV_RUPAY_KEY_LIST_SIZE == 1 + kMaxListed * kKeyRecord,
              "RuPay list sizes");
constexpr int kRuPaySecondTapFlags = 4;  // the second tap is taken from the field only

// A value of the issuer's data (TLV); empty when it is not there.
Bytes issuer_value(const EmvProc* proc, const char* hexTag) {
  if (!proc->issuerData || proc->issuerLen <= 0) return {};
  Bytes tag = unhex(hexTag);
  tag.push_back(0);
  const unsigned char* v = nullptr;
  int n = 0;
  if (TLV_GetData(tag.data(), proc->issuerData, proc->issuerLen, &v, &n) != 0 || !v || n <= 0) return {};
  return Bytes(v, v + n);
}

// The host's answer for the card: 8A from the issuer data, else the
// response code, and 91 when the issuer sent it. False when 91 is missing.
bool store_host_answer(const EmvProc* proc) {
  Bytes arc = issuer_value(proc, "8A");
  if (arc.empty()) arc = Bytes(proc->respCode, proc->respCode + 2);
  save_data("8A", arc);
  const Bytes iad = issuer_value(proc, "91");
  if (iad.empty()) return false;
  save_data("91", iad);
  return true;
}

// Asks for the card again with the title and time-out of the first read;
// true when it was tapped.
bool second_tap() {
  CardIn again;
  std::memset(&again, 0, sizeof again);
  int timeout = 0;
  rf_get_read_card_tip_info(again.title, &timeout);
  char tracks[380] = {0};
  return emv_card_page_showd_ex(&again, "pls tap card again", tracks, timeout, kRuPaySecondTapFlags) == 4;
}

}  // namespace

void rupay_free_lists() {
  wipe(g_termKeys.data(), g_termKeys.size());
  std::vector<uint8_t>().swap(g_termServices);
  std::vector<uint8_t>().swap(g_termKeys);
}

int RuPay_completeProc(EmvProc* proc) {
  if (RuPay_iIsExecFullOnline(proc->issuerData, proc->issuerLen)) {
    if (proc->hostResult == -1) return RuPay_iDefault_act_analy() == -1 ? -1 : 0;
    return proc->respCode[0] == '0' && proc->respCode[1] == '0' ? 0 : -1;
  }
  const bool twoTaps = proc->tranMode == EMV_MODE_RUPAY_2TAP;
  if (twoTaps) {
    if (!second_tap()) {
      store_host_answer(proc);
      return -7;
    }
    // The kernel completes on the second tap with the host's answer.
    save_data("DF8406", {'1'});
    if (!store_host_answer(proc)) {
      rupay_free_lists();
      return -7;
    }
  }
  const int r = EMV_Rf_Final(proc);
  rupay_free_lists();
  if (!twoTaps && r != 0) return -7;
  return proc->kernelResult == -1 || proc->kernelResult == 0 ? proc->kernelResult : -7;
}

}  // namespace emvflow

using namespace emvflow;

extern "C" {

int AMEX_iSetTranParam(void) {
  card_acceptor_elements(load(), false);
  return 0;
}

int DPAS_iSetTranParam(void) {
  card_acceptor_elements(load(), true);
  return 0;
}

int PP_iSetTranParam(void) {
  const Params p = load();
  Store s = save_paypass;
  store_version_and_now(s, p);
  s("9F15", aid_or_term(p.a.mcc9F15, p.t.mcc, 2));
  s("9F40", b(p.t.addCap, 5));
  s("9C", kernel_data("9C"));
  store_terminal(s, p);
  s("DF811B", {0x20});
  s("DF8124", b(p.a.clTranLimit, 6));
  s("DF8125", b(p.a.clTranLimit, 6));
  s("DF8126", b(p.a.clCvmLimit, 6));
  s("DF8123", b(p.a.clFloor, 6));
  s("DF8122", b(p.a.tacOnline, 5));
  s("DF8120", b(p.a.tacDefault, 5));
  s("DF8121", b(p.a.tacDenial, 5));
  s("DF8118", {0x60});
  s("DF8119", {0x08});
  s("DF811E", {0x20});
  s("DF812C", {0x00});
  return 0;
}

int PURE_iSetTranParam(void) {
  const Params p = load();
  Store s = save_data;
  s("9F09", b(p.a.appVer, 2));
  s("9F1A", b(p.t.countryCode, 2));
  s("9F33", aid_or_term(p.a.ttq9F33, p.t.capability, 3));
  s("9F35", {p.t.termType});
  s("9F4E", merchant_name(p));
  s("9F1E", b(p.t.ifdSerial, 8));
  s("9F15", aid_or_term(p.a.mcc9F15, p.t.mcc, 2));
  s("9F66", aid_or_term(p.a.ttq9F66, p.t.ttq, 4));
  s("9F16", b(p.t.merchantId, 15));
  store_limits(s, p);
  s("DF8802", {0x00});
  s("DF8801", {0x36, 0x00, 0x40, 0x43, 0xF9});
  s("C7", {0x00, 0x00, 0x00, 0x00, 0x00});
  s("DF8606", {0xF6});
  s("9A", now_date());
  s("9F21", now_time());
  s("9F37", random4());
  return 0;
}

int RuPay_iSetTranParam(void) {
  const Params p = load();
  Store s = save_data;
  s("9C", {stgEmvProc.tranType});
  s("9F09", b(p.a.appVer, 2));
  s("DF8509", b(p.a.tacOnline, 5));
  s("DF8508", b(p.a.tacDefault, 5));
  s("DF850A", b(p.a.tacDenial, 5));
  s("B3", b(p.t.dtdol, p.t.dtdolLen <= sizeof p.t.dtdol ? p.t.dtdolLen : sizeof p.t.dtdol));
  s("9F1A", b(p.t.countryCode, 2));
  s("5F2A", b(p.t.currency, 2));
  if (p.a.x5F36Len) s("5F36", {p.a.x5F36});
  s("DF4C", b(p.a.clTranLimit, 6));
  // Floor limit: the 12-digit contactless floor limit as a binary amount.
  uint64_t floor = 0;
  for (uint8_t c : b(p.a.clFloor, 6)) floor = floor * 100 + (c >> 4) * 10 + (c & 0x0F);
  s("9F1B", {static_cast<uint8_t>(floor >> 24), static_cast<uint8_t>(floor >> 16), static_cast<uint8_t>(floor >> 8),
             static_cast<uint8_t>(floor)});
  s("DF4D", b(p.a.clCvmLimit, 6));
  s("DF8507", {p.a.targetPct});
  s("DF8506", {p.a.maxTargetPct});
  s("DF8505", b(p.a.threshold, 4));
  s("9F33", aid_or_term(p.a.ttq9F33, p.t.capability, 3));
  s("9F35", {p.t.termType});
  s("9F40", b(p.t.addCap, 5));
  s("9A", now_date());
  s("9F21", now_time());
  // The configured lists (the kernel's files) handed back as the terminal's
  // for this transaction; freed after the tap or at completion.
  const int n = std::min(std::max(RuPay_iGetServiceNum(), 0), kMaxListed);
  g_termServices.assign(4 + static_cast<size_t>(n) * sizeof(RuPayService), 0);
  g_termServices[0] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; i++)
    RuPay_iGetServiceByIndex(i, reinterpret_cast<RuPayService*>(&g_termServices[4 + static_cast<size_t>(i) * sizeof(RuPayService)]));
  RuPay_iSetTermServiceList(g_termServices.data());
  const int kn = std::min(std::max(RuPay_iGetPRMacqKeyNum(), 0), kMaxListed);
  g_termKeys.assign(1 + static_cast<size_t>(kn) * kKeyRecord, 0);
  g_termKeys[0] = static_cast<uint8_t>(kn);
  for (int i = 0; i < kn; i++) RuPay_iGetPRMacqKeyByIndex(i, &g_termKeys[1 + static_cast<size_t>(i) * kKeyRecord]);
  RuPay_iSetTermPRMacqKeyList(g_termKeys.data());
  return 0;
}

int SIBS_iSetTranParam(void) {
  const Params p = load();
  Store s = save_data;
  store_version_and_now(s, p);
  s("9F40", b(p.t.addCap, 5));
  store_terminal(s, p);
  s("DF8122", b(p.a.tacOnline, 5));
  s("DF8120", b(p.a.tacDefault, 5));
  s("DF8121", b(p.a.tacDenial, 5));
  s("DF8904", b(p.a.clTranLimit, 6));
  s("DF8905", b(p.a.clCvmLimit, 6));
  s("DF8903", b(p.a.clFloor, 6));
  s("9F15", aid_or_term(p.a.mcc9F15, p.t.mcc, 2));
  return 0;
}

int AMEX_iGetPubKey(const uint8_t* rid, int index, void* capk) { return scheme_ca_key(rid, index, capk); }
int DPAS_iGetPubKey(const uint8_t* rid, int index, void* capk) { return scheme_ca_key(rid, index, capk); }
int PP_iGetPubKey(const uint8_t* rid, int index, void* capk) { return scheme_ca_key(rid, index, capk); }
int RuPay_iGetPubKey(const uint8_t* rid, int index, void* capk) { return scheme_ca_key(rid, index, capk); }

// The configured RuPay lists: count-prefixed arrays in, each record added
// to the kernel's file; -1 at the first refusal.
int EMV_SetRuPayServiceList(const uint8_t* list) {
  if (!list) return -1;
  for (int i = 0; i < list[0]; i++)
    if (RuPay_iAddService(reinterpret_cast<const RuPayService*>(list + 4 + i * sizeof(RuPayService)), '1') != 0)
      return -1;
  return 0;
}

int EMV_GetRuPayServiceList(uint8_t* list) {
  const int n = std::min(RuPay_iGetServiceNum(), kMaxListed);
  if (!list || n <= 0) return -1;
  list[0] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; i++) RuPay_iGetServiceByIndex(i, reinterpret_cast<RuPayService*>(list + 4 + i * sizeof(RuPayService)));
  return 0;
}

int EMV_SetRuPayPRMacqKeyList(const uint8_t* list) {
  if (!list) return -1;
  for (int i = 0; i < list[0]; i++)
    if (RuPay_iAddPRMacqKey(list + 1 + i * kKeyRecord, '1') != 0) return -1;
  return 0;
}

int EMV_GetRuPayPRMacqKeyList(uint8_t* list) {
  const int n = std::min(RuPay_iGetPRMacqKeyNum(), kMaxListed);
  if (!list || n <= 0) return -1;
  list[0] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; i++) RuPay_iGetPRMacqKeyByIndex(i, list + 1 + i * kKeyRecord);
  return 0;
}

int EMV_ShowRuPayService(void) {
  const int n = RuPay_iGetServiceNum();
  if (n <= 0) return xgui_MessageBox("", "no rupay service!", "confirm", 60000) == 1 ? 0 : -1;
  for (int i = 0; i < n; i++) {
    RuPayService s;
    if (RuPay_iGetServiceByIndex(i, &s) != 0) return -1;
    const int len = s.dataLen >= 0 && s.dataLen <= static_cast<int32_t>(sizeof s.data) ? s.dataLen : 0;
    char text[512];
    std::snprintf(text, sizeof text, "SrId:%s\r\nSrQf:%s\r\nSrLen:%d\r\nSrData:%s\r\n", hex(b(s.serviceId, 2)).c_str(),
                  hex(b(s.qualifier, 5)).c_str(), len, hex(b(s.data, static_cast<size_t>(len))).c_str());
    if (xgui_MessageBox("", text, "cancel      confirm", 60000) != 1) return -1;
  }
  return 0;
}

int EMV_ShowRuPayPRMacqKey(void) {
  // Shows only the index and check value of each acquirer key: the key
  // itself is never put on the screen.
  const int n = RuPay_iGetPRMacqKeyNum();
  if (n <= 0) return -1;
  for (int i = 0; i < n; i++) {
    uint8_t k[23];
    if (RuPay_iGetPRMacqKeyByIndex(i, k) != 0) return -1;
    char text[128];
    std::snprintf(text, sizeof text, "PrmacqKI:%d\r\nPRMacqKCV:%s\r\n", k[2], hex(b(k + 20, 3)).c_str());
    wipe(k, sizeof k);
    if (xgui_MessageBox("", text, "cancel      confirm", 60000) != 1) return -1;
  }
  return 0;
}

int EMV_ClearRuPayServiceFile(void) { return RuPay_iInitServiceFile(); }
int EMV_ClearRuPayPRMacqKeyFile(void) { return RuPay_iInitPRMacqKeyFile(); }

}  // extern "C"
