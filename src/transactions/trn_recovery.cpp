// Receipt recovery: at start-up and after a failed exchange, decides from
// the transaction files whether a purchase whose reply never arrived was
// approved after all (then confirms it and prints its receipt) or not (then
// prints the receipt of the unfinished transaction).
#include <cstdlib>
#include <cstring>

#include "dmg_file.h"
#include "formatting.h"
#include "rep_last_receipt.h"
#include "trn_field_copy.h"
#include "trn_record_fields.h"
#include "trn_files.h"
#include "online_service.h"
#include "trn_receipt.h"
#include "trn_store_forward.h"
#include "trn_unsucc_put_back.h"

namespace {

using trnfiles::copyField;

// The stored reversal, when "ONADVICE.DAT" holds one.
bool storedReversal(AdviceRecord* rec) {
  return onlineSrvTrnCheckAdviceExistence() && onlineSrvTrnGetAdviceTrnInfo(rec) && rec->byKind == TRN_REVERSAL;
}

// A purchase receipt flagged as owed while the reversal of that same
// purchase is still stored: the power went after the approval was recorded
// and before the reversal became the confirmation advice. The approval is
// completed first, so the receipt printed below is not undone by a reversal.
void completeInterruptedConfirmation() {
  AdviceRecord rev;
  TrnReceiptInfo info;
  if (!g_vars[GVAR_PURCHASE_RECEIPT] || !storedReversal(&rev)) return;
  if (!getLastReprintRecipt(TRN_PURCHASE, &info) || info.szRrn[0] == '\0') return;
  char stan[sizeof rev.szStan + 1] = {};
  std::memcpy(stan, rev.szStan, strnlen(rev.szStan, sizeof rev.szStan));
  if (stan[0] == '\0' || std::strtoul(stan, nullptr, 10) != info.dwStan) return;
  generateConfirm(info.szRrn);
}

void replayReceipt(uint8_t flag, uint8_t type) {
  if (!g_vars[flag]) return;
  repTrn_LastTransactionReports(type, 0);
  g_vars[flag] = 0;
  onlineSrvSetGlobalVariables();
}

}  // namespace

extern "C" {

int checkValidationReversalRecipt(uint32_t stan, uint8_t type) {
  TrnLogRecord last;
  if (!getLastReportRecord(&last)) return 0;
  char rrn[sizeof last.szRrn] = {};
  if (last.dwStan == stan) {
    copyField(rrn, last.szRrn);
  } else {
    // The exchange may have stored its receipt and stopped before the log.
    TrnReceiptInfo info;
    if (!getLastReprintRecipt(type, &info) || info.dwStan != stan) return 0;
    if (!onlineSrvRepGenerateBackUp(info)) return 0;
    copyField(rrn, info.szRrn);
  }
  if (rrn[0] != '\0') {
    // The unfinished record goes first, so the replay below does not come
    // back here.
    dmgFile_Remove(TRN_FILE_UNSUCC);
    g_vars[GVAR_UNSUCC_PENDING] = 0;
    onlineSrvSetGlobalVariables();
    if (!generateConfirm(rrn)) return 0;
    SetSuccessReciptFlag(type);
    onlineSrvCheckUnPrintedReceipt();
  }
  return 1;
}

int onlineSrvDetectUnsuccRecipt(void) {
  if (dmgFile_GetSize(TRN_FILE_UNSUCC) == 0) return -1;
  const int stored = onlineSrvIfConfirmTrns();
  // A stored confirmation advice means the transaction was approved.
  if (onlineSrvTrnCheckAdviceExistence() && stored != 2) return 0;
  UnsuccTrnRecord rec;
  if (trnfiles::readWholeRecord(TRN_FILE_UNSUCC, &rec, sizeof rec) != trnfiles::ReadResult::Ok) return -1;
  if (stored == 2 && rec.dwStan != 0 && rec.byType != 0 && checkValidationReversalRecipt(rec.dwStan, rec.byType) == 1)
    return 0;

  TrnReceiptInfo info;
  std::memset(&info, 0, sizeof info);
  // Every field the record keeps; it has no amount. Older files hold the
  // clear card number: only its masked form is used.
  trnfiles::copyFields(info, rec);
  g_byPrintFooter = 1;
  onlineSrvRecPrintReceipt(&info, TRN_COPY_CUSTOMER);
  return 0;
}

int onlineSrvCheckUnPrintedReceipt(void) {
  // A request that did not leave owes nothing, and what it replaced is
  // owed again, before anything pending is looked at.
  trnUnsuccFinishPutBack();
  if (dmgFile_GetSize(TRN_FILE_GVARS) == 0) return 0;
  g_byPrintFooter = 1;
  completeInterruptedConfirmation();
  replayReceipt(GVAR_PURCHASE_RECEIPT, TRN_PURCHASE);
  replayReceipt(GVAR_BILL_RECEIPT, TRN_BILL_PAYMENT);
  replayReceipt(GVAR_TOPUP_RECEIPT, TRN_TOPUP);
  replayReceipt(GVAR_INTERNET_RECEIPT, TRN_INTERNET_PACKAGE);
  if (g_vars[GVAR_CHARGE_RECEIPT]) {
    // Cleared before the reprint: it asks for the same card again, and a
    // terminal that never sees that card must not ask at every start.
    g_vars[GVAR_CHARGE_RECEIPT] = 0;
    onlineSrvSetGlobalVariables();
    repTrn_LastTransactionReports(TRN_CHARGE, 1);
    onlineSrvSetGlobalVariables();
  }
  if (g_vars[GVAR_UNSUCC_PENDING] && dmgFile_GetSize(TRN_FILE_UNSUCC) > 0) {
    onlineSrvDetectUnsuccRecipt();
    g_vars[GVAR_UNSUCC_PENDING] = 0;
    onlineSrvSetGlobalVariables();
    dmgFile_Remove(TRN_FILE_UNSUCC);
  }
  return 0;
}

}  // extern "C"
