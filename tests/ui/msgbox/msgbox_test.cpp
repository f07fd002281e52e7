// Message boxes by id on the simulated screen, with scripted keys and the
// virtual clock; label lookups with and without a printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dmg_display.h"
#include "dmg_ui_hooks.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "ui_env.h"
#include "ui_keypad.h"
#include "ui_layer_hooks.h"
#include "ui_msg.h"
#include "ui_msg_catalogue.h"
#include "xui.h"

using namespace uitest;

namespace {

class MsgBox : public UiEnv {};

std::string boxField(int32_t id, int f) {
  const UiBoxRow* row = uiCatalogueFindBox(id);
  return row && row->field[f] ? utf8(row->field[f]) : std::string();
}

const Drawn* onLine(const std::vector<Drawn>& texts, int line) {
  for (const auto& d : texts)
    if (d.line() == line) return &d;
  return nullptr;
}

}  // namespace

// Each wait mode against each key; a digit pressed first is ignored.
TEST_F(MsgBox, WaitModesAndKeys) {
  struct Case {
    uint8_t mode;
    const char* key;
    int result;
  };
  const Case cases[] = {
      {2, "enter", UI_MSG_ENTER}, {2, "cancel", UI_MSG_TIMEOUT}, {2, "back", UI_MSG_TIMEOUT},
      {3, "enter", UI_MSG_ENTER}, {3, "cancel", UI_MSG_ESC},     {3, "back", UI_MSG_TIMEOUT},
      {4, "enter", UI_MSG_ENTER}, {4, "cancel", UI_MSG_ESC},     {4, "back", UI_MSG_BACK},
  };
  for (const auto& c : cases) {
    resetScript();
    script({"5", c.key});
    uint64_t t0 = sim::clock::mono_ms();
    EXPECT_EQ(uiDisplayShowMessageWithID(8, c.mode, 5000), c.result) << int(c.mode) << " " << c.key;
    uint64_t waited = sim::clock::mono_ms() - t0;
    // A key the mode takes ends the wait at once; others leave it to time out.
    if (c.result == UI_MSG_TIMEOUT)
      EXPECT_GE(waited, 5000u) << int(c.mode) << " " << c.key;
    else
      EXPECT_LT(waited, 1000u) << int(c.mode) << " " << c.key;
  }
}

TEST_F(MsgBox, TimeOutOnTheVirtualClock) {
  for (uint8_t mode : {2, 3, 4}) {
    uint64_t t0 = sim::clock::mono_ms();
    EXPECT_EQ(uiDisplayShowMessageWithID(30, mode, 20000), UI_MSG_TIMEOUT);
    uint64_t waited = sim::clock::mono_ms() - t0;
    EXPECT_GE(waited, 20000u);
    EXPECT_LT(waited, 21000u);
  }
}

TEST_F(MsgBox, NoWaitModesReturnAtOnceAndLeaveTheBox) {
  for (uint8_t mode : {0, 1, 5, 200}) {
    uint64_t t0 = sim::clock::mono_ms();
    EXPECT_EQ(uiDisplayShowMessageWithID(6, mode, 5000), UI_MSG_TIMEOUT);
    EXPECT_LT(sim::clock::mono_ms() - t0, 1000u);
    const auto shown = screenTexts();
    const Drawn* line = onLine(shown, 3);
    ASSERT_NE(line, nullptr) << int(mode);
    EXPECT_EQ(line->text, boxField(6, 2));
  }
}

// Title on row 0, lines 1 to 3 on rows 2 to 4, centred; row 1 empty.
TEST_F(MsgBox, LayoutOfAThreeLineBox) {
  EXPECT_EQ(uiDisplayShowMessageWithID(11, 0, 0), UI_MSG_TIMEOUT);
  const auto shown = screenTexts();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(onLine(shown, 1), nullptr);
  for (int f = 0; f < 4; ++f) {
    const Drawn* d = onLine(shown, f == 0 ? 0 : f + 1);
    ASSERT_NE(d, nullptr) << f;
    EXPECT_EQ(d->text, boxField(11, f)) << f;
    EXPECT_EQ(d->size, 23);
  }
  // The title is drawn in reverse video: a filled band behind row 0.
  bool band = false;
  for (const auto& e : drawLog())
    if (e.rfind("rect root 0,0 ", 0) == 0 && e.find("fill=1") != std::string::npos) band = true;
  EXPECT_TRUE(band);
  if (const char* keep = std::getenv("POSVANE_UI_SCREEN_PNG")) {
    EXPECT_TRUE(sim::screen::save_png(keep));
  }
}

TEST_F(MsgBox, IdWithoutEntryShowsABlankScreenAndStillWaits) {
  for (int32_t id : {3, 608, 1, 9999}) {
    resetScript();
    script({"enter"});
    EXPECT_EQ(uiDisplayShowMessageWithID(id, 3, 5000), UI_MSG_ENTER) << id;
    EXPECT_TRUE(screenTexts().empty()) << id;
  }
}

