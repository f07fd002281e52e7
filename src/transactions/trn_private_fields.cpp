// Fields 48, 61 and 63 of the requests and the readers of field 60 of a
// charge-voucher reply and field 61 of a change-terminal reply.
#include "trn_private_fields.h"

#include <openssl/crypto.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cfg_file.h"
#include "cfg_records.h"
#include "cfg_services.h"
#include "codepage.h"
#include "dmg_basic.h"
#include "dmg_ped.h"
#include "formatting.h"
#include "hexbcd.h"
#include "strhelp.h"
#include "trn_text.h"

namespace {

constexpr char kAppTag[] = "KESTRA5N1R2";
constexpr char kModelCode[] = "N4X8";
constexpr char kCardMenuFile[] = "CARDMENUE.DAT";
constexpr uint8_t kTrackKeyIndex = 1;  // PIN pad data key of the track and voucher ciphers

std::string SerialNumber() {
  char serial[DMG_SERIAL_SIZE] = {0};
  dmgBasic_GetTerminalSerialNumber(serial);
  return std::string(serial, strnlen(serial, sizeof serial));
}

using trn::Put;
using trn::View;

std::string LeftPad(std::string_view s, size_t width, char pad) {
  std::string out(s);
  if (out.size() < width) out.insert(0, width - out.size(), pad);
  return out;
}

void CopyOut(char* out, unsigned int size, const std::string& s) {
  if (!out || size == 0) return;
  const size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

// Two BCD bytes of a length below 10,000.
void PutBcdLen(uint8_t* out, unsigned int n) {
  out[0] = static_cast<uint8_t>(((n / 1000) % 10) << 4 | ((n / 100) % 10));
  out[1] = static_cast<uint8_t>(((n / 10) % 10) << 4 | (n % 10));
}

// "KH06", the serial left-padded to 12 and the model code.
std::string TerminalBlock() { return "KH06" + LeftPad(SerialNumber(), 12, '0') + kModelCode; }

// Appends a 2-byte BCD length and its text.
void AppendSub(std::vector<uint8_t>& out, std::string_view text) {
  uint8_t len[2];
  PutBcdLen(len, static_cast<unsigned int>(text.size()));
  out.insert(out.end(), len, len + 2);
  out.insert(out.end(), text.begin(), text.end());
}

// BCD length of what follows, "99", then the sub-blocks.
std::vector<uint8_t> Field63(const std::vector<std::string>& subs) {
  std::vector<uint8_t> body{'9', '9'};
  for (const std::string& s : subs) AppendSub(body, s);
  uint8_t len[2];
  PutBcdLen(len, static_cast<unsigned int>(body.size()));
  // Sized once: the length and the body are copied into place.
  std::vector<uint8_t> out;
  out.reserve(sizeof len + body.size());
  out.insert(out.end(), len, len + sizeof len);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// ---- field 61 of a change-terminal reply --------------------------------

// No control characters; bytes above ASCII may be letters of a code page.
bool Printable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool AllDigits(const char* s) {
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool AllOf(std::string_view s, int (*pred)(int)) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!pred(c)) return false;
  return true;
}

// An identity or text that fits its field of N bytes.
template <size_t N>
bool FitsText(std::string_view s) {
  return !s.empty() && s.size() <= N - 1 && Printable(s);
}

// Dotted IPv4 address, each octet 0..255, into the zero-padded form.
bool ParseIp(std::string_view s, char (&out)[CFG_IP_TEXT_SIZE]) {
  if (s.size() >= CFG_IP_TEXT_SIZE) return false;
  int groups = 0;
  size_t start = 0;
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) dot = s.size();
    const std::string_view g = s.substr(start, dot - start);
    if (g.empty() || g.size() > 3 || !AllOf(g, isdigit) || std::stoi(std::string(g)) > 255) return false;
    ++groups;
    start = dot + 1;
  }
  if (groups != 4) return false;
  char text[CFG_IP_TEXT_SIZE] = {0};
  std::memcpy(text, s.data(), s.size());
  if (FormatIPAddress(text) != 0) return false;
  std::memcpy(out, text, sizeof text);
  return true;
}

