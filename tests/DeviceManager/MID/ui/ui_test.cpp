// Screen: status-bar layout and icons, the clock, the threads' life, text
// lines against iconv and GNU FriBidi, and the legacy calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../mid_test_support.h"
#include "iconv_cmd.h"
#include "printf.h"
#include "screen_fixture.h"

namespace {
using Screen = ScreenTest;

const char* const kHardware[] = {"ro.fac.battery", "ro.fac.wifi", "ro.fac.modem", "ro.fac.printer",
                                 "ro.fac.eth",     "ro.fac.radio", "ro.fac.mach"};

TEST_F(Screen, StatusBarLayoutFollowsTheHardware) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> props;
    std::vector<std::pair<int, int>> positions;  // {icon id, x}
    std::vector<int> absent;
    int extra_threads;  // clock, and battery when fitted
  };
  const Case cases[] = {
      {"nothing fitted", {}, {{ICON_ICCARD, 0}, {ICON_DOWN, 320 - 17}, {ICON_UP, 320 - 17 - 5 - 16}},
       {ICON_PHONE, ICON_SIGNAL, ICON_PRINTER, ICON_BATTERY, ICON_WIFI, ICON_ETHERNET}, 1},
      {"everything fitted",
       {{"ro.fac.battery", "1"}, {"ro.fac.wifi", "1"}, {"ro.fac.modem", "1"}, {"ro.fac.printer", "TP"},
        {"ro.fac.eth", "1"}, {"ro.fac.radio", "RU509"}},
       {{ICON_PHONE, 0}, {ICON_SIGNAL, 25}, {ICON_ETHERNET, 54}, {ICON_WIFI, 78}, {ICON_ICCARD, 104},
        {ICON_BATTERY, 290}, {ICON_PRINTER, 267}, {ICON_DOWN, 245}, {ICON_UP, 224}},
       {},
       2},
      {"Ethernet \"0\" absent, radio \"0\" present",
       {{"ro.fac.eth", "0"}, {"ro.fac.radio", "0"}},
       {{ICON_SIGNAL, 0}, {ICON_ICCARD, 29}, {ICON_DOWN, 303}, {ICON_UP, 282}},
       {ICON_ETHERNET},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* p : kHardware) OsRegSetValue(p, "");
    props(c.props);
    g_support_battery = g_support_wifi = g_support_modem = g_support_printer = g_support_lan = g_support_radio = 0;
    ASSERT_EQ(MidScrInit(), 0);
    EXPECT_EQ(MidScrThreadsRunning(), c.extra_threads);
    for (const auto& p : c.positions) {
      EXPECT_TRUE(is_icon_exist(p.first)) << "icon " << p.first;
      EXPECT_EQ(ICON_POSITION[p.first], p.second) << "icon " << p.first;
    }
    for (int id : c.absent) EXPECT_FALSE(is_icon_exist(id)) << "icon " << id;
    MidScrDestory();
    EXPECT_EQ(MidScrThreadsRunning(), 0);
  }
}

