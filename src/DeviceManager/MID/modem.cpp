// Dial-up modem: the legacy ten-byte dial record turned into the platform's
// record, line checks, frames and hang-up, and the line-state icon thread.
// Frames are logged by length only.
#include "modem.h"

#include <cstring>

#include "mid_support.h"
#include "osal.h"
#include "ui.h"

// The legacy record is read field by field as exactly ten bytes, so the assert stops padding or
// extra fields from changing its size.
static_assert(sizeof(ModemDialPara) == 10, "legacy dial record");

// Handle of the line-state icon thread, written only by the first ModemDial.
pthread_t tidModem;

namespace mid {
// Polled by DispModemIcon between passes; once set, the thread ends after its current pass and
// sleep.
std::atomic<bool> modem_icon_stop{false};
std::atomic<int> modem_icon_starts{0};
}  // namespace mid

namespace {

// Several platform codes share one legacy code; for example, 1 and -3100 both give 1.
constexpr mid::CodePair ModemRetTable[] = {
    {0, 0},      {1, 1},      {-3100, 1},  {-3101, 2},   {-3102, 3},   {-3103, 4},  {-3104, 5},
    {6, 6},      {8, 8},      {10, 10},    {11, 11},     {-3212, 12},  {-3105, 13}, {-3106, 51},
    {-3144, 131}, {-3705, 240}, {-3211, 253}, {-3216, 254}, {-3185, 232}, {-3187, 239},
};
static_assert(sizeof(ModemRetTable) / sizeof(ModemRetTable[0]) == 20, "20 rows");

// Indexed by bits 5-6 of line_setup; the fourth entry repeats 9600, so every value of the two bits
// has a rate.
constexpr char s_ModemSyncRate[4][20] = {"1200", "2400", "9600", "9600"};
constexpr char s_ModemAsyncRate[15][20] = {"1200",  "2400",  "4800",  "7200",  "9600",
                                          "12000", "14400", "19200", "24000", "26400",
                                          "28800", "31200", "33600", "48000", "56000"};
// Indexed by the low nibble of async_setup clamped to 9; entries 5-7 are empty, and 8 and 9 select
// the FSK rates below instead.
constexpr char s_ConnectFormat[10][20] = {"8,n,1", "8,e,1", "8,o,1", "7,e,1", "7,o,1", "", "", "", "", ""};
constexpr char s_ModemFskRate[2][20] = {"1200,B202", "1200,V23C"};

// True until the first ModemDial claims it, so the icon thread starts once per process.
std::atomic<bool> g_icon_once{true};

// Icon 1 of the status bar: the telephone line.
void set_icon(uint8_t state) { ScrSetIcon(1, state); }

// Copies a table text without its terminator into a zero-filled field, at
// most the field's size.
void put_text(char (&field)[20], const char* text) { std::memcpy(field, text, strnlen(text, sizeof field)); }

}  // namespace

namespace mid {

// With no legacy record, it fills fixed defaults (1200 and 8,n,1) and only mode chooses the dial
// mode. Otherwise the record's fields are copied across.
ST_MODEM_DIAL modem_dial_record(const ModemDialPara* p, uint8_t mode) {
  ST_MODEM_DIAL d;
  std::memset(&d, 0, sizeof d);
  if (!p) {
    d.dial_mode = mode ? 1 : 0;
    d.async_mode = 0;
    const int32_t a[7] = {0, 7, 8, 1, 1, 20, 10};
    std::memcpy(d.words_a, a, sizeof a);
    put_text(d.rate, "1200");
    put_text(d.format, "8,n,1");
    d.words_b[0] = 20;
    d.words_b[1] = 5;
    d.words_b[2] = 6;
    return d;
  }
  // Mode 0 stays 0; any other mode gives 2 when flags bit 2 is set and 1 otherwise.
  d.dial_mode = mode == 0 ? 0 : (p->flags & 0x04) ? 2 : 1;
  d.async_mode = (p->line_setup & 0x80) ? 1 : 0;
  d.words_a[0] = p->dial_mode;
  d.words_a[1] = p->hold / 10;
  d.words_a[2] = p->wait;
  d.words_a[3] = (p->flags >> 2) & 1;
  d.words_a[4] = p->flags & 1;
  d.words_a[5] = p->pause1;
  d.words_a[6] = p->pause2;
  d.words_b[0] = 60;
  d.words_b[1] = p->attempts;
  d.words_b[2] = p->timeout;
  // Example: line_setup 0xC0 gives async mode 1 and sync index 2 (9600). With async_setup 0x4A,
  // high nibble 4 picks 9600 from the async table. Low nibble 10, clamped to 9, then replaces the
  // rate with 1200,V23C and empties the format.
  const char* rate = s_ModemSyncRate[(p->line_setup >> 5) & 3];
  int high = p->async_setup >> 4;
  if (d.async_mode && high != 0) rate = s_ModemAsyncRate[high > 14 ? 14 : high];
  int low = p->async_setup & 0x0F;
  if (low > 9) low = 9;
  const char* format = s_ConnectFormat[low];
  if (low == 8 || low == 9) {
    rate = s_ModemFskRate[low - 8];
    format = "";
  }
  put_text(d.rate, rate);
  put_text(d.format, format);
  return d;
}

// A check result of 0 shows icon state 1, the three listed results show 0, and any other result
// shows 2.
void modem_icon_pass() {
  int r = OsModemCheck();
  if (r == 0) set_icon(1);
  else if (r == -3106 || r == -1006 || r == 11) set_icon(0);
  else set_icon(2);
}

}  // namespace mid