bool ParsePort(std::string_view s, uint32_t* port) {
  if (s.size() > 5 || !AllOf(s, isdigit)) return false;
  const unsigned long v = std::stoul(std::string(s));
  if (v == 0 || v > 65535) return false;
  *port = static_cast<uint32_t>(v);
  return true;
}

// Parts of a token separated by '|', as the switch writes them.
std::vector<std::string_view> Parts(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = s.find('|', start);
    parts.push_back(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

// The four NII digits that start at the third character of a part.
bool NiiOf(std::string_view part, char (&out)[5]) {
  if (part.size() < 6) return false;
  const std::string_view nii = part.substr(2, 4);
  if (!AllOf(nii, isxdigit)) return false;
  Put(out, nii);
  return true;
}

// Shop name as hex text: whole bytes only, every byte F2 written as the two
// bytes 90 F1; a long name keeps its last 70 digits behind "2E2E2E" ("...").
bool ShopName(std::string_view hex, char (&out)[sizeof(MerchantSpec::szShopNameHex)]) {
  if (hex.size() % 2 != 0 || !AllOf(hex, isxdigit)) return false;
  std::string name;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::string_view pair = hex.substr(i, 2);
    if (pair == "f2")
      name += "90f1";
    else
      name += pair;
  }
  if (name.size() >= 71) name = "2E2E2E" + name.substr(name.size() - 70);
  if (name.size() >= sizeof out) return false;
  Put(out, name);
  return true;
}

// The tokens of the reply: cut at '\', consecutive separators giving no
// empty token; tokens[i] is token i + 1.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == '\\') ++i;
    if (i == text.size()) break;
    const size_t end = text.find('\\', i);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    tokens.push_back(text.substr(i, stop - i));
    i = stop;
  }
  return tokens;
}

// Everything the reply changes, taken from copies of the live settings.
struct ChangeTerminalSettings {
  MerchantSpec merchant;
  TranConnConfig tranConn;
  bool haveCardMenu = false;
  std::array<uint8_t, 5> cardMenu{};
  bool haveLimit = false;
  LimitAmount limit{};
};

// Reads token n (1-based) into the settings; false when the token is
// present but not valid.
bool ApplyToken(int n, std::string_view tok, bool keepIdentity, ChangeTerminalSettings& s) {
  MerchantSpec& m = s.merchant;
  LinkHead& link = s.tranConn.link.head;
  switch (n) {
    case 6:
      if (!FitsText<sizeof m.szMerchantId>(tok)) return false;
      if (!keepIdentity) Put(m.szMerchantId, tok);
      return true;
    case 7: {
      // "terminal id|card-reader code|"
      const std::vector<std::string_view> p = Parts(tok);
      if (p.size() < 2 || !FitsText<sizeof m.szTerminalId>(p[0]) ||
          !FitsText<sizeof m.szCardReaderCode>(p[1]))
        return false;
      if (!keepIdentity) Put(m.szTerminalId, p[0]);
      Put(m.szCardReaderCode, p[1]);
      return true;
    }
    case 8:
      return ShopName(tok, m.szShopNameHex);
    case 9:
      if (!FitsText<sizeof m.szMerchantLine2>(tok)) return false;
      Put(m.szMerchantLine2, tok);
      return true;
    case 11:
      if (!FitsText<sizeof m.szTopupMerchantId>(tok)) return false;
      Put(m.szTopupMerchantId, tok);
      return true;
    case 12:
      if (!FitsText<sizeof m.szTopupTerminalId>(tok)) return false;
      Put(m.szTopupTerminalId, tok);
      return true;
    case 13:
      return ParseIp(tok, link.szIp);
    case 14: {
      uint32_t port = 0;
      if (!ParsePort(tok, &port)) return false;
      link.dwPort = port;
      return true;
    }
    case 18: {
      const std::vector<std::string_view> p = Parts(tok);
      return p.size() >= 3 && NiiOf(p[0], link.szNiiText[0]) && NiiOf(p[2], link.szNiiText[1]);
    }
    case 19: {
      const std::vector<std::string_view> p = Parts(tok);
      return p.size() >= 2 && NiiOf(p[0], link.szNiiText[2]) && NiiOf(p[1], link.szNiiText[3]);
    }
    case 20:
      if (tok.size() < 4) return false;
      for (size_t i = 0; i < 4; ++i) {
        if (tok[i] != '0' && tok[i] != '1') return false;
        s.cardMenu[i] = tok[i] == '1';
      }
      s.haveCardMenu = true;
      return true;
    case 34: {
      const size_t bar = tok.rfind('|');
      const std::string_view digits = bar == std::string_view::npos ? tok : tok.substr(bar + 1);
      if (digits.empty()) return true;  // no limit given: unchanged
      if (digits.size() > kField61MaxDigits) return false;
      char in[kField61MaxDigits + 1] = {0};
      std::memcpy(in, digits.data(), digits.size());
      char amount[kField61MaxDigits + 1] = {0};
      if (unicodeToAscci(in, amount) != 0 || strnlen(amount, sizeof amount) >= sizeof s.limit.szAmount)
        return false;
      strReverse(amount);
      Put(s.limit.szAmount, amount);
      s.haveLimit = true;
      return true;
    }
    default:
      return true;  // tokens the terminal does not use
  }
}

