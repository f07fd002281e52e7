// Passes of the main loop on the virtual clock: dimming and sleep, swipes,
// idle-screen keys, the stored-advice notice and send, and the menu
// dispatcher's restart after a cash-register link change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <string>
#include <vector>

#include "app.h"
#include "app_clock.h"
#include "app_fakes.h"
#include "app_shell.h"
#include "cfg_records.h"
#include "dmg_keypad.h"
#include "osal.h"
#include "osal_msr.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "trn_records.h"
#include "ui_msg.h"
#include "ui_env.h"

namespace {

struct Fakes {
  std::vector<std::string> transactions;  // track 2 of each transaction run
  int adviceKind = 0;                     // 0 none, else TRN_REVERSAL or TRN_ADVICE
  int safSends = 0;
  int cashLinkMode = -1;                  // mode the settings screen saves, -1 cancels
  int reboots = 0;
} g_fakes;

int countEvents(const char* kind, const char* detail) {
  int n = 0;
  for (const auto& e : sim::events()) n += e.kind == kind && e.detail == detail;
  return n;
}

bool drawn(const std::string& text) {
  for (const auto& d : uitest::drawnTexts())
    if (d.text == text) return true;
  return false;
}

// Texts drawn on a screen line of the page canvas (the notices are drawn in
// display order, so they are compared by place, not by text).
int drawnOnLine(int line) {
  int n = 0;
  for (const auto& d : uitest::drawnTexts()) n += d.window == "root" && d.line() == line && !d.text.empty();
  return n;
}

class MainLoop : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    apptest::setClock("20261212", "100000");
    g_fakes = Fakes{};
    sGVar = GlobalVars{};
    sGVar.terminal.byTerminalActive = 1;
    // The daily terminal change is due tomorrow.
    std::snprintf(sGVar.schedule.szDate, sizeof sGVar.schedule.szDate, "20261212");
    std::snprintf(sGVar.schedule.szTime, sizeof sGVar.schedule.szTime, "100000");
    dmgMag_MagTek_Open();
    app::setTerminalModel("J9M");
    appRearmIdleCountdowns();
    appMainLoopReset();
    g_dwAutoSettLastDate = 0x20261212;
    g_dwAutoSettLastTime = 0x100000;
    sim::clear_events();
  }
  // Seconds of virtual time, one pass a second.
  void idleFor(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      sim::clock::advance(1000);
      appMainLoopPass();
    }
  }
};

TEST_F(MainLoop, DimsAndSleepsOnlyOnTheTickingModel) {
  struct Case {
    const char* model;
    int sleepMinutes;
    int seconds;
    int dims;
    int sleeps;
  };
  const Case cases[] = {
      {"J9M", 1, 59, 0, 0}, {"J9M", 1, 61, 0, 1}, {"J9M", 1, 121, 1, 2},
      {"J9M", 0, 239, 1, 0}, {"J9M", 0, 241, 2, 1}, {"J7R", 1, 300, 0, 0},
  };
  for (const Case& c : cases) {
    sim::clear_events();
    app::setTerminalModel(c.model);
    sGVar.terminal.wSleepMinutes = static_cast<uint16_t>(c.sleepMinutes);
    appRearmIdleCountdowns();
    appMainLoopReset();
    idleFor(c.seconds);
    EXPECT_EQ(countEvents("power", "dim"), c.dims) << c.model << " " << c.seconds;
    EXPECT_EQ(countEvents("power", "sleep"), c.sleeps) << c.model << " " << c.seconds;
    OsSysSleepEx(0);
  }
}

TEST_F(MainLoop, AKeyRearmsTheCountdowns) {
  sGVar.terminal.wSleepMinutes = 1;
  appRearmIdleCountdowns();
  idleFor(50);
  uitest::post({"5"});  // a key the idle screen ignores still counts as input
  appMainLoopPass();
  idleFor(50);
  EXPECT_EQ(countEvents("power", "sleep"), 0);
  idleFor(11);
  EXPECT_EQ(countEvents("power", "sleep"), 1);
}

TEST_F(MainLoop, SwipeStartsATransactionOnlyWithALongerTrack2) {
  const std::string card16 = "6037991234567890";           // 16 characters
  const std::string card = "6037991234567890=29121234567";
  simctl::msr::swipe("", card16, "");
  appMainLoopPass();
  EXPECT_TRUE(g_fakes.transactions.empty());
  simctl::msr::swipe("", card, "");
  appMainLoopPass();
  EXPECT_EQ(g_fakes.transactions, std::vector<std::string>{card});
}

