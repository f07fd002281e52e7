// Per-test working folder and terminal root for the MID device tests, with
// readers of what the MID log and the platform log received.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "MIDlog.h"
#include "temp_root.h"

class MidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.open("posvane-mid", true);
    ASSERT_FALSE(dir_.empty());
    MIDLogInit(3, 255, -1);  // trace lines too, so tests see everything logged
  }
  void TearDown() override { temp_.close(); }
  // Everything the MID log and the platform log hold so far.
  std::string logs() const { return shell("cat ./log/* ./sim/oslog.txt 2>/dev/null"); }
  static std::string shell(const std::string& cmd) { return testsupport::shell(cmd); }
  testsupport::TempRoot temp_;
  std::string dir_;
};
