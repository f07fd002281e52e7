// The merchant's settings dialogs: what each opens on, what a confirmed or
// declined save leaves in "TERMCONFIG.DAT" (byte by byte) and in sGVar.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app.h"
#include "app_fakes.h"
#include "cfg_records.h"
#include "sim/sim.h"
#include "ui_env.h"

namespace {

using apptest::script;
using apptest::seen;

// Box ids matched against seen().boxes: a saved change must show kSaveAsk then kSaved, and each
// failed read of the terminal record shows kReadError once.
constexpr int kSaveAsk = 77, kSaved = 78, kReadError = 2;
// List rows as the dialogs number them: a stored flag of 1 opens on row 0 (kActive), and choosing
// kInactive (row 1) stores 0.
constexpr uint16_t kActive = 0, kInactive = 1;  // list row values
// The box result scripted as the answer to the save question that declines it: the dialog then
// returns 0 and leaves both the file and sGVar as they were.
constexpr int kEsc = 2;

// "TERMCONFIG.DAT" by offsets: 4 merchant copy, 5 keypad sound, 10 digital
// receipt, 12-13 sleep minutes (little-endian).
std::string termConfig(int merchantCopy, int keypadSound, int digital, int sleepMinutes) {
  std::string r(16, '\0');
  r[4] = static_cast<char>(merchantCopy);
  r[5] = static_cast<char>(keypadSound);
  r[10] = static_cast<char>(digital);
  // Little-endian split: 300 minutes (0x12C) puts 0x2C in byte 12 and 1 in byte 13.
  r[12] = static_cast<char>(sleepMinutes & 0xFF);
  r[13] = static_cast<char>(sleepMinutes >> 8);
  return r;
}

class MerchantSettings : public apptest::AppEnv {
 protected:
  // Zeroes the live globals after the environment's own setup, so no test sees a terminal record
  // that an earlier test left behind.
  void SetUp() override {
    AppEnv::SetUp();
    sGVar = GlobalVars{};
  }
};

TEST_F(MerchantSettings, SwitchDialogs) {
  struct Case {
    const char* what;
    int (*dialog)();
    std::string before;
    uint16_t preset;   // row the list opens on
    int choice;        // row chosen, -1 cancels
    int saveAnswer;    // box result of the save question
    int result;
    std::string after;
  };
  // Each case gives the dialog, the file before, the row the list should open on, the scripted
  // list row and save answer, the expected return, and the file after. For example, the first case
  // starts from merchant copy 1, opens on kActive, chooses kInactive, returns 1 and leaves byte 4
  // at 0.
  const Case cases[] = {
      {"merchant copy off", cfgManual_SetMerchantReceiptStatus, termConfig(1, 0, 0, 4), kActive, kInactive, 0, 1,
       termConfig(0, 0, 0, 4)},
      {"merchant copy on", cfgManual_SetMerchantReceiptStatus, termConfig(0, 0, 0, 4), kInactive, kActive, 0, 1,
       termConfig(1, 0, 0, 4)},
      {"save declined", cfgManual_SetMerchantReceiptStatus, termConfig(1, 0, 0, 4), kActive, kInactive, kEsc, 0,
       termConfig(1, 0, 0, 4)},
      {"list cancelled", cfgManual_SetDigitalReceipt, termConfig(0, 0, 1, 4), kActive, -1, 0, 0,
       termConfig(0, 0, 1, 4)},
      {"digital receipt off", cfgManual_SetDigitalReceipt, termConfig(0, 0, 1, 4), kActive, kInactive, 0, 1,
       termConfig(0, 0, 0, 4)},
      {"keypad sound on", cfgManual_SetKeypadSound, termConfig(0, 0, 0, 7), kInactive, kActive, 0, 1,
       termConfig(0, 1, 0, 7)},
  };
  for (const Case& c : cases) {
    // All cases run inside one test, so the fakes' script and record and the globals are cleared
    // for each case.
    apptest::reset();
    sGVar = GlobalVars{};
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the dialog reads it.
    std::ofstream("data/TERMCONFIG.DAT", std::ios::binary) << c.before;
    // Exactly one list answer and one box answer are queued. A list answer of -1 cancels, and the
    // save question is then never reached.
    script().lists = {c.choice};
    script().boxes = {c.saveAnswer};
    EXPECT_EQ(c.dialog(), c.result) << c.what;
    // The list must open once, on the row that matches the stored byte.
    EXPECT_EQ(seen().listPreset, std::vector<uint16_t>{c.preset}) << c.what;
    EXPECT_EQ(apptest::dataFile("TERMCONFIG.DAT"), c.after) << c.what;
    // The live record is the file's: a change reaches it only when saved.
    std::string live(reinterpret_cast<const char*>(&sGVar.terminal), sizeof sGVar.terminal);
    EXPECT_EQ(live, c.after) << c.what;
    // Only saved cases check the box order: the save question, then the confirmation.
    if (c.result == 1) {
      EXPECT_EQ(seen().boxes, (std::vector<int>{kSaveAsk, kSaved})) << c.what;
    }
  }
}

TEST_F(MerchantSettings, KeypadSoundFollowsTheSavedFlag) {
  // The keypad driver's buzzer switch of the simulated terminal.
  const char* buzzer = "sys/devices/platform/keypad/buzzer_keypad_enable";
  // Creates the buzzer switch holding "1", so a save that turns the sound off shows up as a
  // leading "0".
  ASSERT_EQ(std::system("mkdir -p sys/devices/platform/keypad && echo 1 > sys/devices/platform/keypad/buzzer_keypad_enable"), 0);
  std::ofstream("data/TERMCONFIG.DAT", std::ios::binary) << termConfig(0, 1, 0, 4);
  script().lists = {kInactive};
  EXPECT_EQ(cfgManual_SetKeypadSound(), 1);
  // Reads the whole switch file and compares only its first character, so a trailing newline does
  // not matter.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(buzzer).rdbuf()), {}).substr(0, 1), "0");
}

// The stored minutes go through termConfig. preset is the text the number entry opens with, and
// after is the minutes expected in the file once the dialog returns.
TEST_F(MerchantSettings, SleepTime) {
  struct Case {
    int stored;
    const char* preset;
    const char* entry;
    int saveAnswer;
    int result;
    int after;
  };
  const Case cases[] = {
      {0, "4", "0", 0, 1, 0},      // 0 offers 4; 0 is stored as 0 (the loop reads it as 4)
      {10, "10", "25", 0, 1, 25},
      {10, "10", "25", kEsc, 0, 10},
      {10, "10", apptest::kCancel, 0, 0, 10},
  };
  for (const Case& c : cases) {
    apptest::reset();
    sGVar = GlobalVars{};
    std::ofstream("data/TERMCONFIG.DAT", std::ios::binary) << termConfig(0, 0, 0, c.stored);
    script().numbers = {c.entry};
    script().boxes = {c.saveAnswer};
    EXPECT_EQ(cfgManual_SetSleepTime(), c.result) << c.entry;
    // Checks what the number entry was opened with; a stored 0 opens with "4".
    EXPECT_EQ(seen().numberPreset, std::vector<std::string>{c.preset});
    EXPECT_EQ(apptest::dataFile("TERMCONFIG.DAT"), termConfig(0, 0, 0, c.after)) << c.entry;
  }
}

// This test writes no terminal record, so both dialogs fail to read it. The receipt dialog returns
// 255 and the sleep dialog returns 0, each shows one read-error box, and no list is opened.
TEST_F(MerchantSettings, UnreadableTermConfig) {
  EXPECT_EQ(cfgManual_SetMerchantReceiptStatus(), 255);
  EXPECT_EQ(cfgManual_SetSleepTime(), 0);
  EXPECT_EQ(seen().boxes, (std::vector<int>{kReadError, kReadError}));
  EXPECT_TRUE(seen().listPreset.empty());
}

}  // namespace
