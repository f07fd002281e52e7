/* Records of the transaction files: the receipt kept per service for
 * reprints (and the ring of the last ten purchases), the transaction log
 * record, the one unfinished or failed transaction, the receipt data of an
 * unprinted reversal, and the six pending-work flags of "gvar.dat".
 *
 * These are file formats shared with terminals in the field: integers are
 * little-endian, texts NUL-terminated ASCII in fixed arrays (the rest zero),
 * every record zeroed before it is filled. Sizes and offsets are asserted
 * below so that x86-64 and 32-bit ARM builds write the same bytes. */
#ifndef POSVANE_TRN_FILE_RECORDS_H
#define POSVANE_TRN_FILE_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* What a receipt shows (460 bytes): the per-service last-receipt files and
 * "LASTTRNRPURCHASES.DAT". */
typedef struct {
  uint8_t byType;                /* TrnType */
  char szMaskedPan[20];          /* first six, "**", last four */
  char szAmount[13];             /* decimal rials */
  char szText1[51];              /* receipt texts of the response */
  char szText2[51];
  char szBillId[14];
  char szPaymentId[14];
  char szCustomerMobile[14];
  char szOperatorCode[5];        /* product code of the operator ("919", ...) */
  char szChargeKind[3];
  char szRrn[13];                /* field 37 */
  char szApprovalCode[7];        /* field 38 */
  uint8_t byResponseCode;        /* field 39; 255 when no reply came */
  uint8_t byZero1;
  uint32_t dwStan;
  char szDate[9];                /* YYYYMMDD */
  char szTime[7];                /* HHMMSS */
  uint8_t abyZero2[2];
  char szResponseAmount[16];     /* field 4 of the reply; ledger balance */
  char szWithdrawable[14];       /* withdrawable balance */
  uint8_t byReprint;             /* 1 prints as a reprint; 0 in every stored record */
  char szChargePin[41];          /* charge voucher: deciphered PIN digits */
  char szChargeSerial[41];
  char szServiceText[25];        /* service text of the response */
  uint16_t wChargePinLen;        /* digits of the charge PIN */
  uint8_t byCashRegister;        /* 1 when the cash register started it (0 in older files) */
  uint8_t abyZero3[89];
} TrnReceiptInfo;

/* One approved transaction of "TRNLOG.DAT" (260 bytes). */
typedef struct {
  uint8_t byType;
  char szMaskedPan[20];
  char szAmount[52];
  char szText1[51];
  char szBillId[14];
  char szPaymentId[14];
  char szCustomerMobile[16];
  uint32_t dwStan;
  char szDate[9];
  char szTime[7];
  char szRrn[13];
  char szApprovalCode[7];
  uint8_t byResponseCode;
  char szOperatorCode[5];
  char szChargeSerial[41];
  char szChargeKind[3];
  uint8_t byCashRegister;        /* 1 when the cash register started it */
  uint8_t byZero;
} TrnLogRecord;

/* "DATAUNSUCC.DAT" (136 bytes): a transaction that got no reply or a
 * negative one and whose receipt is not printed yet. The card number is
 * written masked; files written with the clear number are still read (the
 * reader masks what it finds). */
typedef struct {
  char szDate[9];                /* request's date */
  char szTime[7];                /* request's time */
  char szPan[24];                /* masked card number */
  uint8_t byResponseCode;        /* 255 when no reply came */
  uint8_t byType;
  uint8_t abyZero1[25];
  char szRrn[13];                /* empty when none */
  uint32_t dwStan;               /* of the request */
  uint8_t byZero2;
  char szBillId[14];
  char szPaymentId[14];
  char szOperatorCode[5];
  char szChargeKind[3];
  char szCustomerMobile[15];
} UnsuccTrnRecord;

/* "ONREVREP.DAT" (44 bytes): what the reversal receipt of a purchase needs. */
typedef struct {
  uint8_t byType;
  char szMaskedPan[20];
  char szDate[9];                /* request's date */
  char szTime[7];                /* request's time */
  uint8_t abyZero[3];
  uint32_t dwStan;               /* of the request */
} UnprintedReversalRecord;

#pragma pack(pop)

/* "gvar.dat": one byte a flag, 1 set, 0 clear; loaded once at start-up and
 * saved after every change. */
enum {
  GVAR_PURCHASE_RECEIPT = 0,     /* approved purchase receipt stored, not printed */
  GVAR_BILL_RECEIPT = 1,         /* the same for a bill payment */
  GVAR_TOPUP_RECEIPT = 2,        /* direct top-up */
  GVAR_CHARGE_RECEIPT = 3,       /* charge voucher (types 10 and 26) */
  GVAR_UNSUCC_PENDING = 4,       /* "DATAUNSUCC.DAT" holds an unprinted receipt */
  GVAR_INTERNET_RECEIPT = 5,     /* internet package */
  GVAR_COUNT = 6
};
extern uint8_t g_vars[GVAR_COUNT];

#ifdef __cplusplus
}

