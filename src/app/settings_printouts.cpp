// Settings print-outs of the terminal identity and of each link.
#include "settings_printouts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/crypto.h>

#include "cfg_file.h"
#include "cfg_manual.h"
#include "codepage.h"
#include "dmg_basic.h"
#include "formatting.h"
#include "printout_texts.h"
#include "recp_builder.h"
#include "strhelp.h"
#include "trn_screen_receipt.h"
#include "ui_msg.h"

using namespace app::text;
using app::RecpBuilder;

namespace {

// Builds the settings print-outs of the terminal identity, the transaction link, the TMS link, the
// change-terminal link and the cash-register link, each as a RecpBuilder of label/value pairs.
// Each print-out is filled from a config struct through field() and trimmed(), and finish() then
// shows it on the screen or prints it. The report entry points read the config files first and
// hand the structs on by value. A set SIM PIN is printed only as "****", and the by-value copy of
// it is wiped before finish.
constexpr uint32_t kShortMs = 5000, kLongMs = 20000;
// Compared with the result of onlineSrvSelectDisplayOrPrintReceipt in finish(): 2 shows the
// print-out, 3 means neither, and any other value prints.
constexpr int kChoiceShow = 2, kChoiceNeither = 3;
// What a print-out shows in place of a secret that is set.
constexpr char kSecretSet[] = "****";

// The text of a fixed-size field runs up to its first NUL, or is all N chars when it has none;
// e.g. a char[4] holding "ABCD" with no NUL gives "ABCD".
template <size_t N>
std::string field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}
// Strips spaces only, not tabs. An all-space or empty string gives "". E.g. "  ab " has a=2 and
// last=3, so substr(2, 2) is "ab".
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
const char* orText(const std::string& s, const char* empty) { return s.empty() ? empty : s.c_str(); }

// Iran System hex text as printed Windows-1256 text.
std::string fromIranSystem(const std::string& hex) {
  // The converted text is reversed and then trimmed, in that order.
  char out[kIranSystemMaxOut + 1] = {};
  ConvertIranSystem(trimmed(hex).c_str(), out);
  strReverse(out);
  strTrimSpace(out);
  return out;
}

// Connection type texts by code; a code without a text prints an empty line.
struct MediumText {
  uint8_t code;
  const char* text;
};
// The first entry whose code matches gives the text; connType prints a blank line for a code found
// in none.
constexpr MediumText kHostMedia[] = {{CONN_GPRS, "GPRS"}, {CONN_WIFI, "WIFI"}, {CONN_DIALUP, kMediumDialup},
                                     {CONN_LAN, kMediumLan}};
constexpr MediumText kChangeTermMedia[] = {{CONN_GPRS, "GPRS"}, {CONN_WIFI, "WIFI"}};
constexpr MediumText kCashModes[] = {{CASH_SERIAL, "USB"}, {CASH_TCP_LAN, kMediumLan}, {CASH_TCP_WIFI, "WIFI"}};

template <size_t N>
void connType(RecpBuilder& b, const MediumText (&table)[N], uint8_t code) {
  for (const auto& m : table)
    if (m.code == code) return b.pair(kConnType, m.text);
  b.blank();
}

// An empty terminal id prints the literal "0" under kTerminalId instead of the labelled receipt
// line.
void terminalLine(RecpBuilder& b, const MerchantSpec& m) {
  const std::string tid = field(m.szTerminalId);
  if (tid.empty())
    b.pair(kTerminalId, "0");
  else
    b.labelled(UI_LABEL_RECEIPT_TERMINAL_NUMBER, tid.c_str());
}
void merchantLine(RecpBuilder& b, const MerchantSpec& m) { b.pair(kMerchantId, orText(field(m.szMerchantId), "0")); }

