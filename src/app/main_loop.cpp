// The main loop: one pass polls the clock, the pending advice, the idle
// page, the link, the card reader and the keypad in a fixed order and runs
// whatever it finds to completion. A pass that found nothing ends in the
// cash register's serial wait, or in a pause of a few milliseconds where
// nothing else waited, so an idle terminal does not keep a core busy.
#include <openssl/crypto.h>

#include <time.h>

#include <atomic>
#include <cstring>

#include "MIDclock.h"
#include "app.h"
#include "app_shell.h"
#include "cfg_file.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_keypad.h"
#include "dmg_net.h"
#include "dmg_print.h"
#include "keyboard.h"
#include "mag.h"
#include "modem.h"
#include "osal.h"
#include "pcpos.h"
#include "trn_files.h"
#include "trn_records.h"
#include "trn_store_forward.h"
#include "ui_icons.h"
#include "ui_msg.h"

int iPosIdleTimeout = 120;
int iPosIdleTimeoutDeep = 0;
uint32_t g_dwAutoSettLastDate = 0;
uint32_t g_dwAutoSettLastTime = 0;

namespace {

constexpr int kDimSeconds = 120;
constexpr int kDefaultSleepSeconds = 240;
constexpr unsigned kLinkCheckMs = 5000;
constexpr uint32_t kIdleSleepMs = 10;
constexpr size_t kTrack2Min = 17;  // a track 2 of 16 characters or fewer is not a card

struct LoopState {
  uint8_t redraw = 1;
  char model[5] = {};
  unsigned char lastRtc[7] = {};
  unsigned lastLinkCheck = 0;
};
LoopState g_loop;
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

// Keys the idle screen acts on; every other key only re-arms the countdowns.
constexpr uint8_t kIdleKeys[] = {KEYHOME, KEYMENU, KEYCLEAR, KEYF1, KEYF2, '6', KEYCANCEL, KEYENTER};

bool isIdleKey(uint8_t key) {
  for (uint8_t k : kIdleKeys)
    if (k == key) return true;
  return false;
}

void oneSecondTick() {
  if (std::strcmp(g_loop.model, "J9M") != 0) return;
  unsigned char rtc[7] = {};
  GetTime(rtc);
  if (std::memcmp(rtc, g_loop.lastRtc, 6) == 0) return;
  std::memcpy(g_loop.lastRtc, rtc, sizeof rtc);
  if (iPosIdleTimeout > 0) --iPosIdleTimeout;
  if (iPosIdleTimeoutDeep > 0) --iPosIdleTimeoutDeep;
}

bool sameMinute(uint32_t a, uint32_t b) { return (a >> 8) == (b >> 8); }

// Once a minute: a stored reversal or advice goes out.
void minuteCheck() {
  const uint32_t date = dmgBasic_GetDate();
  const uint32_t time = dmgBasic_GetTime();
  if (date == g_dwAutoSettLastDate && sameMinute(time, g_dwAutoSettLastTime)) return;
  AdviceRecord advice{};
  if (cfgFile_ReadMerchantSpec(&sGVar.merchant) && onlineSrvTrnCheckAdviceExistence() &&
      onlineSrvTrnGetAdviceTrnInfo(&advice)) {
    appRearmIdleCountdowns();
    app::wakeTerminal();
    appShowIdleButtons(0);
    uiDisplayShowMessageWithID(advice.byKind == TRN_ADVICE ? 53 : 54, UI_WAIT_NONE, 5000);
    onlineSrvTrnSendSafTransactions(0);
    g_loop.redraw = 1;
  }
  g_dwAutoSettLastDate = dmgBasic_GetDate();
  g_dwAutoSettLastTime = dmgBasic_GetTime();
}

void linkCheck() {
  const unsigned now = GetTimerCount();
  if (dmgNet_CheckConnStatus() == 0 && now - g_loop.lastLinkCheck > kLinkCheckMs) {
    if (sGVar.tranConn.link.head.byMedium == CONN_WIFI) WifiDispSignal();
    g_loop.lastLinkCheck = now;
  }
}

struct Tracks {
  unsigned char t1[MAG_TRACK_BUF] = {}, t2[MAG_TRACK_BUF] = {}, t3[MAG_TRACK_BUF] = {};
  ~Tracks() {
    OPENSSL_cleanse(t1, sizeof t1);
    OPENSSL_cleanse(t2, sizeof t2);
    OPENSSL_cleanse(t3, sizeof t3);
  }
};

void cardSwiped() {
  dmgPrn_InitPrinter();
  if (dmgPrn_CheckPrinterPaper() == 0) {
    appShowIdleButtons(0);
    dmgDisp_ClearScreen(255);
    uiDisplayShowMessageWithID(UI_BOX_CHECK_PRINTER_PAPER, UI_WAIT_ENTER_ESC, 30000);
  }
  app::wakeTerminal();
  appRearmIdleCountdowns();
  dmgDisp_ClearScreen(255);
  appShowIdleButtons(0);
  Tracks tracks;
  const unsigned char read = MagRead(tracks.t1, tracks.t2, tracks.t3);
  const char* track2 = reinterpret_cast<const char*>(tracks.t2);
  if ((read & 2) && std::strlen(track2) >= kTrack2Min) {
    appRunCardTransaction(track2);
    if (sGVar.tranConn.link.head.byMedium == CONN_DIALUP) {
      sGVar.tranConn.link.dwPreDial = 0;
      OnHook();
    }
    onlineSrvDisableGlobalVariables();
    dmgMag_MagTek_Flush();
    dmgKeypad_Flush();
  }
  g_loop.redraw = 1;
  dmgDisp_ClearScreen(255);
}

void keyPressed() {
  appRearmIdleCountdowns();
  const uint8_t key = getkey();
  if (!isIdleKey(key)) return;
  app::wakeTerminal();
  appShowIdleButtons(0);
  processKeypadEvent(key);
  appRearmIdleCountdowns();
  dmgMag_MagTek_Flush();
  dmgKeypad_Flush();
  OnHook();
  g_loop.redraw = 1;
  dmgDisp_ClearScreen(255);
}

void idle() {
  if (iPosIdleTimeout == 0) {
    OsSysSleepEx(1);
    iPosIdleTimeout = kDimSeconds;
  }
  if (iPosIdleTimeoutDeep == 0) {
    OsSysSleepEx(2);
    iPosIdleTimeoutDeep = app::sleepCountdownSeconds();
  }
  // The cash register: one turn on the serial port, or the request that the
  // TCP server thread holds, answered on its connection.
  const unsigned start = GetTimerCount();
  const int served = sGVar.cashConn.byLinkMode == CASH_SERIAL ? SerialCashProcess() : TcpCashProcess();
  if (served > 0) g_loop.redraw = 1;
  // The serial turn's wait for the cash register paces the loop. Where
  // nothing waited (the TCP link modes, a port that failed at once) a short
  // pause keeps an idle terminal from spinning a core.
  if (GetTimerCount() - start < kIdleSleepMs) dmgBasic_DelayMs(kIdleSleepMs);
}

}  // namespace

