/* libemvflow: reads a card (swipe, contact chip or contactless tap) for an
 * application of the second platform, drives the platform's EMV kernels up
 * to the first decision and hands back what the host message needs; a
 * transaction that goes online is kept open for completion with the host's
 * answer. One transaction at a time.
 *
 * Threads: none of the functions may be called from two threads at once.
 * The library keeps the one open transaction, its settings and the hooks in
 * module state without locks: one thread makes every call, and the hooks run
 * on that thread.
 *
 * Link with libemvflow alone (pkg-config emvflow, or find_package(emvflow)
 * and emvflow::emvflow): libtamrix, which the application calls as well,
 * comes with it.
 *
 * On a PC the library and libtamrix run on the simulated terminal,
 * libposvane_sim.so.1, installed beside them (they find it in their own
 * folder). Environment variables, set before the program starts, give it
 * what a terminal would:
 *   POSVANE_SIM_ROOT     the terminal's root folder (default: the working
 *                        folder), where the kernel's files below live;
 *   POSVANE_SIM_CARD     a virtual card file that sits in the chip slot from
 *                        the first read on;
 *   POSVANE_SIM_RF_CARD  a virtual card file that lies in the contactless
 *                        field from the first read on (a tap).
 * A virtual card file is text, one statement a line ('#' starts a comment):
 *   atr <hex>                  answer to reset (chip slot)
 *   nopse                      no payment system directory in the chip slot
 *   garbage                    every answer is malformed
 *   app <aid hex>              starts an application; the lines below belong to it
 *     label <text>             application label (50)
 *     priority <n>             priority indicator (87)
 *     blocked                  selecting it answers 6283
 *     pdol <hex>               processing options data object list (9F38)
 *     aip <hex> / afl <hex>    what GET PROCESSING OPTIONS answers
 *     record <sfi> <n> <hex>   a record's template (70 ...)
 *     pin <digits>             offline PIN; pin_tries <n> tries left
 *     cid <hex> / cid2 <hex>   cryptogram type of the first and second GENERATE AC
 *     iad <hex>                issuer application data (9F10)
 * The card answers SELECT by name (PSE, PPSE, AID), READ RECORD, GET
 * PROCESSING OPTIONS, GET DATA, VERIFY and GENERATE AC.
 *
 * AIDs. EMV_iKernelInit creates the contact AID file "xxxx\F_tmaid.dat" and
 * the contactless one "xxxx\F_tmaidl.dat" when they are missing; the
 * application adds one 409-byte record per AID with libtamrix's
 * Ex_File_AddRecByName (the name through QDPos_GetFilePath first). The
 * record (the same record emvapi_set_aidparam takes), offsets in bytes with
 * sizes in brackets; the data elements hold their EMV values, the
 * contactless limits 12 BCD digits of minor units; zero bytes take the
 * kernel's defaults:
 *     0  AID (16 bytes)            16  AID length (1)
 *    52  partial selection allowed (1)
 *    53  9F09 application version (2)
 *    55  DF11 TAC default (5)      60  DF13 TAC denial (5)   65  DF12 TAC online (5)
 *    70  9F1B floor limit (4)
 *    74  DF15 threshold (4)        78  DF16 maximum target percentage (1)
 *    79  DF17 target percentage (1)
 *    80  DF18 online PIN ('1'/'0' or 1/0)
 *    81  DF14 default DDOL (252)   333  its length (1)
 *   334  9F7B (6)
 *   340  DF19 contactless floor limit (6)
 *   346  DF20 contactless transaction limit (6)
 *   352  DF21 contactless CVM limit (6)
 *   360  5F36 length (0: absent), 361 its value (1)
 *   362  9F3C length, 363 its value (2)
 *   365  9F3D length, 366 its value (1)
 *   367  9F1D length, 368 its value (8)
 *   376  9F33 (3)    379  9F66 (4)    383  9F15 (2)
 *   385  DF8407 PIN bypass (1 = the PIN may be bypassed for this AID)
 *   386  kernel id (1): 2 PayPass, 3 Visa, 4 American Express, 6 D-PAS,
 *        7 generic, 8 SIBS, 9 PURE, 13 RuPay
 *   387..408 zero
 *
 * Files. Names are the platform's ("xxxx\NAME", "data\NAME"); on a PC each
 * is the file xxxx/NAME (data/NAME) under the simulated terminal's root
 * folder, POSVANE_SIM_ROOT (default: the working folder). The EMV kernels
 * keep their files there under the names the library hands them
 * (EMV_iKernelInit, InitEmv): xxxx/F_tmpara.dat (terminal parameters),
 * F_ics.dat, F_capk.dat (CA keys), F_tmaid.dat and F_tmaidl.dat (contact
 * and contactless AIDs), F_DRL.dat, F_srdata.dat and F_prmacq.dat (RuPay
 * lists), F_log.dat, F_fail.dat, F_blcard.dat, F_blcert.dat and
 * F_binA..C.dat; EMV_iKernelInit creates the AID, CA key, DRL and RuPay
 * files that are missing. The library writes [emv] online_pin_key of
 * data/sysCfg.ini (its old built-in value, on first use) and reads
 * data/rf.bmp (the contactless logo of the card page, libemvflow/res in the
 * sources). Everything libtamrix creates (tamrix.h) comes with it.
 *
 * Start-up, in this order: EMV_iKernelInit once, before anything else of
 * the library: it hands the kernel its table of file names (without it the
 * kernel knows no files and no card can be read) and creates the files that
 * are missing. Then the application adds its AID records (above), registers
 * its hooks (EMV_Set*) and reads cards. InitEmv is the smaller alternative:
 * the table without the RuPay files, and the default ICS written; called
 * after EMV_iKernelInit it takes the RuPay files out of the table again. The
 * keys that encipher PINs and tracks live in libtamrix (qds_* loaders,
 * qd_dukpt_load_*), whose key store and DUKPT store start on first use; load
 * them before a read that names them in CardIn.
 *
 * Keys on a PC. The pages wait for the simulated terminal's keypad. A
 * program started with POSVANE_SIM_CTL=1 serves the simulator's control
 * socket, $POSVANE_SIM_ROOT/sim/ctl.sock (a Unix stream socket), from its
 * first page on: each line "key NAME" presses a key and is answered "ok",
 * NAME being 0..9, enter, cancel, backspace, up, down, f1, f2 or a Linux
 * input key code ("help" lists the commands). For example:
 *   printf 'key 1\nkey 2\nkey enter\n' | socat - UNIX-CONNECT:root/sim/ctl.sock
 * A card named by POSVANE_SIM_CARD or POSVANE_SIM_RF_CARD needs no key. */
