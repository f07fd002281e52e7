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
 * A virtual card file is text, one statement a line ('#' starts a comment,
 * hex values may have spaces between their bytes); the simulated terminal
 * reads it once, at its first look at the slot or the field:
 *   atr <hex>                  answer to reset (chip slot; default 3B600000)
 *   nopse                      no payment system directory (1PAY.SYS.DDF01):
 *                              the kernel selects the AIDs of its AID file
 *   garbage                    every answer is malformed
 *   app <aid hex>              starts an application (AID of 5 to 16 bytes);
 *                              the lines below, up to the next app, belong to it
 *     label <text>             application label (50)
 *     priority <n>             priority indicator (87), 0 to 15; default 1
 *     blocked                  selecting it answers 6283
 *     pdol <hex>               processing options data object list (9F38)
 *     aip <hex>                application interchange profile (82); default 1800
 *     afl <hex>                application file locator (94) as EMV codes it:
 *                              4 bytes an entry, the SFI times 8 (08 is SFI 1),
 *                              first record, last record, records signed;
 *                              default none (then no record is read)
 *     record <sfi> <n> <hex>   record n (1 to 255) of SFI sfi (1 to 30, a plain
 *                              number: 1, not 08): the whole template, 70 L ...
 *     pin <digits>             offline PIN (up to 12 digits)
 *     pin_tries <n>            offline PIN tries left (default 3)
 *     cid <hex>                cryptogram type (9F27) of the first GENERATE AC:
 *                              80 ARQC (default), 40 TC, 00 AAC; never above
 *                              what the kernel asks (an AAC asked gives an AAC;
 *                              a TC asked of a card with 80 gives the ARQC)
 *     cid2 <hex>               that of the second GENERATE AC, after the
 *                              host's answer: 40 TC (default) or 00 AAC
 *     iad <hex>                issuer application data (9F10)
 * The card answers SELECT by name (PSE, PPSE, AID), READ RECORD, GET
 * PROCESSING OPTIONS (77 with 82 and 94), GET DATA (9F17, 9F36), VERIFY
 * (plaintext PIN) and GENERATE AC (77 with 9F27, 9F36, 9F26 and 9F10).
 * What a read needs of a card: one of its applications in the AID file the
 * read uses (below); an afl whose entries name records the card has, each a
 * 70 template of well-formed BER-TLV, no answer longer than 256 bytes; and,
 * in those records, the PAN (5A) or the track 2 equivalent data (57). The
 * records give the rest: 5F24 expiry, 5F20 name, 5F34 sequence number, 8C
 * and 8D (the data objects the two GENERATE ACs send), 8E the CVM list (01
 * offline PIN through the PIN page, 02 online PIN, 1E signature, 1F no CVM).
 * A contact card goes online (ARQC asked) when the amount reaches the AID
 * record's floor limit (9F1B; zero: always) or an online PIN was taken; a
 * tapped card when the amount reaches the contactless floor limit (DF19;
 * zero or absent: always), and above the contactless CVM limit (DF21) it
 * asks for an online PIN; above the transaction limit (DF20) it is refused
 * (EMV_OUT_RF_CLASS); a CVM or transaction limit of zero is none. A card file that cannot be read, or holds a line the
 * terminal does not take (an unknown statement, a statement before the first
 * app, a value out of range or hex with an odd number of digits), puts no
 * card there: the terminal writes the line and why to standard error and the
 * read waits until its time-out (EMV_OUT_TIMEOUT). What each outcome means is
 * said at the EMV_OUT_ codes below.
 *
 * AIDs. EMV_iKernelInit creates the contact AID file "xxxx\F_tmaid.dat" and
 * the contactless one "xxxx\F_tmaidl.dat" when they are missing; the
 * application adds one 409-byte record per AID with libtamrix's
 * Ex_File_AddRecByName (the name through QDPos_GetFilePath first). The
 * record (the same record emvapi_set_aidparam takes), offsets in bytes with
 * sizes in brackets; the data elements hold their EMV values, the
 * contactless limits 12 BCD digits of minor units; zero bytes take the
 * kernel's defaults (the record is EmvAidRecord below). A read uses the
 * AID file the kernel's AID slot names: the contact file after
 * EMV_iKernelInit, another after EMVAPI_SetAidFileName; CardIn's
 * iAidStoreSign 1 picks the contact file for an inserted card and the
 * contactless one for a tap:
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
 * are missing. Then the application adds its AID records (above), writes the
 * terminal-parameter file (see emvapi_set_terminalparam), registers its hooks
 * (EMV_Set*) and reads cards. InitEmv is the smaller alternative:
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