int WriteCardMenu(const uint8_t bytes[5]) {
  return cfgFile_WriteWhole(kCardMenuFile, bytes, 5) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

void packDataField48ForChangeTerminal(char* out, unsigned int size, const TrnRequest* req) {
  const MerchantSpec& m = sGVar.merchant;
  std::string s(View(m.szPrevTerminalId));
  s += View(req->szDate);
  s += View(req->szTime);
  s += "|" + SerialNumber() + "|" + kAppTag + "|1|";
  s += View(m.szTerminalId);
  s += "|1";
  CopyOut(out, size, s);
}

void packDataField48ForTopUp(char* out, unsigned int size, const TrnRequest* req) {
  std::string s(View(req->szMobile));
  const std::string_view op = View(req->szTopupKind), product = View(req->szProductCode);
  if (op == "01")
    s += 'n';
  else if (op == "02" && product == "935")
    s += 'i';
  else if (op == "02" && product == "920")
    s += 's';
  CopyOut(out, size, s);
}

void packDataField48ForCharge(char* out, unsigned int size, const TrnRequest* req) {
  std::string s(16, ' ');
  s += "AT";
  s += LeftPad(View(req->szProductCode), 13, '0');
  s += LeftPad(View(req->szChargeKind), 13, '0');
  s += " 01";
  CopyOut(out, size, s);
}

void packDataField61ForTopUp(char* out, unsigned int size, const TrnRequest* req) {
  std::string s = std::string("POS|") + kAppTag + "|" + SerialNumber() + "|";
  s += View(req->szMobile);
  s += "|";
  s += View(sGVar.merchant.szTerminalId);
  CopyOut(out, size, s);
}

void SetField63Zarv200(uint8_t out[FIELD63_ZARV200_LEN]) {
  const std::vector<uint8_t> b = Field63({TerminalBlock(), "KH10037"});
  std::memcpy(out, b.data(), FIELD63_ZARV200_LEN);
}

void SetField63Zarv220(uint8_t out[FIELD63_ZARV220_LEN]) {
  const std::vector<uint8_t> b = Field63({TerminalBlock(), "KH09", "KH10"});
  std::memcpy(out, b.data(), FIELD63_ZARV220_LEN);
}

void SetField63Zarv100Bill(uint8_t* out, unsigned int cap, unsigned int* len, const TrnRequest* req) {
  const std::string_view bill = View(req->szBillId), pay = View(req->szPaymentId);
  char lens[2][8];
  std::snprintf(lens[0], sizeof lens[0], "%02u", static_cast<unsigned>(bill.size()));
  std::snprintf(lens[1], sizeof lens[1], "%02u", static_cast<unsigned>(pay.size()));
  const std::string billText =
      std::string("KH010000000000000004IC01") + lens[0] + std::string(bill) + lens[1] + std::string(pay);
  const std::vector<uint8_t> b = Field63({billText, TerminalBlock(), "KH10037"});
  *len = 0;
  if (b.size() > cap) return;
  std::memcpy(out, b.data(), b.size());
  *len = static_cast<unsigned int>(b.size());
}

int UnpackField60ForCharge(const uint8_t* bytes, unsigned int len, TrnResponse* resp) {
  if (!bytes || len < 3) return 0;
  int32_t count1 = 0, count2 = 0;
  if (convertBcdToByte(bytes[1], &count1) != 0 || convertBcdToByte(bytes[2], &count2) != 0) return 0;
  const unsigned int size1 = (static_cast<unsigned int>(count1) + 1) / 2;
  const unsigned int size2 = (static_cast<unsigned int>(count2) + 1) / 2;
  // Both texts hold 40 digits; the pad deciphers whole 8-byte blocks.
  if (count1 >= static_cast<int32_t>(sizeof resp->szChargeText1) ||
      count2 >= static_cast<int32_t>(sizeof resp->szChargeText2) || size2 % 8 != 0 ||
      3u + size1 + size2 > len)
    return 0;
  const uint8_t* item1 = bytes + 3;
  const uint8_t* item2 = item1 + size1;
  char text1[sizeof resp->szChargeText1] = {0};
  char text2[sizeof resp->szChargeText2] = {0};
  std::array<uint8_t, 20> clear{};
  bool ok = size2 == 0 ||
            dmgPed_Run3des(kTrackKeyIndex, 0, item2, static_cast<uint16_t>(size2), clear.data()) == 0;
  if (ok) {
    utlBCDtoStrData(text1, item1, count1, 0);
    utlBCDtoStrData(text2, clear.data(), count2, 0);
    ok = AllDigits(text1) && AllDigits(text2);
  }
  if (ok) {
    resp->wChargeLen1 = static_cast<uint16_t>(count1);
    resp->wChargeLen2 = static_cast<uint16_t>(count2);
    std::memcpy(resp->szChargeText1, text1, sizeof text1);
    std::memcpy(resp->szChargeText2, text2, sizeof text2);
  }
  // The second text is the voucher's PIN.
  OPENSSL_cleanse(clear.data(), clear.size());
  OPENSSL_cleanse(text2, sizeof text2);
  return ok ? 1 : 0;
}

int unPackDataField61ForChangeTerminal(const char* text, TrnResponse* resp, TrnRequest* req,
                                       unsigned int len) {
  // Settings change only on an approved reply.
  if (!text || !req || !resp || resp->byResponseCode != 0) return 0;
  ChangeTerminalSettings s;
  s.merchant = sGVar.merchant;
  s.tranConn = sGVar.tranConn;
  const std::vector<std::string_view> tokens = Tokens(std::string_view(text, len));
  // Every token is checked before anything is written: a reply that is
  // wrong anywhere changes no setting.
  for (size_t i = 0; i < tokens.size(); ++i)
    if (!ApplyToken(static_cast<int>(i + 1), tokens[i], req->byKeepIdentity != 0, s)) return 0;
  // Each file is replaced whole; when one of them cannot be written, the
  // ones written before it get their old records back.
  const MerchantSpec oldMerchant = sGVar.merchant;
  const TranConnConfig oldTranConn = sGVar.tranConn;
  if (cfgFile_UpdateMerchantSpec(&s.merchant) != 1) return 0;
  if (cfgFile_UpdateTranConnConfig(&s.tranConn) != 1) {
    (void)cfgFile_UpdateMerchantSpec(&oldMerchant);
    return 0;
  }
  if (s.haveLimit && cfgFile_UpdateLimitAmount(&s.limit) != 1) {
    (void)cfgFile_UpdateTranConnConfig(&oldTranConn);
    (void)cfgFile_UpdateMerchantSpec(&oldMerchant);
    return 0;
  }
  sGVar.tranConn = s.tranConn;
  if (s.haveLimit) sGVar.limitAmount = s.limit;
  if (s.haveCardMenu) (void)WriteCardMenu(s.cardMenu.data());
  return 1;
}

int setActDisactCardMenue(const char* sw) {
  uint8_t bytes[5] = {0};
  for (size_t i = 0; i < 4 && sw && sw[i]; ++i) bytes[i] = sw[i] == '1';
  (void)WriteCardMenu(bytes);  // a menu file that cannot be written is not an error
  return 0;
}

}  // extern "C"