#ifndef EMVFLOW_H
#define EMVFLOW_H

#include <stddef.h>
#include <stdint.h>

#if defined(EMVFLOW_BUILD)
#define EMVFLOW_API __attribute__((visibility("default")))
#else
#define EMVFLOW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* What the application asks for (492 bytes). */
typedef struct {
  char title[32];
  int32_t tran_type;          /* 9: with an other amount */
  char amount[32];            /* 12 digits, minor units */
  char other_amount[32];
  int32_t read_flags;         /* 1 swipe, 2 insert, 4 tap */
  int32_t timeout;            /* card page, ms */
  int32_t pin_input;          /* 0 never, 1 by CVM, 2 also online chip, 3 by CVM code */
  int32_t mag_no_pin;
  int32_t pin_min_len;        /* 0 = 4 */
  int32_t pin_max_len;
  int32_t pin_timeout;        /* online PIN step, ms */
  int32_t pin_key_type;       /* 1 stored key, 2 DUKPT, else clear */
  int32_t pin_dukpt_gid;
  int32_t track_cipher_mode;
  int32_t data_dukpt_gid;     /* negative: tracks in clear */
  int32_t pin_key_index;
  int32_t pin_key_size;       /* 0 = 16 */
  int32_t chip_first;
  /* Card-number confirmation before the kernel goes on with a card: 1 a box
   * "PLS confirm" with "card number:" and the whole number, 2 the same with
   * the number masked from its seventh digit to four before its end; the box
   * waits up to 60 s for confirm (enter) and anything else (cancel, another
   * key, the 60 s) ends the read with EMV_OUT_FAILED. 0: no box. */
  int32_t show_pan;
  int32_t bypass;
  /* Hex text of the tags wanted in ic_data (at most 255 characters); empty:
   * the default field-55 list below. */
  char tag_list[256];
  char card_prompt[52];
  /* 1: a chip or contactless read that goes online stays open, so that
   * emv_online_resp_proc or emv_onlineresp_proc_pack completes it with the
   * host's answer (the second cryptogram). 0: the read ends the card's
   * transaction at once; the completion then does nothing and returns 0, and
   * emv_onlineresp_proc_pack hands back the first cryptogram (the ARQC). */
  int32_t ic_online_keep;
  int32_t ic_offline_free_sign; /* 1: an offline approval is left open */
  int32_t trans_serial_9f41;
  int32_t pin_block_format;
  uint8_t dcc_currency[2];
  uint8_t iAidStoreSign;
  uint8_t reserved;
} CardIn;

