// Test environment of the toolkit: a scratch terminal root with the menu
// pictures, the simulated screen opened through the MID screen module, the
// virtual clock, a key script and readers of what was drawn and printed.
//
// Keys: every box and page flushes the keypad before it waits, so keys are
// not queued ahead; the test program wraps the GUI library's key flush
// (-Wl,--wrap=XuiClearKey) and each flush hands the next group of the
// script to the key queue. A group holds the keys the page sees after one
// flush (pages that read several keys without flushing take a group of
// several).
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "temp_root.h"

namespace uitest {

// Keys by name: "0".."9", "enter", "cancel", "back", "up", "down", "f7"
// (legacy key 7), "f21" (legacy key 21), or a Linux code as text.
int linuxCode(const std::string& name);
// Appends a group of keys, delivered together after one flush.
void script(std::initializer_list<const char*> group);
// Each name of the list as a group of its own.
void scriptEach(std::initializer_list<const char*> keys);
// Keys as one group right now (for code that waits without flushing).
void post(std::initializer_list<const char*> keys);
void resetScript();
size_t pendingGroups();

// A text drawn on the screen, from the draw log.
struct Drawn {
  std::string window;   // "root", "statusbar", ...
  int x = 0, y = 0, size = 0;
  std::string text;     // logical order, UTF-8
  int line() const { return y / 28; }
};
std::vector<Drawn> drawnTexts();
// Texts drawn on the root canvas since the last clear of the whole screen.
std::vector<Drawn> screenTexts();
std::vector<std::string> drawLog();
// Persian and Arabic-Indic digits turned into ASCII ones.
std::string asciiDigits(std::string s);
// Windows-1256 to UTF-8 through iconv's tables (for comparing with the log).
std::string utf8(const std::string& cp1256);

// Answers of the device layer a test chooses in place of the real ones
// (the test programs wrap these calls); kReal leaves the real call.
constexpr int kReal = -1000;
struct Overrides {
  int noPrinter = kReal;      // dmgBasic_NotSupportPrinter
  int failAllocAfter = kReal; // dmgBasic_AllocateMemory fails after this many blocks
  int battery = kReal;        // dmgBasic_BatteryCheck
  int charger = kReal;        // dmgBasic_CheckCharger
  int preDial = kReal;        // dmgNet_StartPerDialing
  int wifiLevel = kReal;      // dmgCheckSigWifi
  int ethernet = kReal;       // dmgCheckSigEthernet
  int wlResult = kReal;       // WlGetSignal result, with wlLevel
  int wlLevel = 0;
  std::vector<int> initPrinter;  // results of the next dmgPrn_InitPrinter calls
};
Overrides& overrides();
// The live settings cleared to an active terminal with its keys injected,
// on a charged battery and with no pre-dialling.
void activeTerminal();
// ScrSetIcon calls seen: (icon, state).
std::vector<std::pair<int, int>>& iconCalls();

class UiEnv : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  testsupport::TempRoot temp_;
  std::string dir_;
};

}  // namespace uitest
