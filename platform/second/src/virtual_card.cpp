// Virtual EMV cards for the simulated chip slot and contactless field. A
// card is a small text file, one statement a line ('#' starts a comment);
// hex values may have spaces between their bytes:
//
//   atr <hex>                  answer to reset (chip slot)
//   nopse                      no payment system directory for the chip slot
//   garbage                    every answer is malformed
//   app <aid hex>              starts an application; the lines below belong to it
//     label <text>             application label (50)
//     priority <n>             priority indicator (87)
//     blocked                  selecting it answers 6283
//     pdol <hex>               processing options data object list (9F38)
//     aip <hex>, afl <hex>     what GET PROCESSING OPTIONS answers
//     record <sfi> <n> <hex>   a record's template (70 ...)
//     pin <digits>             offline PIN; pin_tries <n> tries left
//     cid <hex>, cid2 <hex>    cryptogram type of the first and second GENERATE AC
//     iad <hex>                issuer application data (9F10)
//
// Answers follow the card's side of the EMV dialogue: SELECT by name (PSE,
// PPSE, AID), READ RECORD, GET PROCESSING OPTIONS, GET DATA, VERIFY and
// GENERATE AC. A file with a line the parser does not take is no card: the
// caller is told which line and why.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "second_sim.h"
#include "sim/hex.h"