/* What the library hands back (1644 bytes). */
typedef struct {
  int32_t card_type;          /* 1 magstripe, 2 chip, 3 contactless, 5 other */
  char exp_data[8];           /* YYMM */
  uint8_t ic_data[1024];      /* field 55, BER-TLV */
  int32_t ic_data_len;
  char pan[32];
  char pan_sn[8];
  uint8_t pin_block[32];
  uint8_t pin_ksn[10];
  uint8_t track_ksn[10];
  int32_t pin_len;
  uint8_t track2[144];
  int32_t track2_len;
  uint8_t track3[144];
  int32_t track3_len;
  char ch_name[48];
  int32_t tran_mode;
  uint8_t sign_flag;
  char service_code[7];
  int32_t nfc_type;
  uint8_t track1[144];
  int32_t track1_len;
} CardOut;

/* Texts of the PIN pages (152 bytes). */
typedef struct {
  char prompt[60];
  char second[60];
  uint8_t selector;          /* 0 online, 1 offline, 2 disable online, else disable offline */
  uint8_t reserved[31];
} PinInputMsg;

/* The card-entry page as four lines (124 bytes). */
typedef struct {
  struct {
    char text[30];
    uint8_t align;            /* 0 left, 1 centred, 2 right */
  } line[4];
} UseCardMsg;
#pragma pack(pop)

/* Settings of a numeric entry page. */
typedef struct {
  const char* title;
  const char* prompt;
  int timeout_ms;             /* 0 or less: none */
  int max_len;
  int min_len;
  int bypass;                 /* 1: enter on an empty input accepts it */
  char* out;                  /* max_len + 1 bytes */
  int key_sound;              /* 1: each key is passed to argot_keyinput */
  int mask;                   /* 1: '*' per digit */
  int fifth_line;             /* 0: second prompt on line 3; 1: status on the fifth line */
  int multi_tap;              /* 1: letters by repeated keys */
} NumInputPage;

/* Outcomes of emv_read_card. */
#define EMV_OUT_ONLINE 1
#define EMV_OUT_APPROVED 0
#define EMV_OUT_DECLINED (-1)
#define EMV_OUT_FAILED (-2)
#define EMV_OUT_CANCELLED (-3)
#define EMV_OUT_TIMEOUT (-4)
#define EMV_OUT_CHIP_SWIPED (-5)
#define EMV_OUT_RF_ERROR (-6)
#define EMV_OUT_START_FAILED (-7)
#define EMV_OUT_RF_CLASS (-8)
#define EMV_OUT_KERNEL_291 (-9)
#define EMV_OUT_KERNEL_306 (-10)

