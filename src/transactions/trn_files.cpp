// Writers and readers of the transaction files and the flags of "gvar.dat".
#include "trn_files.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "MIDlog.h"
#include "cfg_ring.h"
#include "cfg_services.h"
#include "dmg_file.h"
#include "srv_data_entry.h"
#include "formatting.h"
#include "trn_field_copy.h"
#include "trn_record_fields.h"
#include "trn_receipt.h"
#include "trn_receipt_texts.h"
#include "ui_msg.h"

uint8_t g_vars[GVAR_COUNT];

// The ring files find the newest of their records by where each keeps its
// serial number, date and time.
static_assert(offsetof(TrnLogRecord, dwStan) == TRNLOG_AGE_AT && offsetof(TrnLogRecord, szDate) == TRNLOG_AGE_AT + 4 &&
              offsetof(TrnLogRecord, szTime) == TRNLOG_AGE_AT + 13 &&
              offsetof(TrnLogRecord, szTime) + sizeof(TrnLogRecord::szTime) == TRNLOG_AGE_AT + REC_AGE_SIZE);
static_assert(offsetof(TrnReceiptInfo, dwStan) == LASTTRN_AGE_AT &&
              offsetof(TrnReceiptInfo, szDate) == LASTTRN_AGE_AT + 4 &&
              offsetof(TrnReceiptInfo, szTime) == LASTTRN_AGE_AT + 13 &&
              offsetof(TrnReceiptInfo, szTime) + sizeof(TrnReceiptInfo::szTime) == LASTTRN_AGE_AT + REC_AGE_SIZE);

namespace {

using trnfiles::copyField;
using trnfiles::copyFields;
using trnfiles::Exchange;
using trnfiles::Field;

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

int onlineSrvRepCheckTrnLogs(void) {
  for (const char* name : {TRN_FILE_LOG, TRN_FILE_LAST_PURCHASES}) {
    if (cFile_CanAddRecord(name) == 1) continue;
    LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__,
             "%s cannot take a record (its header cannot be read, or the file is full and its header names no "
             "slot): no card transaction goes, as the terminal could not record it, until the merchant menu "
             "removes the transactions",
             name);
    (void)srv::showFourLines(trn::text::kLogDamagedTitle, trn::text::kLogDamagedLine1, trn::text::kLogDamagedLine2,
                             trn::text::kLogDamagedLine3, UI_WAIT_ENTER, 5000);
    return 0;
  }
  return 1;
}

int onlineSrvRepFillTrnReceiptInfo(const TrnRequest* request, const TrnResponse* response, TrnReceiptInfo* out) {
  if (!request || !response || !out) return 0;
  std::memset(out, 0, sizeof *out);
  // A type 26 receipt shows the amount the switch answered; date and time
  // are the request's when the response has none.
  copyFields(*out, Exchange{*request, *response}, {Field::Amount, Field::Date, Field::Time});
  if (request->byType == TRN_CUSTMENU_102)
    copyField(out->szAmount, response->szAmount);
  else
    copyField(out->szAmount, request->szAmount);
  if (response->szDate[0])
    copyField(out->szDate, response->szDate);
  else
    copyField(out->szDate, request->szDate);
  if (response->szTime[0])
    copyField(out->szTime, response->szTime);
  else
    copyField(out->szTime, request->szTime);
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
  // Every type logs the request's amount, and the response's date and time
  // alone.
  TrnLogRecord rec;
  std::memset(&rec, 0, sizeof rec);
  copyFields(rec, Exchange{*request, *response});
  return cFile_AddRecord(TRNLOG_FILE, &rec);
}

int onlineSrvRepGenerateBackUp(TrnReceiptInfo info) {
  // The record the lost exchange would have written: every field the log
  // keeps, the operator, charge kind and serial of a top-up or voucher, and
  // the cash-register mark, so its "Last" command still finds it.
  TrnLogRecord rec;
  std::memset(&rec, 0, sizeof rec);
  copyFields(rec, info);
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
  // file without its flag would never be printed. The record is written
  // even when the flag could not be saved (the flag in memory still has the
  // flow print it), but the save has then failed.
  g_vars[GVAR_UNSUCC_PENDING] = 1;
  const bool flagSaved = onlineSrvSetGlobalVariables() == 0;
  // STAN, date and time are the request's: there may have been no reply.
  UnsuccTrnRecord rec;
  std::memset(&rec, 0, sizeof rec);
  copyFields(rec, Exchange{*request, *response}, {Field::Stan, Field::Date, Field::Time});
  rec.dwStan = request->dwStan;
  copyField(rec.szDate, request->szDate);
  copyField(rec.szTime, request->szTime);
  return cfgFile_WriteWhole(TRN_FILE_UNSUCC, &rec, sizeof rec) == 0 && flagSaved ? 0 : -1;
}

int onlineSrvClearUnsuccTransData(void) {
  // The flag goes first, as it came first: either alone is inert.
  g_vars[GVAR_UNSUCC_PENDING] = 0;
  const bool flagSaved = onlineSrvSetGlobalVariables() == 0;
  const int removed = dmgFile_Remove(TRN_FILE_UNSUCC);
  return flagSaved && (removed == 0 || removed == ENOENT) ? 0 : -1;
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
  if (g_vars[GVAR_UNSUCC_PENDING] && dmgFile_GetSize(TRN_FILE_UNSUCC) > 0) (void)onlineSrvClearUnsuccTransData();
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
