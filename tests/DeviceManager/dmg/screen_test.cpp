// Display lines, key waits, key tones and printing of the device API on the
// simulated screen, key queue and printer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_keypad.h"
#include "dmg_print.h"
#include "ft.h"
#include "iconv_cmd.h"
#include "osal_prn.h"
#include "printf.h"
#include "screen_printer_fixture.h"
#include "osal.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "ui.h"
#include "xui.h"

namespace {

class DmgScreenTest : public ScreenPrinterTest {
 protected:
  void SetUp() override {
    ScreenPrinterTest::SetUp();
    sim::screen::clear_log();
  }
  static std::vector<std::string> entries(const std::string& part) {
    std::vector<std::string> out;
    for (const auto& e : sim::screen::draw_log())
      if (e.find(part) != std::string::npos) out.push_back(e);
    return out;
  }
  static int width() { return XuiRootCanvas()->width; }
};

TEST_F(DmgScreenTest, ClearingLines) {
  const struct {
    uint16_t line;
    const char* entry;  // null: nothing is drawn
  } cases[] = {
      {0, "clear root 0,0 "},
      {3, "clear root 0,84 "},
      {6, "clear root 0,168 "},
      {7, nullptr},
      {8, nullptr},
      {254, nullptr},
  };
  for (const auto& c : cases) {
    sim::screen::clear_log();
    dmgDisp_ClearScreen(c.line);
    if (c.entry) {
      const auto e = entries(c.entry);
      ASSERT_EQ(e.size(), 1u) << c.line;
      EXPECT_NE(e[0].find(std::to_string(width()) + "x28"), std::string::npos) << e[0];
    } else {
      EXPECT_TRUE(sim::screen::draw_log_without("statusbar").empty()) << c.line;
    }
  }
  sim::screen::clear_log();
  dmgDisp_ClearScreen(255);
  EXPECT_EQ(entries("clear root 0,0 " + std::to_string(width()) + "x").size(), 1u);
}

TEST_F(DmgScreenTest, AttributesDrawOncePerAlignmentBit) {
  const int size = 23;
  const int w = XuiTextWidth(sg_font, size, "Total");
  const int wr = XuiTextWidth(sg_font, size, "Total ");
  const std::string left = "text root 0,";
  const std::string centre = "text root " + std::to_string((width() - w) / 2) + ",";
  const std::string right = "text root " + std::to_string(width() - wr) + ",";
  const struct {
    uint16_t attr;
    std::vector<std::string> texts;  // in drawing order
    bool band;                       // the reverse-video band
  } cases[] = {
      {0x01, {left}, false},
      {0x02, {right}, false},
      {0x04, {centre}, false},
      {0x14, {centre}, true},          // centred in reverse video
      {0x10, {}, false},               // reverse alone draws nothing
      {0x07, {left, right, centre}, false},
      {0x00, {}, false},
  };
  for (const auto& c : cases) {
    sim::screen::clear_log();
    dmgDisp_DisplayTextAtLine(2, 0, "Total", c.attr, 0, size);
    std::vector<std::string> texts = entries("text root ");
    ASSERT_EQ(texts.size(), c.texts.size()) << c.attr;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].rfind(c.texts[i], 0), 0u) << texts[i];
    EXPECT_EQ(entries("color=FFFBA90C").size(), c.band ? 1u : 0u) << c.attr;
  }
  // Reverse video is off again after each line.
  sim::screen::clear_log();
  dmgDisp_DisplayTextAtLine(3, 0, "Total", 0x01, 0, size);
  EXPECT_TRUE(entries("color=FFFBA90C").empty());
  // A long text is cut to the line's 199 bytes.
  sim::screen::clear_log();
  dmgDisp_DisplayTextAtLine(1, 0, std::string(300, 'W').c_str(), 0x01, 0, size);
  const auto t = entries("text root ");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NE(t[0].find("\"" + std::string(199, 'W') + "\""), std::string::npos);
  EXPECT_EQ(t[0].find(std::string(200, 'W')), std::string::npos);
}

TEST_F(DmgScreenTest, TextWidthAndHelpers) {
  EXPECT_EQ(dmgDisp_GetTextSize("Terminal"), XuiTextWidth(sg_font, DMG_DEFAULT_FONT_SIZE, "Terminal"));
  EXPECT_GT(dmgDisp_GetTextSize("Terminal"), dmgDisp_GetTextSize("T"));
  EXPECT_EQ(dmgDisp_HasEnglishChar("\xd3\xe1\xc7\xe3 x"), 1);
  EXPECT_EQ(dmgDisp_HasEnglishChar("1234 \xd3"), 0);
  EXPECT_EQ(dmgDisp_TextZoom(3), 3);
  const struct {
    const char* in;
    int mode, width;
    const char* out;
    int result;
  } cases[] = {
      {"abcdefg", 1, 5, "abcdefg   ", 0},  // last piece "fg" of 5 at the start
      {"abcdefg", 2, 5, "abcde   fg", 0},  // at the end
      {"abcdefg", 4, 5, "abcde fg  ", 0},  // 5/2 - 2/2 = 1
      {"abcde", 1, 5, "abcde", 0},         // whole pieces: unchanged
      {"abc", 3, 5, "abc", -1},
      {"abc", 1, 0, "abc", -1},            // no division by a zero width
  };
  for (const auto& c : cases) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_EQ(alignString(buf, c.mode, c.width, sizeof buf), c.result) << c.in << c.mode;
    EXPECT_STREQ(buf, c.out) << c.in << c.mode;
  }
  char small[8] = "abcdefg";
  EXPECT_EQ(alignString(small, 1, 5, sizeof small), -1);  // would not fit its buffer
  EXPECT_EQ(alignString(nullptr, 1, 5, 8), -1);
}