// The device API's notices reach the toolkit only through the table it
// registers: each shows its box, and with no table nothing is drawn.
TEST_F(MsgBox, DeviceNoticesShowTheirBoxesThroughTheRegisteredTable) {
  const struct {
    DmgUiNotice notice;
    int32_t box;
  } cases[] = {{DMG_UI_PLEASE_WAIT, 30},    {DMG_UI_GPRS_SEARCH, 31},     {DMG_UI_DIALLING, 588},
               {DMG_UI_NO_OUTSIDE_LINE, 607}, {DMG_UI_WIFI_SEARCHING, 573}, {DMG_UI_WIFI_NO_NETWORK, 542},
               {DMG_UI_WIFI_CONNECTING, 572}, {DMG_UI_WIFI_CONNECT_FAILED, 541}};
  uiRegisterDeviceHooks();
  for (const auto& c : cases) {
    EXPECT_EQ(dmgUi_Show(c.notice, 0, 5000), UI_MSG_TIMEOUT) << c.box;
    const auto shown = screenTexts();
    for (int f = 0; f < 4; ++f) {
      std::string want = boxField(c.box, f);
      want.erase(want.find_last_not_of(' ') + 1);  // drawn without trailing blanks
      if (want.empty()) continue;
      const Drawn* d = onLine(shown, f == 0 ? 0 : f + 1);
      ASSERT_NE(d, nullptr) << c.box << " field " << f;
      EXPECT_EQ(d->text, want) << c.box << " field " << f;
    }
  }
  script({"cancel"});
  char key[8] = "old";
  EXPECT_EQ(dmgUi_AskWifiKey(1, 7, key), UI_PAGE_CANCEL);
  EXPECT_STREQ(key, "old");
  bool titled = false;  // label 539
  for (const auto& d : drawnTexts()) titled = titled || d.text == "WIFI";
  EXPECT_TRUE(titled);
  dmgUi_SetHooks(nullptr);
  dmgDisp_ClearScreen(255);
  EXPECT_EQ(dmgUi_Show(DMG_UI_PLEASE_WAIT, 3, 5000), 1);
  EXPECT_EQ(dmgUi_AskWifiKey(1, 7, key), 2);
  EXPECT_TRUE(screenTexts().empty());
}

TEST_F(MsgBox, RecordFieldsTheEntryDoesNotNameStayAsTheyWere) {
  MsgRecord rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.line1, "kept");
  std::strcpy(rec.line3, "kept too");
  uiMsgGetMsg_2(6, &rec);  // title and line 2 only
  EXPECT_STREQ(rec.line1, "kept");
  EXPECT_STREQ(rec.line3, "kept too");
  EXPECT_EQ(utf8(rec.title), boxField(6, 0));
  EXPECT_EQ(utf8(rec.line2), boxField(6, 2));
  MsgRecord before = rec;
  uiMsgGetMsg_2(608, &rec);
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
}

TEST_F(MsgBox, LabelLookups) {
  char out[31];
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(uiMsgGetMessage(139, 0, out), 0);
  EXPECT_EQ(utf8(out), "پيش شماره");  // stored with a leading blank
  std::strcpy(out, "caller");
  EXPECT_EQ(uiMsgGetMessage(79, 0, out), 0);
  EXPECT_STREQ(out, "caller");
  EXPECT_EQ(uiMsgGetMessage(617, 0, out), 1);
  EXPECT_EQ(uiMsgGetMessage(1, 0, out), 1);
  EXPECT_EQ(uiMsgGetMessage(101, 0, out), 1);  // a gap
  EXPECT_STREQ(out, "caller");
  EXPECT_EQ(uiMsgGetMessage(8, 0, out), 0);
  EXPECT_EQ(utf8(out), "قبض برق");
  EXPECT_NE(utf8(out), boxField(8, 1));  // the same number names the paper box
}

TEST_F(MsgBox, PrinterlessLabelVariants) {
  struct Case {
    int32_t id;
    const char* withPrinter;
    const char* without;
  };
  const Case cases[] = {{20, "آدرس شبکه سرور", "آدرس سرور"},
                        {505, "پيگيري/مرجع", "پ/م"},
                        {525, "رمز شارژ", "رمز"},
                        {526, "سريال شارژ", "سريال"},
                        {581, "کدکارتخوان/پايانه", "کارتخوان/پايانه"},
                        {12, "ريال", "ريال"}};
  for (const auto& c : cases) {
    char out[31] = {};
    overrides().noPrinter = 0;
    ASSERT_EQ(uiMsgGetMessage(c.id, 0, out), 0);
    EXPECT_EQ(utf8(out), c.withPrinter) << c.id;
    overrides().noPrinter = 1;
    ASSERT_EQ(uiMsgGetMessage(c.id, 0, out), 0);
    EXPECT_EQ(utf8(out), c.without) << c.id;
  }
}

// Keys pressed before the box opens are flushed; an ignored key does not
// restart the time-out.
TEST_F(MsgBox, EarlyKeysAreFlushedAndIgnoredKeysDoNotRestartTheWait) {
  post({"enter"});
  uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(uiDisplayShowMessageWithID(2, 2, 3000), UI_MSG_TIMEOUT);
  EXPECT_GE(sim::clock::mono_ms() - t0, 3000u);
  script({"1", "2", "3", "up", "down"});
  t0 = sim::clock::mono_ms();
  EXPECT_EQ(uiDisplayShowMessageWithID(2, 3, 3000), UI_MSG_TIMEOUT);
  uint64_t waited = sim::clock::mono_ms() - t0;
  EXPECT_GE(waited, 3000u);
  EXPECT_LT(waited, 3500u);
}

// Every box of the catalogue fits the screen: a centred line wider than the
// screen would start left of its edge, and the last row ends above the bottom.
TEST_F(MsgBox, EveryBoxOfTheCatalogueFitsTheScreen) {
  size_t count = 0;
  const UiBoxRow* rows = uiCatalogueBoxes(&count);
  ASSERT_GT(count, 100u);
  const int height = XuiRootCanvas()->height;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(uiDisplayShowMessageWithID(rows[i].id, 0, 0), UI_MSG_TIMEOUT);
    for (const Drawn& d : screenTexts()) {
      EXPECT_GE(d.x, 0) << "box " << rows[i].id << ": " << d.text;
      EXPECT_LE(d.y + d.size, height) << "box " << rows[i].id << ": " << d.text;
    }
  }
}
