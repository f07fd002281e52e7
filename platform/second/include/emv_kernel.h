/* EMV kernels of the second platform (stand-in): the contact kernel with its
 * data store, the contactless Entry Point and the scheme kernels behind it.
 * The application registers callback tables before each transaction; the
 * kernel talks to the card through the card table, asks the application for
 * amounts, PINs and choices through the application table, and for its
 * transaction parameters through the communication table's data request.
 * 0 means success unless a function says otherwise. */
#ifndef SECOND_EMV_KERNEL_H
#define SECOND_EMV_KERNEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the open transaction ---------------------------------------------- */
typedef struct {
  uint8_t tranType;       /* transaction type (9C) */
  uint8_t tranMode;       /* set by the kernel: how the card was processed */
  uint8_t* workBuf;       /* the caller's work buffer */
  int workBufSize;
  int transSerial;        /* transaction sequence counter (9F41) */
  uint8_t one;            /* the character '1' */
  int otherAmountFlag;    /* 1: an other amount (9F03) is given */
  char signFlag;          /* '1': the cardholder signs */
  int cvmFlag;            /* 2: online PIN asked (contactless) */
  int kernelResult;       /* -1 decline, 0 offline approval, 1 online */
  int hostResult;         /* 0 answered, -1 no answer */
  uint8_t* issuerData;    /* issuer authentication data and scripts (TLV) */
  int issuerLen;
  char respCode[2];       /* host response code (8A) */
  uint8_t* extraTlv;      /* TLVs the application adds (contactless) */
  int extraTlvLen;
} EmvProc;

/* Transaction modes the kernels set. */
#define EMV_MODE_CONTACT 0x01
#define EMV_MODE_PP_MCHIP 0x21  /* PayPass, EMV mode */
#define EMV_MODE_PP_MSTRIPE 0x22 /* PayPass, magstripe mode */
#define EMV_MODE_RUPAY 0x23
#define EMV_MODE_RUPAY_2TAP 0x24
#define EMV_MODE_CLESS 0x25      /* the other contactless kernels */

/* Kernel ids (data element DF810C). */
#define EMV_KID_PAYPASS 2
#define EMV_KID_VISA 3
#define EMV_KID_AMEX 4
#define EMV_KID_DPAS 6
#define EMV_KID_GENERIC 7
#define EMV_KID_SIBS 8
#define EMV_KID_PURE 9
#define EMV_KID_RUPAY 13

/* Last-error codes Emv_ISErrCode tests. */
#define EMV_ERR_NO_APP 291       /* no application in common, or all blocked */
#define EMV_ERR_CARD_DATA 306    /* the card's answers could not be used */
#define EMV_ERR_RF_ANSWER 598    /* contactless card answered wrongly */
#define EMV_ERR_RF_LIMIT 602     /* over the contactless transaction limit */

/* An application candidate offered for choice (104 bytes). */
typedef struct {
  uint8_t aid[16];
  uint8_t reserved1[4];
  int32_t aidLen;
  uint8_t reserved2[24];
  char label[33];
  uint8_t priority;
  uint8_t reserved3[22];
} EmvCandidate;

