// Basic services: clock texts and packed words, count-down timers on the
// virtual clock, fitted hardware from properties, identity and battery.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dmg_basic.h"
#include "dmg_net.h"
#include "mid_test_support.h"

namespace {

// Fixture for the basic-service tests; work_ is a midtest::WorkDir held for the whole of each
// test.
class DmgBasicTest : public ::testing::Test {
 protected:
  // Runs after every test, whether it passed or failed. Turning the virtual clock off and clearing
  // armed faults keeps a fixed time or a pending failure from reaching later tests.
  void TearDown() override {
    sim::clock::set_virtual(false);
    sim::fault::clear();
  }
  midtest::WorkDir work_;
};

TEST_F(DmgBasicTest, ClockTextsAndWords) {
  // Fixes the clock at 2026-12-08 13:05:09 UTC, so every getter below reads the same instant.
  midtest::fix_clock(midtest::utc_ms(2026, 12, 8, 13, 5, 9));
  // Each buffer holds its digits plus a terminator: 6+1 for the time, 8+1 for the date, 14+1 for
  // both, and 8+1 for "hh:mm:ss".
  char t[7], d[9], dt[15], f[9];
  // Pre-filling with 'x' means the STREQ below passes only if the getter wrote its own terminator
  // after the six digits.
  std::memset(t, 'x', sizeof t);
  dmgBasic_GetStrTime(t);
  dmgBasic_GetStrDate(d);
  dmgBasic_GetStrDAteTime(dt);
  dmgBasic_GetStrFormatTime(f);
  EXPECT_STREQ(t, "130509");
  EXPECT_STREQ(d, "20261208");
  EXPECT_STREQ(dt, "20261208130509");
  EXPECT_STREQ(f, "13:05:09");
  EXPECT_EQ(dmgBasic_GetDate(), 0x20261208u);  // nibbles 2,0,2,6,1,2,0,8
  EXPECT_EQ(dmgBasic_GetTime(), 0x130509u);    // seconds in the low byte

  // Midnight on the first day checks two things: that every field is zero-padded in the texts, and
  // that a packed time of 00:00:00 is plain 0.
  midtest::fix_clock(midtest::utc_ms(2000, 1, 1, 0, 0, 0));
  dmgBasic_GetStrDAteTime(dt);
  EXPECT_STREQ(dt, "20000101000000");
  EXPECT_EQ(dmgBasic_GetDate(), 0x20000101u);
  EXPECT_EQ(dmgBasic_GetTime(), 0u);
}

TEST_F(DmgBasicTest, TimersCountDownOnTheVirtualClock) {
  midtest::fix_clock(midtest::utc_ms(2026, 1, 1));
  DmgTimer t;
  // Garbage-fills the timer, so the open must set every field that the count later reads.
  std::memset(&t, 0xAB, sizeof t);
  ASSERT_EQ(dmgBasic_Timeropen(&t, 70000), 0);  // beyond 16 bits of milliseconds
  EXPECT_EQ(dmgBasic_GetTimerCount(&t), 70000u);
  // After 65,536 ms the count is 70,000 − 65,536 = 4,464. This shows the count is not kept modulo
  // 16 bits.
  sim::clock::advance(65536);
  EXPECT_EQ(dmgBasic_GetTimerCount(&t), 70000u - 65536u);
  // 4,464 − 4,463 leaves 1 ms. One more ms reaches 0, and a further 1,000 ms leaves it at 0 rather
  // than wrapping.
  sim::clock::advance(4463);
  EXPECT_EQ(dmgBasic_GetTimerCount(&t), 1u);
  sim::clock::advance(1);
  EXPECT_EQ(dmgBasic_GetTimerCount(&t), 0u);
  sim::clock::advance(1000);
  EXPECT_EQ(dmgBasic_GetTimerCount(&t), 0u);
  EXPECT_EQ(dmgBasic_GTimerClose(&t), 0);
  // Arms a single OsTimerSet failure, so only the next open sees OS_ERR_PARAM.
  sim::fault::set("OsTimerSet", OS_ERR_PARAM, 1);
  EXPECT_EQ(dmgBasic_Timeropen(&t, 10), OS_ERR_PARAM);  // handed back unchanged
}

TEST_F(DmgBasicTest, FittedHardwareFromProperties) {
  // nullptr: property not set.
  const struct {
    const char* value;
    int gprs, lan, wifi, hdlc, net_style;  // net_style: the dmgNet_Is* tests
  } cases[] = {
      {nullptr, 0, 0, 0, 0, 0},
      {"1", 1, 1, 1, 1, 1},
      {"0", 1, 0, 0, 0, 0},  // radio counts whenever the property reads
      {"00", 1, 1, 1, 1, 1},
      {"MG323", 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    // All four properties get the same value, so each row tests one reading across every query. A
    // null row writes an empty text.
    for (const char* p : {"ro.fac.radio", "ro.fac.eth", "ro.fac.wifi", "ro.fac.modem"})
      OsRegSetValue(p, c.value ? c.value : "");
    const std::string v = c.value ? c.value : "(unset)";
    EXPECT_EQ(dmgBasic_IsGprsSupported(), c.gprs) << v;
    EXPECT_EQ(dmgBasic_IsLanSupported(), c.lan) << v;
    EXPECT_EQ(dmgBasic_IsWifiSupported(), c.wifi) << v;
    EXPECT_EQ(dmgBasic_IsHdlcSupported(), c.hdlc) << v;
    // The dmgNet_Is* queries follow net_style. On the "0" row they give 0 while
    // dmgBasic_IsGprsSupported gives 1; this is the only row where the two families differ.
    EXPECT_EQ(dmgNet_IsGPRSSupported(), c.net_style) << v;
    EXPECT_EQ(dmgNet_IsHDLCSupported(), c.net_style) << v;
    EXPECT_EQ(dmgNet_IsEthernetSupported(), c.net_style) << v;
  }
}

TEST_F(DmgBasicTest, IdentityTexts) {
  char sn[DMG_SERIAL_SIZE];
  // The 'x' fill means the empty result proves a terminator was written at the start.
  std::memset(sn, 'x', sizeof sn);
  EXPECT_STREQ(dmgBasic_GetTerminalSerialNumber(sn), "");  // no property: empty
  OsRegSetValue("ro.fac.sn", "N7R0012345678");
  EXPECT_STREQ(dmgBasic_GetTerminalSerialNumber(sn), "N7R0012345678");
  // A 60-character serial must be cut to DMG_SERIAL_SIZE − 1 characters, leaving room for the
  // terminator.
  OsRegSetValue("ro.fac.sn", std::string(60, '9').c_str());
  dmgBasic_GetTerminalSerialNumber(sn);
  EXPECT_EQ(std::strlen(sn), DMG_SERIAL_SIZE - 1u);  // bounded by the buffer

  char imei[OS_PROP_VALUE_MAX];
  OsRegSetValue("persist.sys.tm.imei", "356938035643809");
  EXPECT_GT(dmgBasic_GetImei(imei), 0);
  EXPECT_STREQ(imei, "356938035643809");

  // Four characters plus a terminator.
  char ver[5];
  dmgBasic_GetAppVersion(ver);
  EXPECT_STREQ(ver, "N4X8");
  EXPECT_EQ(dmgBasic_NotSupportPrinter(), 0);
  EXPECT_EQ(dmgBasic_CheckCharger(), -1);
}

// One armed OsCheckBattery reading per row. Readings 0 to 6 pass through, 7 is capped at 6, and 8
// or any negative reading gives 255.
TEST_F(DmgBasicTest, BatteryLevels) {
  const struct {
    int reading;
    uint8_t level;
  } cases[] = {{0, 0}, {3, 3}, {6, 6}, {7, 6}, {8, 255}, {-1, 255}, {-1001, 255}};
  for (const auto& c : cases) {
    sim::fault::set("OsCheckBattery", c.reading, 1);
    EXPECT_EQ(dmgBasic_BatteryCheck(), c.level) << c.reading;
  }
}

TEST_F(DmgBasicTest, MemoryBlocks) {
  // Writing all 4,096 bytes checks that the block really is that large before it is freed.
  void* p = dmgBasic_AllocateMemory(4096);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 4096);
  dmgBasic_FreeMemory(p);
  EXPECT_EQ(dmgBasic_calloc(4, 4), nullptr);
}

}  // namespace
