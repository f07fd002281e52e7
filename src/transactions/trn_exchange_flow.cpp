// One card transaction, shared by the terminal's own card flow and the cash
// register's: see trn_exchange_flow.h.
#include "trn_exchange_flow.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>
#include <optional>

#include "dmg_basic.h"
#include "dmg_file.h"
#include "online_service.h"
#include "trn_engine.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_screen_receipt.h"
#include "trn_store_forward.h"
#include "ui_msg.h"
#include "ui_recp.h"

namespace trnflow {
namespace {

constexpr uint8_t kToneError = 7, kToneOk = 6;
constexpr uint32_t kSwitchDownToneMs = 800;

// The receipt left by an exchange that brought no usable reply.
enum class NoReplyReceipt : uint8_t {
  kReversalOrUnsuccessful,  // a purchase's reversal receipt while its reversal waits, else the unsuccessful one
  kReversal,                // the reversal receipt, whatever waits
};

// When the merchant's copy of a purchase whose customer copy printed follows.
enum class MerchantCopy : uint8_t {
  kDoubtfulOrUnlessEsc,  // a doubtful one always; an approved one when the settings ask, unless Esc
  kRegisterOrEnter,      // an approved one when the register asked for it, else on Enter
};

// What the keypad's flow and the cash register's do differently.
struct Policy {
  Origin origin;
  bool linkBeforeEntry;  // the switch is reached (the stored message sent) before the service is chosen
  std::array<uint8_t, 5> mobileReceiptTypes;  // without a printer, these ask the mobile for the receipt (0: none)
  uint32_t refusalToneMs;                     // the long beep after a refusal
  uint32_t approvalToneMs;                    // each of the two beeps after an approval
  bool beepWhenNoReply;                       // the refusal beep after an exchange without a usable reply
  NoReplyReceipt noReplyReceipt;
  MerchantCopy merchantCopy;
  uint32_t merchantQuestionMs;  // how long the merchant's-copy question waits
};

constexpr Policy kPolicies[] = {
    // origin, link before entry, mobile-receipt types, refusal and approval tones,
    // beep without reply, receipt without reply, merchant's copy, its question
    {Origin::kKeypad, true,
     {TRN_PURCHASE, TRN_PURCHASE_WITH_ID, TRN_SUBSIDY_PURCHASE, TRN_CHARGE, TRN_BILL_PAYMENT}, 1200, 500, true,
     NoReplyReceipt::kReversalOrUnsuccessful, MerchantCopy::kDoubtfulOrUnlessEsc, 10000},
    {Origin::kCashRegister, false, {TRN_PURCHASE}, 800, 200, false, NoReplyReceipt::kReversal,
     MerchantCopy::kRegisterOrEnter, 5000},
};

const Policy& policyOf(Origin origin) {
  for (const Policy& p : kPolicies)
    if (p.origin == origin) return p;
  return kPolicies[0];
}

bool asksMobileForReceipt(const Policy& policy, uint8_t type) {
  for (uint8_t t : policy.mobileReceiptTypes)
    if (t != 0 && t == type) return true;
  return false;
}

bool isPurchase(uint8_t type) { return type == TRN_PURCHASE || type == TRN_PURCHASE_WITH_ID; }

// Messages that are not the customer's own transaction: no outcome shown.
bool isAdviceOrLogon(uint8_t type) { return onlineTrnMsgIsAdviceTrn(type) || type == TRN_LOGON; }

// Sends the stored reversal or advice on the open connection ahead of a
// customer's transaction; false when it is still stored.
bool sendStoredFirst(uint8_t type) { return isAdviceOrLogon(type) || onlineSrvTrnSendSafTransactions(1); }

// Opens the connection and sends the stored reversal or advice on it first;
// the outcome that ends the transaction when either failed.
std::optional<Outcome> reachSwitch(SwitchLink& link, uint8_t type) {
  if (const int r = link.open(); r != 0) {
    link.close();
    uiDisplayShowMessageWithID(connGetErrMsgId(r), UI_WAIT_ENTER, 5000);
    return Outcome::kNoLink;
  }
  if (!sendStoredFirst(type)) return Outcome::kStoredNotSent;
  return std::nullopt;
}

void afterNoReply(const Policy& policy, const TrnRequest& req, const TrnResponse& resp) {
  if (policy.beepWhenNoReply) dmgBasic_Beep(kToneError, policy.refusalToneMs);
  if (policy.noReplyReceipt == NoReplyReceipt::kReversal ||
      (req.byType == TRN_PURCHASE && onlineSrvIfConfirmTrns() == 2)) {
    onlineSrvRepPrintReversal(resp);
  } else if (g_vars[GVAR_UNSUCC_PENDING] && dmgFile_GetSize(TRN_FILE_UNSUCC) > 0) {
    onlineSrvDetectUnsuccRecipt();
    // Printed: a record left behind by a failed clearing prints once more
    // at the next start, which is all that can be done about it here.
    (void)onlineSrvClearUnsuccTransData();
  }
}

bool merchantCopy(const Policy& policy, const TrnRequest& req, uint8_t rc, bool unasked) {
  if (policy.merchantCopy == MerchantCopy::kRegisterOrEnter)
    return req.byType == TRN_PURCHASE && onlineSrvIsSuccessTrn(rc) == 1 &&
           (unasked || uiDisplayShowMessageWithID(UI_BOX_PRINT_MERCHANT_RECEIPT_QUESTION, UI_WAIT_ENTER_ESC,
                                                  policy.merchantQuestionMs) == UI_MSG_ENTER);
  if (!isPurchase(req.byType)) return false;
  if (onlineSrvIsDoubtfulTrn(rc)) {
    uiDisplayShowMessageWithID(UI_BOX_TEAR_OFF_MERCHANT_RECEIPT, UI_WAIT_ENTER, 5000);
    return true;
  }
  return onlineSrvIsSuccessTrn(rc) && sGVar.terminal.byMerchantCopy &&
         uiDisplayShowMessageWithID(UI_BOX_PRINT_MERCHANT_RECEIPT_QUESTION, UI_WAIT_ENTER_ESC,
                                    policy.merchantQuestionMs) != UI_MSG_ESC;
}

void announceOutcome(TrnRequest* req, TrnResponse* resp, const Policy& policy) {
  if (!onlineSrvIsSuccessTrn(resp->byResponseCode)) {
    if (isAdviceOrLogon(req->byType) || req->byType == TRN_MERCHANT_INFO) return;
    uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_FAILED, UI_WAIT_NONE, 5000);
    onlineSrvSaveUnsuccTransData(req, resp);
    dmgBasic_Beep(kToneError, policy.refusalToneMs);
    return;
  }
  uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_SUCCESSFUL, UI_WAIT_NONE, 5000);
  dmgBasic_Beep(kToneOk, policy.approvalToneMs);
  dmgBasic_DelayMs(100);
  dmgBasic_Beep(kToneOk, policy.approvalToneMs);
}

