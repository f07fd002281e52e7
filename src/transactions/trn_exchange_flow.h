// The part of a card transaction that the terminal's own flow and the cash
// register's share (C++ only): on an open connection, the stored reversal or
// advice first, the exchange, the judgement of the reply, the transaction
// files, the receipts and the confirmation advice. A small policy says what
// a caller does differently.
#pragma once
#include <cstdint>
#include <functional>

#include "conn_manager.h"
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
  ~SwitchLink() { close(); }

 private:
  bool opened_ = false;
};

constexpr uint8_t kRcSwitchDown = 91;  // the switch answered that it cannot serve

struct Policy {
  uint32_t refusalToneMs;   // the long beep after a refused transaction
  uint32_t approvalToneMs;  // each of the two beeps after an approved one
  // What the terminal does when the exchange brought no usable reply.
  std::function<void(const TrnRequest&, const TrnResponse&)> afterFailedExchange;
  // Whether the merchant's copy of a purchase whose customer copy printed
  // is printed too (its questions asked here).
  std::function<bool(const TrnRequest&, uint8_t rc)> merchantCopy;
};

enum class Outcome {
  kStoredNotSent,  // the stored reversal or advice could not go first
  kNoExchange,     // the exchange brought no usable reply
  kSwitchDown,     // the switch answered 91
  kNotSaved,       // the transaction files could not be written
  kFinished,       // judged, saved, receipts done, confirmation advice tried
};

// Runs the steps on the open connection; the PIN block is wiped once the
// exchange has used it. With kFinished, `adviceSent` is the result of the
// confirmation advice's sending.
Outcome runExchange(TrnRequest* req, TrnResponse* resp, const Policy& policy, int* adviceSent);

}  // namespace trnflow
