// The simulated PIN pad's control-socket command and its key file (a pad
// keeps its keys over a program restart), and the screen power states.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "osal.h"
#include "osal_ped.h"
#include "sim/ctl.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "sim_root_fixture.h"
#include "xui.h"

namespace {

class PedSim : public SimRootTest {
 protected:
  void SetUp() override {
    SimRootTest::SetUp();
    simctl::ped::reset();
    sim::clock::set_virtual(true);
  }
  void TearDown() override {
    simctl::ped::reset();
    SimRootTest::TearDown();
  }
};

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(PedSim, KeysAreKeptInTheRootAndReadWhenThePadOpens) {
  uint8_t block[PED_KEY_BLOCK_SIZE] = {};
  block[0] = 3;          // format
  block[3] = 7;          // destination slot
  block[11] = PED_KEY_TPK;
  block[12] = 16;
  for (int i = 0; i < 16; ++i) block[13 + i] = static_cast<uint8_t>(0x10 + i);
  ASSERT_EQ(OsPedWriteKey(block), 0);
  EXPECT_EQ(readAll(root_ + "/sim/ped-keys"), "3 7 101112131415161718191A1B1C1D1E1F\n");

  // A key file left by an earlier run of the program.
  std::ofstream(root_ + "/sim/ped-keys") << "5 4 6B2E91D4A7C3F058\n";
  ASSERT_EQ(OsPedOpen(), 0);
  uint8_t key[24] = {};
  int len = 0;
  ASSERT_TRUE(simctl::ped::peek_key(PED_KEY_TDK, 4, key, &len));
  EXPECT_EQ(len, 8);
  EXPECT_EQ(key[0], 0x6B);
  EXPECT_EQ(key[7], 0x58);

  EXPECT_EQ(OsPedEraseKeys(), 0);
  EXPECT_FALSE(std::ifstream(root_ + "/sim/ped-keys"));
}

// Writes a double-length PIN key into slot 1, the key's byte i being
// first + i * step.
int writePinKey(uint8_t first, uint8_t step) {
  uint8_t block[PED_KEY_BLOCK_SIZE] = {};
  block[0] = 3;
  block[3] = 1;
  block[11] = PED_KEY_TPK;
  block[12] = 16;
  for (int i = 0; i < 16; ++i) block[13 + i] = static_cast<uint8_t>(first + i * step);
  return OsPedWriteKey(block);
}

TEST_F(PedSim, PinCommandScriptsTheNextEntry) {
  ASSERT_EQ(OsPedOpen(), 0);
  ASSERT_EQ(writePinKey(0, 0), 0);
  EXPECT_EQ(sim::ctl::execute("pin 12ab"), "error usage: pin <4 to 12 digits> | pin cancel\n");
  EXPECT_EQ(sim::ctl::execute("pin cancel"), "ok\n");
  const char pan[] = "6037991234567893";
  uint8_t out[8] = {};
  EXPECT_EQ(OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), "4", 0, 60000, out), PED_RET_ERR_CANCEL);

  // The pad tells whether an entry waits and how many PINs are queued.
  EXPECT_EQ(sim::ctl::execute("pinpad"), "idle\nqueued 0\nok\n");
  EXPECT_EQ(sim::ctl::execute("pin 1234"), "ok\n");
  EXPECT_EQ(sim::ctl::execute("pinpad"), "idle\nqueued 1\nok\n");
  EXPECT_EQ(OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), "4", 0, 60000, out), 0);
  // The entry waits in real time for the PIN another thread types.
  const bool was_virtual = sim::clock::is_virtual();
  sim::clock::set_virtual(false);
  int result = -1;
  std::thread entry([&] { result = OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), "4", 0, 60000, out); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sim::ctl::execute("pinpad") != "waiting\nqueued 0\nok\n" && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sim::ctl::execute("pinpad"), "waiting\nqueued 0\nok\n");
  EXPECT_EQ(sim::ctl::execute("pin 4321"), "ok\n");
  entry.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sim::ctl::execute("pinpad"), "idle\nqueued 0\nok\n");
  // Nobody types: the real-time entry ends at its time-out and the pad is idle again.
  EXPECT_EQ(OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), "4", 0, 30, out), PED_RET_ERR_TIMEOUT);
  EXPECT_EQ(sim::ctl::execute("pinpad"), "idle\nqueued 0\nok\n");
  sim::clock::set_virtual(was_virtual);
}