/* ---- read-card API -------------------------------------------------------- */
/* Text fields of CardIn are NUL-terminated or fill their arrays; they are
 * read no further than their arrays. */
EMVFLOW_API int emv_read_card(CardIn* in, CardOut* out);
EMVFLOW_API int emv_read_card_first_step(CardIn* in, CardOut* out);
/* Completes a read kept open (ic_online_keep 1) with the host's answer:
 * hostResult 0 when the host answered, then respCode ("00" approves) and
 * the issuer data (91, scripts; TLV) decide; -1 when no answer came, which
 * the card declines (a RuPay card as its default action says). 0 approved, -1 declined, -2
 * failure (also a null respCode). With no read kept open it does nothing
 * and returns 0. The transaction stays open: end it with
 * EMV_online_cardemv_free. */
EMVFLOW_API int emv_online_resp_proc(int hostResult, const char* respCode, const uint8_t* issuerData, int issuerLen);
/* The same with the issuer data as hex text (at most 512 characters, 256
 * contactless); then the kernel's values of the tags in tagListHex (at most
 * 256 hex characters) are packed into tlvOut and the transaction ends. */
EMVFLOW_API int emv_onlineresp_proc_pack(int hostResult, const char* respCode, const char* issuerHex,
                                         const char* tagListHex, uint8_t* tlvOut, int* tlvLenOut);
EMVFLOW_API void EMV_online_cardemv_free(void);
EMVFLOW_API int EMV_iKernelInit(void);
EMVFLOW_API int InitEmv(void);
EMVFLOW_API void Emvapi_Version(char* out17);
EMVFLOW_API const char* EMV_GetVersion(void);
EMVFLOW_API int GetTransSerialNum(void);
EMVFLOW_API int emv_iGetCvmFlag(void);
EMVFLOW_API int emv_iGetSignatrue(void);
EMVFLOW_API int emv_iGetTranMode(void);
EMVFLOW_API void lc_vSetTranType(int type);
EMVFLOW_API int RF_cGetTranType(void);
EMVFLOW_API void set_rf_aidlist_flag(int flag);
EMVFLOW_API void set_mag_track_info(const char* tracks380);
EMVFLOW_API void rf_save_read_card_tip_info(const char* title, int timeout);
/* The title kept by the last read (or the save), cut to 31 characters and
 * ended with a NUL within the caller's 32 bytes, and its time-out. */
EMVFLOW_API void rf_get_read_card_tip_info(char* title32, int* timeout);
EMVFLOW_API extern int g_iReadCardMode;

/* ---- hooks ----------------------------------------------------------------- */
EMVFLOW_API void EMV_SetInputPin(int (*fn)(int arg, const uint8_t amount[6], int kind, char* pin));
EMVFLOW_API void EMV_SetInputOnlinePin(int (*fn)(int arg, const char* amount12, char* pin));
EMVFLOW_API void EMV_SetDispOffPin(int (*fn)(int tries));
/* The card's applications for the cardholder to choose from: `count`
 * candidate records of 104 bytes, each the AID (16 bytes) at 0, the AID's
 * length (int32) at 20, the application label (NUL-padded, at most 32
 * characters) at 48 and the priority indicator (87) at 81. The hook sets
 * *choice (1-based) and returns 0, or a negative result to refuse. */
EMVFLOW_API void EMV_SetSelectAppCallback(int (*fn)(const void* cands, int count, int* choice));
EMVFLOW_API void EMV_SetAfterSelect(int (*fn)(int a, int b, int c));
EMVFLOW_API void EMV_SetWarn(int (*fn)(int a, int b, int c));
EMVFLOW_API void EMV_SetReadingCardDisp(int (*fn)(int kind));
EMVFLOW_API void EMV_EmvEndCallback(int (*fn)(void));
EMVFLOW_API void EMV_AddOtherTlv(int (*fn)(uint8_t* out, int* len));
EMVFLOW_API void EMVAPI_vSetOtherParamTlv(const uint8_t* tlv, int len);
EMVFLOW_API void EMV_SetPinInputMsg(PinInputMsg msg);
EMVFLOW_API void EMV_SetReadCardShow(UseCardMsg msg);
EMVFLOW_API void emvapi_setQDkernel_mode(int flag);
EMVFLOW_API int EMV_iReadingCardDisp(int kind);

