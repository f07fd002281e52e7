/* Transaction files and receipt recovery. A card transaction leaves its
 * traces in small files so that nothing the cardholder paid for is lost
 * when the power goes between the request and the printed receipt:
 *
 *   "TRNLOG.DAT"             ring of TrnLogRecord (approved, not balance)
 *   "LASTTRNRPURCHASES.DAT"  ring of the last ten purchase receipts
 *   last-receipt files       one TrnReceiptInfo per service (reprints)
 *   "DATAUNSUCC.DAT"         one UnsuccTrnRecord, a receipt still owed
 *   "ONREVREP.DAT"           one UnprintedReversalRecord
 *   "gvar.dat"               the six flags of g_vars
 *
 * Every single-record file is replaced whole and atomically, so a power cut
 * during a write leaves the old or the new record, never part of one.
 *
 * Results: the receipt, log and unprinted-reversal writers return 1 or 0;
 * the flag-file and unsuccessful-record operations 0 or -1. */
#ifndef POSVANE_TRN_FILES_H
#define POSVANE_TRN_FILES_H

#include <stdint.h>

#include "trn_file_records.h"
#include "trn_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRN_FILE_LOG "TRNLOG.DAT"
#define TRN_FILE_LAST_PURCHASES "LASTTRNRPURCHASES.DAT"
#define TRN_FILE_UNSUCC "DATAUNSUCC.DAT"
#define TRN_FILE_UNPRINTED_REVERSAL "ONREVREP.DAT"
#define TRN_FILE_GVARS "gvar.dat"

/* The last-receipt file of a transaction type ("ONTRNRPURCHASE.DAT" for 2,
 * ...), or NULL for a type that keeps none. */
const char* onlineSrvRepLastReceiptFile(uint8_t type);

/* 1 when "TRNLOG.DAT" and "LASTTRNRPURCHASES.DAT" can each take a record.
 * Otherwise the terminal could not record a transaction the switch
 * approves: why is logged, the message of a damaged transaction log is
 * shown, and 0 is returned, for the caller to send nothing. */
int onlineSrvRepCheckTrnLogs(void);

/* ---- writers ------------------------------------------------------------ */

/* Fills the receipt record from request and response. Returns 1. */
int onlineSrvRepFillTrnReceiptInfo(const TrnRequest* request, const TrnResponse* response, TrnReceiptInfo* out);
/* Stores the receipt in the service's last-receipt file (a type without one
 * succeeds without writing), then the purchase ring. 1 or 0. */
int onlineSrvRepSaveTrnReceipt(const TrnRequest* request, const TrnResponse* response);
/* Type 2: adds the receipt to "LASTTRNRPURCHASES.DAT"; other types 1. */
int onlineSrvRepSave10TrnLog(const TrnRequest* request, TrnReceiptInfo info);
/* Adds the log record of request and response to "TRNLOG.DAT". 1 or 0. */
int onlineSrvRepSaveTrnLog(const TrnRequest* request, const TrnResponse* response);
/* Adds the log record built from a stored receipt to "TRNLOG.DAT". 1 or 0. */
int onlineSrvRepGenerateBackUp(TrnReceiptInfo info);
/* -1 for the types that keep no unsuccessful record (1, 5, 6, 7), else 0. */
int onlineSrvIfNeedToBackup(uint8_t type);
/* Sets flag 4 and saves it, then replaces "DATAUNSUCC.DAT". 0, or -1 when
 * the flag or the record could not be written; types without a record: 0,
 * nothing done. */
int onlineSrvSaveUnsuccTransData(const TrnRequest* request, const TrnResponse* response);
/* Clears flag 4 and saves it, then removes "DATAUNSUCC.DAT" (absent: done).
 * 0, or -1 when either failed. */
int onlineSrvClearUnsuccTransData(void);
/* Replaces "ONREVREP.DAT". 1 or 0. */
int onlineSrvRepSaveUnprintReversal(const UnprintedReversalRecord* record);
/* Loads g_vars from "gvar.dat" (absent or empty: flags unchanged). 0 or -1. */
int onlineSrvGetGlobalVariables(void);
/* Replaces "gvar.dat" with g_vars. 0 or -1 (the flags in memory stay). */
int onlineSrvSetGlobalVariables(void);
/* After the customer receipt was printed: clears flags 0, 1, 2, 5, 3 and,
 * when "DATAUNSUCC.DAT" is there, flag 4 and the file. */
void onlineSrvDisableGlobalVariables(void);

/* ---- readers ------------------------------------------------------------ */

/* The newest record of "TRNLOG.DAT" (zeroed when the log has no record).
 * 1, or 0 when the header or the record cannot be read. */
int getLastReportRecord(TrnLogRecord* out);
/* The stored last receipt of a service (type 13 is not among them). 1, or 0
 * when there is none or it cannot be read. */
int getLastReprintRecipt(uint8_t type, TrnReceiptInfo* out);
int onlineSrvRepGetUnprintReversal(UnprintedReversalRecord* out);
int onlineSrvRepCheckUnprintReversalExistence(void);
void onlineSrvRepDelUnprintReversal(void);
/* Prints the stored unprinted reversal and removes it once printed; 1 when
 * printed, 0 otherwise. */
int onlineSrvRepPrintReversal(TrnResponse response);

/* ---- recovery ----------------------------------------------------------- */

/* What "ONADVICE.DAT" holds: 2 a reversal, 0 a confirmation advice, -1
 * nothing (or unreadable, or another kind). */
int onlineSrvIfConfirmTrns(void);
/* Turns the stored reversal into the confirmation advice with this
 * retrieval reference number. 0 on failure, non-zero on success. */
int generateConfirm(const char* rrn);
/* 1 when the purchase with this STAN is found approved (log or stored
 * receipt) and has been confirmed, else 0. */
int checkValidationReversalRecipt(uint32_t stan, uint8_t type);
/* Prints the receipt "DATAUNSUCC.DAT" owes, unless the transaction turns
 * out approved. -1 when the file is absent or unreadable, else 0. */
int onlineSrvDetectUnsuccRecipt(void);
/* Start-up replay of what g_vars says is still owed. Returns 0. */
int onlineSrvCheckUnPrintedReceipt(void);

#ifdef __cplusplus
}
#endif
#endif
