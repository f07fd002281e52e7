/* Receipts on the screen: the pages of a receipt's lines on a terminal
 * without a printer, and the digital receipt of an approved purchase that
 * asks the cardholder whether a paper receipt is wanted. */
#ifndef POSVANE_TRN_SCREEN_RECEIPT_H
#define POSVANE_TRN_SCREEN_RECEIPT_H

#include <stdint.h>

#include "trn_records.h"
#include "ui_recp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of onlineSrvShowCustomerRcpt. */
enum { TRN_RCPT_PRINT = 13, TRN_RCPT_NO_PRINT = 27 };

/* Pages through the lines, six a page (up and down wrap around). 0 Enter,
 * 1 Esc, 3 Back, 2 after 30 s without a key. */
int onlineSrvDisplayReceipt(const RecpLine* lines, uint16_t count);
/* 1: settings print-outs are printed rather than shown. */
int onlineSrvSelectDisplayOrPrintReceipt(void);
/* Width in pixels below which a label and its value share a screen line. */
int getMaxPixle(void);
/* 1 when the caller is to print the customer receipt, 0 when not. */
int onlineSrvDispalayDigitalReceipt(TrnRequest request, TrnResponse response);
/* TRN_RCPT_PRINT or TRN_RCPT_NO_PRINT. */
int onlineSrvShowCustomerRcpt(TrnRequest request, TrnResponse response);

#ifdef __cplusplus
}
#endif
#endif
