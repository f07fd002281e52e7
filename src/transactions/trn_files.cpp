// Writers and readers of the transaction files and the flags of "gvar.dat".
#include "trn_files.h"

#include <cstring>

#include "cfg_ring.h"
#include "cfg_services.h"
#include "dmg_file.h"
#include "formatting.h"
#include "trn_field_copy.h"
#include "trn_receipt.h"

uint8_t g_vars[GVAR_COUNT];

namespace {

using trnfiles::copyField;
using trnfiles::maskedPan;

struct LastReceiptFile {
  uint8_t type;
  const char* name;
};
constexpr LastReceiptFile kLastReceiptFiles[] = {
    {TRN_PURCHASE, "ONTRNRPURCHASE.DAT"},
    {TRN_PURCHASE_WITH_ID, "ONTRNRPURCHASEWITHID.DAT"},
    {TRN_BILL_PAYMENT, "ONTRNRBILL.DAT"},
    {TRN_TOPUP, "ONTRNTOPUOP.DAT"},
    {TRN_CHARGE, "ONTRNCHARGE.DAT"},
    {TRN_SUBSIDY_PURCHASE, "ONTRNRSUBSIDY.DAT"},
    {TRN_INTERNET_PACKAGE, "ONTRNINTERNETPKG.DAT"},
    {TRN_THIRD_COMPANY, "ONTRNTHIRDPARTY.DAT"},
};

// Types that keep no record of an unfinished transaction.
constexpr uint8_t kNoUnsuccRecord[] = {TRN_BALANCE, TRN_REVERSAL, TRN_ADVICE, TRN_LOGON};

}  // namespace


