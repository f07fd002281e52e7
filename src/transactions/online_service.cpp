// One card transaction from the swipe to the receipts, and the report step
// that leaves its files. The connection opened for it is closed on every way
// out, and the PIN block is wiped once the exchange has used it.
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "cfg_records.h"
#include "conn_manager.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "online_service.h"
#include "srv_data_entry.h"
#include "trn_engine.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_screen_receipt.h"
#include "trn_store_forward.h"
#include "ui_msg.h"
#include "ui_recp.h"

namespace {

constexpr uint8_t kRcSwitchDown = 91;
constexpr uint8_t kToneError = 7, kToneOk = 6;
constexpr uint8_t kFlagUnsucc = 4;

// The transaction connection for the length of one flow: closed when the
// flow leaves by any path once it was opened.
class SwitchLink {
 public:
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

bool isPurchase(uint8_t type) { return type == TRN_PURCHASE || type == TRN_PURCHASE_WITH_ID; }

// Types whose receipt can go to the customer's mobile on a printerless terminal.
bool receiptByMobile(uint8_t type) {
  return type == TRN_PURCHASE || type == TRN_PURCHASE_WITH_ID || type == TRN_SUBSIDY_PURCHASE ||
         type == TRN_CHARGE || type == TRN_BILL_PAYMENT;
}

void clearUnsuccessful() {
  g_vars[kFlagUnsucc] = 0;
  onlineSrvSetGlobalVariables();
  dmgFile_Remove(TRN_FILE_UNSUCC);
}

// The exchange brought no usable reply: a purchase whose reversal waits gets
// the reversal receipt, anything else the receipt the unsuccessful record owes.
void afterFailedExchange(const TrnRequest& req, const TrnResponse& resp) {
  dmgBasic_Beep(kToneError, 1200);
  if (req.byType == TRN_PURCHASE && onlineSrvIfConfirmTrns() == 2) {
    onlineSrvRepPrintReversal(resp);
  } else if (g_vars[kFlagUnsucc] && dmgFile_GetSize(TRN_FILE_UNSUCC) > 0) {
    onlineSrvDetectUnsuccRecipt();
    clearUnsuccessful();
  }
}

void announceOutcome(TrnRequest* req, TrnResponse* resp) {
  if (!onlineSrvIsSuccessTrn(resp->byResponseCode)) {
    if (onlineTrnMsgIsAdviceTrn(req->byType) || req->byType == TRN_LOGON || req->byType == TRN_MERCHANT_INFO) return;
    uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_FAILED, UI_WAIT_NONE, 5000);
    onlineSrvSaveUnsuccTransData(req, resp);
    dmgBasic_Beep(kToneError, 1200);
    return;
  }
  uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_SUCCESSFUL, UI_WAIT_NONE, 5000);
  dmgBasic_Beep(kToneOk, 500);
  dmgBasic_DelayMs(100);
  dmgBasic_Beep(kToneOk, 500);
}

void printReceipts(const TrnRequest& req, const TrnResponse& resp) {
  const uint8_t rc = resp.byResponseCode;
  if (req.byType == TRN_BALANCE && onlineSrvIsSuccessTrn(rc) && !onlineSrvDisplayBalance(&resp)) return;
  TrnReceiptInfo info{};
  onlineSrvRepFillTrnReceiptInfo(&req, &resp, &info);
  g_byPrintFooter = 1;
  if (!onlineSrvRecPrintReceipt(&info, TRN_COPY_CUSTOMER)) return;
  onlineSrvDisableGlobalVariables();
  if (!isPurchase(req.byType)) return;
  if (onlineSrvIsDoubtfulTrn(rc)) {
    uiDisplayShowMessageWithID(UI_BOX_TEAR_OFF_MERCHANT_RECEIPT, UI_WAIT_ENTER, 5000);
  } else if (!onlineSrvIsSuccessTrn(rc) || !sGVar.terminal.byMerchantCopy ||
             uiDisplayShowMessageWithID(UI_BOX_PRINT_MERCHANT_RECEIPT_QUESTION, UI_WAIT_ENTER_ESC, 10000) ==
                 UI_MSG_ESC) {
    return;
  }
  g_byPrintFooter = 1;
  onlineSrvRecPrintReceipt(&info, TRN_COPY_MERCHANT);
}

}  // namespace

extern "C" {

void SetSuccessReciptFlag(uint8_t type) {
  for (const ReceiptFlag& f : kReceiptFlags) {
    if (f.type != type) continue;
    g_vars[f.flag] = 1;
    onlineSrvSetGlobalVariables();
    return;
  }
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
  const bool ok = onlineSrvIsSuccessTrn(resp->byResponseCode);
  if (ok && !onlineSrvRepSaveTrnReceipt(req, resp)) return 0;
  const bool approvedPurchase = ok && req->byType == TRN_PURCHASE;
  if (ok && req->byType != TRN_BALANCE) {
    if (!onlineSrvRepSaveTrnLog(req, resp)) return 0;
    // The receipt is marked as owed before the unfinished record goes and
    // before the reversal becomes the advice: a power cut anywhere after the
    // log record then leaves a flag that makes start-up complete the advice
    // and print the receipt, never a logged purchase that is reversed.
    if (approvedPurchase) SetSuccessReciptFlag(TRN_PURCHASE);
    clearUnsuccessful();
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
    } else if (resp->byResponseCode != kRcSwitchDown) {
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
  int got = onlineSrvGetMagCardData(card, &req.card);
  OPENSSL_cleanse(&card, sizeof card);
  if (!got) return 0;

  SwitchLink link;
  int r = link.open();
  if (r != 0) {
    link.close();
    uiDisplayShowMessageWithID(connGetErrMsgId(r), UI_WAIT_ENTER, 5000);
    return 0;
  }
  if (!onlineSrvTrnSendSafTransactions(1)) return 0;
  if (!onlineSrvSelectService(&req) || !onlineSrvRequiredDataEntry(&req, &resp)) return 0;

  std::memset(&resp, 0, sizeof resp);
  if (!onlineSrvGetMagCardPin(&req)) return 0;
  if (dmgBasic_NotSupportPrinter() && receiptByMobile(req.byType))
    onlineSrvGetMobileNumber(UI_LABEL_MOBILE_FOR_RECEIPT, req.szCustomerMobile);
  if (!onlineSrvTrnSendSafTransactions(1)) return 0;

  int exchanged = onlineSrvTrnDotransaction(&req, &resp);
  OPENSSL_cleanse(req.abyPinBlock, sizeof req.abyPinBlock);
  if (!exchanged) {
    afterFailedExchange(req, resp);
    return 0;
  }
  if (resp.byResponseCode == kRcSwitchDown) {
    dmgBasic_Beep(kToneError, 800);
    onlineSrvRepPrintReversal(resp);
    return 0;
  }
  announceOutcome(&req, &resp);
  if (!onlineSrvTrnSaveReport(&req, &resp)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
    onlineSrvRepPrintReversal(resp);
    return 0;
  }
  if (onlineSrvDispalayDigitalReceipt(req, resp)) printReceipts(req, resp);
  return onlineSrvTrnSendSafTransactions(1);
}

}  // extern "C"