/* ---- parameters --------------------------------------------------------------- */
EMVFLOW_API int EMVAPI_SetAidFileName(int kind);
EMVFLOW_API int ResetAidFileName(int pageResult);
EMVFLOW_API int EMV_Rf_InitAid(void);
EMVFLOW_API int LC_EMV_iGetSupportAidCount(void);
/* The contactless AID list: LC_EMV_iGetSupportAidCount entries of 33 bytes,
 * each the AID (16) at 0, its length (1) at 16, the partial-selection flag
 * (1) at 17, the kernel id (1) at 18, a flag (1) at 19, 13 zero bytes. */
EMVFLOW_API const void* LC_EMV_pstGetTermSupportAid(void);
EMVFLOW_API void LC_vDestroyAid(void);
/* Stores the terminal parameters as the kernel's data elements. The record
 * (359 bytes), offsets in bytes with sizes in brackets, values as EMV codes
 * them:
 *     0  9F01 acquirer id (6)        6  9F40 additional capabilities (5)
 *    11  9F15 merchant category (2) 13  9F16 merchant id (15)
 *    28  9F4E merchant name, text (40)
 *    68  9F39 POS entry mode (1)    69  9F33 terminal capabilities (3)
 *    72  9F1A country code (2)      74  9F1C terminal id (8)
 *    82  9F35 terminal type (1)     83  5F2A currency (2)
 *    85  zero (4)                   89  9F1E IFD serial number (8)
 *    97  B3 default DTDOL (252)    349  its length (1; 0: not stored)
 *   350  zero (1)                  351  9F66 (4)     355..358 zero
 * Stored are 9F01, 9F1C, 9F16, 9F4E, B3, 9F40, 9F39, 9F1A, 9F35, 9F1E and
 * 5F2A. */
EMVFLOW_API int emvapi_set_terminalparam(const void* termParam);
/* The AID record of the file (above). */
EMVFLOW_API int emvapi_set_aidparam(const void* aidParam);
EMVFLOW_API int set_dcc_currency(const uint8_t code[2]);
EMVFLOW_API int set_default_currency(void);
EMVFLOW_API const char* get_CurCode(void);
EMVFLOW_API int ExportICS(void);
EMVFLOW_API int emvapi_ibypass_Config(int flag);

/* ---- card data ------------------------------------------------------------------ */
EMVFLOW_API int emvapi_track_dukpt_enc(const char* track, int mode, int newKsn, int group, uint8_t* ksnOut,
                                       int* lenOut, uint8_t* dataOut);
EMVFLOW_API int EMVAPI_vPackTlvFrom(const uint8_t* tags, int len, uint8_t* out, int* outLen);
/* CardOut from the kernel after a read's result of 0 (offline approval) or 1
 * (online); kind 2 contact, 3 contactless: PAN, expiry, name, service code,
 * track 2 enciphered, field 55, and the online PIN when the card or the
 * policy asks for one. 0, or -3 / -4 when the PIN page was cancelled or
 * timed out. */
EMVFLOW_API int emv_pack_out(int kind, int kernelResult, CardIn* in, CardOut* out);
/* The online PIN step: when `ask` is 1 and pin_input is above 0, the PIN
 * page (with the read's amount) and the PIN block under the key CardIn
 * names (pin_len, pin_block, pin_ksn). 0, -3 cancelled, -4 timed out. */