/* ---- callback tables ---------------------------------------------------- */
typedef struct {
  int (*InputAmount)(char* amount12, int type);                          /* 0 */
  void* slot1;
  void* slot2;
  int (*SelectApp)(const EmvCandidate* cands, int count, int* choice);    /* 3: choice 1-based */
  int (*SelAccountType)(int* type);                                      /* 4 */
  int (*ConfirmCert)(void);                                              /* 5 */
  int (*DispCard)(const char* pan);                                      /* 6 */
  int (*DispWarn)(const char* text);                                     /* 7 */
  int (*DispMsg)(const char* text);                                      /* 8 */
  int (*IssVoiceRef)(void);                                              /* 9 */
  int (*SelectEC)(void);                                                 /* 10 */
  int (*RfGetCard)(void);                                                /* 11 */
  int (*CardStatus)(void);                                               /* 12 */
  /* 13: offline PIN; kind 3 first try, 2 again, 1 last; the PIN digits out;
   * the result is the PIN length, 0 bypassed, negative refused. */
  int (*InputPin)(int arg, const uint8_t amount[6], int kind, char* pin);
  /* 14: online PIN; the 8-byte enciphered PIN out (kept as BD). */
  int (*InputOnlinePin)(int arg, const uint8_t amount[6], uint8_t* pinBlock);
  int (*GetAmount)(char* amount12);                                      /* 15 */
  void* slot16;
  int (*DelMorkadata)(void);                                             /* 17 */
  int (*SelectLan)(void);                                                /* 18 */
  int (*DispOffPin)(int tries);                                          /* 19 */
  int (*SibsAfterSelectApp)(int a, int b, int c);                        /* 20 */
  int (*SibsWarn)(int a, int b, int c);                                  /* 21 */
  int (*SibsSelect)(int a, int b, int c);                                /* 22 */
  int (*SibsCashback)(int a, int b, int c);                              /* 23 */
  void* slot24;
} EmvAppFuncs;

typedef struct {
  int (*PowerUp)(void);
  int (*PowerDown)(void);
  /* One APDU; 0 with the response (data and status word) and its length. */
  int (*CommRW)(const uint8_t* apdu, int len, uint8_t* resp, int* respLen);
} EmvCardFuncs;

#define EMV_OBTAIN_CAPK 167     /* data: TLV with 4F and 9F22 */
#define EMV_OBTAIN_REVOKED 178  /* data: RID word, index word, serial word */
#define EMV_OBTAIN_PARAMS 164   /* transaction parameters, before GPO */

typedef struct {
  int (*SendOut)(int code, int len, uint8_t* data);
  int (*Obtain)(int code, int len, uint8_t* data);
  void* slot2;
} EmvCommFuncs;

/* ---- parameter records --------------------------------------------------- */
#pragma pack(push, 1)
/* The kernel's file names: 15 NUL-padded paths of 32 bytes. */
typedef struct {
  char szFile[15][32];
} EmvFileName;
#define EMV_FILE_TERM 0
#define EMV_FILE_ICS 1
#define EMV_FILE_CAPK 2
#define EMV_FILE_AID 3

/* One record of the AID file (409 bytes). */
typedef struct {
  uint8_t aid[16];
  uint8_t aidLen;
  uint8_t reserved1[35];
  uint8_t partialSelect;   /* 52 */
  uint8_t appVer[2];       /* 53: 9F09 */
  uint8_t tacDefault[5];   /* 55: DF11 */
  uint8_t tacDenial[5];    /* 60: DF13 */
  uint8_t tacOnline[5];    /* 65: DF12 */
  uint8_t floorLimit[4];   /* 70: 9F1B */
  uint8_t threshold[4];    /* 74: DF15 */
  uint8_t maxTargetPct;    /* 78: DF16 */
  uint8_t targetPct;       /* 79: DF17 */
  uint8_t onlinePin;       /* 80: DF18 */
  uint8_t ddol[252];       /* 81: DF14 */
  uint8_t ddolLen;         /* 333 */
  uint8_t tranLimitEC[6];  /* 334: 9F7B */
  uint8_t clFloor[6];      /* 340: DF19 */
  uint8_t clTranLimit[6];  /* 346: DF20 */
  uint8_t clCvmLimit[6];   /* 352: DF21 */
  uint8_t reserved2[2];
  uint8_t x5F36Len;        /* 360: 0 when absent */
  uint8_t x5F36;           /* 361 */
  uint8_t x9F3CLen;        /* 362 */
  uint8_t x9F3C[2];        /* 363 */
  uint8_t x9F3DLen;        /* 365 */
  uint8_t x9F3D;           /* 366 */
  uint8_t x9F1DLen;        /* 367 */
  uint8_t x9F1D[8];        /* 368 */
  uint8_t ttq9F33[3];      /* 376: 9F33 */
  uint8_t ttq9F66[4];      /* 379: 9F66 */
  uint8_t mcc9F15[2];      /* 383: 9F15 */
  uint8_t pinBypass;       /* 385: DF8407 */
  uint8_t kernelId;        /* 386 */
  uint8_t reserved3[22];
} EmvAidParam;