TEST_F(Screen, IconStatesPickTheirPictures) {
  props({{"ro.fac.battery", "1"}, {"ro.fac.radio", "1"}, {"ro.fac.modem", "1"}, {"ro.fac.wifi", "1"}});
  ASSERT_EQ(MidScrInit(), 0);
  MidStatusbarStopThreads();  // only the calls below draw
  struct Case {
    unsigned char id, state;
    const char* picture;  // "" draws nothing
  };
  const Case cases[] = {
      {ICON_SIGNAL, 9, "24x15"},  {ICON_SIGNAL, 3, "24x13"}, {ICON_PHONE, 7, "20x12"}, {ICON_PHONE, 1, "20x11"},
      {ICON_WIFI, 4, ""},         {ICON_WIFI, 3, "21x13"},   {ICON_BATTERY, 1, "30x10"}, {ICON_BATTERY, 9, "30x15"},
      {ICON_ICCARD, 1, ""},       {ICON_LOCK, 1, ""},        {ICON_UP, 1, "16x11"},      {ICON_PRINTER, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MidIconPath(ICON_SIGNAL, 9), std::string("./res/statusbar_icon/mobile100.png"));
    sim::screen::clear_log();
    ScrSetIcon(c.id, c.state);
    const auto imgs = entries("img statusbar " + std::to_string(ICON_POSITION[c.id]) + ",");
    if (*c.picture) {
      ASSERT_EQ(imgs.size(), 1u) << int(c.id) << "/" << int(c.state);
      EXPECT_NE(imgs[0].find(c.picture), std::string::npos) << imgs[0];
    } else {
      EXPECT_TRUE(imgs.empty()) << int(c.id) << "/" << int(c.state);
    }
  }
  // State 0 clears the icon's column first; another state draws over it.
  const std::string column = "clear statusbar " + std::to_string(ICON_POSITION[ICON_BATTERY]) + ",0 30x40";
  sim::screen::clear_log();
  ScrSetIcon(ICON_BATTERY, 1);
  EXPECT_TRUE(entries(column).empty());
  ScrSetIcon(ICON_BATTERY, 0);
  EXPECT_EQ(entries(column).size(), 1u);
  // A picture that does not load is logged and nothing is drawn.
  ASSERT_EQ(remove("res/statusbar_icon/wifi60.png"), 0);
  sim::screen::clear_log();
  ScrSetIcon(ICON_WIFI, 2);
  EXPECT_TRUE(entries("img statusbar").empty());
  EXPECT_NE(logs().find("can't find icon:./res/statusbar_icon/wifi60.png"), std::string::npos);
}

// The project's own status-bar pictures (res/statusbar_icon, drawn by
// tools/pictures): every picture the bar names is there and fits the bar,
// nothing is reported missing, and with everything fitted the two groups of
// icons stay clear of the clock between them.
TEST_F(Screen, TheProjectsPicturesCoverTheStatusBar) {
  const std::string pictures = std::string(POSVANE_SOURCE_DIR) + "/res/statusbar_icon";
  ASSERT_EQ(system(("cp '" + pictures + "'/*.png res/statusbar_icon/").c_str()), 0);
  props({{"ro.fac.battery", "1"}, {"ro.fac.wifi", "1"}, {"ro.fac.modem", "1"}, {"ro.fac.printer", "TP"},
         {"ro.fac.eth", "1"}, {"ro.fac.radio", "1"}});
  ASSERT_EQ(MidScrInit(), 0);
  MidStatusbarStopThreads();
  XuiWindow* bar = XuiStatusbarCanvas();
  ASSERT_NE(bar, nullptr);
  for (int id = 0; id < MID_ICON_COUNT; ++id)
    for (int state = 0; state < 10; ++state) {
      const std::string path = MidIconPath(id, state);
      if (path.empty()) continue;
      XuiImg* img = XuiImgLoadFromFile(path.c_str());
      ASSERT_NE(img, nullptr) << path;
      EXPECT_LE(img->height, bar->height) << path;
      XuiImgFree(img);
    }
  for (int id : {ICON_PHONE, ICON_SIGNAL, ICON_ETHERNET, ICON_WIFI, ICON_BATTERY})
    for (unsigned char state = 0; state < 6; ++state) ScrSetIcon(static_cast<unsigned char>(id), state);
  EXPECT_EQ(logs().find("can't find icon"), std::string::npos) << logs();

  sim::screen::clear_log();
  DispTimeForce();
  const auto clock = entries("text statusbar ");
  ASSERT_EQ(clock.size(), 1u);
  const int x = std::atoi(clock[0].c_str() + std::strlen("text statusbar "));
  const size_t quote = clock[0].find('"');
  const std::string text = clock[0].substr(quote + 1, clock[0].find('"', quote + 1) - quote - 1);
  const int width = XuiTextWidth(sg_font, 14, text.c_str());
  EXPECT_LT(ICON_POSITION[ICON_ICCARD] + ICON_WIDTH[ICON_ICCARD], x);
  EXPECT_LT(x + width, ICON_POSITION[ICON_UP]);
}

