// Test switch host: reads one request with the terminal's own codec, decides
// the response code (card, PIN, balance or the script's rule) and builds the
// reply the terminal expects: message type + 10, the request's identifying
// fields echoed, and the private fields of the replies that carry them.
#include "switch_host.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "dl_iso8583.h"
#include "redact.h"

namespace testswitch {
namespace {

struct KindRow {
  Kind kind;
  const char* name;
  const char* mti;
  const char* processing_code;  // null: any
};

constexpr KindRow kKinds[] = {
    {Kind::Balance, "balance", "0100", "310000"},
    {Kind::BillInquiry, "billinquiry", "0100", "190000"},
    {Kind::Purchase, "purchase", "0200", "000000"},
    {Kind::TopUp, "topup", "0200", "930000"},
    {Kind::BillPayment, "billpayment", "0200", "170000"},
    {Kind::Charge, "charge", "0200", "150001"},
    {Kind::Advice, "advice", "0220", nullptr},
    {Kind::ChangeTerminal, "changeterminal", "0300", "999997"},
    {Kind::Reversal, "reversal", "0400", nullptr},
    {Kind::Logon, "logon", "0800", "250000"},
    {Kind::MerchantInfo, "merchantinfo", "0800", "930000"},
    {Kind::ResetPassword, "resetpassword", "0800", "940000"},
    {Kind::TerminalInit, "terminalinit", "0800", "920000"},
    {Kind::TerminalInfo, "terminalinfo", "0800", "950000"},
    {Kind::Other, "other", nullptr, nullptr},
};

bool KindByName(const std::string& name, Kind* out) {
  for (const KindRow& r : kKinds)
    if (name == r.name) {
      *out = r.kind;
      return true;
    }
  return false;
}

struct ActionRow {
  const char* name;
  Rule::Action action;
  int rc;
  int default_ms;  // -1: takes no argument
};

constexpr ActionRow kActions[] = {
    {"approve", Rule::Approve, 0, -1},    {"decline51", Rule::Respond, 51, -1},
    {"decline55", Rule::Respond, 55, -1}, {"doubtful", Rule::Respond, 34, -1},
    {"down", Rule::Respond, 91, -1},      {"noreply", Rule::NoReply, 0, -1},
    {"wrongstan", Rule::WrongStan, 0, -1}, {"split", Rule::Split, 0, 200},
    {"slow", Rule::Slow, 0, 5000},        {"hangup", Rule::HangUp, 0, -1},
    {"drop", Rule::Drop, 0, -1},          {"badvoucher", Rule::BadVoucher, 0, -1},
    {"noamount", Rule::NoAmount, 0, -1},
};

bool ParseInt(const std::string& s, int lo, int hi, int* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int v = std::stoi(s);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool Decimal(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 15) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = std::stoll(s);
  return true;
}

std::string Field(const DL_ISO8583_MSG& m, int f) {
  const DL_ISO8583_MSG_FIELD& v = m.field[f];
  return v.ptr ? std::string(reinterpret_cast<const char*>(v.ptr), v.len) : std::string();
}

// Triple DES ECB over whole blocks with a key of 8, 16 or 24 bytes.
bool Tdes(const uint8_t* key, size_t key_len, const uint8_t* in, uint8_t* out, int n, bool enc) {
  if (key_len != 8 && key_len != 16 && key_len != 24) return false;
  // K1 K2 K3 from a single key (K1 K1 K1) or a two-key one (K1 K2 K1).
  uint8_t k24[24];
  for (size_t i = 0; i < 24; ++i) k24[i] = key[i % key_len];
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int outl = 0;
  bool ok = c && EVP_CipherInit_ex(c, EVP_des_ede3_ecb(), nullptr, k24, nullptr, enc ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(c, 0) == 1 && EVP_CipherUpdate(c, out, &outl, in, n) == 1 &&
            outl == n;
  EVP_CIPHER_CTX_free(c);
  OPENSSL_cleanse(k24, sizeof k24);
  return ok;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The track as a switch reads field 35: an odd digit count is left-aligned
// (the terminal pads a 37-character track with a trailing "0"). The codec
// reads odd counts right-aligned, so the field's place is found by walking
// the fields before it with the codec and its digits are read from there.
std::string Track2LeftAligned(const uint8_t* msg, size_t len) {
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  DL_ISO8583_MSG tmp;
  DL_ISO8583_MSG_Init(nullptr, 0, &tmp);
  const uint8_t* pos = msg;
  const uint8_t* end = msg + len;
  std::string track;
  bool ok = _DL_ISO8583_FIELD_Unpack(0, &tmp, &h, &pos, end) == 0 &&
            _DL_ISO8583_FIELD_Unpack(1, &tmp, &h, &pos, end) == 0;
  auto bit = [&tmp](int f) { return (tmp.field[1].ptr[(f - 1) / 8] >> (7 - (f - 1) % 8)) & 1; };
  for (int f = 2; ok && f < 35; ++f)
    if (bit(f)) ok = _DL_ISO8583_FIELD_Unpack(static_cast<DL_UINT16>(f), &tmp, &h, &pos, end) == 0;
  if (ok && bit(35) && pos < end) {
    const int count = (*pos >> 4) * 10 + (*pos & 0x0F);
    ++pos;
    if (count <= 37 && pos + (count + 1) / 2 <= end)
      for (int i = 0; i < count; ++i) {
        const uint8_t b = pos[i / 2];
        track += "0123456789ABCDEF"[(i % 2 == 0) ? (b >> 4) : (b & 0x0F)];
      }
  }
  DL_ISO8583_MSG_Free(&tmp);
  return track;
}

// The amount a bill asks for, from the payment id in the bill inquiry's
// field 63 ("...IC01", two digits and the bill id, two digits and the payment
// id): the payment id's digits before its last five, in thousands of rials.
// 0 when the field does not hold a payment id that long.
int64_t BillAmount(const std::string& f63) {
  size_t at = f63.find("IC01");
  if (at == std::string::npos) return 0;
  size_t p = at + 4;
  int64_t len = 0;
  for (int part = 0; part < 2; ++part) {
    if (p + 2 > f63.size() || !Decimal(f63.substr(p, 2), &len)) return 0;
    p += 2;
    if (part == 0) p += static_cast<size_t>(len);
  }
  if (len <= 5 || p + static_cast<size_t>(len) > f63.size()) return 0;
  int64_t thousands = 0;
  if (!Decimal(f63.substr(p, static_cast<size_t>(len) - 5), &thousands)) return 0;
  return thousands * 1000;
}

std::string PanOfTrack(const std::string& track) {
  size_t n = 0;
  while (n < track.size() && std::isdigit(static_cast<unsigned char>(track[n]))) ++n;
  return track.substr(0, n);
}

std::string Masked(const std::string& pan) {
  char out[32];
  return RedactPan(pan.c_str(), out, sizeof out) >= 0 ? out : "?";
}

// Voucher digits as BCD: two digits a byte.
std::vector<uint8_t> Bcd(const std::string& digits) {
  std::vector<uint8_t> b((digits.size() + 1) / 2, 0);
  for (size_t i = 0; i < digits.size(); ++i)
    b[i / 2] |= static_cast<uint8_t>((digits[i] - '0') << ((i % 2) ? 0 : 4));
  return b;
}

uint8_t BcdByte(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

const char* KindName(Kind k) {
  for (const KindRow& r : kKinds)
    if (r.kind == k) return r.name;
  return "other";
}

Kind KindOf(const std::string& mti, const std::string& processing_code) {
  for (const KindRow& r : kKinds)
    if (r.mti && mti == r.mti && (!r.processing_code || processing_code == r.processing_code))
      return r.kind;
  return Kind::Other;
}

bool LoadCards(const std::string& path, std::vector<Card>* cards, std::string* err) {
  std::ifstream in(path);
  if (!in) {
    *err = "cannot read " + path;
    return false;
  }
  std::vector<Card> out;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Card c;
    std::string balance, extra;
    if (!(words >> c.name)) continue;
    words >> c.pan >> c.pin >> balance >> c.track2;
    const bool digits_only = PanOfTrack(c.pan) == c.pan && PanOfTrack(c.pin) == c.pin;
    if (c.track2.empty() || (words >> extra) || !digits_only || c.pan.size() < 13 ||
        c.pan.size() > 19 || c.pin.size() < 4 || c.pin.size() > 12 || !Decimal(balance, &c.balance) ||
        PanOfTrack(c.track2) != c.pan || c.track2.size() > 37) {
      *err = path + ":" + std::to_string(number) + ": expected name, card number, PIN, balance, track 2";
      return false;
    }
    out.push_back(c);
  }
  *cards = std::move(out);
  return true;
}

Script::Script() { Clear(); }

void Script::Clear() {
  all_ = Rule{};
  all_.text = "approve";
  rules_.clear();
}

bool Script::Set(const std::string& line, std::string* err) {
  std::istringstream words(line);
  std::string kind_name, action, arg, extra;
  words >> kind_name >> action >> arg >> extra;
  Kind kind = Kind::Other;
  if (kind_name != "*" && !KindByName(kind_name, &kind)) {
    *err = "unknown kind '" + kind_name + "'";
    return false;
  }
  Rule r;
  bool found = false;
  if (action == "rc") {
    found = ParseInt(arg, 0, 99, &r.rc);
    r.action = Rule::Respond;
    arg.clear();
  } else if (action == "amount") {
    found = ParseInt(arg, 0, 999999999, &r.amount);
    r.action = Rule::OtherAmount;
    arg.clear();
  }
  for (const ActionRow& a : kActions) {
    if (found || action != a.name) continue;
    found = true;
    r.action = a.action;
    r.rc = a.rc;
    if (a.default_ms < 0) {
      found = arg.empty();
    } else {
      r.delay_ms = a.default_ms;
      if (!arg.empty()) found = ParseInt(arg, 0, 600000, &r.delay_ms);
      arg.clear();
    }
  }
  if (!found || !arg.empty() || !extra.empty()) {
    *err = "bad rule '" + line + "'";
    return false;
  }
  // The action is looked for after the kind: "purchase rc 12" holds "rc" twice.
  r.text = line.substr(line.find(action, line.find(kind_name) + kind_name.size()));
  while (!r.text.empty() && std::isspace(static_cast<unsigned char>(r.text.back()))) r.text.pop_back();
  if (kind_name == "*") {
    all_ = r;
    rules_.clear();  // a rule for everything replaces the kinds' own
  } else {
    rules_[kind] = r;
  }
  return true;
}

bool Script::Load(const std::string& text, std::string* err) {
  Script next;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (!next.Set(line, err)) {
      *err = "line " + std::to_string(number) + ": " + *err;
      return false;
    }
  }
  *this = next;
  return true;
}

const Rule& Script::For(Kind k) const {
  auto it = rules_.find(k);
  return it == rules_.end() ? all_ : it->second;
}

std::string Script::Listing() const {
  std::string out = "* " + all_.text + "\n";
  for (const auto& [kind, rule] : rules_) out += std::string(KindName(kind)) + " " + rule.text + "\n";
  return out;
}

bool PinBlockMatches(const Keys& keys, const uint8_t block[8], const std::string& pan,
                     const std::string& pin) {
  if (pan.size() < 13) return false;
  uint8_t clear[8];
  if (!Tdes(keys.pin.data(), keys.pin.size(), block, clear, 8, false)) return false;
  // Undo the card number field: 0000 and the twelve digits left of the check digit.
  const std::string p12 = pan.substr(pan.size() - 13, 12);
  for (int i = 0; i < 12; ++i) {
    const int nib = 4 + i;
    clear[nib / 2] ^= static_cast<uint8_t>((p12[i] - '0') << ((nib % 2) ? 0 : 4));
  }
  // Format 0: control 0, the length, the digits, then F fill.
  bool ok = (clear[0] >> 4) == 0 && static_cast<size_t>(clear[0] & 0x0F) == pin.size();
  for (int nib = 2; ok && nib < 16; ++nib) {
    const int v = (nib % 2) ? (clear[nib / 2] & 0x0F) : (clear[nib / 2] >> 4);
    const size_t i = static_cast<size_t>(nib - 2);
    ok = i < pin.size() ? v == Nibble(pin[i]) : v == 0x0F;
  }
  OPENSSL_cleanse(clear, sizeof clear);
  return ok;
}

Host::Host(std::vector<Card> cards, Keys keys) : cards_(std::move(cards)), keys_(keys) {}

const Card* Host::CardByName(const std::string& name) const {
  for (const Card& c : cards_)
    if (c.name == name) return &c;
  return nullptr;
}

const Card* Host::CardByPan(const std::string& pan) const {
  for (const Card& c : cards_)
    if (c.pan == pan) return &c;
  return nullptr;
}

std::string Host::SaveState() const {
  std::string out = "sequence " + std::to_string(sequence_) + "\n";
  for (const Card& c : cards_) out += "balance " + c.name + " " + std::to_string(c.balance) + "\n";
  // The terminal/STAN key last: a terminal id may hold spaces.
  for (const auto& [key, debit] : approved_) {
    const Card* card = CardByPan(debit.pan);
    if (card) out += "approved " + card->name + " " + std::to_string(debit.amount) + " " + key + "\n";
  }
  return out;
}

bool Host::LoadState(const std::string& text, std::string* err) {
  uint32_t sequence = 0;
  std::vector<Card> cards = cards_;
  std::map<std::string, Approved> approved;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream words(line);
    std::string word, name, value, rest;
    words >> word >> name >> value;
    std::getline(words, rest);
    int64_t v = 0;
    bool ok;
    if (word == "sequence") {
      ok = Decimal(name, &v) && v <= UINT32_MAX && value.empty();
      sequence = static_cast<uint32_t>(v);
    } else if (word == "balance") {
      ok = Decimal(value, &v) && rest.empty();
      for (Card& c : cards)
        if (ok && c.name == name) c.balance = v;
    } else if (word == "approved") {
      ok = Decimal(value, &v) && rest.size() > 1 && rest[0] == ' ';
      const Card* card = CardByName(name);
      if (ok && card) approved[rest.substr(1)] = {card->pan, v};
    } else {
      ok = word.empty();
    }
    if (!ok) {
      *err = "line " + std::to_string(number) + " does not read";
      return false;
    }
  }
  sequence_ = sequence;
  cards_ = std::move(cards);
  approved_ = std::move(approved);
  return true;
}

namespace {

// The request's fields the reply carries back unchanged.
constexpr int kEchoedFields[] = {3, 4, 24, 41, 42};

// Kinds whose approval checks the card, its PIN and (but for a balance
// inquiry) the amount against the balance; the others are acknowledged.
constexpr Kind kCardChecked[] = {Kind::Balance, Kind::Purchase, Kind::TopUp, Kind::BillPayment, Kind::Charge};

bool ChecksCard(Kind k) {
  for (Kind c : kCardChecked)
    if (c == k) return true;
  return false;
}

// A message that frees its values when it goes.
struct Message {
  DL_ISO8583_MSG m;
  Message() { DL_ISO8583_MSG_Init(nullptr, 0, &m); }
  ~Message() { DL_ISO8583_MSG_Free(&m); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
};

void SetText(DL_ISO8583_MSG* m, int f, const std::string& text) {
  DL_ISO8583_MSG_SetField_Str(static_cast<DL_UINT16>(f), text.c_str(), m);
}
void SetBytes(DL_ISO8583_MSG* m, int f, const uint8_t* bytes, size_t n) {
  DL_ISO8583_MSG_SetField_Bin(static_cast<DL_UINT16>(f), bytes, static_cast<DL_UINT16>(n), m);
}

std::string Format(const char* fmt, long long v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  return text;
}

// The shop name a terminal change gives, as a provider sends it: Iran System
// codes in visual order (the leftmost character first), each letter in its
// joined form, the digit in the code page's own digits. It reads
// "فروشگاه آزمون ۲" (test shop 2): from the left "۲", a space, "آزمون" from
// its last letter back (noon final, waw final, meem initial, zain, alef with
// madda), a space, "فروشگاه" likewise (heh final, alef final, gaf medial,
// sheen initial, waw, reh final, feh initial).
constexpr char kChangedShopName[] = "82" "20" "F6F8F5A58D" "20" "F991F0AAF8A4EA";

// Field 61 of an approved change-terminal reply: tokens 1..34 between "\";
// the unused ones are "0" so that none is empty (an empty token would shift
// the ones after it).
std::string ChangeTerminalSettings(const Identity& identity) {
  std::vector<std::string> t(35, "0");
  t[6] = "000000000123456";
  t[7] = "12345678|TEST SHOP RECEIPT|";
  t[8] = kChangedShopName;
  t[9] = "TEST LINE";
  t[11] = "000000000654321";
  t[12] = "87654321";
  t[13] = identity.host;
  t[14] = std::to_string(identity.port);
  t[18] = "000003|000000|000004";
  t[19] = "000005|000006";
  t[20] = "0000";
  t[34] = "0|";
  std::string f61;
  for (size_t i = 1; i < t.size(); ++i) f61 += (i > 1 ? "\\" : "") + t[i];
  return f61;
}

// Why the card table refused a request the rule left to it, for the log.
struct RefusalRow {
  int rc;
  const char* what;
};
constexpr RefusalRow kRefusals[] = {
    {13, "no amount"}, {14, "unknown card"}, {51, "not enough balance"}, {55, "wrong PIN"},
};

std::string Refusal(int rc, bool has_pin_block) {
  if (rc == 55 && !has_pin_block) return "no PIN";
  for (const RefusalRow& r : kRefusals)
    if (r.rc == rc) return r.what;
  return "refused";
}

// What the rule does to the way the reply goes out.
void ApplyDelivery(const Rule& rule, Outcome* out) {
  if (rule.action == Rule::Slow) out->delay_ms = rule.delay_ms;
  if (rule.action == Rule::Split) {
    out->split = true;
    out->split_pause_ms = rule.delay_ms;
  }
  if (rule.action == Rule::HangUp) {
    // Decided and booked, but the terminal never gets the reply.
    out->reply = false;
    out->close = true;
    out->log += " lost, hung up";
  }
}

}  // namespace

// One request as the host reads it; the message owns the values the PIN
// block points into.
struct Host::Request {
  Message message;
  const DL_ISO8583_MSG& msg = message.m;
  std::string mti, proc, stan, tid, track, pan;
  Kind kind = Kind::Other;
  int64_t amount = 0;
  bool has_amount = false;
  const uint8_t* pin_block = nullptr;  // 8 bytes, or null when absent
};

// The response code of an approving rule: 14 unknown card, 55 wrong or
// missing PIN, 51 not enough balance, else 00 (and the card is debited).
int Host::Decide(Kind kind, const std::string& pan, const uint8_t* pin_block, int64_t amount,
                 bool has_amount) {
  if (!ChecksCard(kind)) return 0;
  Card* card = nullptr;
  for (Card& c : cards_)
    if (c.pan == pan) card = &c;
  if (!card) return 14;
  if (!pin_block || !PinBlockMatches(keys_, pin_block, pan, card->pin)) return 55;
  if (kind == Kind::Balance) return 0;
  if (!has_amount) return 13;  // invalid amount
  if (amount > card->balance) return 51;
  card->balance -= amount;
  return 0;
}

// Reads the TPDU and the message; false (hang up) when either is unreadable.
bool Host::Parse(const uint8_t* body, size_t len, Request* req, Outcome* out) {
  if (len < 5) {
    out->close = true;
    out->log = "frame of " + std::to_string(len) + " bytes, shorter than its TPDU: hung up";
    return false;
  }
  const uint8_t* msg = body + 5;
  const size_t msg_len = len - 5;
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  if (DL_ISO8583_MSG_Unpack(&h, msg, static_cast<DL_UINT32>(msg_len), &req->message.m) != 0) {
    out->close = true;
    out->log = "unreadable message of " + std::to_string(msg_len) + " bytes: hung up";
    return false;
  }
  req->mti = Field(req->msg, 0);
  req->proc = Field(req->msg, 3);
  req->stan = Field(req->msg, 11);
  req->tid = Field(req->msg, 41);
  req->kind = KindOf(req->mti, req->proc);
  req->track = Track2LeftAligned(msg, msg_len);
  req->pan = PanOfTrack(req->track);
  req->has_amount = Decimal(Field(req->msg, 4), &req->amount);
  const DL_ISO8583_MSG_FIELD& f52 = req->msg.field[52];
  req->pin_block = f52.ptr && f52.len == 8 ? f52.ptr : nullptr;
  return true;
}

// The response code, with the debit booked or a reversed one given back.
int Host::Book(const Request& req, const Rule& rule) {
  if (rule.action == Rule::Respond) return rule.rc;
  const int rc = Decide(req.kind, req.pan, req.pin_block, req.amount, req.has_amount);
  if (rc != 0) return rc;
  const std::string key = req.tid + "/" + req.stan;
  if (req.kind == Kind::Reversal) {
    // The reversed debit goes back to its card, once.
    auto it = approved_.find(key);
    if (it != approved_.end()) {
      for (Card& c : cards_)
        if (c.pan == it->second.pan) c.balance += it->second.amount;
      approved_.erase(it);
    }
  } else if (req.kind != Kind::Balance && req.kind != Kind::Advice && req.has_amount && !req.pan.empty()) {
    approved_[key] = {req.pan, req.amount};
  }
  return rc;
}

// The reply frame: the request's identifying fields, the switch's time,
// reference number, approval code when approved, response code, and the
// private fields of the replies that carry them. False when it does not pack.
bool Host::Answer(const Request& req, const Rule& rule, int rc, const uint8_t* tpdu, std::vector<uint8_t>* frame) {
  Message reply;
  DL_ISO8583_MSG* rep = &reply.m;
  SetText(rep, 0, Format("%04lld", std::atoi(req.mti.c_str()) + 10));
  for (int f : kEchoedFields) {
    if (f == 4 && (rule.action == Rule::OtherAmount || rule.action == Rule::NoAmount)) continue;
    if (req.msg.field[f].ptr) SetBytes(rep, f, req.msg.field[f].ptr, req.msg.field[f].len);
  }
  if (rule.action == Rule::OtherAmount) SetText(rep, 4, Format("%012lld", rule.amount));
  SetText(rep, 11,
          rule.action == Rule::WrongStan ? Format("%06lld", (std::atoi(req.stan.c_str()) + 1) % 1000000) : req.stan);
  const std::string clock = Clock();
  SetText(rep, 12, clock.substr(4, 6));
  SetText(rep, 13, clock.substr(0, 4));
  ++sequence_;
  SetText(rep, 37, Format("%012lld", sequence_));
  if (rc == 0 && req.kind != Kind::Reversal && req.kind != Kind::Advice)
    SetText(rep, 38, Format("%06lld", sequence_ % 1000000));
  SetText(rep, 39, Format("%02lld", rc));
  AddPrivateFields(req, rule, rc, rep);

  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  uint8_t packed[2048];
  DL_UINT32 n = 0;
  if (DL_ISO8583_MSG_Pack(&h, rep, packed, sizeof packed, &n) != 0) return false;
  // TPDU back: the request's source becomes the destination and the other way.
  const size_t total = 5 + n;
  *frame = {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0x60, tpdu[3], tpdu[4], tpdu[1], tpdu[2]};
  frame->insert(frame->end(), packed, packed + n);
  return true;
}

// "MMDDhhmmss": the fixed clock, or the host's.
std::string Host::Clock() const {
  if (clock_.size() == 10) return clock_;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%m%d%H%M%S", &tm);
  return text;
}

// Balance, bill amount, charge voucher and change-terminal settings.
void Host::AddPrivateFields(const Request& req, const Rule& rule, int rc, DL_ISO8583_MSG* rep) {
  if (rc == 0 && req.kind == Kind::Balance) {
    const Card* card = CardByPan(req.pan);
    SetText(rep, 4, Format("%012lld", card ? card->balance : 0));
  }
  if (req.kind == Kind::BillInquiry && req.msg.field[63].ptr) {
    SetBytes(rep, 63, req.msg.field[63].ptr, req.msg.field[63].len);
    // The bill's amount, which the terminal shows and then pays.
    const int64_t bill = BillAmount(Field(req.msg, 63));
    if (rc == 0 && bill > 0) SetText(rep, 4, Format("%012lld", bill));
  }
  if (rc == 0 && req.kind == Kind::Charge) {
    // Voucher: serial number in the clear, its PIN enciphered with the data key.
    const std::string serial = Format("%012lld", 700000000LL + sequence_);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%08u%08u", 31415926u + sequence_, 27182818u);
    std::vector<uint8_t> secret = Bcd(digits);
    OPENSSL_cleanse(digits, sizeof digits);
    const bool bad = rule.action == Rule::BadVoucher;
    std::vector<uint8_t> f60 = {0x00, BcdByte(static_cast<int>(serial.size())), BcdByte(bad ? 10 : 16)};
    for (uint8_t b : Bcd(serial)) f60.push_back(b);
    uint8_t enc[8];
    Tdes(keys_.data.data(), keys_.data.size(), secret.data(), enc, 8, true);
    f60.insert(f60.end(), enc, enc + (bad ? 5 : 8));
    SetBytes(rep, 60, f60.data(), f60.size());
    OPENSSL_cleanse(secret.data(), secret.size());
  }
  if (rc == 0 && req.kind == Kind::ChangeTerminal) {
    const std::string f61 = ChangeTerminalSettings(identity_);
    SetBytes(rep, 61, reinterpret_cast<const uint8_t*>(f61.data()), f61.size());
  }
}

Outcome Host::Handle(const uint8_t* body, size_t len) {
  Outcome out;
  Request req;
  if (!Parse(body, len, &req, &out)) return out;
  const Rule& rule = script_.For(req.kind);
  char head[160];
  std::snprintf(head, sizeof head, "%s %s stan=%s tid=%s card=%s amount=%s", req.mti.c_str(), KindName(req.kind),
                req.stan.c_str(), req.tid.c_str(), req.pan.empty() ? "-" : Masked(req.pan).c_str(),
                req.has_amount ? std::to_string(req.amount).c_str() : "-");
  out.log = head;
  // Lost before anything is decided or booked.
  if (rule.action == Rule::NoReply) {
    out.log += " -> no reply (" + rule.text + ")";
    return out;
  }
  if (rule.action == Rule::Drop) {
    out.close = true;
    out.log += " -> dropped, hung up (" + rule.text + ")";
    return out;
  }
  const int rc = Book(req, rule);
  if (!Answer(req, rule, rc, body, &out.frame)) {
    out.frame.clear();
    out.close = true;
    out.log += " -> reply did not pack: hung up";
    return out;
  }
  out.reply = true;
  out.log += Format(" -> %04lld", std::atoi(req.mti.c_str()) + 10) + Format(" rc=%02lld", rc);
  ApplyDelivery(rule, &out);
  // The bracket tells what decided the code: the card table's refusal (and
  // the rule when it does more than approve), or the rule.
  if (rc != 0 && rule.action != Rule::Respond)
    out.log += " (" + Refusal(rc, req.pin_block != nullptr) +
               (rule.action == Rule::Approve ? std::string() : "; " + rule.text) + ")";
  else
    out.log += " (" + rule.text + ")";
  return out;
}

}  // namespace testswitch