TEST_F(DmgScreenTest, KeyWaitsOnTheVirtualClock) {
  sim::clock::set_virtual(true, 0);
  // No key within 10 s: 100 polls of 100 ms.
  sim::keys::post(2);  // pressed before the wait: dropped
  uint64_t t0 = sim::clock::mono_ms();
  uint8_t key = 0xEE;
  EXPECT_EQ(dmgKeypad_WaitForKey(10000, &key), 0);
  EXPECT_EQ(sim::clock::mono_ms() - t0, 10000u);
  EXPECT_EQ(key, 0xEE);
  // Beyond 16 bits of milliseconds the wait still ends on time.
  t0 = sim::clock::mono_ms();
  EXPECT_EQ(dmgKeypad_WaitForKey(70000, nullptr), 0);
  EXPECT_EQ(sim::clock::mono_ms() - t0, 70000u);
  // A key during the first 100 ms is seen at the end of the first poll.
  sim::fault::set("XuiHasKey", 1, 1);
  sim::fault::set("XuiGetKey", 28, 1);  // Enter
  t0 = sim::clock::mono_ms();
  EXPECT_EQ(dmgKeypad_WaitForKey(10000, &key), 1);
  EXPECT_EQ(key, 13);
  EXPECT_EQ(sim::clock::mono_ms() - t0, 100u);
  // Waiting for ever takes the next key at once.
  sim::keys::post(3);
  sim::fault::set("XuiGetKey", 3, 1);
  EXPECT_EQ(dmgKeypad_WaitForKey(DMG_WAIT_FOREVER, &key), 1);
  EXPECT_EQ(key, '2');
  // Keys waiting, read and flushed.
  sim::keys::post(11);
  EXPECT_EQ(dmgKeypad_KeyPressed(), 1);
  EXPECT_EQ(dmgKeypad_GetKey(), '0');
  EXPECT_EQ(dmgKeypad_KeyPressed(), 0);
  sim::keys::post(11);
  dmgKeypad_Flush();
  EXPECT_EQ(dmgKeypad_KeyPressed(), 0);
}

