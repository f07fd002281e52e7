// Screen tests: a terminal root with status-bar pictures whose sizes tell
// them apart (each icon its own width, each state its own height).
#pragma once
#include <unistd.h>

#include <string>
#include <vector>

#include "../mid_fixture.h"
#include "osal.h"
#include "sim/png.h"
#include "sim/screen.h"
#include "ui.h"

// One picture the fixture writes. Its pixel size is what a draw-log entry shows, so "24x15" in a
// logged image means mobile100.png was the file chosen.
struct IconFile {
  const char* name;
  int width;
  int height;
};
// Heights: 10 plus the state the picture stands for.
inline const std::vector<IconFile>& icon_files() {
  // Built once, on the first call, and shared by every test afterwards. Callers only read it,
  // through the const reference.
  static const std::vector<IconFile> files = {
      {"modem-none.png", 20, 10},  {"modem-none-blue.png", 20, 11}, {"modem-blue.png", 20, 12},
      {"mobile0.png", 24, 10},     {"mobile20.png", 24, 11},        {"mobile40.png", 24, 12},
      {"mobile60.png", 24, 13},    {"mobile80.png", 24, 14},        {"mobile100.png", 24, 15},
      {"print.png", 18, 10},       {"print-blue.png", 18, 11},      {"card.png", 22, 10},
      {"card-blue.png", 22, 11},   {"battery0.png", 30, 10},        {"battery25.png", 30, 12},
      {"battery50.png", 30, 13},   {"battery75.png", 30, 14},       {"battery100.png", 30, 15},
      {"last.png", 16, 10},        {"last-blue.png", 16, 11},       {"next.png", 17, 10},
      {"next-blue.png", 17, 11},   {"wifi0.png", 21, 10},           {"wifi30.png", 21, 11},
      {"wifi60.png", 21, 12},      {"wifi100.png", 21, 13},         {"ethernet.png", 19, 10},
      {"ethernet-blue.png", 19, 11},
  };
  return files;
}

// SetUp writes the pictures, then zeroes the hardware flags and the layout tables. Tests then set
// their ro.fac.* properties and call MidScrInit themselves.
class ScreenTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    // The relative folder and the dir_-based path below must be the same folder, or the writes
    // fail. So the working directory has to be dir_ once MidTest::SetUp returns.
    ASSERT_EQ(system("mkdir -p res/statusbar_icon"), 0);
    for (const auto& f : icon_files()) {
      // A single opaque colour fills the picture, because only its size is checked. A 24x15 icon
      // gets 360 pixels.
      std::vector<uint32_t> px(static_cast<size_t>(f.width * f.height), 0xFF2080F0u);
      ASSERT_TRUE(sim::png::write_argb(dir_ + "/res/statusbar_icon/" + f.name, f.width, f.height, px.data()));
    }
    // Starting with nothing fitted keeps flags left by an earlier test from adding icons to this
    // test's layout.
    g_support_battery = g_support_wifi = g_support_modem = g_support_printer = g_support_lan = g_support_radio = 0;
    // Cleared tables mean a stale position or width from the previous test can't pass a position
    // check by chance.
    for (int& w : ICON_WIDTH) w = 0;
    for (int& p : ICON_POSITION) p = 0;
    // entries() reads this log, so it must start empty for each test.
    sim::screen::clear_log();
  }
  void TearDown() override {
    // Some tests already destroy the screen in their body, so in those tests it is destroyed a
    // second time here.
    MidScrDestory();
    MidTest::TearDown();
  }
  static void props(const std::vector<std::pair<const char*, const char*>>& kv) {
    for (const auto& p : kv) OsRegSetValue(p.first, p.second);
  }
  // Draw-log entries that contain `part`.
  static std::vector<std::string> entries(const std::string& part) {
    std::vector<std::string> out;
    // A plain substring match that keeps the log's order. Callers end an x value with a comma, so
    // "img statusbar 25," does not also match x 250.
    for (const auto& e : sim::screen::draw_log())
      if (e.find(part) != std::string::npos) out.push_back(e);
    return out;
  }
};
