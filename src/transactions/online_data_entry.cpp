// Data entry of a card transaction by its type: amount, service screens,
// bill data with its inquiry. A choice outside the operators' lists leaves
// the amount empty and is refused here, before any exchange.
#include <cstdio>

#include "online_service.h"
#include "srv_data_entry.h"
#include "ui_menu.h"
#include "ui_msg.h"

namespace {

int chargeVoucherEntry(TrnRequest* req) {
  int choice = -1, op = -1;
  if (!menuShowChargeMenu(&choice, &op)) return 0;
  setChargeInfo(choice, op, req);
  return req->szAmount[0] ? 1 : 0;
}

int topupEntry(TrnRequest* req) {
  if (!onlineSrvGetMobileNumber(UI_LABEL_TOP_UP, req->szMobile)) return 0;
  if (!onlineSrvConfirmMobileNo(req->szMobile, UI_LABEL_TOP_UP)) return 0;
  int choice = -1, op = -1;
  if (!menuShowTopupMenu(req->szTopupKind, &choice, &op)) return 0;
  setTopUpInfo(choice, op, req);
  return req->szAmount[0] ? 1 : 0;
}

}  // namespace

extern "C" int onlineSrvRequiredDataEntry(TrnRequest* req, TrnResponse* resp) {
  switch (req->byType) {
    case TRN_PURCHASE:
    case TRN_SUBSIDY_PURCHASE:
    case TRN_THIRD_COMPANY:
      return onlineSrvGetTrnAmount(req->szAmount);
    case TRN_PURCHASE_WITH_ID:
      return onlineSrvGetPurcahseID(req->szPurchaseId) && onlineSrvGetTrnAmount(req->szAmount) ? 1 : 0;
    case TRN_CHARGE:
      return chargeVoucherEntry(req);
    case TRN_TOPUP:
      return topupEntry(req);
    case TRN_BILL_PAYMENT:
      if (!onlineSrvGetBillData(req, resp)) return 0;
      std::snprintf(req->szAmount, sizeof req->szAmount, "%s", req->szBillAmount);
      return 1;
    case TRN_BALANCE:
    case TRN_CUSTMENU_102:
      return 1;
    default:  // internet package and anything unknown
      return 0;
  }
}