TEST_F(Screen, ClockShowsTheJalaliDateOnAFixedDay) {
  testsupport::ScopedEnv tz("TZ", "UTC0");
  sim::clock::set_virtual(true, 0);
  sim::clock::set_wall_ms(midtest::utc_ms(2024, 12, 8, 0, 0, 10));
  ASSERT_EQ(MidScrInit(), 0);
  MidStatusbarStopThreads();  // the one-pass drawing alone
  char eng[40];
  GetEngTime(eng);
  EXPECT_STREQ(eng, "1403/09/18     00:00");  // 8 December 2024 is 18 Azar 1403
  sim::screen::clear_log();
  DispTimeForce();  // the first pass draws, even at 00:00
  XuiWindow* bar = XuiStatusbarCanvas();
  ASSERT_NE(bar, nullptr);
  const int w = XuiTextWidth(sg_font, 14, "03/09/18 00:00");
  const std::string at = "text statusbar " + std::to_string((bar->width - w) / 2) + "," + std::to_string((40 - 14) / 2);
  EXPECT_EQ(entries(at + " size=14 color=FFFFFFFF \"03/09/18 00:00\"").size(), 1u);

  sim::clock::set_wall_ms(midtest::utc_ms(2024, 12, 8, 14, 5, 30));
  sim::screen::clear_log();
  DispTimeForce();
  DispTimeForce();  // same minute: drawn once
  EXPECT_EQ(entries("\"03/09/18 14:05\"").size(), 1u);
  sim::clock::advance(40'000);
  DispTimeForce();
  EXPECT_EQ(entries("\"03/09/18 14:06\"").size(), 1u);

  char text[32];
  MidClockText("1403/12/29     23:59", text, sizeof text);
  EXPECT_STREQ(text, "03/12/29 23:59");
}

TEST_F(Screen, ThreadsStartOnceAndStopWithTheScreen) {
  props({{"ro.fac.battery", "1"}});
  OsRegSetValue("sim.battery", "5");  // charging: the picture steps every second
  ASSERT_EQ(MidScrInit(), 0);
  EXPECT_EQ(MidScrThreadsRunning(), 2);  // clock and battery
  ASSERT_EQ(OperScrInit(), 0);  // opening again starts no second set
  EXPECT_EQ(MidScrThreadsRunning(), 2);
  MidScrDestory();
  EXPECT_EQ(MidScrThreadsRunning(), 0);
  ASSERT_EQ(MidScrInit(), 0);  // and a new opening has them again
  EXPECT_EQ(MidScrThreadsRunning(), 2);
}

TEST_F(Screen, MissingFontDrawsNothing) {
  sim::clock::set_virtual(true, 0);  // the 10-second pause costs nothing
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/opt/fonts' && echo broken > '" + dir_ + "/opt/fonts/BYekan.ttf'").c_str()),
            0);
  EXPECT_EQ(MidScrInit(), 1);
  EXPECT_NE(logs().find("No Font File:/opt/fonts/BYekan.ttf"), std::string::npos);
  EXPECT_NE(logs().find("MidScrInit:OperScrInit fail"), std::string::npos);
  EXPECT_EQ(MidScrThreadsRunning(), 0);
  DrawText("Total", 0, 0, 24, 1);
  DrawText("\xD3\xE1\xC7\xE3", 0, 28, 24, 2);
  for (const auto& e : entries("text root")) EXPECT_NE(e.find("nofont"), std::string::npos) << e;
}