/* The track record (380 bytes) a swipe fills and the emv_track_* and
 * card_track_* readers and set_mag_track_info take (as a const char* to its
 * first byte). Each track is the reader's text, ended by a NUL unless it
 * fills its field; the readers look no further than the field. */
typedef struct {
  char track1[100];           /*   0: B PAN ^ NAME ^ YYMM service code ... */
  char track2[140];           /* 100: PAN = YYMM service code ... */
  char track3[140];           /* 240: format code (2 characters), PAN = ... */
} EmvTrackRecord;

/* A CA public key (286 bytes): the record the *_iGetPubKey calls fill (they
 * zero all 286 bytes first). */
typedef struct {
  uint8_t rid[5];             /*   0 */
  uint8_t index;              /*   5: CA public key index (9F22) */
  uint8_t reserved1[6];
  uint8_t modulus[248];       /*  12 */
  uint8_t modulus_len;        /* 260: bytes of modulus in use */
  uint8_t exponent[3];        /* 261 */
  uint8_t exponent_len;       /* 264 */
  uint8_t reserved2[21];
} EmvCaPublicKey;

/* One RuPay service (108 bytes). The service list EMV_SetRuPayServiceList
 * takes and EMV_GetRuPayServiceList fills: the count in byte 0 of a 4-byte
 * head (bytes 1 to 3 unused), then that many records one after the other. */
typedef struct {
  uint8_t service_id[2];      /*   0 */
  uint8_t qualifier[5];       /*   2 */
  uint8_t data[97];           /*   7 */
  int32_t data_len;           /* 104: bytes of data in use, 0 to 97 */
} RuPayServiceRecord;

/* One RuPay acquirer key (23 bytes). The key list the *PRMacqKeyList calls
 * take and fill: the count in byte 0, then that many records one after the
 * other. */
typedef struct {
  uint8_t kernel_bytes[2];    /*   0: handed to the kernel as they are */
  uint8_t index;              /*   2 */
  uint8_t key[16];            /*   3 */
  uint8_t key_len;            /*  19 */
  uint8_t check_value[3];     /*  20 */
} RuPayAcqKeyRecord;

/* The most records a RuPay list holds, and the bytes of a whole list. */
#define EMV_RUPAY_LIST_MAX 16
#define EMV_RUPAY_SERVICE_LIST_SIZE (4 + EMV_RUPAY_LIST_MAX * 108)
#define EMV_RUPAY_KEY_LIST_SIZE (1 + EMV_RUPAY_LIST_MAX * 23)

/* The terminal's parameters (359 bytes): the record of the terminal-parameter
 * file and of emvapi_set_terminalparam; values as EMV codes them. */
