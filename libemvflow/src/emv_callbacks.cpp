// Callbacks the kernels call during a transaction, and the application's
// hooks behind them. A null hook means the library's own page or default.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "emvflow_internal.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "xgui.h"

namespace emvflow {

Hooks g_hooks;

namespace {

// The tables of the last registration (the kernel keeps its own copy).
EmvAppFuncs g_app;
EmvCardFuncs g_card;
EmvCommFuncs g_comm;
// What the chip reader said of the last APDU, kept for the kernel's asking.
int g_lastApduResult = 0;

constexpr int kShowPanWhole = 1;
constexpr int kShowPanMasked = 2;
constexpr int kConfirmMs = 60000;     // card-number box and application list
constexpr int kWarnMs = 15000;
constexpr int kTriesLeftMs = 4000;
constexpr int kPinPageMs = 60000;     // the kernel's PIN pages
constexpr int kMaxOffered = 23;       // applications on the list page

// An amount in minor units as the kernels take it: 12 digits.
std::string amount12(uint64_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%012llu", static_cast<unsigned long long>(v));
  return b;
}

int s_InputAmount(char* out, int type) {
  if (!out) return -1;
  std::memcpy(out, amount12(type == 9 ? g_read.otherAmount : g_read.amount).c_str(), 13);
  return 0;
}

int s_GetAmount(char* out) { return s_InputAmount(out, 0); }

// Always the default account; the reading message comes back on screen.
int s_SelAccountType(int* type) {
  EMV_iReadingCardDisp(1);
  if (type) *type = 0;
  return 0;
}

// Callbacks the terminal has nothing to do for: logged and accepted.
#define LOG_AND_ZERO(name) \
  int name(void) {         \
    ELOG(#name "\r\n");    \
    return 0;              \
  }
LOG_AND_ZERO(s_ConfirmCert)
LOG_AND_ZERO(s_SelectLan)
LOG_AND_ZERO(s_SelectEC)
LOG_AND_ZERO(s_RfGetCard)
LOG_AND_ZERO(s_CardStatus)
LOG_AND_ZERO(IssVoiceRef)
LOG_AND_ZERO(s_del_Morkadata)

// Accepted as they are; the kernels decide with the first argument.
int s_SendOut(int code, int, uint8_t*) { return code; }
int s_sibs_select(int a, int, int) { return a; }
int s_sibs_cashback(int a, int, int) { return a; }

int s_DispWarn(const char* text) {
  xgui_MessageBox("", text ? text : "", "confirm", kWarnMs);
  return 0;
}

int s_DispMsg(const char* text) {
  xgui_ClearScreen();
  xgui_TextOut(0, 0, text ? text : "");
  return 0;
}

// The card number for the cardholder to confirm, whole or masked; -7 when
// it is not confirmed.
int s_DispCard(const char* pan) {
  if (!pan || (g_read.showPan != kShowPanWhole && g_read.showPan != kShowPanMasked)) return 0;
  std::string shown = pan;
  char text[96];
  if (g_read.showPan == kShowPanMasked) {
    // Masked from the seventh character to four before the end.
    for (size_t i = 6; i + 4 < shown.size(); i++) shown[i] = '*';
    std::snprintf(text, sizeof text, "card number:\r\n%s", shown.c_str());
  } else {
    std::snprintf(text, sizeof text, "card number:%s", shown.c_str());
  }
  const int r = xgui_MessageBox("PLS confirm", text, "cancel      confirm", kConfirmMs);
  EMV_iReadingCardDisp(1);
  return r == 1 ? 0 : -7;
}

// Tries left for the offline PIN, when the application shows none itself.
int pDispOffPin_zundiva(int tries) {
  xgui_ClearScreen();
  if (tries <= 0) return 0;
  char text[64];
  if (tries == 1)
    std::snprintf(text, sizeof text, "%s", "last attempt, after this card will be blocked!");
  else
    std::snprintf(text, sizeof text, "REMAINING %d ATTEMPT", tries);
  msg_box(nullptr, text, kTriesLeftMs);
  return 0;
}

int s_DispOffPin(int tries) { return g_hooks.dispOffPin ? g_hooks.dispOffPin(tries) : pDispOffPin_zundiva(tries); }

// The cardholder's choice among the card's applications (1-based), by label
// or, without one, by AID.
int s_SelectApp(const EmvCandidate* cands, int count, int* choice) {
  if (g_hooks.selectApp) return g_hooks.selectApp(cands, count, choice);
  const int n = count < kMaxOffered ? count : kMaxOffered;
  std::vector<std::string> labels(static_cast<size_t>(n > 0 ? n : 0));
  std::vector<const char*> items;
  for (int i = 0; i < n; i++) {
    const EmvCandidate& c = cands[i];
    labels[static_cast<size_t>(i)] =
        c.label[0] ? std::string(c.label, strnlen(c.label, sizeof c.label))
                   : hex(Bytes(c.aid, c.aid + (c.aidLen > 0 && c.aidLen <= 16 ? c.aidLen : 0)));
    items.push_back(labels[static_cast<size_t>(i)].c_str());
  }
  const int r = ap_select_page("PLS choice", items.data(), n, kConfirmMs);
  EMV_iReadingCardDisp(1);
  if (r < 0) return -1;
  if (choice) *choice = r + 1;
  return 0;
}

int s_SibsafterSelectApp(int a, int b, int c) { return g_hooks.afterSelect ? g_hooks.afterSelect(a, b, c) : -1; }
int s_SIBSWarn(int a, int b, int c) { return g_hooks.warn ? g_hooks.warn(a, b, c) : a; }

// The card's AID allows the PIN to be bypassed (DF8407 = 1).
void take_bypass() {
  Bytes b = kernel_data("DF8407");
  if (b.size() == 1 && b[0] == 1) g_bypassFlag = 1;
}

// The offline PIN for the card to verify: its length, 0 when none was
// taken, -7 cancelled, -4 timed out.
int s_InputPin(int arg, const uint8_t amount[6], int kind, char* pin) {
  take_bypass();
  if (g_read.pinInput == 0) return 0;
  if (g_hooks.inputPin) return g_hooks.inputPin(arg, amount, kind, pin);
  char digits[16] = {0};
  const int r = pin_page(false, kind, g_read.bypass || g_bypassFlag, digits, g_read.pinMin ? g_read.pinMin : 4,
                         g_read.pinMax ? g_read.pinMax : 12, kPinPageMs);
  EMV_iReadingCardDisp(1);
  if (r == -1) return -7;
  if (r == -2) return -4;
  const int n = static_cast<int>(std::strlen(digits));
  if (pin) std::memcpy(pin, digits, static_cast<size_t>(n) + 1);
  wipe(digits, sizeof digits);
  return n;
}

// The online PIN, kept by the kernel until the read packs the host's PIN
// block; -18 when the cardholder entered none.
int s_InputOnlinePin(int arg, const uint8_t* /*amount*/, uint8_t* block) {
  take_bypass();
  if (g_read.pinInput == 0) return 0;
  char pin[16] = {0};
  int result = 0;
  if (g_hooks.inputOnlinePin) {
    result = g_hooks.inputOnlinePin(arg, amount12(g_read.amount).c_str(), pin);
    if (!pin[0]) return result;
  } else {
    const int r = pin_page(true, 0, g_read.bypass || g_bypassFlag, pin, g_read.pinMin ? g_read.pinMin : 4,
                           g_read.pinMax ? g_read.pinMax : 12, kPinPageMs);
    if (r == -1) return -7;
    if (r == -2) return -4;
    if (!pin[0]) return -18;
  }
  // Kept by the kernel (BD) enciphered under the fixed key until the
  // library reads it back for the host's PIN block.
  char padded[17];
  std::memset(padded, 'E', 16);
  padded[16] = 0;
  std::memcpy(padded, pin, strnlen(pin, 12));
  uint8_t packed[8], key[8];
  Ex_Str_AscToHex(padded, 16, 0, packed);
  online_pin_key(key);
  if (block) sbi_des(packed, key, block, 0);
  wipe(pin, sizeof pin);
  wipe(padded, sizeof padded);
  wipe(packed, sizeof packed);
  wipe(key, sizeof key);
  return result;
}

// Card I/O of the chip slot (slot 0) and of the contactless field.
int s_PowerUp(void) {
  uint8_t atr[64];
  icc_open(0);
  if (icc_powerup(0, atr, sizeof atr) > 0) return 0;
  icc_close(0);
  return -1;
}

int s_PowerDown(void) {
  icc_powerdown(0);
  icc_close(0);
  return 0;
}

int s_CommRW(const uint8_t* apdu, int len, uint8_t* resp, int* respLen) {
  g_lastApduResult = icc_send_apdu(0, apdu, len, resp, respLen);
  return g_lastApduResult;
}

int s_Rf_PowerUp(void) { return 0; }

int s_Rf_PowerDown(void) {
  qd_rfid_tcl_close();
  return 0;
}

int s_Rf_CommRW(const uint8_t* apdu, int len, uint8_t* resp, int* respLen) {
  return Rf_WriteCmd(apdu, len, resp, respLen);
}

// The value of tag t0 (t1: its second byte, -1 for a one-byte tag) in the
// kernel's request data; empty when absent or malformed.
Bytes find_tlv(const uint8_t* data, int len, uint8_t t0, int t1) {
  for (int i = 0; data && i < len;) {
    const uint8_t a = data[i];
    int tl = (a & 0x1F) == 0x1F ? 2 : 1;
    if (i + tl >= len) break;
    const int l = data[i + tl];
    if (i + tl + 1 + l > len) break;
    if (a == t0 && (t1 < 0 || (tl == 2 && data[i + 1] == t1))) return Bytes(data + i + tl + 1, data + i + tl + 1 + l);
    i += tl + 1 + l;
  }
  return {};
}

struct RevokedQuery {
  const uint8_t* rid;
  intptr_t index;
  const uint8_t* serial;
};

// The kernels' data requests: a CA key (167), a revoked certificate (178)
// and the transaction parameters (164).
int s_Obtain(int code, int len, uint8_t* data) {
  if (code == EMV_OBTAIN_CAPK) {
    if (!data) return 0;
    EmvCapk capk;
    std::memset(&capk, 0, sizeof capk);
    Bytes rid = find_tlv(data, len, 0x4F, -1), index = find_tlv(data, len, 0x9F, 0x22);
    if (rid.size() >= 5 && index.size() == 1) EMV_GetCAPK(rid.data(), index[0], &capk, nullptr);
    EMV_iSetCAPubKey(&capk);
  } else if (code == EMV_OBTAIN_REVOKED) {
    // Three machine words as the kernel passes them: the RID's address, the
    // CA key index and the certificate serial's address.
    RevokedQuery q{};
    if (data && len >= static_cast<int>(sizeof q)) {
      std::memcpy(&q, data, sizeof q);
      if (q.rid && q.serial && EMV_FindCertBL(q.rid, static_cast<int>(q.index), q.serial) == 0)
        save_paypass("DF8401", {0x01});
    }
  } else if (code == EMV_OBTAIN_PARAMS) {
    Bytes kid = kernel_data("DF810C");
    const int id = kid.size() == 1 ? kid[0] : 0;
    scheme_params(id);
    if (id == EMV_KID_VISA || id == EMV_KID_GENERIC) {
      EmvTermParam term{};
      EmvAidParam aid{};
      const bool haveTerm = term_param(&term), haveAid = aid_param(&aid);
      auto pick = [](const uint8_t* a, const uint8_t* t, size_t n) {
        for (size_t i = 0; i < n; i++)
          if (a[i]) return Bytes(a, a + n);
        return Bytes(t, t + n);
      };
      save_data("9F66", pick(aid.ttq9F66, term.ttq, 4));
      save_data("9F15", pick(aid.mcc9F15, term.mcc, 2));
      save_data("9F33", pick(aid.ttq9F33, term.capability, 3));
      if (haveTerm) emvapi_set_terminalparam(&term);
      if (haveAid) emvapi_set_aidparam(&aid);
      OslDateTime now{};
      osl_GetDateTime(&now);
      auto b = [](int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); };
      save_data("9A", {b(now.year % 100), b(now.month), b(now.day)});
      save_data("9F21", {b(now.hour), b(now.minute), b(now.second)});
      uint8_t un[4];
      qd_random(4, un);
      save_data("9F37", Bytes(un, un + 4));
    }
    // 9F41: the sequence counter as 4 BCD bytes.
    Bytes seq(4);
    int v = stgEmvProc.transSerial;
    for (int i = 3; i >= 0; i--, v /= 100) seq[static_cast<size_t>(i)] = static_cast<uint8_t>((v % 10) | (v / 10 % 10) << 4);
    save_data("9F41", seq);
    const Bytes& other = g_hooks.otherParamTlv;
    for (size_t i = 0; i < other.size();) {
      TlvItem item{};
      if (!Ex_TLV_Parse_Tag(&item, other.data() + i) || item.tagLen <= 0) break;
      size_t p = i + static_cast<size_t>(item.tagLen);
      if (p >= other.size()) break;
      const size_t l = other[p++];
      if (p + l > other.size()) break;
      const Bytes tag(other.begin() + static_cast<long>(i), other.begin() + static_cast<long>(i + item.tagLen));
      const bool is9F6E = tag == Bytes{0x9F, 0x6E};
      if (!is9F6E || id == EMV_KID_AMEX) save_data(hex(tag).c_str(), Bytes(other.begin() + static_cast<long>(p), other.begin() + static_cast<long>(p + l)));
      i = p + l;
    }
  }
  return 0;
}

// Builds the three tables afresh and hands them to the kernel: contact and
// contactless transactions offer different callbacks.
void register_tables(bool contactless) {
  std::memset(&g_app, 0, sizeof g_app);
  std::memset(&g_card, 0, sizeof g_card);
  std::memset(&g_comm, 0, sizeof g_comm);
  g_app.InputAmount = s_InputAmount;
  g_app.SelectApp = s_SelectApp;
  g_app.ConfirmCert = s_ConfirmCert;
  g_app.DispCard = s_DispCard;
  g_app.DispWarn = s_DispWarn;
  g_app.SelectEC = s_SelectEC;
  g_app.CardStatus = s_CardStatus;
  g_app.InputPin = s_InputPin;
  g_app.InputOnlinePin = s_InputOnlinePin;
  g_app.GetAmount = s_GetAmount;
  if (contactless) {
    g_app.RfGetCard = s_RfGetCard;
    g_app.DelMorkadata = s_del_Morkadata;
    g_card = EmvCardFuncs{s_Rf_PowerUp, s_Rf_PowerDown, s_Rf_CommRW};
  } else {
    g_app.SelAccountType = s_SelAccountType;
    g_app.DispMsg = s_DispMsg;
    g_app.IssVoiceRef = IssVoiceRef;
    g_app.SelectLan = s_SelectLan;
    g_app.DispOffPin = s_DispOffPin;
    if (g_hooks.sibsMode == 1) {
      g_app.SibsAfterSelectApp = s_SibsafterSelectApp;
      g_app.SibsWarn = s_SIBSWarn;
      g_app.SibsSelect = s_sibs_select;
      g_app.SibsCashback = s_sibs_cashback;
    }
    g_card = EmvCardFuncs{s_PowerUp, s_PowerDown, s_CommRW};
  }
  g_comm.SendOut = s_SendOut;
  g_comm.Obtain = s_Obtain;
  EMV_SetFunP(&g_app, &g_card, &g_comm);
}

}  // namespace

void SetEmvFunc() { register_tables(false); }
void SetEmvRfFunc() { register_tables(true); }
const EmvAppFuncs& registered_app_funcs() { return g_app; }
const EmvCommFuncs& registered_comm_funcs() { return g_comm; }
void reset_hooks() {
  g_hooks = Hooks{};
  g_bypassFlag = 0;
}

}  // namespace emvflow