// The terminal's keypad is its PIN pad: while an entry waits, digits, Clear,
// Enter and Cancel pressed on it (as the console and the control socket's
// "key" press them) answer the entry and never reach the application. It
// takes no digit beyond the longest length the entry allows.
TEST_F(PedSim, KeypadKeysAnswerAWaitingEntry) {
  ASSERT_EQ(OsPedOpen(), 0);
  ASSERT_EQ(writePinKey(7, 0x31), 0);
  const char pan[] = "6037991234567893";
  const bool was_virtual = sim::clock::is_virtual();
  const struct {
    const char* lengths;  // the entry's lengths text
    const char* keys;     // pressed one by one while the entry waits
    int result;
    const char* pin;      // what the block must hold (as "pin" scripts it)
  } cases[] = {
      {"4,5", "1 2 3 4 enter", 0, "1234"},
      {"4,5", "1 2 enter 3 4 enter", 0, "1234"},      // too short: Enter is refused, typing goes on
      {"4,5", "9 9 clear 1 2 3 4 enter", 0, "1234"},  // Clear starts the PIN again
      {"4,5", "5 cancel", PED_RET_ERR_CANCEL, ""},
      // Digits beyond the longest allowed length are ignored; Enter then
      // gives what was taken.
      {"4", "1 2 3 4 5 6 7 8 9 enter", 0, "1234"},
      {"4,5", "1 2 3 4 5 6 7 enter", 0, "12345"},
      {"4,6,12", "9 8 7 6 5 4 3 2 1 0 9 8 7 6 enter", 0, "987654321098"},
      {"0,4", "enter", PED_RET_ERR_NO_PIN, ""},  // no PIN: allowed, and no block
      {"0,4", "4 3 2 1 0 enter", 0, "4321"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lengths) + ": " + c.keys);
    // The block of the PIN scripted through the control socket: what the
    // keypad's keys must give too.
    uint8_t want[8] = {};
    if (c.result == 0) {
      sim::clock::set_virtual(true);
      ASSERT_EQ(sim::ctl::execute(std::string("pin ") + c.pin), "ok\n");
      ASSERT_EQ(OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), c.lengths, 0, 60000, want), 0);
    }
    sim::clock::set_virtual(false);
    sim::keys::clear();
    uint8_t out[8] = {};
    int result = -1;
    std::thread entry([&] { result = OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), c.lengths, 0, 60000, out); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sim::ctl::execute("pinpad") != "waiting\nqueued 0\nok\n" && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::istringstream keys(c.keys);
    for (std::string k; keys >> k;) EXPECT_EQ(sim::ctl::execute("key " + k), "ok\n");
    entry.join();
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::memcmp(out, want, sizeof out), 0);
    }
    EXPECT_FALSE(sim::keys::has()) << "a pad key reached the application";
  }
  // With no entry waiting the keys are the application's again.
  EXPECT_EQ(sim::ctl::execute("key cancel"), "ok\n");
  int code = 0;
  EXPECT_TRUE(sim::keys::take(&code));
  EXPECT_EQ(code, sim::keys::code_of("cancel"));
  EXPECT_EQ(sim::ctl::execute("pinpad"), "idle\nqueued 0\nok\n");
  sim::clock::set_virtual(was_virtual);
}

// The pad shows a mark for each digit typed, where the application laid the
// marks out (y counted from the screen's top, above the status bar), and
// takes them away on Clear.
TEST_F(PedSim, TypedDigitsShowOneMarkEach) {
  char rotate[] = "ROTATE=0", bar[] = "STATUSBAR=40";
  char* opts[] = {rotate, bar};
  ASSERT_EQ(XuiOpen(2, opts), 0);
  ASSERT_EQ(OsPedOpen(), 0);
  ASSERT_EQ(writePinKey(7, 0x31), 0);
  ASSERT_EQ(OsPedSetAsteriskLayout(130, 168, 32, 0x001F, 0), 0);  // blue
  const char pan[] = "6037991234567893";
  const bool was_virtual = sim::clock::is_virtual();
  sim::clock::set_virtual(false);
  uint8_t out[8] = {};
  int result = -1;
  std::thread entry([&] { result = OsPedGetPinBlock(1, reinterpret_cast<const uint8_t*>(pan), "4", 0, 60000, out); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sim::ctl::execute("pinpad") != "waiting\nqueued 0\nok\n" && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Each key, and the screen's text and last draw call after it.
  const struct {
    const char* key;
    const char* shown;
    const char* drawn;
  } steps[] = {
      {"1", "*\n", "text root 130,128 size=32 color=FF0000FF \"*\""},
      {"2", "**\n", "text root 130,128 size=32 color=FF0000FF \"**\""},
      {"3", "***\n", "text root 130,128 size=32 color=FF0000FF \"***\""},
      {"clear", "", "clear root 130,128 "},
      {"4", "*\n", "text root 130,128 size=32 color=FF0000FF \"*\""},
      {"5", "**\n", "text root 130,128 size=32 color=FF0000FF \"**\""},
      {"6", "***\n", "text root 130,128 size=32 color=FF0000FF \"***\""},
      {"7", "****\n", "text root 130,128 size=32 color=FF0000FF \"****\""},
      {"8", "****\n", "text root 130,128 size=32 color=FF0000FF \"****\""},  // beyond the 4 allowed
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(sim::ctl::execute(std::string("key ") + s.key), "ok\n");
    EXPECT_EQ(sim::screen::text(), s.shown);
    const auto log = sim::screen::draw_log_without("statusbar");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind(s.drawn, 0), 0u) << log.back();
  }
  EXPECT_EQ(sim::ctl::execute("key enter"), "ok\n");
  entry.join();
  EXPECT_EQ(result, 0);
  sim::clock::set_virtual(was_virtual);
  XuiClose();
}

TEST_F(PedSim, ScreenPowerStates) {
  sim::clear_events();
  for (int mode : {1, 1, 2, 0, 0, 2}) EXPECT_EQ(OsSysSleepEx(mode), 0);
  EXPECT_EQ(OsSysSleepEx(3), OS_ERR_PARAM);
  std::string seen;
  for (const auto& e : sim::events())
    if (e.kind == "power") seen += e.detail + " ";
  EXPECT_EQ(seen, "dim dim sleep awake sleep ");
  EXPECT_EQ(OsSysSleepEx(0), 0);
}

}  // namespace