typedef struct {
  uint8_t acquirer_id[6];     /*   0: 9F01 */
  uint8_t add_capabilities[5];/*   6: 9F40 */
  uint8_t mcc[2];             /*  11: 9F15 merchant category code */
  uint8_t merchant_id[15];    /*  13: 9F16 */
  char merchant_name[40];     /*  28: 9F4E, text (NUL-padded) */
  uint8_t pos_entry;          /*  68: 9F39 */
  uint8_t capabilities[3];    /*  69: 9F33 */
  uint8_t country_code[2];    /*  72: 9F1A, e.g. 03 64 */
  uint8_t terminal_id[8];     /*  74: 9F1C */
  uint8_t terminal_type;      /*  82: 9F35 */
  uint8_t currency[2];        /*  83: 5F2A, e.g. 03 64 */
  uint8_t reserved1[4];       /*  85: zero */
  uint8_t ifd_serial[8];      /*  89: 9F1E */
  uint8_t dtdol[252];         /*  97: B3 default DTDOL */
  uint8_t dtdol_len;          /* 349: 0: B3 not stored */
  uint8_t reserved2;          /* 350: zero */
  uint8_t ttq[4];             /* 351: 9F66 */
  uint8_t reserved3[4];       /* 355: zero */
} EmvTerminalRecord;

/* One record of the AID files (409 bytes), laid out as "AIDs" above says;
 * also the record emvapi_set_aidparam takes. */
typedef struct {
  uint8_t aid[16];            /*   0 */
  uint8_t aid_len;            /*  16 */
  uint8_t reserved1[35];
  uint8_t partial_select;     /*  52 */
  uint8_t app_version[2];     /*  53: 9F09 */
  uint8_t tac_default[5];     /*  55: DF11 */
  uint8_t tac_denial[5];      /*  60: DF13 */
  uint8_t tac_online[5];      /*  65: DF12 */
  uint8_t floor_limit[4];     /*  70: 9F1B */
  uint8_t threshold[4];       /*  74: DF15 */
  uint8_t max_target_pct;     /*  78: DF16 */
  uint8_t target_pct;         /*  79: DF17 */
  uint8_t online_pin;         /*  80: DF18 */
  uint8_t ddol[252];          /*  81: DF14 */
  uint8_t ddol_len;           /* 333 */
  uint8_t ec_limit[6];        /* 334: 9F7B */
  uint8_t cl_floor_limit[6];  /* 340: DF19, 12 BCD digits */
  uint8_t cl_tran_limit[6];   /* 346: DF20 */
  uint8_t cl_cvm_limit[6];    /* 352: DF21 */
  uint8_t reserved2[2];
  uint8_t x5F36_len;          /* 360 */
  uint8_t x5F36;              /* 361 */
  uint8_t x9F3C_len;          /* 362 */
  uint8_t x9F3C[2];           /* 363 */
  uint8_t x9F3D_len;          /* 365 */
  uint8_t x9F3D;              /* 366 */
  uint8_t x9F1D_len;          /* 367 */
  uint8_t x9F1D[8];           /* 368 */
  uint8_t x9F33[3];           /* 376 */
  uint8_t x9F66[4];           /* 379 */
  uint8_t x9F15[2];           /* 383 */
  uint8_t pin_bypass;         /* 385: DF8407 */
  uint8_t kernel_id;          /* 386 */
  uint8_t reserved3[22];
} EmvAidRecord;
#pragma pack(pop)

/* The most emv_onlineresp_proc_pack and EMVAPI_vPackTlvFrom write: they
 * pack a TLV only when it ends within this many bytes. */
#define EMV_PACK_TLV_MAX 1024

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

/* Outcomes of emv_read_card. A non-zero result of the EMV_EmvEndCallback
 * hook is returned as it is instead. */
/* Go online: every swipe; a chip or contactless card answered the first
 * GENERATE AC with an ARQC (cid 80). */
#define EMV_OUT_ONLINE 1
/* Approved offline: the card answered with a TC (cid 40). */
#define EMV_OUT_APPROVED 0
/* Declined: the card answered with an AAC (cid 00). */
#define EMV_OUT_DECLINED (-1)
/* Any other failure: the card-number confirmation (show_pan) or an
 * application choice refused, a PIN page of the card's verification
 * cancelled or timed out, a contactless failure of no class below. */
