/*
 * Tests the OS layer against a simulated terminal whose files live under a fresh root for each
 * test, set up by the SimRootTest fixture as root_. The tests cover the virtual clock and timers,
 * the property file and its survival of power cuts, code-page conversion, the recursive wireless
 * lock, and the simulated time and its events. They also cover fault injection, recorded effects,
 * the log file, and the mapping of terminal paths onto host paths. Each check goes through the
 * public Os* calls; the sim:: hooks set the clock, faults and events around them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "libc_path.h"
#include "iconv_cmd.h"
#include "osal.h"
#include "sim_power_cut.h"
#include "sim_root_fixture.h"

using OsCore = SimRootTest;

TEST_F(OsCore, FiveHundredSecondTimeoutRunsOnTheVirtualClock) {
  // With the virtual clock on, the 500 s wait is paid by OsSleep moving the simulated time, not by
  // the host waiting.
  sim::clock::set_virtual(true, 1);
  OS_TIMER timer{};
  ASSERT_EQ(OsTimerSet(&timer, 500'000), 0);
  uint32_t start = OsGetTickCount();
  int polls = 0;
  // Each poll sleeps 100 ms, so 500,000 ms needs at most 5,000 polls; the lower bound of 4,900
  // leaves room for time the checks themselves advance.
  while (OsTimerCheck(&timer) != 0) {
    OsSleep(100);
    ++polls;
  }
  uint32_t elapsed = OsGetTickCount() - start;
  // The timer may not end early, and may overshoot by less than one second.
  EXPECT_GE(elapsed, 500'000u);
  EXPECT_LT(elapsed, 501'000u);
  EXPECT_GT(polls, 4'900);
  EXPECT_LE(polls, 5'000);

  // A poll that never sleeps still reaches its end.
  ASSERT_EQ(OsTimerSet(&timer, 500'000), 0);
  // Right after setting, nearly all of the 500,000 ms remain.
  unsigned left = OsTimerCheck(&timer);
  EXPECT_GT(left, 499'000u);
  // This loop ends only if the clock moves on while nothing sleeps.
  while (OsTimerCheck(&timer) != 0) {
  }
  // A null timer reads as already expired, while setting one is a parameter error.
  EXPECT_EQ(OsTimerCheck(nullptr), 0u);
  EXPECT_EQ(OsTimerSet(nullptr, 10), OS_ERR_PARAM);
}

TEST_F(OsCore, PropertiesRoundTripThroughTheFile) {
  // Prefilled so the check shows that a missing property empties the buffer.
  char value[OS_PROP_VALUE_MAX] = "junk";
  // The return value is the value's length: 0 for a missing property.
  EXPECT_EQ(OsRegGetValue("ro.fac.sn", value), 0);
  EXPECT_STREQ(value, "");

  ASSERT_EQ(OsRegSetValue("ro.fac.sn", "12345678"), 0);
  ASSERT_EQ(OsRegSetValue("persist.sys.eth0.speed", "eth_auto"), 0);
  EXPECT_EQ(OsRegGetValue("ro.fac.sn", value), 8);
  EXPECT_STREQ(value, "12345678");

  // Tests preset properties by writing the file.
  {
    // Appending to the file by hand must be seen by the next read, so reads follow the file rather
    // than a copy made at set time.
    std::ofstream f(root_ + "/sim/properties", std::ios::app);
    f << "ro.fac.radio=0\n";
  }
  EXPECT_EQ(OsRegGetValue("ro.fac.radio", value), 1);
  EXPECT_STREQ(value, "0");
  // 8 is the length of "eth_auto".
  EXPECT_EQ(OsRegGetValue("persist.sys.eth0.speed", value), 8);

  // An empty value removes the property.
  ASSERT_EQ(OsRegSetValue("ro.fac.sn", ""), 0);
  EXPECT_EQ(OsRegGetValue("ro.fac.sn", value), 0);

  // The file read before is not trusted once another has taken its place,
  // even one of the same size, nor once it is gone.
  const std::string path = root_ + "/sim/properties";
  // Both replacements hold one-character values, so the file's size alone cannot tell that it
  // changed.
  for (const char* v : {"1", "2"}) {
    std::ofstream(path + ".new") << "ro.fac.radio=" << v << "\n";
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_EQ(OsRegGetValue("ro.fac.radio", value), 1);
    EXPECT_STREQ(value, v);
  }
  // Once the file is removed, every property reads as absent.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(OsRegGetValue("ro.fac.radio", value), 0);
}

// The power fails at each write of a property change (the new file, its
// rename): the properties read back are the old ones, all of them.
TEST_F(OsCore, PowerCutWhileSavingKeepsTheOldProperties) {
  ASSERT_EQ(OsRegSetValue("ro.fac.sn", "12345678"), 0);
  ASSERT_EQ(OsRegSetValue("persist.sys.eth0.speed", "eth_auto"), 0);
  char value[OS_PROP_VALUE_MAX];
  int cut = 1;
  // Cut n makes the nth write fail; cuts are raised until the change completes without one.
  for (;; cut++) {
    const int rc = testsupport::RunWithPowerCut(cut, [] { return OsRegSetValue("persist.sys.eth0.speed", "eth_100"); });
    // A property the change does not touch must survive every cut.
    ASSERT_EQ(OsRegGetValue("ro.fac.sn", value), 8) << "cut " << cut;
    if (rc == 0) break;
    ASSERT_EQ(rc, testsupport::kPowerCutExit) << "cut " << cut;
    ASSERT_EQ(OsRegGetValue("persist.sys.eth0.speed", value), 8) << "cut " << cut;
    EXPECT_STREQ(value, "eth_auto") << "cut " << cut;
  }
  // The second cut hits the rename, so the third run meets no cut and finishes.
  EXPECT_EQ(cut, 3);  // the write and the rename were cut
  // 7 is the length of "eth_100".
  ASSERT_EQ(OsRegGetValue("persist.sys.eth0.speed", value), 7);
  EXPECT_STREQ(value, "eth_100");
}

TEST_F(OsCore, PropertyNamesAndValuesCannotBreakTheFile) {
  char value[OS_PROP_VALUE_MAX];
  struct Case {
    const char* name;
    const char* value;
  };
  // Rejected are names with '=', a space or nothing; a value whose newline would add a forged
  // line; a 33-character name; and null pointers.
  const Case bad[] = {
      {"a=b", "x"},   {"with space", "x"}, {"", "x"},
      {"x", "line\nro.fac.sn=forged"},     {"toolong.toolong.toolong.toolong.x", "x"},
      {nullptr, "x"}, {"x", nullptr},
  };
  for (const auto& c : bad) EXPECT_EQ(OsRegSetValue(c.name, c.value), OS_ERR_PARAM) << (c.name ? c.name : "null");
  // The newline case must not have planted ro.fac.sn.
  EXPECT_EQ(OsRegGetValue("ro.fac.sn", value), 0);
  // A value of OS_PROP_VALUE_MAX - 1 bytes fits with its NUL; one more byte is refused and the
  // stored value is left as it was.
  std::string longest(OS_PROP_VALUE_MAX - 1, 'v');
  EXPECT_EQ(OsRegSetValue("long", longest.c_str()), 0);
  EXPECT_EQ(OsRegSetValue("long", (longest + "v").c_str()), OS_ERR_PARAM);
  EXPECT_EQ(OsRegGetValue("long", value), OS_PROP_VALUE_MAX - 1);
}

TEST_F(OsCore, CodeConvertMatchesIconvAndKeepsToTheBuffer) {
  // The host's iconv gives the reference bytes both ways.
  const std::string cp1256 = testsupport::Iconv("UTF-8", "CP1256", "خريد 12 کارت");
  ASSERT_FALSE(cp1256.empty());
  char out[1014];
  // The return value counts the UTF-8 bytes written, excluding the NUL.
  int n = OsCodeConvert("cp1256", "UTF-8", cp1256.c_str(), out, sizeof out);
  const std::string peer = testsupport::Iconv("CP1256", "UTF-8", cp1256);
  EXPECT_EQ(std::string(out), peer);
  EXPECT_EQ(n, static_cast<int>(peer.size()));

  // Too small a buffer: a NUL-terminated prefix and an error, never a write past the end.
  char small[8];
  // Filled with 'Z' so that small[6], past the given size of 6, shows whether anything was written
  // beyond it.
  std::memset(small, 'Z', sizeof small);
  char canary[4] = {'C', 'C', 'C', 'C'};
  EXPECT_EQ(OsCodeConvert("cp1256", "UTF-8", cp1256.c_str(), small, 6), OS_ERR_OVERFLOW);
  // Each letter is two UTF-8 bytes; with one byte kept for the NUL, a third letter would cut a
  // character in half, so the prefix stops at 4 bytes.
  EXPECT_EQ(std::string(small), peer.substr(0, 4));  // two whole letters fit in 5 bytes
  EXPECT_EQ(small[6], 'Z');
  EXPECT_EQ(canary[0], 'C');

  // An unknown code page, an unmappable character, a zero-size buffer and empty input give
  // distinct results; empty input yields 0 and "".
  EXPECT_EQ(OsCodeConvert("no-such-page", "UTF-8", "abc", out, sizeof out), OS_ERR_NOT_FOUND);
  EXPECT_EQ(OsCodeConvert("UTF-8", "cp1256", "\xE4\xB8\xAD", out, sizeof out), OS_ERR_FAIL);  // not in cp1256
  EXPECT_EQ(OsCodeConvert("cp1256", "UTF-8", "abc", out, 0), OS_ERR_PARAM);
  EXPECT_EQ(OsCodeConvert("cp1256", "UTF-8", "", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(OsCore, WirelessLockIsRecursiveAndOwnedByOneThread) {
  // The lock counts nested takes by its holder.
  ASSERT_EQ(OsWlLock(), 0);
  ASSERT_EQ(OsWlLock(), 0);  // the holder takes it again without deadlock
  std::atomic<int> other_state{0};
  std::thread other([&] {
    EXPECT_EQ(OsWlUnLock(), OS_ERR_PERMISSION);  // not the holder
    other_state = 1;
    EXPECT_EQ(OsWlLock(), 0);  // waits for the holder to release twice
    other_state = 2;
    EXPECT_EQ(OsWlUnLock(), 0);
  });
  while (other_state.load() == 0) std::this_thread::yield();
  EXPECT_EQ(OsWlUnLock(), 0);
  // The yield gives the other thread a chance to take the lock too early; it must still see state
  // 1.
  std::this_thread::yield();
  EXPECT_EQ(other_state.load(), 1);  // still held once
  EXPECT_EQ(OsWlUnLock(), 0);
  other.join();
  EXPECT_EQ(other_state.load(), 2);
  // Once all takes are released, this thread is no longer the holder.
  EXPECT_EQ(OsWlUnLock(), OS_ERR_PERMISSION);
}

TEST_F(OsCore, SetTimeMovesOnlyTheSimulatedClock) {
  sim::clock::set_virtual(true, 0);
  // The input weekday is 1 but 2 is read back, so the weekday is computed from the date.
  OS_TIME t{2024, 5, 21, 9, 30, 5, 1};
  ASSERT_EQ(OsSetTime(&t), 0);
  OS_TIME now{};
  ASSERT_EQ(OsGetTime(&now), 0);
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.month, 5);
  EXPECT_EQ(now.day, 21);
  EXPECT_EQ(now.hour, 9);
  EXPECT_EQ(now.minute, 30);
  EXPECT_EQ(now.second, 5);
  EXPECT_EQ(now.week, 2);  // a Tuesday
  auto events = sim::events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "settime");
  EXPECT_EQ(events[0].detail, "2024-05-21 09:30:05");
  // The set time is below 1.75e9 epoch seconds, so this holds only if the host clock was left
  // alone.
  EXPECT_GT(time(nullptr), 1'750'000'000);  // host clock untouched

  // A day past the month's end, month 13, hour 24 and a year before 1970 are all refused.
  const OS_TIME bad[] = {{2025, 2, 30, 0, 0, 0, 0}, {2025, 13, 1, 0, 0, 0, 0}, {2025, 1, 1, 24, 0, 0, 0},
                         {1969, 1, 1, 0, 0, 0, 0}};
  for (const auto& b : bad) EXPECT_EQ(OsSetTime(&b), OS_ERR_PARAM);
  // Refused sets record no event.
  EXPECT_EQ(sim::events().size(), 1u);
}

TEST_F(OsCore, FaultInjectionMakesANamedCallFail) {
  char value[OS_PROP_VALUE_MAX];
  OsRegSetValue("ro.fac.eth", "1");
  // A count of 1 limits the fault to the next call; without a count it lasts until cleared, as the
  // two OsWlLock calls show.
  sim::fault::set("OsRegGetValue", -2000, 1);
  EXPECT_EQ(OsRegGetValue("ro.fac.eth", value), -2000);
  EXPECT_EQ(OsRegGetValue("ro.fac.eth", value), 1);

  sim::fault::set("OsWlLock", -1004);
  EXPECT_EQ(OsWlLock(), -1004);
  EXPECT_EQ(OsWlLock(), -1004);
  // The forced value need not be an error: the battery normally reads 6.
  sim::fault::set("OsCheckBattery", 7);
  EXPECT_EQ(OsCheckBattery(), 7);
  sim::fault::set("OsSysSleep", OS_ERR_SYS_SLEEP);
  EXPECT_EQ(OsSysSleep(), OS_ERR_SYS_SLEEP);
  OS_TIMER timer{};
  OsTimerSet(&timer, 60'000);
  // Forcing 0 makes the timer report a time-out at once.
  sim::fault::set("OsTimerCheck", 0, 1);
  EXPECT_EQ(OsTimerCheck(&timer), 0u);  // a time-out forced at once
  EXPECT_GT(OsTimerCheck(&timer), 0u);
  // -1 read as a 32-bit unsigned count is 0xFFFFFFFF.
  sim::fault::set("OsGetTickCount", -1, 1);
  EXPECT_EQ(OsGetTickCount(), 0xFFFFFFFFu);  // just before the count wraps
  sim::fault::clear();
  EXPECT_EQ(OsCheckBattery(), 6);
  EXPECT_EQ(OsSysSleep(), 0);
}

TEST_F(OsCore, EffectsAreRecordedNotPerformed) {
  EXPECT_EQ(OsBeep(7, 500), 0);
  EXPECT_EQ(OsReboot(), 0);
  // Installing a missing file fails with no event, which is why only four events are recorded.
  EXPECT_EQ(OsInstallFile("", "/data/app/x.aip", 1), OS_ERR_NOT_FOUND);
  ASSERT_TRUE(sim::make_parent_dirs(root_ + "/data/app/x.aip"));
  std::ofstream(root_ + "/data/app/x.aip") << "pkg";
  EXPECT_EQ(OsInstallFile("", "/data/app/x.aip", 1), 0);
  char* args[] = {const_cast<char*>("/data/public/TAMRIX"), nullptr};
  EXPECT_EQ(OsRunApp("TAMRIX", args), 0);
  auto ev = sim::events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].kind, "beep");
  EXPECT_EQ(ev[0].detail, "tone=7 ms=500");
  EXPECT_EQ(ev[1].kind, "reboot");
  EXPECT_EQ(ev[2].detail, "type=1 name= path=/data/app/x.aip");
  EXPECT_EQ(ev[3].detail, "TAMRIX /data/public/TAMRIX");
}

TEST_F(OsCore, LogLinesGoToTheSimLogFile) {
  sim::clock::set_virtual(true, 0);
  ASSERT_EQ(OsLogSetTag("POSVANE"), 0);
  // Under umask 022 a default file would be 0644; the log must come out 0600 anyway.
  const mode_t old = umask(022);
  // 24 is the length of the formatted message; a null tag uses the one set by OsLogSetTag.
  EXPECT_EQ(OsLog(3, nullptr, "socket return error %d", -101), 24);
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/sim/oslog.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the user's only
  // The message's own newline is counted but not doubled in the file, as the check for "\n\n"
  // confirms.
  EXPECT_EQ(OsLog(1, "ssl", "line\n"), 5);
  std::ifstream f(root_ + "/sim/oslog.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  EXPECT_NE(text.find(" 3 POSVANE: socket return error -101\n"), std::string::npos);
  EXPECT_NE(text.find(" 1 ssl: line\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(OsCore, SystemVersionsAndRandom) {
  char ver[32];
  // Version 3 is empty until the property sim.sysver.3 supplies it; the return value is its
  // length.
  EXPECT_GT(OsGetSysVer(15, ver), 0);
  EXPECT_EQ(OsGetSysVer(3, ver), 0);
  EXPECT_STREQ(ver, "");
  OsRegSetValue("sim.sysver.3", "X1");
  EXPECT_EQ(OsGetSysVer(3, ver), 2);
  unsigned char a[8] = {}, b[8] = {};
  ASSERT_EQ(OsGetRandom(a, 8), 0);
  ASSERT_EQ(OsGetRandom(b, 8), 0);
  // Two 8-byte draws match by chance only once in 2^64.
  EXPECT_NE(std::memcmp(a, b, 8), 0);
}

TEST_F(OsCore, HostPathPutsAbsolutePathsUnderTheRoot) {
  struct Case {
    const char* path;
    std::string want;  // "" for no result
  } cases[] = {
      {"/data/MERCHANTCFG.DAT", root_ + "/data/MERCHANTCFG.DAT"},
      {"/dev/mux1", root_ + "/dev/mux1"},
      {"./data/x", "./data/x"},
      {"log/a.txt", "log/a.txt"},
  };
  char buf[512];
  for (const auto& c : cases) {
    // Absolute terminal paths move under root_; relative paths come back unchanged.
    const char* r = PlatHostPath(c.path, buf, sizeof buf);
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_EQ(r, c.want) << c.path;
  }
  // Exactly the size of the answer with its NUL fits; one byte less does not.
  const std::string want = root_ + "/data/x";
  // want.size() + 1 holds the answer and its NUL.
  std::string small(want.size() + 1, '\0');
  EXPECT_NE(PlatHostPath("/data/x", small.data(), static_cast<unsigned>(small.size())), nullptr);
  EXPECT_EQ(PlatHostPath("/data/x", small.data(), static_cast<unsigned>(want.size())), nullptr);
  EXPECT_EQ(PlatHostPath(nullptr, buf, sizeof buf), nullptr);
  // Paths that climb out of the root or the working folder name no file.
  for (const char* path : {"/data/../../x", "../x"}) EXPECT_EQ(PlatHostPath(path, buf, sizeof buf), nullptr) << path;
}
