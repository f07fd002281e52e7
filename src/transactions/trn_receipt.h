/* Receipts of a finished transaction: the record of one transaction
 * (TrnReceiptInfo) becomes an array of receipt lines, a header (the shop),
 * a body and a footer, and is printed (or shown on a terminal without a
 * printer). Also the Persian texts of the switch's response codes, the
 * names of the mobile operators and how a charge voucher is used.
 *
 * Texts are Windows-1256. Every generator writes from the first free line of
 * the array it is given, sets `count` to the lines it added and returns 1;
 * the caller keeps at least TRN_RECEIPT_BLOCK_LINES free lines for each. */
#ifndef POSVANE_TRN_RECEIPT_H
#define POSVANE_TRN_RECEIPT_H

#include <stdint.h>

#include "trn_file_records.h"
#include "trn_records.h"
#include "ui_recp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copy kinds. */
enum { TRN_COPY_CUSTOMER = 0, TRN_COPY_MERCHANT = 1 };

enum {
  TRN_RECEIPT_BLOCK_LINES = 32,  /* most lines one generator adds */
  TRN_RESPONSE_TEXT_SIZE = 64,   /* room for a response-code text */
  TRN_OPERATOR_TEXT_SIZE = 32    /* room for an operator's name or usage text */
};

/* Prints (or shows) the receipt; 1 printed or shown, 0 failed. */
uint8_t onlineSrvRecPrintReceipt(const TrnReceiptInfo* info, uint8_t copy);
/* The receipt of an unprinted reversal; the response gives only its code. */
uint8_t onlineSrvRecPrintReversal(const UnprintedReversalRecord* record, TrnResponse response);

int onlineSrvRecGenerateHeader(const TrnReceiptInfo* info, RecpLine* lines, uint16_t* count);
int onlineSrvRecGenerateBody(const TrnReceiptInfo* info, uint8_t copy, RecpLine* lines, uint16_t* count);
/* Always the customer's wording. */
int onlineSrvRecGenerateReversalBody(const TrnReceiptInfo* info, RecpLine* lines, uint16_t* count);
/* Adds no line (the paper end comes from the printing call). */
int onlineSrvRecGenerateFooter(RecpLine* lines, uint16_t* count);

/* The code's text for the copy kind (TRN_RESPONSE_TEXT_SIZE bytes). */
void onlineSrvRecGetResponseCodeMsg(uint8_t code, uint8_t copy, char* out);
/* The response's service text, trimmed, when there is one; else the code's
 * text (TRN_RESPONSE_TEXT_SIZE bytes). */
void onlineSrvRecDecodeResponseCodeMsg(const TrnReceiptInfo* info, char* out, uint8_t copy);
int onlineSrvRecIfSuccessTrn(uint8_t code);
int onlineSrvRecPrintReverseMsg(uint8_t code, uint8_t flag);

/* Operator number of an operator code: 919, 935 and 920 become 1, 2 and 3;
 * any other number stands for itself. */
int getOperatorCode(int number);
/* Name and charge-voucher usage text (TRN_OPERATOR_TEXT_SIZE bytes); `out`
 * is left untouched for a number without one. */
void getOperatorName(int number, char* out);
void setChargeDescription(int number, char* out);
/* The amount without its leading '0's; an empty amount leaves `out` alone.
 * `out` holds at least as many bytes as the amount text. */
void getBalanceAmount(const char* amount, char* out);

#ifdef __cplusplus
}
#endif
#endif
