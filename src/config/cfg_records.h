/* Configuration records of the terminal, each the whole content of one file
 * in the working folder, written and read whole from offset 0. Integers are
 * little-endian (both the PC and the terminals are little-endian machines);
 * texts are NUL-terminated in fixed arrays, all zero when unset. The layouts
 * are fixed by the files already on terminals: every size and offset is
 * asserted below. */
#ifndef POSVANE_CFG_RECORDS_H
#define POSVANE_CFG_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* Connection media of the host links. */
enum ConnMedium { CONN_GPRS = 1, CONN_WIFI = 2, CONN_DIALUP = 3, CONN_LAN = 4 };
/* How the cash register reaches the terminal. */
enum CashLinkMode { CASH_SERIAL = 0, CASH_TCP_LAN = 2, CASH_TCP_WIFI = 3 };

/* "MERCHANTCFG.DAT" */
typedef struct {
  char szTerminalId[9];
  char szMerchantId[16];
  char szShopNameHex[122];     /* hex pairs of Iran System bytes, visual order */
  char szMerchantLine2[60];    /* merchant's telephone */
  char szAddressHex[1027];     /* converted like the shop name */
  uint8_t bySupportLine;
  uint8_t reserved1[3];
  char szPrevTerminalId[9];
  char szPrevMerchantId[16];
  char szTopupTerminalId[9];
  char szTopupMerchantId[16];
  char szPrevMerchantLine2[15];
  char szPrevShopNameHex[61];
  char szCardReaderCode[26];
} MerchantSpec;

/* "TERMCONFIG.DAT" */
typedef struct {
  uint32_t dwTrnSerial;        /* last STAN handed out, 1..999999 */
  uint8_t byMerchantCopy;
  uint8_t byKeypadSound;
  uint8_t byTerminalActive;
  uint8_t byKeysInjected;
  uint8_t reserved1;
  uint8_t byPrevIdentity;
  uint8_t byDigitalReceipt;
  uint8_t reserved2;
  uint16_t wSleepMinutes;      /* 0: the built-in 4 minutes */
  uint8_t reserved3[2];
} TermConfig;

/* The terminal's own interface addresses. */
typedef struct {
  uint8_t byZero;
  char szIp[16];
  char szMask[16];
  char szGateway[16];
  char szDns[16];
  uint8_t reserved[27];
} NetIfConfig;

/* Host address group shared by the three host-link records: the connect
 * code takes it whole from the address-type byte on. */
typedef struct {
  uint8_t byAddrType;          /* 0 by IP address, 1 by DNS name */
  char szDnsName[31];
  char szIp[16];               /* "%03s.%03s.%03s.%03s" */
  uint8_t reserved1[18];
  uint16_t wNii;
  uint8_t byTls;
  uint8_t reserved2[3];
  uint32_t dwPort;             /* low 16 bits used */
  char szNiiText[4][5];        /* purchase/balance, bill, charge, top-up */
  uint8_t byMedium;            /* ConnMedium */
} LinkHead;

/* The complete link block of the transaction and management records. */
typedef struct {
  LinkHead head;
  char szPhone[22];
  uint8_t byPrefixKind;        /* 1, 2 or 3 */
  char szPrefix[4];
  uint32_t dwPreDial;          /* 1 while a call placed ahead is open */
  uint8_t reserved[8];
  NetIfConfig netIf;
} LinkBlock;

/* "CONNCONFIG.TXT": the link to the payment switch. */
typedef struct {
  char szApn[51];
  char szSimPin[51];
  uint8_t reserved[2];
  LinkBlock link;
} TranConnConfig;

/* "TMSCONNCONFIG.TXT": the link to the terminal-management server. */
typedef struct {
  char szApn[16];
  char szSimPin[12];
  LinkBlock link;
} TmsConnConfig;

/* "CHANGETERMCONNCONFIG.TXT": the change-terminal link, no telephone or
 * interface fields. */
typedef struct {
  char szApn[16];
  char szSimPin[12];
  LinkHead link;
  uint8_t reserved[3];
} ChangeTermConnConfig;

/* "CASHCONNCONFIG.TXT" */
typedef struct {
  uint8_t byLinkMode;          /* CashLinkMode */
  uint8_t reserved1[23];
  uint16_t wPort;
  uint8_t reserved2[2];
  NetIfConfig netIf;
} CashConnConfig;

