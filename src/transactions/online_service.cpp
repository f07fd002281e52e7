// One card transaction from the swipe to the receipts, run by the steps the
// cash register's shares (trn_exchange_flow.h) with the keypad's menus for
// the service, and the report step that leaves its files.
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "cfg_records.h"
#include "conn_manager.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "online_service.h"
#include "private_file.h"
#include "srv_data_entry.h"
#include "trn_engine.h"
#include "trn_exchange_flow.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_screen_receipt.h"
#include "trn_store_forward.h"
#include "ui_msg.h"
#include "ui_recp.h"

namespace {

// The request and what the stripe gave are wiped when the flow ends.
struct Wiped {
  TrnRequest* req;
  ~Wiped() { OPENSSL_cleanse(req, sizeof *req); }
};

struct ReceiptFlag {
  uint8_t type;
  uint8_t flag;
};
constexpr ReceiptFlag kReceiptFlags[] = {
    {TRN_PURCHASE, 0}, {TRN_BILL_PAYMENT, 1}, {TRN_TOPUP, 2},
    {TRN_CHARGE, 3},   {TRN_CUSTMENU_102, 3}, {TRN_INTERNET_PACKAGE, 5},
};

// The flag of a type's receipt in the flags record, or -1.
int receiptFlagOf(uint8_t type) {
  for (const ReceiptFlag& f : kReceiptFlags)
    if (f.type == type) return f.flag;
  return -1;
}

}  // namespace

extern "C" {

void SetSuccessReciptFlag(uint8_t type) {
  const int flag = receiptFlagOf(type);
  if (flag < 0) return;
  g_vars[flag] = 1;
  onlineSrvSetGlobalVariables();
}

int onlineSrvDisplayBalance(const TrnResponse* resp) {
  if (dmgBasic_NotSupportPrinter()) return 1;
  char title[32], balance[32], value[96], question[32];
  const char* amount = resp->szAmount;
  while (*amount == '0') ++amount;
  srv::amountWithCurrency(amount, value, sizeof value);
  return srv::showFourLines(srv::label(UI_LABEL_BALANCE_INQUIRY, title), srv::label(UI_LABEL_BALANCE, balance), value,
                            srv::label(UI_LABEL_PRINT_RECEIPT_QUESTION, question), UI_WAIT_ENTER_ESC,
                            5000) == UI_MSG_ENTER
             ? 1
             : 0;
}

int onlineSrvTrnSaveReport(TrnRequest* req, TrnResponse* resp) {
  // One step: its changes reach the disk in the order made, before the
  // receipt prints or the advice goes.
  FileStep step;
  const bool ok = onlineSrvIsSuccessTrn(resp->byResponseCode);
  if (ok && !onlineSrvRepSaveTrnReceipt(req, resp)) return 0;
  const bool approvedPurchase = ok && req->byType == TRN_PURCHASE;
  if (ok && req->byType != TRN_BALANCE) {
    if (!onlineSrvRepSaveTrnLog(req, resp)) return 0;
    // The receipt is marked as owed before the unfinished record goes and
    // before the reversal becomes the advice: a power cut anywhere after the
    // log record then leaves a flag that makes start-up complete the advice
    // and print the receipt, never a logged purchase that is reversed.
    // Both flags go in one write of the record, before the record is removed.
    // A failed clearing does not undo the approval: the record alone is
    // inert, and with flag 4 left the recovery finds the purchase logged.
    if (approvedPurchase) g_vars[receiptFlagOf(TRN_PURCHASE)] = 1;
    (void)onlineSrvClearUnsuccTransData();
  }
  if (req->byType == TRN_PURCHASE) {
    if (ok) {
      // An approved purchase whose reversal stays stored would be reversed
      // later: that is a failure of the files, not a success, and its
      // receipt is no longer owed.
      if (!onlineSrvTrnDelReversal(resp)) {
        g_vars[GVAR_PURCHASE_RECEIPT] = 0;
        onlineSrvSetGlobalVariables();
        return 0;
      }
    } else if (resp->byResponseCode != trnflow::kRcSwitchDown) {
      onlineSrvTrnDelAdvice();
      onlineSrvRepDelUnprintReversal();
    }
  }
  if (ok && (req->byType == TRN_CHARGE || req->byType == TRN_CUSTMENU_102)) SetSuccessReciptFlag(req->byType);
  return 1;
}

int onlineService(MagCardData card) {
  TrnRequest req{};
  TrnResponse resp{};
  Wiped wipe{&req};
  const trnflow::EnterData serviceAndData = [](TrnRequest* r, TrnResponse* p) {
    return onlineSrvSelectService(r) && onlineSrvRequiredDataEntry(r, p);
  };
  int adviceSent = 0;
  const trnflow::Outcome outcome =
      trnflow::runCardTransaction(trnflow::Origin::kKeypad, &card, &req, &resp, serviceAndData, false, &adviceSent);
  return outcome == trnflow::Outcome::kFinished ? adviceSent : 0;
}

}  // extern "C"
