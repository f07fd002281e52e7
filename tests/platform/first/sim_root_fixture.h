// A fresh terminal root per test, so tests can run side by side.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "temp_root.h"

class SimRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.open("posvane-first", false);
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { temp_.close(); }
  // Output of a shell command (peer programs such as iconv and fribidi).
  static std::string run(const std::string& cmd) { return testsupport::shell(cmd); }
  testsupport::TempRoot temp_;
  std::string root_;
};