#include <cstddef>
static_assert(sizeof(TrnReceiptInfo) == 460, "last-receipt files, LASTTRNRPURCHASES.DAT");
static_assert(offsetof(TrnReceiptInfo, szMaskedPan) == 1);
static_assert(offsetof(TrnReceiptInfo, szAmount) == 21);
static_assert(offsetof(TrnReceiptInfo, szText1) == 34);
static_assert(offsetof(TrnReceiptInfo, szText2) == 85);
static_assert(offsetof(TrnReceiptInfo, szBillId) == 136);
static_assert(offsetof(TrnReceiptInfo, szPaymentId) == 150);
static_assert(offsetof(TrnReceiptInfo, szCustomerMobile) == 164);
static_assert(offsetof(TrnReceiptInfo, szOperatorCode) == 178);
static_assert(offsetof(TrnReceiptInfo, szChargeKind) == 183);
static_assert(offsetof(TrnReceiptInfo, szRrn) == 186);
static_assert(offsetof(TrnReceiptInfo, szApprovalCode) == 199);
static_assert(offsetof(TrnReceiptInfo, byResponseCode) == 206);
static_assert(offsetof(TrnReceiptInfo, dwStan) == 208);
static_assert(offsetof(TrnReceiptInfo, szDate) == 212);
static_assert(offsetof(TrnReceiptInfo, szTime) == 221);
static_assert(offsetof(TrnReceiptInfo, szResponseAmount) == 230);
static_assert(offsetof(TrnReceiptInfo, szWithdrawable) == 246);
static_assert(offsetof(TrnReceiptInfo, byReprint) == 260);
static_assert(offsetof(TrnReceiptInfo, szChargePin) == 261);
static_assert(offsetof(TrnReceiptInfo, szChargeSerial) == 302);
static_assert(offsetof(TrnReceiptInfo, szServiceText) == 343);
static_assert(offsetof(TrnReceiptInfo, wChargePinLen) == 368);
static_assert(offsetof(TrnReceiptInfo, byCashRegister) == 370);
static_assert(offsetof(TrnReceiptInfo, abyZero3) == 371);

static_assert(sizeof(TrnLogRecord) == 260, "TRNLOG.DAT");
static_assert(offsetof(TrnLogRecord, szMaskedPan) == 1);
static_assert(offsetof(TrnLogRecord, szAmount) == 21);
static_assert(offsetof(TrnLogRecord, szText1) == 73);
static_assert(offsetof(TrnLogRecord, szBillId) == 124);
static_assert(offsetof(TrnLogRecord, szPaymentId) == 138);
static_assert(offsetof(TrnLogRecord, szCustomerMobile) == 152);
static_assert(offsetof(TrnLogRecord, dwStan) == 168);
static_assert(offsetof(TrnLogRecord, szDate) == 172);
static_assert(offsetof(TrnLogRecord, szTime) == 181);
static_assert(offsetof(TrnLogRecord, szRrn) == 188);
static_assert(offsetof(TrnLogRecord, szApprovalCode) == 201);
static_assert(offsetof(TrnLogRecord, byResponseCode) == 208);
static_assert(offsetof(TrnLogRecord, szOperatorCode) == 209);
static_assert(offsetof(TrnLogRecord, szChargeSerial) == 214);
static_assert(offsetof(TrnLogRecord, szChargeKind) == 255);
static_assert(offsetof(TrnLogRecord, byCashRegister) == 258);
static_assert(offsetof(TrnLogRecord, byZero) == 259);

static_assert(sizeof(UnsuccTrnRecord) == 136, "DATAUNSUCC.DAT");
static_assert(offsetof(UnsuccTrnRecord, szTime) == 9);
static_assert(offsetof(UnsuccTrnRecord, szPan) == 16);
static_assert(offsetof(UnsuccTrnRecord, byResponseCode) == 40);
static_assert(offsetof(UnsuccTrnRecord, byType) == 41);
static_assert(offsetof(UnsuccTrnRecord, szRrn) == 67);
static_assert(offsetof(UnsuccTrnRecord, dwStan) == 80);
static_assert(offsetof(UnsuccTrnRecord, szBillId) == 85);
static_assert(offsetof(UnsuccTrnRecord, szPaymentId) == 99);
static_assert(offsetof(UnsuccTrnRecord, szOperatorCode) == 113);
static_assert(offsetof(UnsuccTrnRecord, szChargeKind) == 118);
static_assert(offsetof(UnsuccTrnRecord, szCustomerMobile) == 121);

static_assert(sizeof(UnprintedReversalRecord) == 44, "ONREVREP.DAT");
static_assert(offsetof(UnprintedReversalRecord, szMaskedPan) == 1);
static_assert(offsetof(UnprintedReversalRecord, szDate) == 21);
static_assert(offsetof(UnprintedReversalRecord, szTime) == 30);
static_assert(offsetof(UnprintedReversalRecord, dwStan) == 40);
#endif

#endif