/* "TERMPIN.TXT" and "SWSVPIN.DAT" */
typedef struct {
  char szPin[5];
  uint8_t byWrongCount;
  char szLockDate[9];          /* YYYYMMDD of the last wrong entry */
  char szLockTime[7];          /* HHMMSS */
} PinInfo;

/* One settlement account ("MLTACCINFO.DAT" holds several, "ACTMLTACC.DAT" one). */
typedef struct {
  char szIban[35];
  char szAccountText[50];      /* Iran System letters */
} MultiAccInfo;

/* "AUTOSCHODULE.DAT" */
typedef struct {
  char szDate[9];
  char szTime[7];
} AutoSchedule;

/* "LIMITAMOUNT.DAT": decimal rials. */
typedef struct {
  char szAmount[26];
} LimitAmount;

/* "PURCHASEINFO.DAT": three digits and NUL. */
typedef struct {
  char szCode[4];
} PurchaseInfo;

/* "WIFIPARA.DAT": the joined Wi-Fi network. From offset 148 on it is the
 * platform's Wi-Fi parameter record; its key fields overlap (the long key
 * text starts four bytes into the key bytes), so that part is kept as bytes
 * and reached through the WIFIPARA_* offsets. */
typedef struct {
  uint8_t byJoined;
  char szIp[16];
  char szMask[16];
  char szGateway[16];
  char szDns[16];
  uint8_t reserved[83];
  uint8_t abyPlatform[868];
} WifiPara;

#define WIFIPARA_SSID 148          /* text[33] */
#define WIFIPARA_AP_TEXT 181       /* text[23] */
#define WIFIPARA_SCAN_WORD56 204   /* uint32 */
#define WIFIPARA_SCAN_WORD60 208   /* uint32 */
#define WIFIPARA_SECURITY 212      /* uint32 */
#define WIFIPARA_KEY_NEEDED 216    /* uint32 */
#define WIFIPARA_KEY 220           /* 64 bytes */
#define WIFIPARA_KEY_TEXT 224      /* text[132], types 6, 8, 10 */
#define WIFIPARA_KEY_LEN 284       /* uint32, types 5, 7, 9 */
#define WIFIPARA_HEX_KEY_LEN 380   /* uint32, type 2 */
#define WIFIPARA_TYPE2_ZERO 384    /* uint32 */

/* The live copies of the configuration records. */
typedef struct {
  uint8_t byMenuLayout;        /* 4 menu rows a page when non-zero, else 6 */
  MerchantSpec merchant;
  TermConfig terminal;
  TranConnConfig tranConn;
  TmsConnConfig tmsConn;
  ChangeTermConnConfig changeTermConn;
  CashConnConfig cashConn;
  AutoSchedule schedule;
  LimitAmount limitAmount;
} GlobalVars;

#pragma pack(pop)

extern GlobalVars sGVar;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(MerchantSpec) == 1390, "MERCHANTCFG.DAT");
static_assert(offsetof(MerchantSpec, szMerchantId) == 9);
static_assert(offsetof(MerchantSpec, szShopNameHex) == 25);
static_assert(offsetof(MerchantSpec, szMerchantLine2) == 147);
static_assert(offsetof(MerchantSpec, szAddressHex) == 207);
static_assert(offsetof(MerchantSpec, bySupportLine) == 1234);
static_assert(offsetof(MerchantSpec, szPrevTerminalId) == 1238);
static_assert(offsetof(MerchantSpec, szPrevMerchantId) == 1247);
static_assert(offsetof(MerchantSpec, szTopupTerminalId) == 1263);
static_assert(offsetof(MerchantSpec, szTopupMerchantId) == 1272);
static_assert(offsetof(MerchantSpec, szPrevMerchantLine2) == 1288);
static_assert(offsetof(MerchantSpec, szPrevShopNameHex) == 1303);
static_assert(offsetof(MerchantSpec, szCardReaderCode) == 1364);

static_assert(sizeof(TermConfig) == 16, "TERMCONFIG.DAT");
static_assert(offsetof(TermConfig, byMerchantCopy) == 4);
static_assert(offsetof(TermConfig, byTerminalActive) == 6);
static_assert(offsetof(TermConfig, byKeysInjected) == 7);
static_assert(offsetof(TermConfig, byPrevIdentity) == 9);
static_assert(offsetof(TermConfig, byDigitalReceipt) == 10);
static_assert(offsetof(TermConfig, wSleepMinutes) == 12);