TEST_F(Screen, TextLinesAreConvertedAndPlaced) {
  auto run = [](const std::string& cmd) { return shell(cmd); };
  ASSERT_EQ(MidScrInit(), 0);
  XuiWindow* root = XuiRootCanvas();
  ASSERT_NE(root, nullptr);
  // Latin: drawn as it is, centred.
  sim::screen::clear_log();
  DrawText("Total 12", 0, 0, 24, 1);
  const int w = XuiTextWidth(sg_font, 24, "Total 12");
  EXPECT_EQ(entries("text root " + std::to_string((root->width - w) / 2) + ",0 size=24 color=FF000000 \"Total 12\"")
                .size(),
            1u);
  // Persian with digits: Windows-1256 from iconv, expected display order from
  // GNU FriBidi over the text with Persian digits.
  const std::string cp1256 = testsupport::Iconv("UTF-8", "CP1256", "مبلغ 1,250 ريال");
  const std::string visual = run("printf '%s\\n' 'مبلغ ۱,۲۵۰ ريال' | fribidi --nopad");
  ASSERT_FALSE(cp1256.empty());
  ASSERT_GT(visual.size(), 1u);
  char* converted = Cp1256ToUtf8Ext(cp1256.c_str());
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(std::string(converted) + "\n", visual);
  free(converted);
  // Right alignment leaves one blank's width before the edge.
  sim::screen::clear_log();
  DrawTextEx(cp1256.c_str(), 0, 28, 28, 24, 2);
  const std::string shown = visual.substr(0, visual.size() - 1);
  const int sw = XuiTextWidth(sg_font, 24, (shown + " ").c_str());
  EXPECT_EQ(entries("text root " + std::to_string(root->width - sw) + ",30 size=24").size(), 1u);
  // An amount alone counts as not Latin: Persian digits, comma kept.
  char* amount = Cp1256ToUtf8Ext("1,250");
  EXPECT_STREQ(amount, "\xDB\xB1,\xDB\xB2\xDB\xB5\xDB\xB0");
  free(amount);
  // Reverse video: the band across the screen, the text in the text colour.
  ScrReverse(1);
  sim::screen::clear_log();
  DrawTextEx("Total", 0, 56, 28, 24, 0);
  EXPECT_EQ(entries("rect root 0,56 " + std::to_string(root->width) + "x28 color=FFFBA90C fill=1").size(), 1u);
  EXPECT_EQ(entries("text root 0,58 size=24 color=FF000000 \"Total\"").size(), 1u);
  ScrReverse(0);
  EXPECT_EQ(DrawTextEx(nullptr, 0, 0, 28, 24, 0), 0);
  // Long texts: the buffers follow the input.
  std::string digits(3000, '7');
  char* long_text = Cp1256ToUtf8Ext(digits.c_str());
  ASSERT_NE(long_text, nullptr);
  EXPECT_EQ(std::string(long_text).size(), 6000u);
  free(long_text);
}

// A number with separators among Persian words, on the screen and on paper:
// its digits keep their order wherever it stands in the line. GNU FriBidi
// lays out the words alone and the number alone (as a receipt's header
// prints a number by itself); the right-to-left line puts each piece in its
// place, the first words on the right.
TEST_F(Screen, NumbersWithSeparatorsKeepTheirOrderInPersianLines) {
  struct Case {
    const char* head;
    const char* number;  // ASCII digits
    const char* tail;
  };
  const Case cases[] = {
      {"با شماره تلفن", "021-00000000", ""},  // the reversal receipt's support notice
      {"با شماره تلفن", "021-88776655", "تماس بگيريد"},
      {"شماره", "0912-123-4567", ""},
      {"مبلغ", "1,250,000", "ريال"},
      {"تاريخ", "1403/09/18", ""},
      {"بازه", "10-20", ""},
  };
  auto laidOut = [](const std::string& logical) {
    std::string out = shell("printf '%s\\n' '" + logical + "' | fribidi --nopad --nobreak");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  };
  auto persianDigits = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += (c >= '0' && c <= '9') ? std::string("\xDB") + static_cast<char>(0xB0 + c - '0') : std::string(1, c);
    return out;
  };
  auto expected = [&](const Case& c, const std::string& number) {
    std::string line = laidOut(number) + " " + laidOut(c.head);
    return *c.tail ? laidOut(c.tail) + " " + line : line;
  };
  ASSERT_EQ(MidScrInit(), 0);
  MidStatusbarStopThreads();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string logical = std::string(c.head) + " " + c.number + (*c.tail ? std::string(" ") + c.tail : "");
    const std::string cp1256 = testsupport::Iconv("UTF-8", "CP1256", logical);
    ASSERT_FALSE(cp1256.empty());
    const std::string want = expected(c, persianDigits(c.number));
    // Screen lines and the printer's lines of the device API.
    char* screen = Cp1256ToUtf8Ext(cp1256.c_str());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen, want);
    free(screen);
    ArNumberType(1);
    char* paper = Cp1256ToUtf8(cp1256.c_str());
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper, want);
    free(paper);
    // UTF-8 lines keep their ASCII digits.
    sim::screen::clear_log();
    DrawTextExUtf8(logical.c_str(), 0, 28, 28, 23, 0);
    EXPECT_EQ(entries("\"" + expected(c, c.number) + "\" logical=\"" + logical + "\"").size(), 1u)
        << sim::screen::draw_log().back();
  }
}