/* Terminal parameters (359 bytes). */
typedef struct {
  uint8_t acquirerId[6];   /* 0: 9F01 */
  uint8_t addCap[5];       /* 6: 9F40 */
  uint8_t mcc[2];          /* 11: 9F15 */
  uint8_t merchantId[15];  /* 13: 9F16 */
  char merchantName[40];   /* 28: 9F4E */
  uint8_t posEntry;        /* 68: 9F39 */
  uint8_t capability[3];   /* 69: 9F33 */
  uint8_t countryCode[2];  /* 72: 9F1A */
  uint8_t terminalId[8];   /* 74: 9F1C */
  uint8_t termType;        /* 82: 9F35 */
  uint8_t currency[2];     /* 83: 5F2A */
  uint8_t reserved1[4];
  uint8_t ifdSerial[8];    /* 89: 9F1E */
  uint8_t dtdol[252];      /* 97: B3 */
  uint8_t dtdolLen;        /* 349 */
  uint8_t reserved2;
  uint8_t ttq[4];          /* 351: 9F66 */
  uint8_t reserved3[4];
} EmvTermParam;

/* A CA public key (286 bytes). */
typedef struct {
  uint8_t rid[5];
  uint8_t index;           /* 5 */
  uint8_t reserved1[6];
  uint8_t modulus[248];    /* 12 */
  uint8_t modulusLen;      /* 260 */
  uint8_t exponent[3];     /* 261 */
  uint8_t exponentLen;     /* 264 */
  uint8_t reserved2[21];
} EmvCapk;

/* One AID the Entry Point may select (33 bytes). */
typedef struct {
  uint8_t aid[16];
  uint8_t aidLen;
  uint8_t partialSelect;
  uint8_t kernelId;
  uint8_t flag;
  uint8_t reserved[13];
} EntryAid;

/* The contact kernel's implementation options (216 bytes); the character at
 * EMV_ICS_PIN_BYPASS is '1' when a PIN may be bypassed. */
typedef struct {
  char options[216];
} EmvIcs;
#define EMV_ICS_PIN_BYPASS 40

/* RuPay service (108 bytes). */
typedef struct {
  uint8_t serviceId[2];
  uint8_t qualifier[5];
  uint8_t data[97];
  int32_t dataLen;
} RuPayService;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(EmvCandidate) == 104, "candidate record");
static_assert(sizeof(EmvFileName) == 480, "file-name table");
static_assert(sizeof(EmvAidParam) == 409, "AID record");
static_assert(sizeof(EmvTermParam) == 359, "terminal parameters");
static_assert(sizeof(EmvCapk) == 286, "CA key record");
static_assert(sizeof(EntryAid) == 33, "Entry Point AID");
static_assert(sizeof(EmvIcs) == 216, "ICS record");
static_assert(sizeof(RuPayService) == 108, "RuPay service");
static_assert(offsetof(EmvCandidate, aidLen) == 20 && offsetof(EmvCandidate, label) == 48, "candidate layout");
static_assert(offsetof(EmvAidParam, partialSelect) == 52 && offsetof(EmvAidParam, floorLimit) == 70 &&
                  offsetof(EmvAidParam, ddolLen) == 333 && offsetof(EmvAidParam, clCvmLimit) == 352 &&
                  offsetof(EmvAidParam, x5F36Len) == 360 && offsetof(EmvAidParam, x9F1D) == 368 &&
                  offsetof(EmvAidParam, ttq9F66) == 379 && offsetof(EmvAidParam, kernelId) == 386,
              "AID record layout");
static_assert(offsetof(EmvTermParam, merchantName) == 28 && offsetof(EmvTermParam, currency) == 83 &&
                  offsetof(EmvTermParam, ifdSerial) == 89 && offsetof(EmvTermParam, dtdolLen) == 349 &&
                  offsetof(EmvTermParam, ttq) == 351,
              "terminal parameter layout");