void printReceipts(const TrnRequest& req, const TrnResponse& resp, const Policy& policy, bool merchantUnasked) {
  const uint8_t rc = resp.byResponseCode;
  if (req.byType == TRN_BALANCE && onlineSrvIsSuccessTrn(rc) && !onlineSrvDisplayBalance(&resp)) return;
  ReceiptCopies receipt(req, resp);
  // The customer's copy is out: it is no longer owed, so a power cut from
  // here on (the merchant's copy, the advice) does not print it again.
  if (receipt.print(TRN_COPY_CUSTOMER)) {
    onlineSrvDisableGlobalVariables();
    if (merchantCopy(policy, req, rc, merchantUnasked)) receipt.print(TRN_COPY_MERCHANT);
  }
}

// The exchange on the open connection and what follows it.
Outcome runExchange(TrnRequest* req, TrnResponse* resp, const Policy& policy, bool merchantUnasked,
                    int* adviceSent) {
  const int exchanged = onlineSrvTrnDotransaction(req, resp);
  OPENSSL_cleanse(req->abyPinBlock, sizeof req->abyPinBlock);
  if (!exchanged) {
    afterNoReply(policy, *req, *resp);
    return Outcome::kNoExchange;
  }
  // The switch cannot serve: the reversal stays stored and its receipt prints.
  if (resp->byResponseCode == kRcSwitchDown) {
    dmgBasic_Beep(kToneError, kSwitchDownToneMs);
    onlineSrvRepPrintReversal(*resp);
    return Outcome::kSwitchDown;
  }
  announceOutcome(req, resp, policy);
  // Not recorded, so not done: the stored reversal undoes it later.
  if (!onlineSrvTrnSaveReport(req, resp)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
    onlineSrvRepPrintReversal(*resp);
    return Outcome::kNotSaved;
  }
  if (onlineSrvDispalayDigitalReceipt(*req, *resp) == 1) printReceipts(*req, *resp, policy, merchantUnasked);
  *adviceSent = onlineSrvTrnSendSafTransactions(1);
  return Outcome::kFinished;
}

}  // namespace

ReceiptCopies::ReceiptCopies(const TrnRequest& req, const TrnResponse& resp) {
  onlineSrvRepFillTrnReceiptInfo(&req, &resp, &info_);
}

ReceiptCopies::~ReceiptCopies() { OPENSSL_cleanse(&info_, sizeof info_); }

bool ReceiptCopies::print(uint8_t copy) {
  g_byPrintFooter = 1;
  return onlineSrvRecPrintReceipt(&info_, copy) != 0;
}

Outcome runCardTransaction(Origin origin, MagCardData* card, TrnRequest* req, TrnResponse* resp,
                           const EnterData& enterData, bool merchantCopyUnasked, int* adviceSent) {
  const Policy& policy = policyOf(origin);
  // A transaction the switch approves must be recorded: a terminal whose
  // log cannot take a record starts none (the message says why).
  if (onlineSrvRepCheckTrnLogs() != 1) {
    OPENSSL_cleanse(card, sizeof *card);
    return Outcome::kNotRecordable;
  }
  const int got = onlineSrvGetMagCardData(*card, &req->card);
  OPENSSL_cleanse(card, sizeof *card);
  if (!got) return Outcome::kCardUnusable;

  // The stored reversal or advice goes right after the connection opens:
  // before the service is chosen, or once the PIN is in. A connection opened
  // before the entry offers the store again just before the send, so that
  // the request goes with nothing stored ahead of it.
  SwitchLink link;
  if (policy.linkBeforeEntry)
    if (const auto failed = reachSwitch(link, req->byType)) return *failed;

  if (!enterData(req, resp)) return Outcome::kNoData;
  std::memset(resp, 0, sizeof *resp);
  if (!onlineSrvGetMagCardPin(req)) return Outcome::kNoPin;
  if (dmgBasic_NotSupportPrinter() == 1 && asksMobileForReceipt(policy, req->byType))
    onlineSrvGetMobileNumber(UI_LABEL_MOBILE_FOR_RECEIPT, req->szCustomerMobile);

  std::optional<Outcome> failed;
  if (!policy.linkBeforeEntry)
    failed = reachSwitch(link, req->byType);
  else if (!sendStoredFirst(req->byType))
    failed = Outcome::kStoredNotSent;
  if (failed) {
    OPENSSL_cleanse(req->abyPinBlock, sizeof req->abyPinBlock);
    return *failed;
  }
  return runExchange(req, resp, policy, merchantCopyUnasked, adviceSent);
}

}  // namespace trnflow