TEST_F(Screen, ProgressBarAndScreenTypes) {
  ASSERT_EQ(MidScrInit(), 0);
  sim::screen::clear_log();
  ScrDispRate(100, 0, 0, 0);
  ScrDispRate(100, 10, 11, 0);
  EXPECT_TRUE(sim::screen::draw_log_without("statusbar").empty());
  ScrDispRate(100, 10, 10, 0);
  EXPECT_EQ(entries("rect root 6,100 308x32").size(), 1u);  // B - 2 with B = 320 - 10
  EXPECT_EQ(entries("\"100%\"").size(), 1u);
  EXPECT_EQ(get_screen_type(), 0);
  EXPECT_EQ(GetWindowHeight(), 240 - 40);
  MidScrDestory();
  struct Size {
    const char *w, *h;
    int type;
  };
  for (const Size& s : {Size{"480", "272", 4}, Size{"272", "480", 5}, Size{"240", "320", 1}}) {
    OsRegSetValue("sim.lcd.width", s.w);
    OsRegSetValue("sim.lcd.height", s.h);
    EXPECT_EQ(get_screen_type(), s.type) << s.w << "x" << s.h;
  }
}
}  // namespace

namespace {
TEST_F(Screen, Utf8LinesKeepTheirDigitsAndPicturesFollowThePathRule) {
  ASSERT_EQ(MidScrInit(), 0);
  MidStatusbarStopThreads();
  const std::string visual = shell("printf '%s\\n' 'کد 12' | fribidi --nopad");
  sim::screen::clear_log();
  DrawTextExUtf8("کد 12", 0, 28, 28, 23, 0);
  EXPECT_EQ(entries("text root 0,30 size=23 color=FF000000 \"" + visual.substr(0, visual.size() - 1) + "\"").size(),
            1u);

  // A bare picture name is looked for in the data folder.
  EXPECT_EQ(CLcdBgDrawImg(0, 0, "bg.png"), -1);
  ASSERT_EQ(system("mkdir -p data"), 0);
  std::vector<uint32_t> px(40 * 30, 0xFF00FF00u);
  ASSERT_TRUE(sim::png::write_argb(dir_ + "/data/bg.png", 40, 30, px.data()));
  sim::screen::clear_log();
  EXPECT_EQ(CLcdBgDrawImg(0, 0, "bg.png"), 0);
  EXPECT_EQ(entries("background root mode=0 color=FFFFFFFF img=40x30").size(), 1u) << sim::screen::draw_log().back();
  EXPECT_EQ(GetImageWidth("bg.png"), 40);
  EXPECT_EQ(GetImageHeight("./data/bg.png"), 30);
  // One that exists but does not load leaves the colour alone.
  ASSERT_EQ(system("echo broken > data/bad.png"), 0);
  EXPECT_EQ(CLcdBgDrawImg(0, 0, "bad.png"), 0);
  EXPECT_EQ(bg_img, nullptr);
  ScrGotoxy(64, 2);
  EXPECT_EQ(GetCurrX(), 160);
  EXPECT_EQ(GetCurrY(), 64);
}
}  // namespace