static_assert(offsetof(EmvCapk, modulusLen) == 260 && offsetof(EmvCapk, exponentLen) == 264, "CA key layout");
#endif

/* ---- contact kernel and data store ---------------------------------------- */
int EMV_SetFileName(const EmvFileName* names);
int EMV_GetFileName(EmvFileName* names);
/* Create the AID, CA-key or DRL file (empty) named in the table. */
int Init_AID(void);
int Init_CAPK(void);
int Init_DRL(void);
/* The tables are copied. */
int EMV_SetFunP(const EmvAppFuncs* app, const EmvCardFuncs* card, const EmvCommFuncs* comm);
/* Selection and reading of records; negative on failure (-4: the card could
 * not be started at all). */
int EMV_Start(EmvProc* proc);
/* The rest of a contact transaction up to the first decision. */
int EMV_Trans(EmvProc* proc);
/* Completion from proc's host result, response code and issuer data. */
int EMV_Final(EmvProc* proc);
int EMV_End(void);

/* Data store: tag bytes as on the card (1 to 3 bytes). 0 when present. */
int GetEmvData(const uint8_t* tag, uint8_t* out, int* len);
int SaveEmvData(const uint8_t* tag, const uint8_t* value, int len, char flag);
int PayPass_iSetTLV(const uint8_t* tag, const uint8_t* value, int len);

int Emv_GetTerminalParam(EmvTermParam* param);
int Emv_SetTerminalParam(const EmvTermParam* param);
/* The AID file's record of an AID; *len is the record's length. */
int EMV_GetAid(const uint8_t* aid, int aidLen, EmvAidParam* param, int* len);
/* Adds or replaces the AID file's record of param's AID. */
int EMV_AddAid(const EmvAidParam* param);
int Emv_GetICS(EmvIcs* ics);
int Emv_SetICS(EmvIcs ics);
int EMV_GetCAPK(const uint8_t* rid, int index, EmvCapk* capk, int* len);
int EMV_AddCAPK(const EmvCapk* capk);
int EMV_iSetCAPubKey(const EmvCapk* capk);
/* 0 when the certificate is on the revocation list. */
int EMV_FindCertBL(const uint8_t* rid, int index, const uint8_t* serial);
/* Non-zero when the last error is `code`. */
int Emv_ISErrCode(int code);
int EMV_Version(char* out);

/* ---- contactless Entry Point and scheme kernels --------------------------- */
int EMV_Rf_PreProcess(EmvProc* proc, const EntryAid* list, int count);
/* 0, -9 (the card's answers could not be used), -12 (over the limit or the
 * card left the field), other negative values for other failures. */
int EMV_Rf_Trans(EmvProc* proc);
int EMV_Rf_Final(EmvProc* proc);
int EMV_Rf_End(void);
int EMV_GetCurrentKid(void);
int Entry_get_nfctype(void);
/* Entry Point's contactless parameters (16 bytes, bytes 1..6 option flags). */
const uint8_t* RF_getParam(void);
int Entry_Version(char* out);

/* RuPay lists. An acquirer key record is 23 bytes. */
int RuPay_iInitServiceFile(void);
int RuPay_iInitPRMacqKeyFile(void);
int RuPay_iAddService(const RuPayService* service, char flag);
int RuPay_iAddPRMacqKey(const uint8_t* key23, char flag);
int RuPay_iGetServiceNum(void);
int RuPay_iGetServiceByIndex(int index, RuPayService* out);
int RuPay_iGetPRMacqKeyNum(void);
int RuPay_iGetPRMacqKeyByIndex(int index, uint8_t* key23);
int RuPay_iSetTermServiceList(const uint8_t* list);
int RuPay_iSetTermPRMacqKeyList(const uint8_t* list);
int RuPay_iIsExecFullOnline(const uint8_t* issuerData, int len);
int RuPay_iDefault_act_analy(void);

#ifdef __cplusplus
}
#endif

#endif
