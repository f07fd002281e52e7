/* Transaction reports: statements of "TRNLOG.DAT" over a Jalali date and
 * time range, the total statement of the whole log, reprints of a logged
 * transaction by its trace number, and the display-report buffer that
 * collects a statement's lines on a terminal without a printer.
 *
 * A statement is printed in pieces while the log is walked, newest record
 * first: the header when the first record is selected, one piece per
 * record, then the footer with the totals of each service group, which
 * alone ends with the paper feed and the logo. Totals are added as digit
 * texts, never as integers. Print-outs show masked card and mobile numbers
 * only. */
#ifndef POSVANE_REP_REPORTS_H
#define POSVANE_REP_REPORTS_H

#include <stdint.h>

#include "trn_file_records.h"
#include "ui_recp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statement kinds (the first argument of repTrn_BillReports). */
enum {
  REP_KIND_TOTAL = 1,    /* header and totals only */
  REP_KIND_SUMMARY = 2,  /* one line per transaction, grouped by service */
  REP_KIND_DETAIL_FIRST = 3,
  REP_KIND_DETAIL_LAST = 7
};
/* Room for a group's total: up to 51 digits and the NUL. */
enum { REP_TOTAL_SIZE = 53, REP_GROUP_COUNT = 6 };

/* Asks for the range (Jalali dates, times) and prints the statement of
 * `kind` over the records of type `filter` (0: every type). Returns the
 * result of its last message box or entry page (0 when it printed). */
int repTrn_BillReports(uint8_t kind, uint8_t filter);
/* Total statement of every record of the log; nothing when the log is empty
 * or its count cannot be read. */
void repTrn_AllBillReports(void);
/* The same statement with its outcome: 1 when it was printed (or shown)
 * whole, or the log holds nothing; 0 when a piece did not print or the log
 * could not be read, so the log must not be removed after it. */
int repTrn_AllBillReportsPrinted(void);

/* The pieces of a statement; each is printed at once (or collected in the
 * display-report buffer on a terminal without a printer). 1 when printed or
 * collected, 0 when printing failed. Dates are Gregorian YYYYMMDD, times
 * HHMMSS; empty texts leave their lines out. */
int repTrn_BillReportPrintHeader(uint8_t kind, uint8_t filter, const char* fromDate, const char* toDate,
                                 const char* fromTime, const char* toTime, const char* account);
int repTrn_BillReportPrintTrnDetail(const TrnLogRecord* record);
/* `firstOfGroup` adds the service title. With `severalDays` the record's
 * Jalali date goes above it when it differs from the date printed last in
 * its group (a group starts afresh). */
int repTrn_BillReportPrintTrnsummary(const TrnLogRecord* record, uint8_t firstOfGroup, uint8_t severalDays);
int repTrn_BillReportPrintSeparatorLinr(void);
/* Totals and counts in the order of the service groups (purchases, bill
 * payments, direct top-ups, internet packages, charge vouchers, third
 * company); a group counted 0 prints nothing. */
int repTrn_BillReportPrintFooter(uint8_t filter, const char totals[REP_GROUP_COUNT][REP_TOTAL_SIZE],
                                 const int32_t counts[REP_GROUP_COUNT]);

/* Asks for a trace number (1 to 6 digits) and reprints the newest logged
 * transaction with that STAN. */
void repTrn_ReportsWithTrace(void);
/* Prints a logged transaction as a reprinted customer receipt. */
uint8_t repTrn_PrintReportsWithTrace(TrnLogRecord record);
/* Offers the receipts of the last ten purchases and reprints the chosen
 * one. */
void repTrn_Reports10TransactionWithTrace(void);

/* Display-report buffer: at most g_MaxDispBuffer lines, held while the menu
 * dispatcher runs one event on a terminal without a printer. */
extern RecpLine* g_byDispBuffer;
extern uint32_t g_DispBufCounter;
extern const uint32_t g_MaxDispBuffer;
/* 1 when the buffer exists afterwards (already there or allocated). */
int newDisplayReportBuffer(void);
void memsetDisplayReportBuffer(void);
void freeDisplayReportBuffer(void);
/* Appends the lines while fewer than g_MaxDispBuffer are held; lines past
 * the cap are dropped. */
void setDisplayReportBuffer(uint32_t count, const RecpLine* lines);
/* Shows the lines held; the screen view's result (1 when none is held). */
int displayReportReceipt(void);

#ifdef __cplusplus
}
#endif
#endif