// The PIN itself never reaches the print-out. An empty PIN prints kUnknown only when
// unknownWhenEmpty; the TMS print-out passes false, so it prints no line at all.
void simPin(RecpBuilder& b, const std::string& pin, bool unknownWhenEmpty) {
  if (!pin.empty())
    b.pair("Sim PIN", kSecretSet);
  else if (unknownWhenEmpty)
    b.pair("Sim PIN", kUnknown);
}
// Any type other than 0 or 1 prints no address-type line.
void addressType(RecpBuilder& b, uint8_t type) {
  if (type == 0) b.pair("Address Type", "BY IP");
  if (type == 1) b.pair("Address Type", "BY DNS");
}
// An empty DNS name prints "Not Set" only when the link is addressed by DNS (type 1); by IP it
// prints nothing.
void serverDns(RecpBuilder& b, const LinkHead& h) {
  const std::string dns = field(h.szDnsName);
  if (!dns.empty())
    b.pair("Server DNS", dns.c_str());
  else if (h.byAddrType == 1)
    b.pair("Server DNS", "Not Set");
}
void port(RecpBuilder& b, const char* label, uint32_t value) {
  char text[12];
  // Only the low 16 bits are printed; e.g. 70000 & 0xFFFF is 4464.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value & 0xFFFFu));
  b.pair(label, text);
}
std::string appVersion() {
  char v[8] = {};
  dmgBasic_GetAppVersion(v);
  return v;
}
void version(RecpBuilder& b) { b.pair(kVersion, appVersion().c_str()); }
void sslLine(RecpBuilder& b, uint8_t flag) { b.pair("SSL", flag == 1 ? kOn : kOff); }

// Title, date and time, rule, then the terminal and merchant ids.
void heading(RecpBuilder& b, const char* title, const MerchantSpec& m) {
  b.centred(title);
  b.now();
  b.rule();
  terminalLine(b, m);
  merchantLine(b, m);
}

int show(const RecpBuilder& b) { return onlineSrvDisplayReceipt(b.data(), b.count()); }

// Shown on a terminal without a printer, otherwise as the merchant chooses.
int finish(const RecpBuilder& b, bool printUnlessShown) {
  // Without a printer the print-out is always shown, whatever printUnlessShown says, and
  // g_byPrintFooter is set to 1 after the screen view.
  if (dmgBasic_NotSupportPrinter() == 1) {
    const int r = show(b);
    g_byPrintFooter = 1;
    return r;
  }
  const int choice = onlineSrvSelectDisplayOrPrintReceipt();
  if (choice == kChoiceShow) return show(b);
  // With printUnlessShown the "neither" choice still prints; without it, kChoiceNeither is
  // returned and nothing is printed.
  if (choice == kChoiceNeither && !printUnlessShown) return kChoiceNeither;
  g_byPrintFooter = 1;
  return uiRecpPrintReceipt(app::kLogoFile, b.count(), b.data());
}

}  // namespace

extern "C" int printTerminalConfigReport(uint8_t) {
  TermConfig terminal{};
  MerchantSpec merchant{};
  // The terminal config is read only to check that it can be read; only the merchant spec is
  // printed. On failure the non-1 read result is returned after the message.
  int r = cfgFile_ReadTerminalConfig(&terminal);
  if (r == 1) r = cfgFile_ReadMerchantSpec(&merchant);
  if (r != 1) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kShortMs);
    return r;
  }
  return printMerchantSpec(merchant);
}

extern "C" int printMerchantSpec(MerchantSpec m) {
  RecpBuilder b;
  b.centred(kTitleTerminal);
  b.now();
  b.rule();
  const std::string tid = field(m.szTerminalId), mid = field(m.szMerchantId);
  terminalLine(b, m);
  // A previous id is printed only when the current id is also set.
  if (!tid.empty() && !field(m.szPrevTerminalId).empty()) b.pair(kPrevTerminalId, field(m.szPrevTerminalId).c_str());
  merchantLine(b, m);
  if (!mid.empty() && !field(m.szPrevMerchantId).empty()) b.pair(kPrevMerchantId, field(m.szPrevMerchantId).c_str());
  const std::string reader = field(m.szCardReaderCode);
  if (reader.empty())
    b.pair(kReaderCode, "0");
  else
    b.labelled(UI_LABEL_CARD_READER_CODE, reader.c_str());
  if (field(m.szShopNameHex).empty())
    b.pair(kShopName, kUnknown);
  else
    b.pair(kShopName, fromIranSystem(field(sGVar.merchant.szShopNameHex)).c_str());
  b.pair(kShopPhone, orText(field(m.szMerchantLine2), kUnknown));
  // The address line is left out entirely when the field is empty.
  const std::string address = field(m.szAddressHex);
  if (!address.empty()) b.pair(kShopAddress, fromIranSystem(address).c_str());
  b.rule();
  b.serialVersion();
  return finish(b, false);
}