TEST_F(MainLoop, IdleKeysOpenTheirPages) {
  struct Case {
    const char* key;
    const char* title;
  };
  for (const Case& c : {Case{"back", "Software Info"}, Case{"enter", "Terminal Info"}}) {
    sim::screen::clear_log();
    uitest::post({c.key});
    uitest::script({"cancel"});  // closes the page
    appMainLoopPass();
    EXPECT_TRUE(drawn(c.title)) << c.key;
  }
}

TEST_F(MainLoop, StoredReversalIsShownOnEveryPassAndSentAtTheNextMinute) {
  appMainLoopPass();
  sim::screen::clear_log();
  appMainLoopPass();
  EXPECT_EQ(drawnOnLine(0), 0);
  g_fakes.adviceKind = TRN_REVERSAL;
  appMainLoopPass();
  EXPECT_EQ(drawnOnLine(0), 1);
  EXPECT_EQ(g_fakes.safSends, 0);
  // The merchant record must be readable for the send.
  std::ofstream("data/MERCHANTCFG.DAT", std::ios::binary) << std::string(1390, '\0');
  apptest::setClock("20261212", "100100");
  appMainLoopPass();
  EXPECT_EQ(g_fakes.safSends, 1);
  EXPECT_EQ(apptest::seen().boxes, std::vector<int>{54});
  appMainLoopPass();
  EXPECT_EQ(g_fakes.safSends, 1);  // once a minute
}

TEST_F(MainLoop, CashLinkChangeToTcpRestarts) {
  struct Case {
    int newMode;
    int reboots;
  };
  for (const Case& c : {Case{CASH_TCP_LAN, 1}, Case{CASH_TCP_WIFI, 1}, Case{CASH_SERIAL, 0}, Case{-1, 0}}) {
    g_fakes.reboots = 0;
    g_fakes.cashLinkMode = c.newMode;
    handelMenueEvent(40);
    EXPECT_EQ(g_fakes.reboots, c.reboots) << c.newMode;
  }
}

// Saved settings of the cash-register link print after message 76, only on Enter.
TEST_F(MainLoop, SavedCashLinkPrintsItsSettingsOnlyWhenAsked) {
  for (const int answer : {UI_MSG_ENTER, UI_MSG_ESC}) {
    sim::printer::reset();
    apptest::seen().boxes.clear();
    apptest::script().boxById[76] = answer;
    g_fakes.cashLinkMode = CASH_SERIAL;
    handelMenueEvent(40);
    EXPECT_NE(std::find(apptest::seen().boxes.begin(), apptest::seen().boxes.end(), 76), apptest::seen().boxes.end())
        << answer;
    EXPECT_EQ(sim::printer::printed_pages().empty(), answer != UI_MSG_ENTER) << answer;
  }
}

TEST_F(MainLoop, UnknownMenuEventDoesNothing) {
  sim::screen::clear_log();
  for (int id : {0, 12, 999, -1}) handelMenueEvent(id);
  EXPECT_TRUE(sim::screen::draw_log_without("statusbar").empty());
  EXPECT_TRUE(apptest::seen().boxes.empty());
  EXPECT_TRUE(sim::events().empty());
}

}  // namespace

extern "C" void __wrap_appRunCardTransaction(const char* track2) { g_fakes.transactions.push_back(track2); }
extern "C" int __wrap_onlineSrvTrnCheckAdviceExistence(void) { return g_fakes.adviceKind != 0; }
extern "C" int __wrap_onlineSrvTrnGetAdviceTrnInfo(AdviceRecord* rec) {
  if (!g_fakes.adviceKind) return 0;
  rec->byKind = static_cast<uint8_t>(g_fakes.adviceKind);
  return 1;
}
extern "C" int __wrap_onlineSrvTrnSendSafTransactions(int) {
  ++g_fakes.safSends;
  return 0;
}
extern "C" void __wrap_onlineSrvDisableGlobalVariables(void) {}
extern "C" void __wrap_dmgBasic_Reboot(void) { ++g_fakes.reboots; }
extern "C" int __wrap_cfgManual_GetCashConnectionConfig(uint8_t) {
  if (g_fakes.cashLinkMode < 0) return 0;
  sGVar.cashConn.byLinkMode = static_cast<uint8_t>(g_fakes.cashLinkMode);
  return 1;
}