namespace {

using second_sim::Bytes;

struct Record {
  int sfi = 0, number = 0;
  Bytes data;
};

struct App {
  Bytes aid;
  std::string label;
  int priority = 1;
  bool blocked = false;
  Bytes pdol, aip{0x18, 0x00}, afl;
  std::vector<Record> records;
  std::string pin;
  int pinTries = 3;
  uint8_t cid = 0x80, cid2 = 0x40;
  Bytes iad{0x06, 0x01, 0x0A, 0x03, 0xA0, 0x00, 0x00};
};

// The ATR of a card that names none, and the most a reader takes.
const Bytes kDefaultAtr{0x3B, 0x60, 0x00, 0x00};
constexpr size_t kAtrMax = 33;

struct Card {
  Bytes atr;
  bool pse = true, garbage = false;
  std::vector<App> apps;
  int selected = -1;  // index into apps, -1 none
  bool dirSelected = false;
  uint16_t atc = 1;
  bool arqcGiven = false;
};

Bytes tlv(std::initializer_list<uint8_t> tag, const Bytes& value) {
  Bytes out(tag);
  if (value.size() > 127) out.push_back(0x81);
  out.push_back(static_cast<uint8_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes ok(Bytes data) {
  data.push_back(0x90);
  data.push_back(0x00);
  return data;
}

Bytes sw(uint8_t a, uint8_t b) { return {a, b}; }

const Bytes kPse{'1', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'};
const Bytes kPpse{'2', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes dir_entry(const App& a) {
  return tlv({0x61}, cat({tlv({0x4F}, a.aid), tlv({0x50}, text(a.label)), tlv({0x87}, {static_cast<uint8_t>(a.priority)})}));
}

Bytes select(Card& c, const Bytes& name) {
  if (name == kPse) {
    if (!c.pse) return sw(0x6A, 0x82);
    c.dirSelected = true;
    c.selected = -1;
    return ok(tlv({0x6F}, cat({tlv({0x84}, name), tlv({0xA5}, tlv({0x88}, {0x01}))})));
  }
  if (name == kPpse) {
    Bytes entries;
    for (const auto& a : c.apps) entries = cat({entries, dir_entry(a)});
    return ok(tlv({0x6F}, cat({tlv({0x84}, name), tlv({0xA5}, tlv({0xBF, 0x0C}, entries))})));
  }
  for (size_t i = 0; i < c.apps.size(); i++) {
    const App& a = c.apps[i];
    // Partial selection: the terminal may give the start of the AID.
    if (name.empty() || name.size() > a.aid.size() || !std::equal(name.begin(), name.end(), a.aid.begin())) continue;
    if (a.blocked) return sw(0x62, 0x83);
    c.selected = static_cast<int>(i);
    c.dirSelected = false;
    Bytes prop = cat({tlv({0x50}, text(a.label)), tlv({0x87}, {static_cast<uint8_t>(a.priority)})});
    if (!a.pdol.empty()) prop = cat({prop, tlv({0x9F, 0x38}, a.pdol)});
    return ok(tlv({0x6F}, cat({tlv({0x84}, a.aid), tlv({0xA5}, prop)})));
  }
  return sw(0x6A, 0x82);
}

Bytes read_record(Card& c, int number, int sfi) {
  if (c.dirSelected && sfi == 1) {
    // The directory: one record with every application.
    if (number != 1) return sw(0x6A, 0x83);
    Bytes entries;
    for (const auto& a : c.apps) entries = cat({entries, dir_entry(a)});
    return ok(tlv({0x70}, entries));
  }
  if (c.selected < 0) return sw(0x69, 0x85);
  for (const auto& r : c.apps[static_cast<size_t>(c.selected)].records)
    if (r.sfi == sfi && r.number == number) return ok(r.data);
  return sw(0x6A, 0x83);
}

Bytes generate_ac(Card& c, uint8_t p1) {
  App& a = c.apps[static_cast<size_t>(c.selected)];
  uint8_t requested = p1 & 0xC0, cid;
  if (!c.arqcGiven) {
    // The card may answer with a lower cryptogram than asked, never higher.
    cid = requested == 0x00 ? 0x00 : (a.cid == 0x40 && requested == 0x80 ? 0x80 : a.cid);
    c.arqcGiven = cid == 0x80;
  } else {
    cid = requested == 0x40 ? a.cid2 : 0x00;
    c.arqcGiven = false;
  }
  c.atc++;
  const Bytes atc{static_cast<uint8_t>(c.atc >> 8), static_cast<uint8_t>(c.atc)};
  Bytes ac(8);
  for (size_t i = 0; i < 8; i++) ac[i] = static_cast<uint8_t>(0x11 * (i + 1) ^ cid ^ c.atc);
  return ok(tlv({0x77}, cat({tlv({0x9F, 0x27}, {cid}), tlv({0x9F, 0x36}, atc), tlv({0x9F, 0x26}, ac),
                             tlv({0x9F, 0x10}, a.iad)})));
}

Bytes verify(Card& c, const Bytes& data) {
  App& a = c.apps[static_cast<size_t>(c.selected)];
  if (a.pin.empty()) return sw(0x6A, 0x88);
  if (a.pinTries <= 0) return sw(0x69, 0x83);
  // Plaintext PIN block: 2N, the digits, F padding.
  std::string pin;
  if (data.size() == 8 && (data[0] >> 4) == 2) {
    std::string hex = sim::hex::encode(data);
    pin = hex.substr(2, data[0] & 0x0F);
  }
  if (pin == a.pin) {
    a.pinTries = 3;
    return sw(0x90, 0x00);
  }
  a.pinTries--;
  return a.pinTries > 0 ? sw(0x63, static_cast<uint8_t>(0xC0 | a.pinTries)) : sw(0x69, 0x83);
}

Bytes answer(Card& c, const Bytes& apdu) {
  if (c.garbage) return {0x6F, 0x7F, 0x84, 0x20, 0x01, 0x90, 0x00};
  if (apdu.size() < 4) return sw(0x67, 0x00);
  const uint8_t cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  Bytes data;
  if (apdu.size() > 5) data.assign(apdu.begin() + 5, apdu.begin() + 5 + std::min<size_t>(apdu[4], apdu.size() - 5));
  if (cla == 0x00 && ins == 0xA4) return select(c, data);
  if (cla == 0x00 && ins == 0xB2) return read_record(c, p1, p2 >> 3);
  if (c.selected < 0) return sw(0x69, 0x85);
  App& a = c.apps[static_cast<size_t>(c.selected)];
  if (cla == 0x80 && ins == 0xA8) {
    c.arqcGiven = false;
    return ok(tlv({0x77}, cat({tlv({0x82}, a.aip), tlv({0x94}, a.afl)})));
  }
  if (cla == 0x80 && ins == 0xCA && p1 == 0x9F && p2 == 0x17)
    return ok(tlv({0x9F, 0x17}, {static_cast<uint8_t>(a.pinTries)}));
  if (cla == 0x80 && ins == 0xCA && p1 == 0x9F && p2 == 0x36)
    return ok(tlv({0x9F, 0x36}, {static_cast<uint8_t>(c.atc >> 8), static_cast<uint8_t>(c.atc)}));
  if (cla == 0x00 && ins == 0x20) return verify(c, data);
  if (cla == 0x80 && ins == 0xAE) return generate_ac(c, p1);
  return sw(0x6D, 0x00);
}

// Hex bytes with optional spaces between them; false on an odd digit count
// or any other character.
bool hex_value(const std::string& text, Bytes* out) {
  std::string digits;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    digits += ch;
  }
  if (digits.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < digits.size(); i += 2)
    out->push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return true;
}

// A whole decimal number from 0 to `max`.
bool number(const std::string& text, int max, int* out) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return false;
  const int v = std::stoi(text);  // nine digits at most: no overflow
  if (v > max) return false;
  *out = v;
  return true;
}

bool one_byte(const std::string& text, uint8_t* out) {
  Bytes b;
  if (!hex_value(text, &b) || b.size() != 1) return false;
  *out = b[0];
  return true;
}

// Parses the statements into `c`; false with the line and the reason in
// `why` at the first line it cannot take.
bool parse(std::istream& in, Card* c, std::string* why) {
  std::string line;
  App* app = nullptr;
  for (int lineNo = 1; std::getline(in, line); lineNo++) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string key;
    if (!(ls >> key)) continue;
    std::string rest;
    std::getline(ls, rest);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.erase(rest.begin());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    bool ok = true;
    if (key == "nopse") {
      c->pse = false;
    } else if (key == "garbage") {
      c->garbage = true;
    } else if (key == "atr") {
      ok = hex_value(rest, &c->atr) && !c->atr.empty() && c->atr.size() <= kAtrMax;
    } else if (key == "app") {
      c->apps.emplace_back();
      app = &c->apps.back();
      ok = hex_value(rest, &app->aid) && app->aid.size() >= 5 && app->aid.size() <= 16;
    } else if (!app) {
      ok = false;
    } else if (key == "label") {
      app->label = rest;
    } else if (key == "priority") {
      int v = 0;
      ok = number(rest, 15, &v);
      app->priority = v;
    } else if (key == "blocked") {
      app->blocked = true;
    } else if (key == "pdol") {
      ok = hex_value(rest, &app->pdol);
    } else if (key == "aip") {
      ok = hex_value(rest, &app->aip);
    } else if (key == "afl") {
      ok = hex_value(rest, &app->afl);
    } else if (key == "record") {
      std::istringstream rs(rest);
      Record r;
      std::string sfi, n, hex;
      rs >> sfi >> n;
      std::getline(rs, hex);
      ok = number(sfi, 30, &r.sfi) && number(n, 255, &r.number) && hex_value(hex, &r.data) && !r.data.empty();
      if (ok) app->records.push_back(r);
    } else if (key == "pin") {
      app->pin = rest;
      ok = !rest.empty() && rest.size() <= 12 &&
           std::all_of(rest.begin(), rest.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    } else if (key == "pin_tries") {
      ok = number(rest, 15, &app->pinTries);
    } else if (key == "cid") {
      ok = one_byte(rest, &app->cid);
    } else if (key == "cid2") {
      ok = one_byte(rest, &app->cid2);
    } else if (key == "iad") {
      ok = hex_value(rest, &app->iad);
    } else {
      *why = "line " + std::to_string(lineNo) + ": unknown statement '" + key + "'";
      return false;
    }
    if (!ok) {
      *why = "line " + std::to_string(lineNo) + ": " +
             (app || key == "app" || key == "atr" || key == "nopse" || key == "garbage"
                  ? "'" + key + "' with a value it cannot take"
                  : "'" + key + "' before the first 'app'");
      return false;
    }
  }
  return true;
}

}  // namespace

namespace second_sim {

Responder virtual_card(const std::string& path, std::string* why) {
  std::string reason;
  std::ifstream in(path);
  auto card = std::make_shared<Card>();
  if (!in) {
    reason = "cannot be read";
    card = nullptr;
  } else if (!parse(in, card.get(), &reason)) {
    card = nullptr;
  }
  if (why) *why = reason;
  if (!card) return nullptr;
  return [card](const Bytes& apdu) { return answer(*card, apdu); };
}

Bytes virtual_card_atr(const std::string& path) {
  std::ifstream in(path);
  Card card;
  std::string why;
  if (in && parse(in, &card, &why) && !card.atr.empty()) return card.atr;
  return kDefaultAtr;
}

}  // namespace second_sim
