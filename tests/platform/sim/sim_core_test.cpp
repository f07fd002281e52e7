#include <gtest/gtest.h>

#include "sim/sim.h"

TEST(SimClock, VirtualTimeRunsALongTimeoutInstantly) {
  sim::clock::set_virtual(true, 0);
  uint64_t start = sim::clock::mono_ms();
  int64_t wall = sim::clock::wall_ms();
  sim::clock::sleep_ms(500'000);
  EXPECT_EQ(sim::clock::mono_ms() - start, 500'000u);
  EXPECT_EQ(sim::clock::wall_ms() - wall, 500'000);
  sim::clock::set_virtual(false);
}

TEST(SimClock, BusyPollReachesItsDeadlineInVirtualTime) {
  sim::clock::set_virtual(true, 1);
  uint64_t deadline = sim::clock::mono_ms() + 500'000;
  uint64_t reads = 0;
  while (sim::clock::mono_ms() < deadline) ++reads;
  EXPECT_LE(reads, 500'000u);
  sim::clock::set_virtual(false);
}

TEST(SimClock, SetWallMovesOnlyTheWallClock) {
  int64_t host_now = sim::clock::wall_ms();
  sim::clock::set_virtual(true, 0);
  uint64_t mono = sim::clock::mono_ms();
  sim::clock::set_wall_ms(1'700'000'000'000);
  EXPECT_EQ(sim::clock::wall_ms(), 1'700'000'000'000);
  EXPECT_EQ(sim::clock::mono_ms(), mono);
  sim::clock::set_virtual(false);
  EXPECT_NEAR(static_cast<double>(sim::clock::wall_ms()), 1.7e12, 5000.0);
  sim::clock::set_wall_ms(host_now);
}

TEST(SimRoot, AbsolutePlatformPathsGoUnderTheRoot) {
  sim::set_root("/tmp/termroot");
  EXPECT_EQ(sim::resolve("/data/appinfo/x"), "/tmp/termroot/data/appinfo/x");
  EXPECT_EQ(sim::resolve("./data/gvar.dat"), "./data/gvar.dat");
  EXPECT_EQ(sim::resolve(""), "");
  sim::set_root("");
}

TEST(SimFault, ArmedCallFailsTheChosenNumberOfTimes) {
  auto call = []() -> int {
    SIM_FAULT_RETURN("OsPrnStart");
    return 0;
  };
  sim::fault::set("OsPrnStart", -1007, 2);
  EXPECT_EQ(call(), -1007);
  EXPECT_EQ(call(), -1007);
  EXPECT_EQ(call(), 0);
  sim::fault::set("OsPrnStart", -3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call(), -3);
  sim::fault::clear();
  EXPECT_EQ(call(), 0);
}
