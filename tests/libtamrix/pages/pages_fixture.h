// Fixture for the page tests: a fresh terminal root, the virtual clock, the
// second platform's devices reset, and helpers that script keys and read
// what the pages drew.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "second_sim.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "tamrix.h"
#include "temp_root.h"
#include "xgui.h"

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.open("tamrix-pages", false);
    ASSERT_FALSE(root_.empty());
    sim::clock::set_virtual(true, 1);
    second_sim::reset();
    sim::screen::clear_log();
    StartSelectCard();
  }
  void TearDown() override {
    second_sim::reset();
    tmp_.close();
  }

  static void keys(std::initializer_list<int> codes) {
    for (int k : codes) xgui_PostMessage(XGUI_MSG_KEY, k, 0);
  }
  // Every text drawn since the test began, in order.
  static std::string drawn() {
    std::string all;
    for (const auto& e : sim::screen::draw_log()) all += e + "\n";
    return all;
  }
  static bool shown(const std::string& utf8) { return drawn().find(utf8) != std::string::npos; }
  // Saves the screen for a person to look at (kept under the build folder).
  static void snapshot(const std::string& name) {
    sim::screen::save_png(std::string(POSVANE_BINARY_DIR) + "/tests/libtamrix/pages/" + name + ".png");
  }

  testsupport::TempRoot tmp_;
  std::string root_;
};
