/* The records of one card transaction: the request a caller fills, the
 * switch's reply as fields, the text image of one ISO 8583 message, the
 * card as read from the stripe, and the one pending reversal or advice kept
 * in "ONADVICE.DAT". Texts are NUL-terminated in fixed arrays and every
 * record is zero-filled by its owner before use. Only AdviceRecord is a file
 * format; the others live in memory for one transaction but keep the field
 * order the transaction code relies on. */
#ifndef POSVANE_TRN_RECORDS_H
#define POSVANE_TRN_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Internal transaction type: byte 0 of TrnRequest, TrnResponse and of the
 * receipt and log records. */
enum TrnType {
  TRN_BALANCE = 1,
  TRN_PURCHASE = 2,
  TRN_TOPUP = 3,
  TRN_BILL_PAYMENT = 4,
  TRN_REVERSAL = 5,
  TRN_ADVICE = 6,             /* confirmation advice */
  TRN_LOGON = 7,
  TRN_MERCHANT_INFO = 8,
  TRN_BILL_INQUIRY = 9,
  TRN_CHARGE = 10,            /* charge-voucher purchase */
  TRN_RESET_PASSWORD = 11,
  TRN_TERMINAL_INIT = 12,
  TRN_SUBSIDY_PURCHASE = 13,
  TRN_CHANGE_TERMINAL = 14,
  TRN_TERMINAL_INFO = 15,
  TRN_INTERNET_PACKAGE = 17,
  TRN_THIRD_COMPANY = 18,
  TRN_CUSTMENU_102 = 26,      /* customer-menu service 102 */
  TRN_PURCHASE_WITH_ID = 27
};

/* Response code kept until a reply has been read. */
#define TRN_RC_NO_REPLY 255

#pragma pack(push, 1)

/* The card as read from the magnetic stripe. */
typedef struct {
  char szTrack1[80];           /* not used */
  char szTrack2[146];          /* first 37 characters filled, separator '=' */
  uint8_t byPanLen;
  char szPan[20];              /* 16 or 19 digits */
  char szExpiry[6];            /* YYMM, the four characters after '=' */
} MagCardData;

/* Text image of one ISO 8583 message: each field's text, NUL-terminated,
 * in a slot of fixed place and size. */
typedef struct {
  char szMti[5];
  char szField2[20];
  char szField3[7];            /* processing code */
  char szField4[13];           /* amount */
  char szField5[13];
  char szField6[13];
  char szField7[11];
  char szField8[13];
  char szField11[7];           /* STAN */
  char szField12[7];           /* local time HHMMSS */
  char szField13[5];           /* local date MMDD */
  char szField14[5];           /* expiry */
  char szField22[4];
  char szField24[4];           /* NII */
  char szField25[3];
  char szField35[38];          /* track 2 */
  char szField37[13];          /* retrieval reference number */
  char szField38[7];           /* approval code */
  char szField39[3];           /* response code */
  char szField41[9];           /* terminal id */
  char szField42[16];          /* merchant id */
  char szField48[401];
  char szField49[4];
  char szField52[9];           /* PIN block (8 bytes) */
  char szField62[51];
  char szField63[251];         /* bytes, not a text: see dwField63Len */
  uint32_t dwField63Len;
  char szField60[101];
  char szField61[203];
} TrnFieldImage;

/* One transaction as its caller asks for it. The engine sets the STAN, the
 * local date and time and the NII (in refTrn.szField24). */