extern "C" {

const char* onlineSrvRepLastReceiptFile(uint8_t type) {
  for (const auto& f : kLastReceiptFiles)
    if (f.type == type) return f.name;
  return nullptr;
}

int onlineSrvRepFillTrnReceiptInfo(const TrnRequest* request, const TrnResponse* response, TrnReceiptInfo* out) {
  if (!request || !response || !out) return 0;
  std::memset(out, 0, sizeof *out);
  out->byType = request->byType;
  maskedPan(out->szMaskedPan, request->card.szPan);
  if (request->byType == TRN_CUSTMENU_102)
    copyField(out->szAmount, response->szAmount);
  else
    copyField(out->szAmount, request->szAmount);
  copyField(out->szText1, response->szText1);
  copyField(out->szText2, response->szText2);
  copyField(out->szBillId, request->szBillId);
  copyField(out->szPaymentId, request->szPaymentId);
  // A top-up receipt names the number topped up when the cardholder gave
  // no number of their own for the receipt.
  if (request->szCustomerMobile[0])
    copyField(out->szCustomerMobile, request->szCustomerMobile);
  else
    copyField(out->szCustomerMobile, request->szMobile);
  copyField(out->szOperatorCode, request->szProductCode);
  copyField(out->szChargeKind, request->szChargeKind);
  copyField(out->szRrn, response->szRrn);
  copyField(out->szApprovalCode, response->szApprovalCode);
  out->byResponseCode = response->byResponseCode;
  out->dwStan = response->dwStan;
  out->byCashRegister = request->byCashRegister;
  if (response->szDate[0])
    copyField(out->szDate, response->szDate);
  else
    copyField(out->szDate, request->szDate);
  if (response->szTime[0])
    copyField(out->szTime, response->szTime);
  else
    copyField(out->szTime, request->szTime);
  copyField(out->szResponseAmount, response->szAmount);
  copyField(out->szChargePin, response->szChargeText2);
  copyField(out->szChargeSerial, response->szChargeText1);
  out->wChargePinLen = response->wChargeLen2;
  return 1;
}

int onlineSrvRepSave10TrnLog(const TrnRequest* request, TrnReceiptInfo info) {
  if (!request) return 0;
  if (request->byType != TRN_PURCHASE) return 1;
  return cFile_AddRecord(LASTTRN_FILE, &info);
}

int onlineSrvRepSaveTrnReceipt(const TrnRequest* request, const TrnResponse* response) {
  if (!request || !response) return 0;
  TrnReceiptInfo info;
  onlineSrvRepFillTrnReceiptInfo(request, response, &info);
  const char* name = onlineSrvRepLastReceiptFile(request->byType);
  if (!name) return 1;
  if (cfgFile_WriteWhole(name, &info, sizeof info) != 0) return 0;
  return onlineSrvRepSave10TrnLog(request, info);
}

int onlineSrvRepSaveTrnLog(const TrnRequest* request, const TrnResponse* response) {
  if (!request || !response) return 0;
  TrnLogRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.byType = request->byType;
  maskedPan(rec.szMaskedPan, request->card.szPan);
  copyField(rec.szAmount, request->szAmount);
  copyField(rec.szText1, response->szText1);
  copyField(rec.szBillId, request->szBillId);
  copyField(rec.szPaymentId, request->szPaymentId);
  if (request->szCustomerMobile[0])
    copyField(rec.szCustomerMobile, request->szCustomerMobile);
  else
    copyField(rec.szCustomerMobile, request->szMobile);
  rec.dwStan = response->dwStan;
  copyField(rec.szDate, response->szDate);
  copyField(rec.szTime, response->szTime);
  copyField(rec.szRrn, response->szRrn);
  copyField(rec.szApprovalCode, response->szApprovalCode);
  rec.byResponseCode = response->byResponseCode;
  copyField(rec.szOperatorCode, request->szProductCode);
  copyField(rec.szChargeSerial, response->szChargeText1);
  copyField(rec.szChargeKind, request->szChargeKind);
  rec.byCashRegister = request->byCashRegister;
  return cFile_AddRecord(TRNLOG_FILE, &rec);
}

int onlineSrvRepGenerateBackUp(TrnReceiptInfo info) {
  TrnLogRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.byType = info.byType;
  copyField(rec.szMaskedPan, info.szMaskedPan);
  copyField(rec.szAmount, info.szAmount);
  copyField(rec.szText1, info.szText1);
  copyField(rec.szBillId, info.szBillId);
  copyField(rec.szPaymentId, info.szPaymentId);
  copyField(rec.szCustomerMobile, info.szCustomerMobile);
  rec.dwStan = info.dwStan;
  copyField(rec.szDate, info.szDate);
  copyField(rec.szTime, info.szTime);
  copyField(rec.szRrn, info.szRrn);
  copyField(rec.szApprovalCode, info.szApprovalCode);
  rec.byResponseCode = info.byResponseCode;
  // A cash-register purchase whose log record is written from its receipt
  // stays the cash register's, so its "Last" command still finds it.
  rec.byCashRegister = info.byCashRegister;
  return cFile_AddRecord(TRNLOG_FILE, &rec);
}

int onlineSrvIfNeedToBackup(uint8_t type) {
  for (uint8_t t : kNoUnsuccRecord)
    if (t == type) return -1;
  return 0;
}

int onlineSrvSaveUnsuccTransData(const TrnRequest* request, const TrnResponse* response) {
  if (!request || !response) return -1;
  if (onlineSrvIfNeedToBackup(request->byType) == -1) return 0;
  // The flag goes first: a flag without its file replays nothing, while a
  // file without its flag would never be printed.
  g_vars[GVAR_UNSUCC_PENDING] = 1;
  onlineSrvSetGlobalVariables();
  UnsuccTrnRecord rec;
  std::memset(&rec, 0, sizeof rec);
  copyField(rec.szDate, request->szDate);
  copyField(rec.szTime, request->szTime);
  maskedPan(rec.szPan, request->card.szPan);
  rec.byResponseCode = response->byResponseCode;
  rec.byType = request->byType;
  copyField(rec.szRrn, response->szRrn);
  rec.dwStan = request->dwStan;
  copyField(rec.szBillId, request->szBillId);
  copyField(rec.szPaymentId, request->szPaymentId);
  copyField(rec.szOperatorCode, request->szProductCode);
  copyField(rec.szChargeKind, request->szChargeKind);
  if (request->szCustomerMobile[0])
    copyField(rec.szCustomerMobile, request->szCustomerMobile);
  else
    copyField(rec.szCustomerMobile, request->szMobile);
  return cfgFile_WriteWhole(TRN_FILE_UNSUCC, &rec, sizeof rec) == 0 ? 0 : -1;
}

int onlineSrvRepSaveUnprintReversal(const UnprintedReversalRecord* record) {
  if (!record) return 0;
  return cfgFile_WriteWhole(TRN_FILE_UNPRINTED_REVERSAL, record, sizeof *record) == 0 ? 1 : 0;
}

int onlineSrvGetGlobalVariables(void) {
  uint8_t flags[GVAR_COUNT];
  switch (trnfiles::readWholeRecord(TRN_FILE_GVARS, flags, sizeof flags)) {
    case trnfiles::ReadResult::Absent:
      return 0;
    case trnfiles::ReadResult::Failed:
      return -1;
    case trnfiles::ReadResult::Ok:
      break;
  }
  std::memcpy(g_vars, flags, sizeof g_vars);
  return 0;
}

int onlineSrvSetGlobalVariables(void) {
  return cfgFile_WriteWhole(TRN_FILE_GVARS, g_vars, sizeof g_vars) == 0 ? 0 : -1;
}

void onlineSrvDisableGlobalVariables(void) {
  constexpr uint8_t kReceiptFlags[] = {GVAR_PURCHASE_RECEIPT, GVAR_BILL_RECEIPT, GVAR_TOPUP_RECEIPT,
                                       GVAR_INTERNET_RECEIPT, GVAR_CHARGE_RECEIPT};
  for (uint8_t f : kReceiptFlags) {
    if (!g_vars[f]) continue;
    g_vars[f] = 0;
    onlineSrvSetGlobalVariables();
  }
  if (g_vars[GVAR_UNSUCC_PENDING] && dmgFile_GetSize(TRN_FILE_UNSUCC) > 0) {
    g_vars[GVAR_UNSUCC_PENDING] = 0;
    onlineSrvSetGlobalVariables();
    dmgFile_Remove(TRN_FILE_UNSUCC);
  }
}

int getLastReportRecord(TrnLogRecord* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  RecFileHeader header;
  uint32_t count = 0;
  if (!cFile_GetFileHeader(TRNLOG_FILE, &header) || !cFile_GetReordCount(TRNLOG_FILE, &count)) return 0;
  // A log of only its header has no newest record: the record stays empty.
  if (count == 0) return 1;
  // The newest record by age, as the ring appends: a header left stale by a
  // cut between a record and its header write then still names the record
  // the next append would write after, so no record is logged twice.
  if (!cFile_ReadRecord(TRNLOG_FILE, count - 1, out)) {
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  return 1;
}

int getLastReprintRecipt(uint8_t type, TrnReceiptInfo* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  if (type == TRN_SUBSIDY_PURCHASE) return 0;
  const char* name = onlineSrvRepLastReceiptFile(type);
  if (!name) return 0;
  return trnfiles::readWholeRecord(name, out, sizeof *out) == trnfiles::ReadResult::Ok ? 1 : 0;
}

int onlineSrvRepGetUnprintReversal(UnprintedReversalRecord* out) {
  if (!out) return 0;
  return trnfiles::readWholeRecord(TRN_FILE_UNPRINTED_REVERSAL, out, sizeof *out) == trnfiles::ReadResult::Ok ? 1
                                                                                                              : 0;
}

int onlineSrvRepCheckUnprintReversalExistence(void) {
  return dmgFile_GetSize(TRN_FILE_UNPRINTED_REVERSAL) > 0 ? 1 : 0;
}

void onlineSrvRepDelUnprintReversal(void) { dmgFile_Remove(TRN_FILE_UNPRINTED_REVERSAL); }

int onlineSrvRepPrintReversal(TrnResponse response) {
  if (!onlineSrvRepCheckUnprintReversalExistence()) return 0;
  UnprintedReversalRecord rec;
  if (!onlineSrvRepGetUnprintReversal(&rec)) return 0;
  g_byPrintFooter = 1;
  if (!onlineSrvRecPrintReversal(&rec, response)) return 0;
  onlineSrvRepDelUnprintReversal();
  return 1;
}

}  // extern "C"