static_assert(sizeof(NetIfConfig) == 92);
static_assert(offsetof(NetIfConfig, szIp) == 1);
static_assert(offsetof(NetIfConfig, szMask) == 17);
static_assert(offsetof(NetIfConfig, szGateway) == 33);
static_assert(offsetof(NetIfConfig, szDns) == 49);

static_assert(sizeof(LinkHead) == 97);
static_assert(offsetof(LinkHead, szDnsName) == 1);
static_assert(offsetof(LinkHead, szIp) == 32);
static_assert(offsetof(LinkHead, wNii) == 66);
static_assert(offsetof(LinkHead, byTls) == 68);
static_assert(offsetof(LinkHead, dwPort) == 72);
static_assert(offsetof(LinkHead, szNiiText) == 76);
static_assert(offsetof(LinkHead, byMedium) == 96);
static_assert(sizeof(LinkBlock) == 228);
static_assert(offsetof(LinkBlock, szPhone) == 97);
static_assert(offsetof(LinkBlock, byPrefixKind) == 119);
static_assert(offsetof(LinkBlock, szPrefix) == 120);
static_assert(offsetof(LinkBlock, dwPreDial) == 124);
static_assert(offsetof(LinkBlock, netIf) == 136);

static_assert(sizeof(TranConnConfig) == 332, "CONNCONFIG.TXT");
static_assert(offsetof(TranConnConfig, szSimPin) == 51);
static_assert(offsetof(TranConnConfig, link) == 104);
static_assert(offsetof(TranConnConfig, link.head.byTls) == 172);
static_assert(offsetof(TranConnConfig, link.head.dwPort) == 176);
static_assert(offsetof(TranConnConfig, link.head.byMedium) == 200);
static_assert(offsetof(TranConnConfig, link.byPrefixKind) == 223);
static_assert(offsetof(TranConnConfig, link.dwPreDial) == 228);
static_assert(offsetof(TranConnConfig, link.netIf) == 240);

static_assert(sizeof(TmsConnConfig) == 256, "TMSCONNCONFIG.TXT");
static_assert(offsetof(TmsConnConfig, link.head.byTls) == 96);
static_assert(offsetof(TmsConnConfig, link.head.dwPort) == 100);
static_assert(offsetof(TmsConnConfig, link.head.byMedium) == 124);
static_assert(offsetof(TmsConnConfig, link.netIf) == 164);

static_assert(sizeof(ChangeTermConnConfig) == 128, "CHANGETERMCONNCONFIG.TXT");
static_assert(offsetof(ChangeTermConnConfig, link.szIp) == 60);
static_assert(offsetof(ChangeTermConnConfig, link.dwPort) == 100);
static_assert(offsetof(ChangeTermConnConfig, link.byMedium) == 124);
static_assert(offsetof(ChangeTermConnConfig, reserved) == 125);

static_assert(sizeof(CashConnConfig) == 120, "CASHCONNCONFIG.TXT");
static_assert(offsetof(CashConnConfig, wPort) == 24);
static_assert(offsetof(CashConnConfig, netIf) == 28);

static_assert(sizeof(PinInfo) == 22);
static_assert(offsetof(PinInfo, byWrongCount) == 5);
static_assert(offsetof(PinInfo, szLockDate) == 6);
static_assert(offsetof(PinInfo, szLockTime) == 15);
static_assert(sizeof(MultiAccInfo) == 85);
static_assert(offsetof(MultiAccInfo, szAccountText) == 35);
static_assert(sizeof(AutoSchedule) == 16);
static_assert(sizeof(LimitAmount) == 26);
static_assert(sizeof(PurchaseInfo) == 4);

static_assert(sizeof(WifiPara) == 1016, "WIFIPARA.DAT");
static_assert(offsetof(WifiPara, szDns) == 49);
static_assert(offsetof(WifiPara, abyPlatform) == WIFIPARA_SSID);

static_assert(offsetof(GlobalVars, merchant) == 1, "the menu-layout flag is byte 0");
#endif

#endif