EMVFLOW_API int emvapi_onlinepin_proc(CardIn* in, CardOut* out, int ask);
/* Field 55 by transaction mode: the PayPass lists (0x21, 0x22), the RuPay
 * list appended (0x23, 0x24), else the default tag list, in this order:
 *   82 9F36 9F27 9F34 9F1E 9F10 9F33 9F35 9F37 9F01 9F03 81 9F02 5F24 5F25
 *   5A 5F34 99 9F15 9F16 9F1A 9F1C 57 5F2A 9F21 9C 8E 9F0D 9F0E 91 9F40
 *   9F26 9F07 9A 5F28 9F09 9F41 9F0F 9F5D 5F20 95 9B 9F63 9F24 9F19 9F06
 *   56 9F6B 9F6D 9F6E 9F70 9F71
 * A tag the kernel lacks or holds empty is left out; packing stops before a
 * tag that would pass the 1024 bytes of ic_data. */
EMVFLOW_API void EMVAPI_vPackTranOutData(int tranMode, CardOut* out);
/* Appends the kernel's TLV of one tag (1 to 3 bytes) to out->ic_data; a tag
 * the kernel lacks or holds empty is skipped. -1 when it would pass the
 * 1024 bytes of ic_data (nothing is appended then). */
EMVFLOW_API int Pack55_Demon(const uint8_t* tag, CardOut* out);
/* The record of a failed transaction: the tag list of `in` when set, else
 * the default packing. */
EMVFLOW_API int SIBS_PackFailTransRecord(const CardIn* in, CardOut* out);
/* The scheme's record appended to `out` (a field-55 buffer of 1024 bytes)
 * after the *len bytes it holds; *len grows by what was appended. */
EMVFLOW_API int AMEX_iPackRecordData(uint8_t* out, int* len);
EMVFLOW_API int DPAS_iPackRecordData(uint8_t* out, int* len);
/* Readers of the kernel's data; 0, or -1 when the card gave nothing.
 * Buffers: yymm 5, name 48, pan 20, track2 144, serial 4, amount 13. */
EMVFLOW_API int card_emv_get_expiry(char* yymm);
EMVFLOW_API int card_emv_get_chname(char* name);
EMVFLOW_API int card_emv_get_pan(char* pan);
EMVFLOW_API int card_emv_get_track2(char* track2);
EMVFLOW_API int card_emv_get_card_serial_no(char* serial);
/* The online PIN the kernel keeps (8 bytes, enciphered): state '1' held,
 * '2' bypassed; -1 when none was asked. */
EMVFLOW_API int card_emv_get_online_pin(uint8_t* pin8, char* state);
EMVFLOW_API int card_contact_ic_get_amt(char* amount12);
/* The online-PIN page (4 to 12 digits, 60 s) and the PIN's encipherment:
 * key type 2 DUKPT group `keyIndex` with a new KSN, 1 stored key `keyIndex`,
 * else the digits in clear. 0, -3 cancelled, -4 timed out. */
EMVFLOW_API int emvapi_onlinpin_proc_page(int bypass, int keyType, int keyIndex, const char* amount, const char* pan,
                                          int* pinLen, uint8_t* ksnOut, uint8_t* pinBlock);
EMVFLOW_API int emv_track_get_pan(const char* tracks380, char* pan);
EMVFLOW_API int emv_track_get_expdate(const char* tracks380, char* yymm);
EMVFLOW_API int emv_track_get_service_code24(const char* tracks380, char* code);
EMVFLOW_API int emv_track_get_chname(const char* tracks380, char* name);
EMVFLOW_API int emv_track_is_valid(const char* tracks380);
EMVFLOW_API int emv_track_is_icc(const char* tracks380);
EMVFLOW_API int track_IsIcc(const char* tracks380);
EMVFLOW_API int card_track_get_chname(const char* tracks380, char* name);
EMVFLOW_API int card_emv_get_org_sheet(char* out4);

/* ---- pages ----------------------------------------------------------------------- */
EMVFLOW_API int emv_card_page_showd(CardIn* in, const char* prompt, char* tracks380, int timeoutMs, int flags);
EMVFLOW_API int emv_card_loop(int flags);
/* One poll of a reader: 1 swiped (tracks placed in the record), 1 card in
 * the chip slot; for the field the reader's open result (0 or more: a card). */
