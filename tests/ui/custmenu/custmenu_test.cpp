// The graphical customer menu: the gate before it, the frame's rectangles,
// key moves, digits, Enter, cancel, the 20-second time-out, the charge-kind
// follow-up and the pre-dial.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfg_records.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "ui_custmenu.h"
#include "ui_env.h"
#include "ui_menu_texts.h"
#include "ui_msg_catalogue.h"

using namespace uitest;

namespace {

class CustMenu : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    activeTerminal();
  }
};

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The orange bars drawn on the page canvas since the log was last cleared,
// in order (the root's reverse-video bands share the colour).
std::vector<Rect> frameBars() {
  std::vector<Rect> out;
  for (const auto& e : drawLog()) {
    int x, y, w, h, fill;
    char win[32];
    if (std::sscanf(e.c_str(), "rect %31s %d,%d %dx%d color=FFFBA90C fill=%d", win, &x, &y, &w, &h, &fill) == 6 &&
        std::strncmp(win, "canvas#", 7) == 0)
      out.push_back({x, y, w, h});
  }
  return out;
}

// The four bars around a target with margins 5.
std::vector<Rect> barsAround(int x, int y, int w, int h) {
  int l = x - 5, t = y - 5, r = x + w + 5, b = y + h + 5;
  return {{l, t, r - l, y - t}, {l, t, x - l, b - t}, {l, y + h, r - l, b - y - h}, {x + w, t, r - x - w, b - t}};
}

bool boxShown(int32_t id) {
  const UiBoxRow* row = uiCatalogueFindBox(id);
  std::string line = utf8(row->field[1]);
  for (const auto& d : drawnTexts())
    if (d.text == line) return true;
  return false;
}

}  // namespace

TEST_F(CustMenu, FrameRectanglesAndMoves) {
  MenuEventId id = 0;
  script({"down"});  // at the start
  script({"down"});  // after each move the queue is emptied
  script({"down"});
  script({"down"});  // four moves: back on item 0
  script({"up"});    // up from item 0: item 3
  script({"cancel"});
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 1);
  auto bars = frameBars();
  ASSERT_EQ(bars.size(), 24u);  // six frames of four bars
  auto expect = [&](size_t frame, std::vector<Rect> want) {
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(bars[frame * 4 + i] == want[i]) << frame << "/" << i;
  };
  expect(0, barsAround(30, 17, 85, 95));    // the first frame is 85 wide
  expect(1, barsAround(210, 17, 100, 95));  // moves draw 100 wide
  expect(2, barsAround(30, 117, 100, 95));
  expect(3, barsAround(210, 117, 100, 95));
  expect(4, barsAround(30, 17, 100, 95));
  expect(5, barsAround(210, 117, 100, 95));
}

TEST_F(CustMenu, EnterDigitsAndTheChargeKind) {
  MenuEventId id = 0;
  script({"down"});
  script({"enter"});  // the framed item
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 0);
  EXPECT_EQ(id, 2);
  for (int digit = 1; digit <= 3; ++digit) {
    resetScript();
    script({std::to_string(digit).c_str()});
    EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 0);
    EXPECT_EQ(id, digit);
  }
  // Digit 4 ends the page with the charge item; the charge-kind menu follows
  // (its key is handed over when the page empties the queue on leaving).
  resetScript();
  script({"4"});
  script({"2"});
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 0);
  EXPECT_EQ(id, 101);
  resetScript();
  script({"4"});
  script({"cancel"});
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 0);  // the pre-dial reported 0
  EXPECT_EQ(id, -1);
}

TEST_F(CustMenu, IgnoredKeysCancelAndPreDial) {
  MenuEventId id = 0;
  script({"5", "6", "7", "8", "9", "cancel"});  // codes 6 to 10 are ignored
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 1);
  overrides().preDial = 3;
  resetScript();
  script({"1"});
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 1);
  EXPECT_EQ(id, 1);
}

TEST_F(CustMenu, TimeOutAfterTwentySecondsWhateverTheKeys) {
  MenuEventId id = 77;
  script({"down"});
  script({"up"});
  script({"down"});
  uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 2);
  uint64_t waited = sim::clock::mono_ms() - t0;
  EXPECT_GE(waited, 20000u + 5000u - 10u);  // the page (10 ms ticks), then the box's own 5 s
  EXPECT_LT(waited, 26000u);
  EXPECT_TRUE(boxShown(142));
  EXPECT_EQ(id, 77);
}

TEST_F(CustMenu, GateBeforeThePage) {
  struct Case {
    uint8_t keys, active;
    int battery;
    int32_t box;
  };
  const Case cases[] = {{0, 1, 5, 105}, {0, 0, 0, 105}, {1, 0, 5, 90}, {1, 1, 1, 107}};
  for (const auto& c : cases) {
    sim::screen::clear_log();
    resetScript();
    sGVar.terminal.byKeysInjected = c.keys;
    sGVar.terminal.byTerminalActive = c.active;
    overrides().battery = c.battery;
    MenuEventId id = 0;
    EXPECT_EQ(menuShowCustomerMenu(&id, nullptr), 1) << c.box;
    EXPECT_TRUE(boxShown(c.box)) << c.box;
    EXPECT_TRUE(frameBars().empty()) << c.box;
  }
}

TEST_F(CustMenu, BuiltOnceAndButtonsInTwoRows) {
  MenuEventId id = 0;
  script({"1"});
  ASSERT_EQ(menuShowCustomerMenu(&id, nullptr), 0);
  std::vector<std::string> buttons;
  for (const auto& e : drawLog())
    if (e.rfind("create button", 0) == 0) buttons.push_back(e.substr(e.find(" on ")));
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_NE(buttons[0].find(" 30,-9 95x127"), std::string::npos) << buttons[0];
  EXPECT_NE(buttons[1].find(" 210,-9 95x127"), std::string::npos) << buttons[1];
  EXPECT_NE(buttons[2].find(" 30,91 95x127"), std::string::npos) << buttons[2];
  EXPECT_NE(buttons[3].find(" 210,91 95x127"), std::string::npos) << buttons[3];
  ASSERT_NE(g_items[0].image, nullptr);
  XuiImg* first = g_items[0].image;
  sim::screen::clear_log();
  resetScript();
  script({"2"});
  ASSERT_EQ(menuShowCustomerMenu(&id, nullptr), 0);
  EXPECT_EQ(g_items[0].image, first);
  for (const auto& e : drawLog()) EXPECT_NE(e.rfind("create", 0), 0u) << e;
  // The titles were made UTF-8 for the buttons.
  EXPECT_STRNE(g_items[0].title, ui::text::kCustItem1);
  // The page as the cardholder sees it with the frame on item 2.
  XuiShowWindow(g_menuWindow[0], 1, 0);
  btnSelect(g_menuWindow[0], g_items[1].x, g_items[1].y, 100, 95, 5, 5);
  std::string text = asciiDigits(sim::screen::text());
  for (const char* title : {"1.خريد", "2.موجودي", "3.قبض", "4.شارژ"})
    EXPECT_NE(text.find(title), std::string::npos) << title << " in " << text;
  if (const char* keep = std::getenv("POSVANE_UI_SCREEN_PNG")) {
    EXPECT_TRUE(sim::screen::save_png(keep));
  }
  hideMenu();
}