#define EMV_OUT_FAILED (-2)
/* The card page or the online PIN step was cancelled. */
#define EMV_OUT_CANCELLED (-3)
/* The card page or the online PIN step timed out; also when no card came
 * (a virtual card file the terminal did not take). */
#define EMV_OUT_TIMEOUT (-4)
/* A swiped card's service code says chip (2xx, 6xx) and chip_first is set. */
#define EMV_OUT_CHIP_SWIPED (-5)
/* Contactless: the card's answers could not be used (malformed, or not 9000
 * where the kernel needs them, as for -10 below). */
#define EMV_OUT_RF_ERROR (-6)
/* Contact: the card could not be started (no answer to reset). */
#define EMV_OUT_START_FAILED (-7)
/* Contactless: the amount is above the transaction limit (DF20), or the
 * card left the field. */
#define EMV_OUT_RF_CLASS (-8)
/* Kernel error 291, no application in common: none of the card's
 * applications is in the AID file the read uses, or each one that is was
 * refused at its selection (blocked: 6283). */
#define EMV_OUT_KERNEL_291 (-9)
/* Kernel error 306, contact: the card's answers could not be used: an
 * answer that is malformed BER-TLV or longer than 256 bytes; GET PROCESSING
 * OPTIONS or a READ RECORD the afl names answered other than 9000 (a record
 * the card lacks gives 6A83); an afl not made of 4-byte entries; a record
 * that is not a 70 template; no PAN (5A) or track 2 equivalent (57) in the
 * records read (as with no afl); a GENERATE AC answer without 9F27. */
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
 * 256 hex characters, the rest unread) are packed into tlvOut as
 * EMVAPI_vPackTlvFrom packs them, and the transaction ends. tlvOut must
 * hold EMV_PACK_TLV_MAX (1024) bytes: that is the most written, whatever the
 * list (a value the kernel holds may be long: 128 tags could name far
 * more), and *tlvLenOut says how many were. */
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
/* The online-PIN hook: the amount as 12 digits; the PIN's digits into pin
 * (16 bytes; at most 12 digits are taken), empty when none was entered. */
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
/* Terminal parameters. Every chip or contactless read takes the terminal's
 * parameters from the terminal-parameter file "xxxx\F_tmpara.dat"
 * (xxxx/F_tmpara.dat under the root): a record file of libtamrix
 * (tamrix.h) of 359-byte records whose first record is an
 * EmvTerminalRecord. EMV_iKernelInit does not create it; the application
 * does, with Ex_File_CreatFile (recLen 359, no index, fileName the path
 * QDPos_GetFilePath gives for "xxxx\F_tmpara.dat") and Ex_File_AddRecByName,
 * and changes it later with Ex_File_UpdateRecByName (record 1). Without it
 * kernels 3 and 7 get none of the terminal's data elements (field 55 then
 * lacks 9F1A, 5F2A and the rest) and the scheme kernels get zeros.
 *
 * emvapi_set_terminalparam stores an EmvTerminalRecord as data elements of
 * the kernel's transaction in progress: 9F01, 9F1C, 9F16, 9F4E, B3 (when
 * dtdol_len is not 0), 9F40, 9F39, 9F1A, 9F35, 9F1E and 5F2A, in this order.
 * When they take effect: the kernel empties its data store when a read
 * starts the card's transaction, then, once the card's application is
 * selected and before GET PROCESSING OPTIONS, asks for the transaction
 * parameters, and the library stores the file's record (kernels 3 and 7
 * through this very call; the scheme kernels their own lists of it). A call
 * before a read thus reaches no read (and still returns 0); a call from a
 * hook holds for the rest of its read only when the hook runs after that
 * request: the hooks of EMV_SetInputPin, EMV_SetInputOnlinePin and
 * EMV_SetDispOffPin (when the card's CVM list asks for a PIN), and that of
 * EMV_SetReadingCardDisp where the library calls it after its own PIN page
 * or card-number box. Hooks that run before that request store in vain
 * (EMV_EmvEndCallback's of an inserted card, EMV_SetReadingCardDisp's at the
 * start of a read, EMV_SetSelectAppCallback's): the store is emptied after
 * them or the file's record stored over them. EMV_EmvEndCallback's hook of
 * a tapped card runs after the card's cryptogram, so its values reach field
 * 55 but not the card. A transaction kept open for completion
 * is still in progress: a call then reaches the completion. To set the
 * terminal's country code and currency, write the file. 0, or -1 for a null
 * record. */