EMVFLOW_API int emvapi_check_magtek(char* tracks380);
EMVFLOW_API int emvapi_check_ic(void);
EMVFLOW_API int emvapi_check_rf(void);
EMVFLOW_API int OnlinePin_page(int bypass, char* pin, const char* amount, int minLen, int maxLen, int timeoutMs,
                               int mask);
EMVFLOW_API int emv_num_page(char* text, const char* title, int minLen, int maxLen, int timeoutMs, int mask);
EMVFLOW_API int emv_card_page_showd_ex(CardIn* in, const char* prompt, char* tracks380, int timeoutMs, int flags);
/* 0 accepted (digits in page->out), -1 cancelled, -2 timed out. The _ex
 * page shows `second` under the prompt and `status` (null: "DEL to Cancel"). */
EMVFLOW_API int inputNumberString_page_en(NumInputPage* page);
EMVFLOW_API int inputNumberString_page_ex(NumInputPage* page, const char* second, const char* status);
EMVFLOW_API void comm_msg_show_center(const char* text, int line, int pauseMs);
EMVFLOW_API void comm_page_msg_show(const char* text);

/* ---- per-scheme settings --------------------------------------------------------- */
EMVFLOW_API int AMEX_iSetTranParam(void);
EMVFLOW_API int DPAS_iSetTranParam(void);
EMVFLOW_API int PP_iSetTranParam(void);
EMVFLOW_API int PURE_iSetTranParam(void);
EMVFLOW_API int RuPay_iSetTranParam(void);
EMVFLOW_API int SIBS_iSetTranParam(void);
/* 0 with the key in capk (an EmvCapk record) when the index is known; the
 * library carries no scheme's key, so the record is zeroed and -1 returned. */
EMVFLOW_API int AMEX_iGetPubKey(const uint8_t* rid, int index, void* capk);
EMVFLOW_API int DPAS_iGetPubKey(const uint8_t* rid, int index, void* capk);
EMVFLOW_API int PP_iGetPubKey(const uint8_t* rid, int index, void* capk);
EMVFLOW_API int RuPay_iGetPubKey(const uint8_t* rid, int index, void* capk);
/* Count-prefixed arrays: services after a 4-byte head, keys after 1 byte. */
EMVFLOW_API int EMV_SetRuPayServiceList(const uint8_t* list);
EMVFLOW_API int EMV_GetRuPayServiceList(uint8_t* list);
EMVFLOW_API int EMV_SetRuPayPRMacqKeyList(const uint8_t* list);
EMVFLOW_API int EMV_GetRuPayPRMacqKeyList(uint8_t* list);
EMVFLOW_API int EMV_ShowRuPayService(void);
EMVFLOW_API int EMV_ShowRuPayPRMacqKey(void);
EMVFLOW_API int EMV_ClearRuPayServiceFile(void);
EMVFLOW_API int EMV_ClearRuPayPRMacqKeyFile(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(CardIn) == 492 && offsetof(CardIn, tag_list) == 164 && offsetof(CardIn, card_prompt) == 420 &&
                  offsetof(CardIn, dcc_currency) == 488 && offsetof(CardIn, iAidStoreSign) == 490,
              "CardIn layout");
static_assert(sizeof(CardOut) == 1644 && offsetof(CardOut, ic_data_len) == 1036 && offsetof(CardOut, pin_block) == 1080 &&
                  offsetof(CardOut, track2) == 1136 && offsetof(CardOut, ch_name) == 1432 &&
                  offsetof(CardOut, sign_flag) == 1484 && offsetof(CardOut, nfc_type) == 1492 &&
                  offsetof(CardOut, track1_len) == 1640,
              "CardOut layout");
static_assert(sizeof(PinInputMsg) == 152 && offsetof(PinInputMsg, selector) == 120, "PinInputMsg layout");
static_assert(sizeof(UseCardMsg) == 124, "UseCardMsg layout");
#endif

#endif
