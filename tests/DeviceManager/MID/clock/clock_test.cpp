// Wall clock in packed BCD and the millisecond clock, on virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "../mid_test_support.h"
#include "MIDclock.h"
#include "libc_clock.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { PlatSetClockTicksPerSecond(0); }
  midtest::WorkDir work_;
};

TEST_F(ClockTest, GetTimePacksLocalTime) {
  midtest::fix_clock(midtest::utc_ms(2024, 5, 21, 9, 30, 5, 900));
  unsigned char t[8];
  t[7] = 0xEE;
  GetTime(t);
  const unsigned char want[7] = {0x24, 0x05, 0x21, 0x09, 0x30, 0x05, 0x00};
  EXPECT_EQ(0, std::memcmp(t, want, 7));
  EXPECT_EQ(t[7], 0xEE);  // seven bytes, no more
}

TEST_F(ClockTest, TicksBecomeMilliseconds) {
  midtest::fix_clock(midtest::utc_ms(2024, 1, 1));
  struct Case {
    long rate;
    uint64_t advance_ms;
    uint32_t diff;
  } cases[] = {
      {100, 2500, 2500},  // 250 ticks of 10 ms
      {1000, 1234, 1234},
      {300, 1000, 900},     // 1000 / 300 = 3 ms a tick, the division first
      {2000, 2500, 2500},   // above 1000 ticks a second the clock still moves
      {1000000, 7, 7},
  };
  for (const Case& c : cases) {
    PlatSetClockTicksPerSecond(c.rate);
    const uint32_t a = GetTimerCount();
    sim::clock::advance(c.advance_ms);
    const uint32_t b = GetTimerCount();
    EXPECT_EQ(b - a, c.diff) << c.rate;
  }
}

TEST_F(ClockTest, CountWrapsAt32Bits) {
  midtest::fix_clock(midtest::utc_ms(2024, 1, 1));
  PlatSetClockTicksPerSecond(100);
  const uint32_t start = GetTimerCount();
  // Move to 500 ms before the wrap, then 1000 ms on.
  sim::clock::advance(static_cast<uint64_t>(UINT32_MAX - start) - 499);
  const uint32_t before = GetTimerCount();
  EXPECT_GT(before, UINT32_MAX - 1000);
  sim::clock::advance(1000);
  const uint32_t after = GetTimerCount();
  EXPECT_LT(after, 1000u);
  EXPECT_EQ(after - before, 1000u);
}

}  // namespace
