// The exchange and what follows it, shared by the terminal's own card flow
// and the cash register's: see trn_exchange_flow.h.
#include "trn_exchange_flow.h"

#include <openssl/crypto.h>

#include "dmg_basic.h"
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

// Messages that are not the customer's own transaction: no outcome shown.
bool isAdviceOrLogon(uint8_t type) { return onlineTrnMsgIsAdviceTrn(type) || type == TRN_LOGON; }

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

void printReceipts(const TrnRequest& req, const TrnResponse& resp, const Policy& policy) {
  const uint8_t rc = resp.byResponseCode;
  if (req.byType == TRN_BALANCE && onlineSrvIsSuccessTrn(rc) && !onlineSrvDisplayBalance(&resp)) return;
  TrnReceiptInfo info{};
  onlineSrvRepFillTrnReceiptInfo(&req, &resp, &info);
  g_byPrintFooter = 1;
  // The customer's copy is out: it is no longer owed, so a power cut from
  // here on (the merchant's copy, the advice) does not print it again.
  if (onlineSrvRecPrintReceipt(&info, TRN_COPY_CUSTOMER)) {
    onlineSrvDisableGlobalVariables();
    if (policy.merchantCopy(req, rc)) {
      g_byPrintFooter = 1;
      onlineSrvRecPrintReceipt(&info, TRN_COPY_MERCHANT);
    }
  }
  OPENSSL_cleanse(&info, sizeof info);
}

}  // namespace

Outcome runExchange(TrnRequest* req, TrnResponse* resp, const Policy& policy, int* adviceSent) {
  if (!isAdviceOrLogon(req->byType) && !onlineSrvTrnSendSafTransactions(1)) return Outcome::kStoredNotSent;
  const int exchanged = onlineSrvTrnDotransaction(req, resp);
  OPENSSL_cleanse(req->abyPinBlock, sizeof req->abyPinBlock);
  if (!exchanged) {
    policy.afterFailedExchange(*req, *resp);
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
  if (onlineSrvDispalayDigitalReceipt(*req, *resp) == 1) printReceipts(*req, *resp, policy);
  *adviceSent = onlineSrvTrnSendSafTransactions(1);
  return Outcome::kFinished;
}

}  // namespace trnflow