extern "C" {

// Negative results are logged under the caller's name. An unlisted negative becomes 255 and an
// unlisted positive becomes 0; for example, -9999 gives 255 and 7 gives 0.
int ModemRet(const char* name, int platform_result) {
  if (platform_result < 0) MIDLOG(MID_ERR, "%s: %d", name, platform_result);
  return mid::map_code(ModemRetTable, platform_result, platform_result < 0 ? 255 : 0);
}

// Detaches itself, so it needs no join. The cancel point lets pthread_cancel end it between
// passes, besides the stop flag.
void* DispModemIcon(void* /*arg*/) {
  pthread_detach(pthread_self());
  while (!mid::modem_icon_stop) {
    pthread_testcancel();
    mid::modem_icon_pass();
    OsSleep(500);
  }
  return nullptr;
}

int ModemDial(const ModemDialPara* para, const char* number, uint8_t mode) {
  bool first = true;
  // compare_exchange lets only the first caller, even among concurrent ones, count the start and
  // create the thread.
  if (g_icon_once.compare_exchange_strong(first, false)) {
    ++mid::modem_icon_starts;
    pthread_create(&tidModem, nullptr, DispModemIcon, nullptr);
  }
  ST_MODEM_DIAL d = mid::modem_dial_record(para, mode);
  int r = OsModemOpen();
  // On -3220 from the first open, powers the modem on and opens again, ignoring that result.
  if (r == -3220) {
    OsModemSwitchPower(1);
    OsModemOpen();
  }
  r = OsModemCheck();
  // Only a -1006 check leads to one more open, and its failure ends the dial with 255; in every
  // other case the line is hung up before connecting.
  if (r == -1006 && OsModemOpen() != 0) return 255;
  OsModemHangup();
  return ModemRet("OsModemConnect", OsModemConnect(&d, number));
}

int ModemCheck(void) {
  int r = OsModemCheck();
  // For -1006, it powers on and reopens, logging failures, and the second check decides the
  // result.
  if (r == -1006) {
    int p = OsModemSwitchPower(1);
    if (p < 0) MIDLOG(MID_ERR, "OsModemSwitchPower return %d", p);
    int o = OsModemOpen();
    if (o < 0) MIDLOG(MID_ERR, "OsModemOpen return %d", o);
    r = OsModemCheck();
  }
  if (r == 0) set_icon(1);
  return ModemRet("OsModemCheck", r);
}

int ModemTxd(const uint8_t* data, uint16_t len) {
  MIDLOG(MID_TRACE, "ModemTxd[%d]", len);
  return ModemRet("OsModemSend", OsModemSend(data, len));
}

int ModemRxd(uint8_t* buf, uint16_t* len) {
  // Reads up to 2048 bytes, hence the buffer size rule. An empty read stores length 0 and returns
  // 12; a negative one is mapped through ModemRet.
  int r = OsModemRecv(buf, 2048, 10);
  if (r < 0) return ModemRet("OsModemRecv", r);
  if (len) *len = static_cast<uint16_t>(r);
  if (r == 0) return 12;
  MIDLOG(MID_TRACE, "ModemRxd[%d]", r);
  return 0;
}

int ModemReset(void) {
  uint8_t scratch[2048];
  // Drains whatever arrives within the wait into a discarded buffer and always returns 0.
  OsModemRecv(scratch, sizeof scratch, 50);
  return 0;
}

int ModemAsyncGet(uint8_t* ch) {
  uint8_t b;
  int r = OsModemRecv(&b, 1, 10);
  if (r < 0) return ModemRet("OsModemRecv", r);
  // A read of zero bytes still returns 0 and leaves *ch unchanged.
  if (r == 1 && ch) *ch = b;
  return 0;
}

int OnHook(void) {
  OsModemHangup();
  set_icon(0);
  return 0;
}

int HangOff(void) { return OnHook(); }

int ModemExCommand(const char* cmd, char* rsp, int rsp_size, uint16_t timeout_ms) {
  return ModemRet("OsModemExCmd", OsModemExCmd(cmd, rsp, rsp_size, timeout_ms));
}

int PPPLogin(const char* name, const char* password, int auth, int timeout_ms) {
  return ModemRet("OsPppomLogin", OsPppomLogin(name, password, auth, timeout_ms));
}

int PPPLogout(void) { return ModemRet("OsPppomLogout", OsPppomLogout()); }
int PPPCheck(void) { return ModemRet("OsPppomCheck", OsPppomCheck()); }

}  // extern "C"