using namespace emvflow;

extern "C" {

void EMV_SetInputPin(int (*fn)(int, const uint8_t*, int, char*)) { g_hooks.inputPin = fn; }
void EMV_SetInputOnlinePin(int (*fn)(int, const char*, char*)) { g_hooks.inputOnlinePin = fn; }
void EMV_SetDispOffPin(int (*fn)(int)) { g_hooks.dispOffPin = fn; }
void EMV_SetSelectAppCallback(int (*fn)(const void*, int, int*)) { g_hooks.selectApp = fn; }
void EMV_SetAfterSelect(int (*fn)(int, int, int)) { g_hooks.afterSelect = fn; }
void EMV_SetWarn(int (*fn)(int, int, int)) { g_hooks.warn = fn; }
void EMV_SetReadingCardDisp(int (*fn)(int)) { g_hooks.readingCardDisp = fn; }
void EMV_EmvEndCallback(int (*fn)(void)) { g_hooks.beforePin = fn; }
void EMV_AddOtherTlv(int (*fn)(uint8_t*, int*)) { g_hooks.otherTlv = fn; }

void EMVAPI_vSetOtherParamTlv(const uint8_t* tlv, int len) {
  if (!tlv || len <= 0) return;
  g_hooks.otherParamTlv.assign(tlv, tlv + len);
}

void EMV_SetPinInputMsg(PinInputMsg msg) {
  switch (msg.selector) {
    case 0:
      g_hooks.onlineMsg = msg;
      g_hooks.onlineMsgOn = true;
      break;
    case 1:
      g_hooks.offlineMsg = msg;
      g_hooks.offlineMsgOn = true;
      break;
    case 2:
      g_hooks.onlineMsgOn = false;
      break;
    default:
      g_hooks.offlineMsgOn = false;
      break;
  }
}

void EMV_SetReadCardShow(UseCardMsg msg) {
  g_hooks.useCard = msg;
  g_hooks.useCardOn = true;
}

void emvapi_setQDkernel_mode(int flag) { g_hooks.sibsMode = flag; }

int EMV_iReadingCardDisp(int kind) {
  if (g_hooks.readingCardDisp) return g_hooks.readingCardDisp(kind);
  if (qd_get_devtype() == 29) {
    // The customer's display asks to leave the card; the main one says
    // that it is being read.
    if (kind == 2 && xgui_SelectDisplay(0) == 0) {
      msg_box(nullptr, "Reading card,please don't pull the card!", 0);
      xgui_SelectDisplay(1);
      msg_box(nullptr, "Reading card...", 0);
    }
    return 0;
  }
  msg_box(nullptr, kind == 1 ? "Reading card,please don't pull the card!" : "Reading card,please don't take the card!", 0);
  return 0;
}

}  // extern "C"
