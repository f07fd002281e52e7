// Per-scheme transaction parameters: when a scheme kernel asks for them,
// its data store is filled from the terminal parameters and the selected
// AID's record. Also the RuPay service and acquirer-key lists and the RuPay
// online completion.
#include <cstdio>
#include <cstring>

#include "emvflow_internal.h"
#include "osl_pub.h"
#include "tamrix.h"
#include "xgui.h"

namespace emvflow {
namespace {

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

Bytes b(const uint8_t* v, size_t n) { return Bytes(v, v + n); }

// The AID record's value unless it is all zero bytes, else the terminal's.
Bytes aid_or_term(const uint8_t* a, const uint8_t* t, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i]) return b(a, n);
  return b(t, n);
}

// The last two decimal digits of v as one BCD byte.
uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }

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

int RuPay_completeProc(EmvProc* proc) {
  if (RuPay_iIsExecFullOnline(proc->issuerData, proc->issuerLen)) {
    if (proc->hostResult == -1) return RuPay_iDefault_act_analy() == -1 ? -1 : 0;
    return proc->respCode[0] == '0' && proc->respCode[1] == '0' ? 0 : -1;
  }
  const int r = EMV_Rf_Final(proc);
  RuPay_iInitServiceFile();
  if (r != 0) return -7;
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
  // The kernel's lists handed back as the terminal's.
  uint8_t services[4 + 16 * sizeof(RuPayService)] = {0};
  const int n = RuPay_iGetServiceNum();
  services[0] = static_cast<uint8_t>(n > 0 && n <= 16 ? n : 0);
  for (int i = 0; i < services[0]; i++)
    RuPay_iGetServiceByIndex(i, reinterpret_cast<RuPayService*>(services + 4 + i * sizeof(RuPayService)));
  RuPay_iSetTermServiceList(services);
  uint8_t keys[1 + 16 * 23] = {0};
  const int kn = RuPay_iGetPRMacqKeyNum();
  keys[0] = static_cast<uint8_t>(kn > 0 && kn <= 16 ? kn : 0);
  for (int i = 0; i < keys[0]; i++) RuPay_iGetPRMacqKeyByIndex(i, keys + 1 + i * 23);
  RuPay_iSetTermPRMacqKeyList(keys);
  wipe(keys, sizeof keys);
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

// The schemes' CA public keys are not carried: no index is known, so the
// kernel gets a zeroed key (offline data authentication is not performed).
int AMEX_iGetPubKey(const uint8_t*, int, void*) { return -1; }
int DPAS_iGetPubKey(const uint8_t*, int, void*) { return -1; }
int PP_iGetPubKey(const uint8_t*, int, void*) { return -1; }
int RuPay_iGetPubKey(const uint8_t*, int, void*) { return -1; }

int EMV_SetRuPayServiceList(const uint8_t* list) {
  if (!list) return -1;
  for (int i = 0; i < list[0]; i++)
    if (RuPay_iAddService(reinterpret_cast<const RuPayService*>(list + 4 + i * sizeof(RuPayService)), '1') != 0)
      return -1;
  return 0;
}

int EMV_GetRuPayServiceList(uint8_t* list) {
  const int n = RuPay_iGetServiceNum();
  if (!list || n <= 0) return -1;
  list[0] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; i++) RuPay_iGetServiceByIndex(i, reinterpret_cast<RuPayService*>(list + 4 + i * sizeof(RuPayService)));
  return 0;
}

int EMV_SetRuPayPRMacqKeyList(const uint8_t* list) {
  if (!list) return -1;
  for (int i = 0; i < list[0]; i++)
    if (RuPay_iAddPRMacqKey(list + 1 + i * 23, '1') != 0) return -1;
  return 0;
}

int EMV_GetRuPayPRMacqKeyList(uint8_t* list) {
  const int n = RuPay_iGetPRMacqKeyNum();
  if (!list || n <= 0) return -1;
  list[0] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; i++) RuPay_iGetPRMacqKeyByIndex(i, list + 1 + i * 23);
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