EMVFLOW_API int emvapi_set_terminalparam(const void* termParam);
/* An EmvAidRecord as data elements of the transaction in progress (as
 * emvapi_set_terminalparam, and at the same moment the library stores the
 * selected AID's record of the file). */
EMVFLOW_API int emvapi_set_aidparam(const void* aidParam);
EMVFLOW_API int set_dcc_currency(const uint8_t code[2]);
EMVFLOW_API int set_default_currency(void);
EMVFLOW_API const char* get_CurCode(void);
EMVFLOW_API int ExportICS(void);
EMVFLOW_API int emvapi_ibypass_Config(int flag);

/* ---- card data ------------------------------------------------------------------ */
EMVFLOW_API int emvapi_track_dukpt_enc(const char* track, int mode, int newKsn, int group, uint8_t* ksnOut,
                                       int* lenOut, uint8_t* dataOut);
/* The kernel's TLVs of the tags in `tags` (len bytes of tags, 1 to 3 bytes
 * each), in that order, skipping those it lacks or holds empty; packing
 * stops before the first TLV that would end past EMV_PACK_TLV_MAX bytes, so
 * `out` must hold that many. 0, or -1 for a null out or outLen. */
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
/* Track readers over an EmvTrackRecord (tracks380 points at it): 0 with
 * the field, -1 when the track does not hold it. Buffers: pan 20, yymm 5,
 * code 4, name 27 (the text between the first two '^' of track 1, 2 to 26
 * characters). emv_track_is_valid: 1 when track 2 has 24 to 37 characters
 * with 13 to 19 digits before its separator ('=' or 'D') and track 3 at
 * most 104; the is_icc readers: 1 when the service code starts with 2 or 6. */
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
/* 0 with the key in capk (an EmvCaPublicKey, 286 bytes) when the index is
 * known; the library carries no scheme's key, so the record is zeroed and -1
 * returned. */
EMVFLOW_API int AMEX_iGetPubKey(const uint8_t* rid, int index, void* capk);
EMVFLOW_API int DPAS_iGetPubKey(const uint8_t* rid, int index, void* capk);
EMVFLOW_API int PP_iGetPubKey(const uint8_t* rid, int index, void* capk);
EMVFLOW_API int RuPay_iGetPubKey(const uint8_t* rid, int index, void* capk);
/* The RuPay lists, laid out as RuPayServiceRecord and RuPayAcqKeyRecord
 * say. Set adds each record of the list to the kernel's file (-1 at the
 * first it refuses). Get fills `list` with the kernel's records, at most
 * EMV_RUPAY_LIST_MAX of them: the buffer holds EMV_RUPAY_SERVICE_LIST_SIZE or
 * EMV_RUPAY_KEY_LIST_SIZE bytes; -1 when the kernel has none. */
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

/* The layouts above, checked where the header is compiled (C11 or C++11). */
#if defined(__cplusplus)
#define EMVFLOW_LAYOUT(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define EMVFLOW_LAYOUT(cond, what) _Static_assert(cond, what)
#endif
#ifdef EMVFLOW_LAYOUT
EMVFLOW_LAYOUT(sizeof(CardIn) == 492 && offsetof(CardIn, tag_list) == 164 && offsetof(CardIn, card_prompt) == 420 &&
                   offsetof(CardIn, dcc_currency) == 488 && offsetof(CardIn, iAidStoreSign) == 490,
               "CardIn layout");