typedef struct {
  uint8_t byType;              /* TrnType */
  char szAmount[15];           /* decimal rials */
  uint32_t dwStan;
  char szDate[9];              /* YYYYMMDD */
  char szTime[7];              /* HHMMSS */
  uint8_t abyPinBlock[8];
  MagCardData card;
  char cBillType;
  char szBillId[14];
  char szPaymentId[14];
  char szBillAmount[13];
  /* The transaction a reversal or advice refers to; after a bill inquiry
   * its reference number and field 63 for the bill payment that follows;
   * for every request the NII the builder chose. */
  TrnFieldImage refTrn;
  char szChargeKind[5];        /* charge kind code */
  char szTopupKind[3];         /* "01" or "02" */
  char szMobile[12];           /* mobile number to top up */
  char szProductCode[4];
  char szCustomerMobile[24];   /* the customer's mobile number for a receipt */
  uint8_t byCashRegister;      /* 1 when the cash register started it */
  char szPurchaseId[36];
  uint8_t byKeepIdentity;      /* change terminal: keep terminal and merchant id */
} TrnRequest;

/* The switch's reply as fields; zeroed with the response code 255 before
 * every exchange. */
typedef struct {
  uint8_t byType;              /* copied from the request once a reply unpacked */
  char szAmount[13];           /* field 4 */
  char szField5[13];
  char szField6[13];
  char szField8[16];
  uint32_t dwStan;             /* field 11 */
  char szDate[9];              /* YYYYMMDD: current year + field 13 */
  char szTime[7];              /* field 12 */
  char szApprovalCode[7];      /* field 38 */
  char szRrn[13];              /* field 37 */
  char szText1[25];            /* receipt texts: no reply handling fills them */
  char szText2[25];
  uint8_t byResponseCode;      /* field 39 as a number; 255 no reply */
  uint16_t wChargeLen1;        /* charge voucher (field 60): digit counts */
  uint16_t wChargeLen2;
  char szChargeText2[41];      /* second item, deciphered digits (the charge PIN) */
  char szChargeText1[41];      /* first item (the charge serial number) */
  uint8_t bySettingsNotTaken;  /* change terminal: 1 when an approved reply's field 61
                                * was invalid or its settings could not be saved */
} TrnResponse;

/* "ONADVICE.DAT": the one pending reversal (kind 5) or confirmation advice
 * (kind 6) of the last purchase. */
typedef struct {
  uint8_t byKind;              /* TRN_REVERSAL or TRN_ADVICE */
  char szMti[5];               /* of the purchase, "0200" */
  char szRrn[13];              /* empty in a reversal */
  char szTime[7];              /* HHMMSS: the request's in a reversal, the reply's in an advice */
  char szDate[5];              /* MMDD, likewise */
  char szProcCode[7];
  char szExpiry[5];            /* not filled */
  uint8_t abyTrack2Enc[40];    /* track 2 enciphered under PIN pad key 1 */
  uint8_t byZero;
  uint32_t dwTrack2EncLen;     /* 40 */
  char szAmount[13];
  char szTerminalId[9];
  char szStan[7];
  char szApprovalCode[7];      /* empty in a reversal */
  char szNii[4];
} AdviceRecord;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(MagCardData) == 253);
static_assert(offsetof(TrnFieldImage, dwField63Len) == 932);
static_assert(sizeof(TrnFieldImage) == 1240);
static_assert(sizeof(AdviceRecord) == 128, "ONADVICE.DAT");
static_assert(offsetof(AdviceRecord, szMti) == 1);
static_assert(offsetof(AdviceRecord, szRrn) == 6);
static_assert(offsetof(AdviceRecord, szTime) == 19);
static_assert(offsetof(AdviceRecord, szDate) == 26);
static_assert(offsetof(AdviceRecord, szProcCode) == 31);
static_assert(offsetof(AdviceRecord, szExpiry) == 38);
static_assert(offsetof(AdviceRecord, abyTrack2Enc) == 43);
static_assert(offsetof(AdviceRecord, byZero) == 83);
static_assert(offsetof(AdviceRecord, dwTrack2EncLen) == 84);
static_assert(offsetof(AdviceRecord, szAmount) == 88);
static_assert(offsetof(AdviceRecord, szTerminalId) == 101);
static_assert(offsetof(AdviceRecord, szStan) == 110);
static_assert(offsetof(AdviceRecord, szApprovalCode) == 117);
static_assert(offsetof(AdviceRecord, szNii) == 124);
#endif

#endif
