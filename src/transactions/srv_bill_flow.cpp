// Inquiries that precede a payment on a connection of their own (the bill
// inquiry and the voucher inquiry), and the bill flow: ids, inquiry, bill
// type and the cardholder's confirmation of the amount.
#include <cstdio>
#include <cstring>

#include "conn_manager.h"
#include "srv_data_entry.h"
#include "trn_engine.h"
#include "trn_exchange_flow.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "ui_msg.h"
#include "ui_recp.h"

namespace {

constexpr uint8_t kVoucherInquiry = 16;  // has no message type of its own
constexpr uint8_t kRcBillReceipt = 48;   // the inquiry's answer is printed, no payment

enum class Inquiry { Approved, Failed, Refused };

// Message 38, a fresh connection held by `link`, and the exchange.
// Approved: a reply with code 0. Failed: no connection (its message shown)
// or no reply. Refused: a reply with another code.
Inquiry inquire(trnflow::SwitchLink& link, TrnRequest* req, TrnResponse* resp, uint8_t type) {
  req->byType = type;
  uiDisplayShowMessageWithID(UI_BOX_CONNECTING, UI_WAIT_NONE, 5000);
  // One socket serves the terminal: a connection the caller still holds is
  // closed rather than left behind by the new one.
  connDisconnect();
  if (const int r = link.open(); r != 0) {
    link.close();
    uiDisplayShowMessageWithID(connGetErrMsgId(r), UI_WAIT_ENTER, 5000);
    return Inquiry::Failed;
  }
  if (!onlineSrvTrnDotransaction(req, resp)) return Inquiry::Failed;
  return resp->byResponseCode == 0 ? Inquiry::Approved : Inquiry::Refused;
}

const char* skipZeros(const char* text) {
  while (*text == '0') ++text;
  return text;
}

}  // namespace

extern "C" {

int BillInquery(TrnRequest* req, TrnResponse* resp) {
  trnflow::SwitchLink link;
  const Inquiry r = inquire(link, req, resp, TRN_BILL_INQUIRY);
  if (r == Inquiry::Approved) {
    link.release();  // the payment follows on it
    return 1;
  }
  if (r == Inquiry::Failed) return 0;
  if (resp->byResponseCode == kRcBillReceipt)
    trnflow::ReceiptCopies(*req, *resp).print(TRN_COPY_CUSTOMER);
  else
    uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_FAILED, UI_WAIT_ENTER, 20000);
  return 0;
}

int VoucherInquery(TrnRequest* req, TrnResponse* resp) {
  trnflow::SwitchLink link;
  if (inquire(link, req, resp, kVoucherInquiry) != Inquiry::Approved) return 0;
  link.release();
  return 1;
}

int onlineSrvGetBillData(TrnRequest* req, TrnResponse* resp) {
  std::memset(resp, 0, sizeof *resp);
  if (!getBilldata(req)) return 0;
  if (!BillInquery(req, resp)) return 0;
  // The inquiry's connection stays open for the payment only when the
  // cardholder goes on to it.
  trnflow::SwitchLink link;
  link.adopt();
  char amount[sizeof req->szBillAmount];
  std::snprintf(amount, sizeof amount, "%s", skipZeros(resp->szAmount));
  req->byType = TRN_BILL_PAYMENT;
  size_t idLen = std::strlen(req->szBillId);
  req->cBillType = idLen >= 2 ? req->szBillId[idLen - 2] : '\0';
  int32_t typeMsg = onlineSrvBillTypeMsgId(req->cBillType);
  if (typeMsg == 0) {
    uiDisplayShowMessageWithID(UI_BOX_BILL_TYPE_INVALID, UI_WAIT_ENTER, 5000);
    return 0;
  }
  char name[32], amountLabel[32], value[96], question[32];
  srv::amountWithCurrency(amount, value, sizeof value);
  if (srv::showFourLines(srv::label(typeMsg, name), srv::label(UI_LABEL_AMOUNT, amountLabel), value,
                         srv::label(UI_LABEL_CONFIRM_QUESTION, question), UI_WAIT_ENTER_ESC, 5000) != UI_MSG_ENTER)
    return 0;
  std::memcpy(req->szBillAmount, amount, sizeof amount);
  link.release();
  return 1;
}

int onlineSrvTorvGetBillData(TrnRequest* req, TrnResponse* resp) { return onlineSrvGetBillData(req, resp); }

}  // extern "C"
