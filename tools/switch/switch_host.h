// Test switch: the card table, the response script and the host that turns
// one framed request into its framed reply. Sockets live in switch_main.cpp;
// everything here is plain data in, data out, so tests can drive it too.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dl_iso8583.h"

namespace testswitch {

struct Card {
  std::string name;
  std::string pan;
  std::string pin;
  std::string track2;
  int64_t balance = 0;  // rials
};

// Reads the card file: "name pan pin balance track2" a line, "#" comments.
// Returns false with a message naming the line on the first bad line.
bool LoadCards(const std::string& path, std::vector<Card>* cards, std::string* err);

// What a message is, from its message type and processing code.
enum class Kind {
  Balance,
  Purchase,
  TopUp,
  BillPayment,
  BillInquiry,
  Charge,
  Reversal,
  Advice,
  ChangeTerminal,
  Logon,          // the management requests (0800)
  MerchantInfo,
  ResetPassword,
  TerminalInit,
  TerminalInfo,
  Other,
  Count
};
const char* KindName(Kind k);
Kind KindOf(const std::string& mti, const std::string& processing_code);

// How the switch answers one kind.
struct Rule {
  enum Action { Approve, Respond, NoReply, Split, WrongStan, Slow, HangUp, Drop, BadVoucher, OtherAmount, NoAmount };
  Action action = Approve;
  int rc = 0;         // Respond: the response code sent
  int delay_ms = 0;   // Slow: wait before the reply; Split: pause between parts
  int amount = 0;     // OtherAmount: the rials the reply's field 4 names
  std::string text;   // the rule as written, for listings
};

// Rules by kind; a kind without its own rule follows the "*" rule, which
// starts as approve.
class Script {
 public:
  Script();
  // One rule "KIND ACTION [ARG]", KIND a kind name or "*". Actions: approve,
  // decline51, decline55, doubtful (34), down (91), rc NN, noreply, split
  // [ms], wrongstan, slow [ms], hangup (decided as approve, then the
  // connection is closed instead of the reply: a reply lost on the way),
  // drop (the connection is closed before anything is decided or booked: a
  // request lost on the way), badvoucher (decided and booked as approve, but
  // a charge's field 60 carries a voucher PIN of 5 bytes, not whole cipher
  // blocks), amount N (decided and booked as approve, but the reply's field 4
  // names N rials), noamount (the same, field 4 left out of the reply).
  // False with a message when it does not parse;
  // nothing changes then.
  bool Set(const std::string& line, std::string* err);
  // A whole script, one rule a line ("#" comments): all lines or none.
  bool Load(const std::string& text, std::string* err);
  void Clear();
  const Rule& For(Kind k) const;
  std::string Listing() const;  // one "KIND ACTION" line per rule

 private:
  Rule all_;
  std::map<Kind, Rule> rules_;
};

struct Keys {
  std::array<uint8_t, 16> pin{};   // two-key triple DES, the PIN pad's PIN key
  std::array<uint8_t, 8> data{};   // single DES, the PIN pad's data key
};

// Deciphers a format-0 PIN block for `pan` and compares it with `pin`.
bool PinBlockMatches(const Keys& keys, const uint8_t block[8], const std::string& pan,
                     const std::string& pin);

// The identity a change-terminal reply hands out.
struct Identity {
  std::string host = "127.0.0.1";
  int port = 0;
};

struct Outcome {
  bool reply = false;            // false: nothing is sent
  std::vector<uint8_t> frame;    // length + TPDU + message
  int delay_ms = 0;              // wait before sending
  bool split = false;            // send in two writes with split_pause_ms between
  int split_pause_ms = 0;
  bool close = false;            // the request could not be read: hang up
  std::string log;               // one line, card number masked
};

class Host {
 public:
  Host(std::vector<Card> cards, Keys keys);
  Script& script() { return script_; }
  Identity& identity() { return identity_; }
  // A fixed "MMDDhhmmss" for fields 13 and 12 of every reply; empty: the
  // host's clock.
  void set_clock(const std::string& mmddhhmmss) { clock_ = mmddhhmmss; }
  // One request as read after its 2-byte length (TPDU + message): read it,
  // apply the script's rule, book it, answer it, and let the rule decide
  // how the answer goes out.
  Outcome Handle(const uint8_t* body, size_t len);
  const Card* CardByPan(const std::string& pan) const;
  const Card* CardByName(const std::string& name) const;
  // What the host keeps between starts, as text: the last reference number,
  // each card's balance and the approved debits a reversal may still give
  // back (by card name, no card numbers). One "WORD VALUE..." a line.
  std::string SaveState() const;
  // Takes back what SaveState wrote, over the card table's balances; lines
  // of cards no longer in the table are skipped. False with a message and
  // nothing changed when a line does not read.
  bool LoadState(const std::string& text, std::string* err);

 private:
  struct Approved {
    std::string pan;
    int64_t amount = 0;
  };
  struct Request;
  bool Parse(const uint8_t* body, size_t len, Request* req, Outcome* out);
  int Book(const Request& req, const Rule& rule);
  int Decide(Kind kind, const std::string& pan, const uint8_t* pin_block, int64_t amount,
             bool has_amount);
  bool Answer(const Request& req, const Rule& rule, int rc, const uint8_t* tpdu, std::vector<uint8_t>* frame);
  void AddPrivateFields(const Request& req, const Rule& rule, int rc, DL_ISO8583_MSG* rep);
  std::string Clock() const;
  std::vector<Card> cards_;
  Keys keys_;
  Script script_;
  Identity identity_;
  std::string clock_;
  uint32_t sequence_ = 0;
  std::map<std::string, Approved> approved_;  // "terminal/STAN" of approved debits
};

}  // namespace testswitch