extern "C" int printConnectionConfigReport(void) {
  MerchantSpec merchant{};
  TranConnConfig link{};
  (void)cfgFile_ReadMerchantSpec(&merchant);  // empty identities print as "0"
  // A link that cannot be read returns 0, while an unreadable merchant spec still prints.
  if (cfgFile_ReadTranConnConfig(&link) != 1) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kShortMs);
    return 0;
  }
  return printConnectionConfig(merchant, link);
}

extern "C" int printConnectionConfig(MerchantSpec m, TranConnConfig l) {
  const LinkHead& h = l.link.head;
  RecpBuilder b;
  heading(b, kTitleTranLink, m);
  connType(b, kHostMedia, h.byMedium);
  // Dial-up prints only the phone number and skips the server address, DNS and port lines below.
  if (h.byMedium == CONN_DIALUP) b.pair(kPhoneNumber, orText(trimmed(field(l.link.szPhone)), kUnknown));
  if (h.byMedium == CONN_GPRS) simPin(b, field(l.szSimPin), true);
  if (h.byMedium != CONN_DIALUP) {
    b.pair(kServerAddress, orText(field(h.szIp), kUnknown));
    // The terminal's own address and the SSL flag come from the global sGVar, not from the struct
    // passed in.
    const std::string own = field(sGVar.tranConn.link.netIf.szIp);
    if (!own.empty()) b.pair(kTerminalAddress, own.c_str());
    serverDns(b, h);
    port(b, kServerPort, h.dwPort);
  }
  sslLine(b, sGVar.tranConn.link.head.byTls);
  version(b);
  b.rule();
  b.serialVersion();
  // Wipes the SIM PIN in this by-value copy; the print-out built above holds only "****" for it.
  OPENSSL_cleanse(l.szSimPin, sizeof l.szSimPin);
  return finish(b, false);
}

extern "C" int printTmsConnectionConfig(MerchantSpec m, TmsConnConfig t) {
  const LinkHead& h = t.link.head;
  RecpBuilder b;
  heading(b, kTitleTmsLink, m);
  connType(b, kHostMedia, h.byMedium);
  if (h.byMedium == CONN_GPRS) {
    const std::string apn = trimmed(field(t.szApn));
    if (!apn.empty()) b.pair("Sim APN", apn.c_str());
    simPin(b, field(t.szSimPin), false);
  }
  if (h.byMedium != CONN_DIALUP) {
    addressType(b, h.byAddrType);
    const std::string ip = field(h.szIp);
    // An empty server IP prints kUnknown only when addressed by IP; by DNS the DNS line stands
    // instead.
    if (!ip.empty())
      b.pair(kServerAddress, ip.c_str());
    else if (h.byAddrType == 0)
      b.pair(kServerAddress, kUnknown);
    serverDns(b, h);
    port(b, kServerPort, h.dwPort);
  }
  version(b);
  b.rule();
  b.serialVersion();
  OPENSSL_cleanse(t.szSimPin, sizeof t.szSimPin);
  return finish(b, false);
}

