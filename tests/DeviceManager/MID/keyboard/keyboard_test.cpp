// Keys through KEYRetTable, the queue calls, key tone and backlight.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../mid_fixture.h"
#include "keyboard.h"
#include "sim/screen.h"
#include "xui.h"

namespace {
// Reads only the first line, so a switch file holding one character compares without a trailing
// newline; a missing file gives an empty string.
std::string midtest_read(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

class Keyboard : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    // Empties the simulated key queue so no key posted by an earlier test is still waiting.
    sim::keys::clear();
    // XuiOpen takes argv-style KEY=VALUE strings, which must be writable char arrays because argv
    // is char*.
    char rotate[] = "ROTATE=0", bar[] = "STATUSBAR=40";
    char* argv[] = {rotate, bar};
    ASSERT_EQ(XuiOpen(2, argv), 0);
  }
  void TearDown() override {
    XuiClose();
    MidTest::TearDown();
  }
};

// Linux input key codes (linux/input-event-codes.h) against the legacy codes.
TEST_F(Keyboard, KeysMapThroughTheTable) {
  struct Case {
    int linux_code;
    unsigned char legacy;
  };
  const Case cases[] = {
      {2, '1'},  {10, '9'},  {11, '0'},  {102, 21}, {139, 20}, {69, 7},   {103, 5},
      {108, 6},  {223, 27},  {14, 8},    {28, 13},  {59, 1},   {60, 2},
      {57, 0},   {1, 0},     {0, 0},     {256 + 2, 0},  // beyond one byte: no pair
  };
  // Each case posts one key. kbhit returns 0 twice, so it only peeks. getkey takes the key and
  // maps it. kbhit then gives 255 for an empty queue. Codes without a pair (57, 1, 0, and 258 past
  // one byte) map to 0.
  for (const auto& c : cases) {
    sim::keys::post(c.linux_code);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 0) << "kbhit leaves the key waiting";
    EXPECT_EQ(getkey(), c.legacy) << "code " << c.linux_code;
    EXPECT_EQ(kbhit(), 255);
  }
}

TEST_F(Keyboard, ReadErrorGives255AndIsLogged) {
  // getkey turns the injected -1006 from XuiGetKey into 255 and logs the raw return.
  sim::fault::set("XuiGetKey", -1006, 1);
  EXPECT_EQ(getkey(), 255);
  EXPECT_NE(logs().find("XuiGetKey return -1006"), std::string::npos);
  sim::keys::post(28);
  sim::keys::post(2);
  // Both queued keys are discarded, so the queue reads as empty (255).
  kbflush();
  EXPECT_EQ(kbhit(), 255);
}

TEST_F(Keyboard, KeyToneWritesOneCharacterAndLightIsRecorded) {
  const std::string file = dir_ + "/sys/devices/platform/keypad/buzzer_keypad_enable";
  // Without the keypad folder kbmute fails with a negative value and must not create the file.
  EXPECT_LT(kbmute(1), 0);  // no switch: the open's failure, nothing made
  EXPECT_FALSE(std::ifstream(file).good());
  // The file starts as '9', so each write is seen to replace its content.
  ASSERT_EQ(system(("mkdir -p " + dir_ + "/sys/devices/platform/keypad && printf 9 > " + file).c_str()), 0);
  // Any nonzero flag, 7 included, writes "1"; the final 0 checks it switches back off.
  for (unsigned char flag : {0, 1, 7, 0}) {
    EXPECT_EQ(kbmute(flag), 0);
    EXPECT_EQ(midtest_read(file), flag ? "1" : "0");
  }
  // The simulator records the backlight call as an event whose detail carries the mode.
  kblight(2);
  ASSERT_FALSE(sim::events().empty());
  EXPECT_EQ(sim::events().back().kind, "kblight");
  EXPECT_EQ(sim::events().back().detail, "mode=2");
}
}  // namespace
