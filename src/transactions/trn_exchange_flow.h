// One card transaction as the terminal's own flow (the keypad) and the cash
// register's both run it (C++ only): the card, the service and its data,
// the PIN, the connection with the stored reversal or advice first, the
// exchange, the judgement of the reply, the transaction files, the receipts
// and the confirmation advice. What the two do differently is one row each
// of a small policy table (trn_exchange_flow.cpp).
#pragma once
#include <cstdint>
#include <functional>

#include "conn_manager.h"
#include "trn_file_records.h"
#include "trn_records.h"

namespace trnflow {

// The transaction connection for the length of one flow: closed when the
// flow leaves by any path once it was opened.
class SwitchLink {
 public:
  SwitchLink() = default;
  SwitchLink(const SwitchLink&) = delete;
  SwitchLink& operator=(const SwitchLink&) = delete;
  int open() {
    opened_ = true;
    return connConnectToSwitch();
  }
  void close() {
    if (opened_) connDisconnect();
    opened_ = false;
  }
  // The connection is left open for the caller to go on with.
  void release() { opened_ = false; }
  // An open connection handed over by a step before: closed like an own one.
  void adopt() { opened_ = true; }
  ~SwitchLink() { close(); }

 private:
  bool opened_ = false;
};

constexpr uint8_t kRcSwitchDown = 91;  // the switch answered that it cannot serve

// Who started the transaction: the row of the policy table it runs by.
enum class Origin : uint8_t { kKeypad, kCashRegister };

// The service and its data, entered by the caller's own means (the keypad's
// menus, the cash register's request): true when all was given.
using EnterData = std::function<bool(TrnRequest*, TrnResponse*)>;

enum class Outcome {
  kNotRecordable,  // the transaction log cannot take a record (its message shown)
  kCardUnusable,   // the track gave no usable card number
  kNoData,         // the service or its data was not given
  kNoPin,          // the PIN pad gave no PIN block
  kNoLink,         // the switch could not be reached (its message shown)
  kStoredNotSent,  // the stored reversal or advice could not go first
  kNoExchange,     // the exchange brought no usable reply
  kSwitchDown,     // the switch answered 91
  kNotSaved,       // the transaction files could not be written
  kFinished,       // judged, saved, receipts done, confirmation advice tried
};

// Runs the transaction of `card` (wiped once read) on the caller's records;
// the connection it opens is closed on every way out and the PIN block is
// wiped once used. `merchantCopyUnasked`: the cash register asked for the
// merchant's copy of an approved purchase. With kFinished, `adviceSent` is
// the result of the confirmation advice's sending.
Outcome runCardTransaction(Origin origin, MagCardData* card, TrnRequest* req, TrnResponse* resp,
                           const EnterData& enterData, bool merchantCopyUnasked, int* adviceSent);

// The receipt of one transaction, filled once for its copies and wiped
// afterwards.
class ReceiptCopies {
 public:
  ReceiptCopies(const TrnRequest& req, const TrnResponse& resp);
  ReceiptCopies(const ReceiptCopies&) = delete;
  ReceiptCopies& operator=(const ReceiptCopies&) = delete;
  ~ReceiptCopies();
  // Prints one copy (TRN_COPY_CUSTOMER or TRN_COPY_MERCHANT) with its
  // footer: true when it printed.
  bool print(uint8_t copy);

 private:
  TrnReceiptInfo info_{};
};

}  // namespace trnflow