namespace app {
void setTerminalModel(const char* model) {
  std::memset(g_loop.model, 0, sizeof g_loop.model);
  if (model) std::strncpy(g_loop.model, model, sizeof g_loop.model - 1);
}
const char* terminalModel() { return g_loop.model; }
int sleepCountdownSeconds() {
  const int minutes = sGVar.terminal.wSleepMinutes;
  return minutes != 0 ? minutes * 60 : kDefaultSleepSeconds;
}
void wakeTerminal() { OsSysSleepEx(0); }
}  // namespace app

extern "C" void appRearmIdleCountdowns(void) {
  iPosIdleTimeout = kDimSeconds;
  iPosIdleTimeoutDeep = app::sleepCountdownSeconds();
}

extern "C" void appMainLoopReset(void) {
  g_loop.redraw = 1;
  std::memset(g_loop.lastRtc, 0, sizeof g_loop.lastRtc);
  g_loop.lastLinkCheck = GetTimerCount();
}

extern "C" void appMainLoopPass(void) {
  oneSecondTick();
  minuteCheck();
  showIdlePage(&g_loop.redraw);
  linkCheck();
  g_loop.redraw = 0;
  if (MagSwiped() == 0) {
    cardSwiped();
    return;
  }
  if (dmgKeypad_KeyPressed()) {
    keyPressed();
    return;
  }
  idle();
}

extern "C" void appRequestStop(void) { g_stop.store(true); }
extern "C" int appStopRequested(void) { return g_stop.load() ? 1 : 0; }

namespace {
// Who ends the program once a stop was asked for: the main thread when its
// loop got there in time, or else the thread that took the stop signal.
enum EndBy : int { kNotYet, kMainLoop, kStopThread };
std::atomic<int> g_endBy{kNotYet};
constexpr uint32_t kEndPollMs = 10;
}  // namespace

extern "C" int appLoopEnded(void) {
  int expected = kNotYet;
  return g_endBy.compare_exchange_strong(expected, kMainLoop) || expected == kMainLoop ? 1 : 0;
}

extern "C" int appAwaitLoopEnd(uint32_t ms) {
  for (uint32_t waited = 0; waited < ms; waited += kEndPollMs) {
    if (g_endBy.load() == kMainLoop) return 1;
    struct timespec pause = {0, static_cast<long>(kEndPollMs) * 1000000L};
    nanosleep(&pause, nullptr);
  }
  int expected = kNotYet;
  return g_endBy.compare_exchange_strong(expected, kStopThread) ? 0 : 1;
}