TEST_F(DmgScreenTest, KeyTonesByModel) {
  ASSERT_EQ(system("mkdir -p sys/devices/platform/keypad && : > sys/devices/platform/keypad/buzzer_keypad_enable"), 0);
  auto buzzer = [] {
    std::ifstream f("sys/devices/platform/keypad/buzzer_keypad_enable");
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  OsRegSetValue("ro.fac.mach", "J9M");
  dmgKeypad_SoundOff();
  EXPECT_EQ(buzzer(), "0");
  dmgKeypad_SoundOn();
  EXPECT_EQ(buzzer(), "1");
  OsRegSetValue("ro.fac.mach", "J7R");
  sim::clear_events();
  dmgKeypad_SoundOff();
  dmgKeypad_SoundOn();
  std::string tones;
  for (const auto& e : sim::events())
    if (e.kind == "keytone") tones += e.detail + ";";
  EXPECT_EQ(tones, "on=0 volume=25;on=1 volume=25;");
}

TEST_F(DmgScreenTest, BeepAndBacklight) {
  sim::clear_events();
  dmgBasic_Beep(0x0107, 500);  // the low byte is the tone
  dmgBasic_Beep(6, 200);
  dmgBasic_BackLightOn();
  std::string seen;
  for (const auto& e : sim::events()) seen += e.kind + " " + e.detail + ";";
  EXPECT_NE(seen.find("beep tone=7 ms=500;beep tone=6 ms=200;"), std::string::npos) << seen;
  EXPECT_NE(seen.find("brightness"), std::string::npos) << seen;
}

TEST_F(DmgScreenTest, TerminalModelCodes) {
  const struct {
    const char* mach;
    const char* model;
  } cases[] = {{"J9M", "J9M"}, {"j7r", "J7R"}, {"W9H3", "W9H3"}, {"Q2", "keep"}, {"", "keep"}};
  for (const auto& c : cases) {
    OsRegSetValue("ro.fac.mach", c.mach);
    char out[5] = "keep";
    dmgBasic_GetTerminalModel(out);
    EXPECT_STREQ(out, c.model) << c.mach;
  }
}

TEST_F(DmgScreenTest, PrintStartCodes) {
  const struct {
    int state, code;
  } table[] = {{0, 0},    {1, 14},   {2, 20},   {3, 15},   {4, 19}, {8, 16},
               {240, 17}, {252, 18}, {254, 13}, {5, -1},   {255, -1}};
  for (const auto& c : table) EXPECT_EQ(dmg::print_start_code(c.state), c.code) << c.state;
  // Through the printer: out of paper (state 2) and a page too large (254).
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  sim::fault::set("OsPrnStart", -3702, 1);
  EXPECT_EQ(dmgPrn_StartPrinting(), 20);
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  sim::fault::set("OsPrnStart", -3705, 1);
  EXPECT_EQ(dmgPrn_StartPrinting(), 13);
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  sim::fault::set("OsPrnStart", -1004, 1);  // busy: state 5
  EXPECT_EQ(dmgPrn_StartPrinting(), -1);
  // Paper check: states 2, 4 and 8 mean no printing.
  const struct {
    int platform;
    int result;
  } paper[] = {{0, 1}, {-3702, 0}, {-3704, 0}, {-3701, 1}};
  for (const auto& c : paper) {
    simctl::prn::set_status(c.platform);
    EXPECT_EQ(dmgPrn_CheckPrinterPaper(), c.result) << c.platform;
  }
  simctl::prn::set_status(0);
}

TEST_F(DmgScreenTest, PrintedPageTranscript) {
  const std::string persian = testsupport::Iconv("UTF-8", "CP1256", "مبلغ 125");
  ASSERT_FALSE(persian.empty());
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  // The digit style follows bit 0x08 (Latin digits when set).
  EXPECT_EQ(dmgPrn_SetPrinterBuffer("  Terminal 42  ", 1, 24, 0x08), 0);
  EXPECT_EQ(GetArNumberType(), 0);
  EXPECT_EQ(dmgPrn_SetPrinterBuffer("Serial 7", 1, 24, 0), 0);
  EXPECT_EQ(GetArNumberType(), 1);
  EXPECT_EQ(dmgPrn_SetPrinterBuffer(persian.c_str(), 1, 24, 0), 0);
  EXPECT_EQ(dmgPrn_PrintLine("Amount", "1000", 24, 0x08), 0);
  EXPECT_EQ(dmgPrn_PrintLine("Date", "2026", 24, 0x18), 0);
  ASSERT_EQ(dmgPrn_StartPrinting(), 0) << logs();
  const auto pages = sim::printer::printed_pages();
  ASSERT_EQ(pages.size(), 1u);
  std::ifstream f(pages[0] + ".txt");
  const std::string text(std::istreambuf_iterator<char>(f), {});
  // Latin texts as they are (blanks at the ends trimmed), Persian converted
  // with its digits, a reverse line as one "label:value" text.
  EXPECT_NE(text.find("Terminal 42 "), std::string::npos) << text;
  EXPECT_EQ(text.find("  Terminal"), std::string::npos) << text;
  EXPECT_NE(text.find("Serial 7"), std::string::npos) << text;
  EXPECT_NE(text.find("مبلغ ۱۲۵"), std::string::npos) << text;
  EXPECT_NE(text.find("Amount"), std::string::npos) << text;
  EXPECT_NE(text.find("Date:2026"), std::string::npos) << text;
}

TEST_F(DmgScreenTest, WideTextsWrapThroughTheCallbacks) {
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  FtFontSize(24);
  // A text just within the paper's width is printed whole; a wider one in
  // pieces, each no wider than the paper.
  std::string fits = "W";
  while (Calc_Callback((fits + "W").c_str(), static_cast<int>(fits.size() + 1)) <= DMG_PRINT_WIDTH) fits += "W";
  PrintAutoWrapLine(fits.c_str());
  FtPrnStr("\n");
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "word" + std::to_string(i) + " ";
  EXPECT_GT(Calc_Callback(wide.c_str(), static_cast<int>(wide.size())), 600);
  PrintAutoWrapLine(wide.c_str());
  ASSERT_EQ(dmgPrn_StartPrinting(), 0);
  std::ifstream f(sim::printer::printed_pages().at(0) + ".txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fits);
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_LE(Calc_Callback(lines[i].c_str(), static_cast<int>(lines[i].size())), DMG_PRINT_WIDTH) << lines[i];
  // The width callback takes texts longer than any fixed scratch buffer.
  const std::string long_text(3000, 'i');
  EXPECT_GT(Calc_Callback(long_text.c_str(), 3000), Calc_Callback(long_text.c_str(), 500));
  EXPECT_EQ(Calc_Callback(long_text.c_str(), 0), 0);
}

TEST_F(DmgScreenTest, LineFeedAndReverseBand) {
  EXPECT_EQ(dmgPrn_LineFeed(0), 0);  // nothing fed, but a page is started
  EXPECT_EQ(sim::printer::printed_pages().size(), 1u);
  // The band's blank width cannot be measured: no division, no band.
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  sim::fault::set("FtGetStrArea", -1);
  EXPECT_EQ(dmgPrn_SetPrinterBuffer("Total", 1, 24, 0x10), 0);
  sim::fault::clear();
  EXPECT_EQ(dmgPrn_StartPrinting(), 0);
}

}  // namespace