EMVFLOW_LAYOUT(sizeof(CardOut) == 1644 && offsetof(CardOut, ic_data_len) == 1036 && offsetof(CardOut, pin_block) == 1080 &&
                   offsetof(CardOut, track2) == 1136 && offsetof(CardOut, ch_name) == 1432 &&
                   offsetof(CardOut, sign_flag) == 1484 && offsetof(CardOut, nfc_type) == 1492 &&
                   offsetof(CardOut, track1_len) == 1640,
               "CardOut layout");
EMVFLOW_LAYOUT(sizeof(PinInputMsg) == 152 && offsetof(PinInputMsg, selector) == 120, "PinInputMsg layout");
EMVFLOW_LAYOUT(sizeof(UseCardMsg) == 124, "UseCardMsg layout");
EMVFLOW_LAYOUT(sizeof(EmvTrackRecord) == 380 && offsetof(EmvTrackRecord, track2) == 100 &&
                   offsetof(EmvTrackRecord, track3) == 240,
               "EmvTrackRecord layout");
EMVFLOW_LAYOUT(sizeof(EmvCaPublicKey) == 286 && offsetof(EmvCaPublicKey, index) == 5 &&
                   offsetof(EmvCaPublicKey, modulus) == 12 && offsetof(EmvCaPublicKey, modulus_len) == 260 &&
                   offsetof(EmvCaPublicKey, exponent) == 261 && offsetof(EmvCaPublicKey, exponent_len) == 264,
               "EmvCaPublicKey layout");
EMVFLOW_LAYOUT(sizeof(RuPayServiceRecord) == 108 && offsetof(RuPayServiceRecord, qualifier) == 2 &&
                   offsetof(RuPayServiceRecord, data) == 7 && offsetof(RuPayServiceRecord, data_len) == 104,
               "RuPayServiceRecord layout");
EMVFLOW_LAYOUT(sizeof(RuPayAcqKeyRecord) == 23 && offsetof(RuPayAcqKeyRecord, index) == 2 &&
                   offsetof(RuPayAcqKeyRecord, key) == 3 && offsetof(RuPayAcqKeyRecord, key_len) == 19 &&
                   offsetof(RuPayAcqKeyRecord, check_value) == 20,
               "RuPayAcqKeyRecord layout");
EMVFLOW_LAYOUT(sizeof(EmvTerminalRecord) == 359 && offsetof(EmvTerminalRecord, merchant_name) == 28 &&
                   offsetof(EmvTerminalRecord, country_code) == 72 && offsetof(EmvTerminalRecord, terminal_type) == 82 &&
                   offsetof(EmvTerminalRecord, currency) == 83 && offsetof(EmvTerminalRecord, ifd_serial) == 89 &&
                   offsetof(EmvTerminalRecord, dtdol_len) == 349 && offsetof(EmvTerminalRecord, ttq) == 351,
               "EmvTerminalRecord layout");
EMVFLOW_LAYOUT(sizeof(EmvAidRecord) == 409 && offsetof(EmvAidRecord, partial_select) == 52 &&
                   offsetof(EmvAidRecord, floor_limit) == 70 && offsetof(EmvAidRecord, ddol_len) == 333 &&
                   offsetof(EmvAidRecord, cl_floor_limit) == 340 && offsetof(EmvAidRecord, cl_cvm_limit) == 352 &&
                   offsetof(EmvAidRecord, x5F36_len) == 360 && offsetof(EmvAidRecord, x9F1D) == 368 &&
                   offsetof(EmvAidRecord, x9F66) == 379 && offsetof(EmvAidRecord, pin_bypass) == 385 &&
                   offsetof(EmvAidRecord, kernel_id) == 386,
               "EmvAidRecord layout");
EMVFLOW_LAYOUT(EMV_PACK_TLV_MAX == offsetof(CardOut, ic_data_len) - offsetof(CardOut, ic_data), "packing bound");
#undef EMVFLOW_LAYOUT
#endif

#endif