extern "C" void printChangeTerminalConnectionConfigReport(uint8_t kind) {
  MerchantSpec merchant{};
  ChangeTermConnConfig link{};
  // The PIN is wiped on the failure path too, because a read may have filled part of the struct
  // before failing.
  if (cfgFile_ReadMerchantSpec(&merchant) != 1 || cfgFile_ReadChangeTerminalConnConfig(&link) != 1) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kLongMs);
    OPENSSL_cleanse(link.szSimPin, sizeof link.szSimPin);
    return;
  }
  printChangeTerminalConnectionConfig(kind, merchant, link);
  OPENSSL_cleanse(link.szSimPin, sizeof link.szSimPin);
}

extern "C" void printChangeTerminalConnectionConfig(uint8_t kind, MerchantSpec m, ChangeTermConnConfig d) {
  const LinkHead& h = d.link;
  RecpBuilder b;
  // PRN_CHANGE_TERM_LINK prints the link's details. Any other kind prints a change-done title with
  // the serial number and card reader code.
  if (kind != PRN_CHANGE_TERM_LINK) b.centred(kTitleChangeDone);
  b.now();
  b.rule();
  terminalLine(b, m);
  merchantLine(b, m);
  if (kind == PRN_CHANGE_TERM_LINK) {
    connType(b, kChangeTermMedia, h.byMedium);
    if (h.byMedium == CONN_GPRS) {
      b.pair("Sim APN", orText(trimmed(field(d.szApn)), kUnknown));
      simPin(b, field(d.szSimPin), true);
    }
    addressType(b, h.byAddrType);
    const std::string ip = field(h.szIp);
    // The address line appears when an IP is set or the link is by IP; its label differs between
    // terminals with and without a printer.
    if (!ip.empty() || h.byAddrType == 0)
      b.pair(dmgBasic_NotSupportPrinter() == 1 ? kServerAddress : kServerNetAddress, orText(ip, kUnknown));
    serverDns(b, h);
    port(b, kServerPort, h.dwPort);
    // The NII line is fixed text, not read from the config.
    b.pair("NII", "800");
    sslLine(b, sGVar.changeTermConn.link.byTls);
  } else {
    char serial[DMG_SERIAL_SIZE] = {};
    dmgBasic_GetTerminalSerialNumber(serial);
    if (serial[0]) b.pair(kSerial, serial);
    const std::string reader = field(sGVar.merchant.szCardReaderCode);
    if (!reader.empty()) b.labelled(UI_LABEL_CARD_READER_CODE, reader.c_str());
  }
  // This print-out ends with a rule but, unlike the others, adds no serialVersion line.
  version(b);
  b.rule();
  OPENSSL_cleanse(d.szSimPin, sizeof d.szSimPin);
  (void)finish(b, true);
}

extern "C" int printCashConnectionConfig(CashConnConfig p) {
  RecpBuilder b;
  b.centred(kTitleCashLink);
  b.now();
  b.rule();
  connType(b, kCashModes, p.byLinkMode);
  if (p.byLinkMode == CASH_TCP_LAN || p.byLinkMode == CASH_TCP_WIFI) {
    port(b, kCashPort, p.wPort);
    b.pair(kTerminalAddress, orText(field(p.netIf.szIp), "0.0.0.0"));
  }
  // As it reads: the printer lays out mixed text itself, so a version
  // turned around beforehand would print backwards.
  version(b);
  b.rule();
  b.serialVersion();
  return finish(b, false);
}

// Returns the manual entry's result, and prints or shows the settings only when that result is 1.
extern "C" int cfgApp_EditCashConnection(uint8_t leave_on_cancel) {
  const int r = cfgManual_GetCashConnectionConfig(leave_on_cancel);
  if (r != 1) return r;
  // A terminal with a printer prints only when the merchant asks for it;
  // one without shows the settings on the screen.
  if (dmgBasic_NotSupportPrinter() == 1 ||
      uiDisplayShowMessageWithID(UI_BOX_PRINT_CONNECTION_SETTINGS_QUESTION, UI_WAIT_ENTER_ESC, kShortMs) == UI_MSG_ENTER)
    (void)printCashConnectionConfig(sGVar.cashConn);
  return r;
}
