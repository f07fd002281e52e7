// Input pages, signature and status pages, the application manager and the
// contactless reader wrapper, driven through the simulated keypad, touch
// panel and card readers on the virtual clock.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "../../../libtamrix/src/ap_texts.h"
#include "../../../libtamrix/src/rf_reader.h"
#include "pages_fixture.h"
#include "iconv_cmd.h"
#include "temp_root.h"

namespace tamrix {
// Per the SignWatermark test, two empty texts give "12345678", and two eight-digit texts give the
// byte-by-byte XOR of their hex pairs, written as 8 hex characters into out.
void sign_watermark(const char* text1, const char* text2, char out[9]);
}

namespace {

using Keys = std::vector<int>;

// Keys are queued as key messages before the page runs; the page reads them from the queue as if
// typed.
void post(const Keys& ks) {
  for (int k : ks) xgui_PostMessage(XGUI_MSG_KEY, k, 0);
}

// Each character's code is used as the key code, so "12" posts the keys '1' and '2'.
Keys digits(const std::string& s) {
  Keys k;
  for (char c : s) k.push_back(c);
  return k;
}

// a is taken by value, so sequences can be chained with + without changing either operand.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const int ENTER = XGUI_KEY_ENTER, CANCEL = XGUI_KEY_CANCEL, BS = XGUI_KEY_BACKSPACE;

// ---- texts ---------------------------------------------------------------

TEST(PageTexts, GbkBytesAreWhatIconvMakesOfEachText) {
  // Each text's stored GBK bytes must equal iconv's conversion of its UTF-8 form, so the two forms
  // cannot drift apart.
  for (const ap_text::Text* t : ap_text::kAll) {
    EXPECT_EQ(testsupport::Iconv("UTF-8", "GBK", t->utf8), t->gbk) << t->utf8;
  }
}

// ---- amount page -----------------------------------------------------------

TEST_F(PagesTest, AmountPageResults) {
  struct Case {
    const char* what;
    Keys keys;
    int maxDigits;
    int64_t result;
  };
  // Backspace drops the last digit: "12" then BS then "3" leaves 13. With a maximum of 15, only 12
  // of 13 digits are kept; with a maximum of 3, "12345" keeps 123.
  const Case cases[] = {
      {"typed then enter", digits("12345") + Keys{ENTER}, 12, 12345},
      {"backspace divides by ten", digits("12") + Keys{BS} + digits("3") + Keys{ENTER}, 12, 13},
      {"at most twelve digits even when more are allowed", digits("1234567890123") + Keys{ENTER}, 15, 123456789012},
      {"the caller's smaller maximum", digits("12345") + Keys{ENTER}, 3, 123},
      {"cancel", digits("5") + Keys{CANCEL}, 12, -1},
      {"time-out", {}, 12, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the queue so keys that a case left unread do not reach the next page.
    xgui_ClearMessages();
    post(c.keys);
    // Cancel returns -1; with no keys the page returns -2 once its 30000 ms time-out has passed.
    EXPECT_EQ(ap_inputamount_page("T", c.maxDigits, 30000), c.result);
  }
}

TEST_F(PagesTest, AmountPageRefusalsShowTheirFooters) {
  // ENTER on a zero amount and F1 each show their footer; the fourth digit over the maximum of 3
  // shows the length footer, and the kept 123 is drawn as 1.23.
  post(Keys{ENTER, XGUI_KEY_F1} + digits("1234") + Keys{CANCEL});
  EXPECT_EQ(ap_inputamount_page("T", 3, 30000), -1);
  EXPECT_TRUE(shown("输入金额不能为0"));
  EXPECT_TRUE(shown("请输入正确的金额"));
  EXPECT_TRUE(shown("金额不能大于3位"));
  EXPECT_TRUE(shown("1.23"));
}

TEST_F(PagesTest, AmountPageLooksRight) {
  post(digits("150075"));
  // No ENTER is posted, so the page ends at its 1000 ms time-out with -2 after drawing 150075 as
  // 1500.75.
  EXPECT_EQ(ap_inputamount_page("Sale", 12, 1000), -2);
  // Saves a PNG only for a person to look at; nothing is checked against it.
  snapshot("amount");
  EXPECT_TRUE(shown("1500.75"));
  EXPECT_TRUE(shown("请输入金额"));
  EXPECT_TRUE(shown("title Sale"));
}

// ---- card page -------------------------------------------------------------

TEST_F(PagesTest, CardPromptFromFlags) {
  struct Case {
    int flags;
    const char* prompt;
  };
  const Case cases[] = {
      {AP_CARD_TAP | AP_CARD_INSERT, "请挥卡、插卡"},
      {AP_CARD_SWIPE, "请刷卡"},
      {AP_CARD_INSERT | AP_CARD_SWIPE, "请插卡或刷卡"},
  };
  for (const auto& c : cases) {
    sim::screen::clear_log();
    post({CANCEL});
    // Cancel ends the page with 0 once the prompt has been drawn.
    EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, c.flags), 0);
    EXPECT_TRUE(shown(c.prompt)) << c.prompt << "\n" << drawn();
  }
  // All four take 19 bytes or more and are split over two lines.
  sim::screen::clear_log();
  post({CANCEL});
  // With all four prompts in force, the full prompt must not appear as one drawn string, since it
  // is split over two lines.
  EXPECT_EQ(ap_inputcard_page_show("Card", "Line 2", 15), 0);
  EXPECT_TRUE(shown("Line 2"));
  EXPECT_FALSE(shown("请挥卡、插卡或刷卡或输入卡号"));
  snapshot("card");
}

TEST_F(PagesTest, CardPageResultsByReaderAndKey) {
  const int all = AP_CARD_KEYED | AP_CARD_SWIPE | AP_CARD_INSERT | AP_CARD_TAP;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Keys keys;
    int flags;
    int result;
  };
  // Result codes as the cases fix them: 1 keyed number, 2 swipe, 3 chip slot or insert key, 4
  // field or tap key, 5 time-out, 6 two cards in the field, 0 cancel.
  const Case cases[] = {
      {"swipe", [] { second_sim::mag_swipe("", "6037991234567890=2912", "", 1000); }, {}, all, 2},
      {"swipe ignored without its flag", [] { second_sim::mag_swipe("", "6037991234567890=2912", ""); }, {CANCEL},
       AP_CARD_INSERT, 0},
      {"card in the chip slot", [] { second_sim::icc_set_present(0, true); }, {}, all, 3},
      {"card in the field", [] { second_sim::rf_place_card(second_sim::apdu_script({})); }, {}, all, 4},
      {"two cards in the field", [] { second_sim::rf_place_card(second_sim::apdu_script({}), true); }, {}, all, 6},
      {"insert key", [] {}, {XGUI_KEY_F2}, all, 3},
      {"tap key", [] {}, {XGUI_KEY_F3}, all, 4},
      {"tap key without the tap flag", [] {}, {XGUI_KEY_F3, CANCEL}, AP_CARD_SWIPE, 0},
      {"test card key is off by default", [] {}, {XGUI_KEY_F1, CANCEL}, all, 0},
      {"thirteen digits", [] {}, digits("6037991234567") + Keys{ENTER}, all, 1},
      {"time-out after a minute", [] {}, {}, all, 5},
      {"cancel", [] {}, {CANCEL}, all, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the devices for each case so a card or swipe from one case does not carry into the
    // next.
    second_sim::reset();
    c.arrange();
    post(c.keys);
    const uint64_t t0 = sim::clock::mono_ms();
    EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, c.flags), c.result);
    if (c.result == 5) {
      // A time-out must come only after at least 60000 ms on the clock.
      EXPECT_GE(sim::clock::mono_ms() - t0, 60000u);
    }
  }
}

TEST_F(PagesTest, SwipeFillsTheTracksAndBeeps) {
  second_sim::mag_swipe("B6037991234567890^A/B^2912", "6037991234567890=2912", "", 1000);
  EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, AP_CARD_SWIPE), 2);
  const ApCardInput* in = ap_getcardinputInfo();
  EXPECT_STREQ(in->track2, "6037991234567890=2912");
  EXPECT_STREQ(in->track1, "B6037991234567890^A/B^2912");
  // Pins the record's size and field offsets, so any change to its layout shows up here.
  EXPECT_EQ(sizeof(ApCardInput), 400u);
  EXPECT_EQ(offsetof(ApCardInput, track2), 120u);
  EXPECT_EQ(offsetof(ApCardInput, track3), 260u);
  bool beeped = false;
  // At least one recorded event must be a beep with detail "50".
  for (const auto& e : sim::events()) beeped |= e.kind == "beep" && e.detail == "50";
  EXPECT_TRUE(beeped);
}

TEST_F(PagesTest, KeyedNumberOfTwelveDigitsIsRefusedThenThirteenTaken) {
  // The refusal box takes the second enter.
  post(digits("603799123456") + Keys{ENTER, ENTER} + digits("7") + Keys{ENTER});
  EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, AP_CARD_KEYED), 1);
  EXPECT_TRUE(shown("卡号长度不能小于13!"));
  EXPECT_STREQ(ap_getcardinputInfo()->cardNo, "6037991234567");
  // A new page starts with an empty record.
  post({CANCEL});
  EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, AP_CARD_KEYED), 0);
  // The earlier number is not kept: a cancelled page leaves cardNo empty.
  EXPECT_STREQ(ap_getcardinputInfo()->cardNo, "");
}

TEST_F(PagesTest, TestCardKeyOnlyWhenTheSettingAllowsIt) {
  mkdir((root_ + "/data").c_str(), 0700);
  // With test_card_key=1 in sysCfg.ini, F1 fills track 2 and the page returns 2, as for a swipe.
  std::ofstream(root_ + "/data/sysCfg.ini") << "[pages]\ntest_card_key=1\n";
  post({XGUI_KEY_F1});
  EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, AP_CARD_SWIPE), 2);
  EXPECT_NE(ap_getcardinputInfo()->track2[0], 0);
}

TEST_F(PagesTest, StopFlagEndsARunningSearch) {
  StopSelectCard();
  EXPECT_EQ(GetSelectCardStatu(), 1);
  // A stop flag set beforehand ends the page at once with 0, and GetSelectCardStatu reports 1
  // while it is set.
  EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, AP_CARD_TAP), 0);
  StartSelectCard();
  EXPECT_EQ(GetSelectCardStatu(), 0);
  // Set by the application while the page searches (here on the third
  // look into the field).
  second_sim::rf_on_open([] {
    // Runs on each opening of the field. The count staying at 3 shows that the page checks the
    // flag after each look and does not open the field again.
    if (second_sim::rf_open_count() == 3) StopSelectCard();
  });
  EXPECT_EQ(ap_inputcard_page_show("Card", nullptr, AP_CARD_TAP), 0);
  EXPECT_EQ(second_sim::rf_open_count(), 3);
}

TEST_F(PagesTest, InputTypeIsClearedByReadingIt) {
  int marker = 0;
  ap_setinputtype(&marker);
  EXPECT_EQ(ap_getinputtype(), &marker);
  // The stored pointer is handed out once; the second read gets null.
  EXPECT_EQ(ap_getinputtype(), nullptr);
}

TEST_F(PagesTest, CardPresenceChecks) {
  EXPECT_EQ(ap_ic_Check_CardIsExist(), 0);
  second_sim::icc_set_present(0, true);
  EXPECT_EQ(ap_ic_Check_CardIsExist(), 1);
  // The contactless check gives -1 with no card, 1 for one card and 2 for two.
  EXPECT_EQ(ap_rf_Check_CardIsExist(), -1);
  second_sim::rf_place_card(second_sim::apdu_script({}));
  EXPECT_EQ(ap_rf_Check_CardIsExist(), 1);
  second_sim::rf_place_card(second_sim::apdu_script({}), true);
  EXPECT_EQ(ap_rf_Check_CardIsExist(), 2);
}

// ---- date and time editors --------------------------------------------------

class EditorTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // UTC fixes local time, so the wall time below reads as the date and time in its comment.
    tz_.emplace("TZ", "UTC");
    sim::clock::set_wall_ms(1773584430000LL);  // 2026-03-15 14:20:30 UTC
  }
  void TearDown() override {
    tz_.reset();
    PagesTest::TearDown();
  }
  // Held in an optional so that it is set in SetUp and dropped in TearDown, before the base
  // teardown.
  std::optional<testsupport::ScopedEnv> tz_;
};

TEST_F(EditorTest, MonthDayEditor) {
  struct Case {
    const char* what;
    Keys keys;
    int result, month, day;
    const char* message;
  };
  // The editor starts from today's date, 03-15, and digits overwrite MMDD from the left. A month
  // tens digit of 2 is refused, and "13" is refused at the units. LEFT from the first digit wraps
  // to the day units, so 15 becomes 19.
  const Case cases[] = {
      {"starts from today", {ENTER}, 0, 3, 15, nullptr},
      {"typed over", digits("1225") + Keys{ENTER}, 0, 12, 25, nullptr},
      {"month tens above 1 refused", digits("2") + Keys{ENTER}, 0, 3, 15, "请输入0~1"},
      {"month above 12 refused", digits("13") + Keys{CANCEL}, -1, 0, 0, "请输入0~2"},
      {"day tens above 3 refused", digits("034") + Keys{ENTER}, 0, 3, 15, "请输入0~3"},
      {"day above 31 refused", digits("0332") + Keys{CANCEL}, -1, 0, 0, "请输入0~1"},
      {"month 0 on enter", digits("00") + Keys{CANCEL}, -1, 0, 0, nullptr},
      {"left wraps to the last digit", Keys{XGUI_KEY_LEFT} + digits("9") + Keys{ENTER}, 0, 3, 19, nullptr},
      {"time-out", {}, -2, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::screen::clear_log();
    xgui_ClearMessages();
    post(c.keys);
    // Month and day are checked only when the page returns 0.
    ApDateMMDD rec{0, 0, 0};
    EXPECT_EQ(ap_inputdate_MMDD_page(&rec, "Date", 20000), c.result);
    if (c.result == 0) {
      EXPECT_EQ(rec.month, c.month);
      EXPECT_EQ(rec.day, c.day);
    }
    if (c.message) {
      EXPECT_TRUE(shown(c.message)) << drawn();
    }
  }
}

TEST_F(EditorTest, EnterChecksTheWholeValue) {
  struct Case {
    Keys keys;
    const char* message;
  };
  // Each refusal is followed by cancel.
  const Case cases[] = {
      {digits("00") + Keys{ENTER, CANCEL}, "月份不能为0"},
      {Keys{XGUI_KEY_RIGHT, XGUI_KEY_RIGHT} + digits("00") + Keys{ENTER, CANCEL}, "日期不能为0"},
      {digits("19") + Keys{ENTER, CANCEL}, "月份不能大于12"},
  };
  for (const auto& c : cases) {
    sim::screen::clear_log();
    post(c.keys);
    ApDateMMDD rec{0, 0, 0};
    EXPECT_EQ(ap_inputdate_MMDD_page(&rec, "Date", 0), -1);
    EXPECT_TRUE(shown(c.message)) << c.message;
  }
}

TEST_F(EditorTest, TimeEditor) {
  ApTime rec{0, 0, 0, 9};  // a stored cursor outside 0-5 starts at 0
  post(digits("0915") + Keys{ENTER});
  EXPECT_EQ(ap_inputtime_page(&rec, "Time", 0), 0);
  // The editor starts from the current time, 14:20:30, not from the record: typing 0915 sets
  // 09:15, and the seconds keep the clock's 30.
  EXPECT_EQ(rec.hour, 9);
  EXPECT_EQ(rec.minute, 15);
  EXPECT_EQ(rec.second, 30);

  // 14 -> 24 is allowed digit by digit; 25 is refused at the units.
  sim::screen::clear_log();
  post(digits("25") + Keys{CANCEL});
  EXPECT_EQ(ap_inputtime_page(&rec, "Time", 0), -1);
  EXPECT_TRUE(shown("请输入0~4"));
  sim::screen::clear_log();
  // An hour tens digit of 3 is refused, with the range 0 to 2.
  post(digits("3") + Keys{CANCEL});
  EXPECT_TRUE(ap_inputtime_page(&rec, "Time", 0) == -1 && shown("请输入0~2"));
  sim::screen::clear_log();
  // Hour 12 is accepted; a minute tens digit of 9 is refused, with the range 0 to 5.
  post(digits("1296") + Keys{CANCEL});
  EXPECT_TRUE(ap_inputtime_page(&rec, "Time", 0) == -1 && shown("请输入0~5"));
  // The tens changed last can make the hour 25, refused on enter.
  sim::screen::clear_log();
  // The tens digit is checked only against 0 to 2, so the 9 already in the units makes an hour
  // over 24, which only ENTER catches.
  post(Keys{XGUI_KEY_RIGHT} + digits("9") + Keys{XGUI_KEY_LEFT, XGUI_KEY_LEFT} + digits("2") + Keys{ENTER, CANCEL});
  EXPECT_EQ(ap_inputtime_page(&rec, "Time", 0), -1);
  EXPECT_TRUE(shown("小时不能超过24"));
}

TEST_F(EditorTest, DateAndExpiryEditors) {
  ApDateYYMMDD d{0, 0, 0, 0};
  post(digits("271231") + Keys{ENTER});
  EXPECT_EQ(ap_inputdate_page(&d, "Date", 0), 0);
  EXPECT_EQ(d.year, 27);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  snapshot("date");

  ApDateYYMM e{0, 0, 0};
  sim::screen::clear_log();
  // A year tens digit of 3 is refused on the expiry editor, with the range 1 to 2, before 2911 is
  // typed.
  post(digits("3") + digits("2911") + Keys{ENTER});
  EXPECT_EQ(ap_inputdate_YYMM_page(&e, "Expiry", 0), 0);
  EXPECT_TRUE(shown("请输入1~2"));
  EXPECT_EQ(e.year, 29);
  EXPECT_EQ(e.month, 11);
  EXPECT_TRUE(shown("请输入卡有效期:"));
}

TEST_F(PagesTest, NumberStringPage) {
  char out[8] = {0};
  // "123" is below the minimum of 4. After "4567", the seventh digit is refused at the maximum of
  // 6, and BS leaves "12345", so the page returns the length 5.
  post(digits("123") + Keys{ENTER} + digits("4567") + Keys{BS, ENTER});
  EXPECT_EQ(ap_inputNumberString_page("T", "Code", out, 4, 6, 0), 5);
  EXPECT_STREQ(out, "12345");
  EXPECT_TRUE(shown("不能小于4位"));
  EXPECT_TRUE(shown("金额不能大于6位"));
  post({CANCEL});
  EXPECT_EQ(ap_inputNumberString_page("T", "Code", out, 4, 6, 0), -1);
  // No keys are posted, so the page returns -2 after its 3000 ms time-out.
  EXPECT_EQ(ap_inputNumberString_page("T", "Code", out, 4, 6, 3000), -2);
}

// The time-out bounds the whole page: keys that keep coming do not extend
// it. Digits arrive every 300 ms on pages with a 1000 ms time-out; each page
// ends at its time-out with the digits typed until then.
TEST_F(PagesTest, KeysDoNotExtendThePageTimeOut) {
  struct Row {
    const char* page;
    std::function<int()> run;
    const char* typed;  // shown by the time the page ends (null: digits drawn one by one)
    const char* late;   // would be shown if keys extended the time-out
  };
  char out[16] = {0};
  ApTime t{0, 0, 0, 0};
  const Row rows[] = {
      {"amount", [] { return static_cast<int>(ap_inputamount_page("T", 12, 1000)); }, "1.23", "12.34"},
      {"number text", [&] { return ap_inputNumberString_page("T", "Code", out, 1, 9, 1000); }, "123", "1234"},
      {"time", [&] { return ap_inputtime_page(&t, "Time", 1000); }, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    second_sim::reset();
    sim::screen::clear_log();
    // Keys '1' to '6' arrive at 300, 600 and on to 1800 ms. Only the first three fall within the
    // 1000 ms time-out, so the amount page shows 1.23 and never 12.34.
    for (int i = 0; i < 6; i++) second_sim::keys_after(300 * (i + 1), {'1' + i});
    const uint64_t t0 = sim::clock::mono_ms();
    EXPECT_EQ(row.run(), -2);
    // The page ends before 1200 ms, when the fourth key would arrive.
    EXPECT_LT(sim::clock::mono_ms() - t0, 1200u);
    if (row.typed) {
      EXPECT_TRUE(shown(row.typed)) << drawn();
      EXPECT_FALSE(shown(row.late));
    }
  }
}

// ---- list page --------------------------------------------------------------

TEST_F(PagesTest, SelectPageResults) {
  const char* items[] = {"One", "Two", "Three"};
  struct Case {
    Keys keys;
    int first, result;
  };
  // A digit picks its item directly ("2" gives index 1). ENTER returns the first highlighted item,
  // DOWN moves on from it, and UP from index 0 wraps to the last item. An out-of-range digit is
  // ignored, and no keys give -2.
  const Case cases[] = {
      {digits("2"), 0, 1},           {{ENTER}, 2, 2},  {{XGUI_KEY_DOWN, ENTER}, 0, 1},
      {{XGUI_KEY_UP, ENTER}, 0, 2},  {{CANCEL}, 0, -1}, {digits("7") + Keys{CANCEL}, 0, -1},
      {{}, 0, -2},
  };
  for (const auto& c : cases) {
    post(c.keys);
    EXPECT_EQ(ap_select_page_ex("Pick", items, 3, 5000, c.first), c.result);
  }
  post(digits("3"));
  EXPECT_EQ(ap_select_page("Pick", items, 3, 5000), 2);
  // Items are drawn numbered from 1, as "3.Three".
  EXPECT_TRUE(shown("3.Three"));
}

// ---- signature page -----------------------------------------------------------

TEST(SignWatermark, PackedAndFolded) {
  char mark[9];
  tamrix::sign_watermark("", "", mark);
  EXPECT_STREQ(mark, "12345678");  // 12 34 56 78 folded over zeros
  tamrix::sign_watermark("12345678", "90ABCDEF", mark);
  EXPECT_STREQ(mark, "829F9B97");  // 12^90 34^AB 56^CD 78^EF
}

class SignTest : public PagesTest {
 protected:
  void TearDown() override {
    // Clears the procs so each test starts from the defaults.
    ap_setprocs(nullptr);
    PagesTest::TearDown();
  }
  // A three-point touch path inside the signing area, taken as one stroke.
  static void stroke() { second_sim::touch_stroke({{60, 60}, {120, 90}, {180, 70}}); }
};

TEST_F(SignTest, SignedWithOneStroke) {
  ap_setprocs(nullptr);
  stroke();
  post({ENTER});
  // A confirmed signature returns 1.
  EXPECT_EQ(ap_sign_proc("Sign", "1234", "5678"), 1);
  snapshot("signature");
  EXPECT_TRUE(shown("cardholder to sign"));
  EXPECT_TRUE(shown("Cancel       confirm"));
}

TEST_F(SignTest, EmptySignatureIsRefusedThenTimesOut) {
  ap_setprocs(nullptr);
  post({ENTER});
  // ENTER on an empty signature is refused with a message; the page then times out and returns 3.
  EXPECT_EQ(ap_sign_proc2("Sign", "", "", 30000), 3);
  EXPECT_TRUE(shown("Signature can't be too simple!"));
}

TEST_F(SignTest, TooFewStrokesAreRefused) {
  SignProcs p{};
  // Requires two strokes while only one is drawn, so ENTER is refused.
  p.minStrokes = [] { return 2; };
  ap_setprocs(&p);
  stroke();
  post({ENTER});
  EXPECT_EQ(ap_sign_proc2("Sign", "", "", 30000), 3);
  EXPECT_TRUE(shown("Signature is not standardized, please re-sign!"));
}

TEST_F(SignTest, SoftKeysOnTheBottomLine) {
  ap_setprocs(nullptr);
  // Touches on the bottom line act as soft keys: x = 20 cancels, x = 300 confirms and x = 160
  // clears.
  second_sim::touch_stroke({{20, 220}});  // cancel
  EXPECT_EQ(ap_sign_proc("Sign", "", ""), 0);
  stroke();
  second_sim::touch_stroke({{300, 225}});  // confirm
  EXPECT_EQ(ap_sign_proc("Sign", "", ""), 1);
  // Clear wipes the ink: confirm is then refused.
  stroke();
  second_sim::touch_stroke({{160, 225}});
  second_sim::touch_stroke({{300, 225}});
  EXPECT_EQ(ap_sign_proc2("Sign", "", "", 20000), 3);
  EXPECT_TRUE(shown("Signature can't be too simple!"));
}

TEST_F(SignTest, CancelRules) {
  struct Case {
    const char* what;
    int (*cancels)();
    int (*confirm)();
    int (*clears)();
    int result;
  };
  // Which cancel rule applies depends on which procs are set, and the results follow: 0 for an
  // ended page, 3 for a time-out.
  const Case cases[] = {
      {"plain cancel", nullptr, nullptr, nullptr, 0},
      {"cancel acts as clear; the clear limit ends the page", [] { return 0; }, nullptr, [] { return 1; }, 0},
      {"cancel acts as clear; no limit, time-out", [] { return 0; }, nullptr, nullptr, 3},
      {"cancel refused: cleared", nullptr, [] { return 0; }, nullptr, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignProcs p{};
    p.cancelCancels = c.cancels;
    p.confirmCancel = c.confirm;
    p.maxClears = c.clears;
    ap_setprocs(&p);
    post({CANCEL});
    EXPECT_EQ(ap_sign_proc2("Sign", "", "", 10000), c.result);
  }
}

TEST_F(SignTest, ReviewAfterEnterAndSmallScreen) {
  SignProcs p{};
  p.review = [] { return 1; };
  ap_setprocs(&p);
  stroke();
  // With the proc returning 1, ENTER leads to a second confirmation. CANCEL there goes back to
  // signing, and the next two ENTERs confirm.
  post({ENTER, CANCEL, ENTER, ENTER});  // review refused once, then confirmed
  EXPECT_EQ(ap_sign_proc("Sign", "", ""), 1);
  second_sim::set_screen(128, 64);
  // On a 128 x 64 screen the page returns 0.
  EXPECT_EQ(ap_sign_proc("Sign", "", ""), 0);
}

// ---- status pages -------------------------------------------------------------

TEST_F(PagesTest, WaitForTheMobileNetwork) {
  EXPECT_EQ(ap_wait_sim_ready_page("Net", 10000), 0);
  second_sim::set_registered(false);
  // The unregistered network is counted down on screen, shown as "searching(10)", until the 10000
  // ms time-out gives -2.
  EXPECT_EQ(ap_wait_net_ready_page("Net", 10000), -2);
  EXPECT_TRUE(shown("searching(10)"));
  post({CANCEL});
  // Cancel ends the wait with -1.
  EXPECT_EQ(ap_wait_sim_ready_page("Net", 10000), -1);
  second_sim::set_devtype(2);
  EXPECT_EQ(ap_wait_sim_ready_page("Net", 10000), 0);
}

TEST_F(PagesTest, LogoFromABitmapFile) {
  // A 2 x 2 24-bit bitmap, rows bottom-up padded to four bytes: red, green
  // at the bottom; blue, white at the top.
  const unsigned char bmp[] = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
      0,   0,   0,  0, 16, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   0,   255, 0, 255, 0, 0, 0,  // red, green
      255, 0,   0,   255, 255, 255, 0, 0,  // blue, white
  };
  mkdir((root_ + "/data").c_str(), 0700);
  std::ofstream(root_ + "/data/logo.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
  ASSERT_EQ(ap_logo_page_show(), 0);
  sim::screen::Frame f = sim::screen::frame();
  // Reads a pixel of the screen frame as RGB, with alpha masked off.
  auto at = [&](int x, int y) { return f.argb[static_cast<size_t>(y * f.width + x)] & 0xFFFFFF; };
  // The 2 x 2 image is drawn with its top-left pixel at (159, 119).
  EXPECT_EQ(at(159, 119), 0x0000FFu);  // top left: blue
  EXPECT_EQ(at(159, 120), 0xFF0000u);  // bottom left: red
  EXPECT_EQ(at(160, 120), 0x00FF00u);
  // A damaged header is refused.
  std::ofstream(root_ + "/data/logo.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), 40);
  // The file is cut to 40 bytes, so its header no longer loads and the plain call returns -1,
  // while the _ex call still returns 0.
  EXPECT_EQ(ap_logo_page_show(), -1);
  EXPECT_EQ(ap_logo_page_show_ex(), 0);
}

// ---- application manager ---------------------------------------------------------

int g_started = 0;
// The start lambda captures nothing, so it records its calls in these globals.
std::string g_startArg;

TEST_F(PagesTest, ApplicationManagerStartsTheCurrentItem) {
  auto start = [](void* arg) {
    g_started++;
    g_startArg = arg ? static_cast<const char*>(arg) : "";
    return 42;
  };
  g_started = 0;
  // The first start creates the appm directory under the root and passes its argument straight
  // through.
  EXPECT_EQ(appm_start_page(start, const_cast<char*>("first")), 42);
  struct stat st {};
  EXPECT_EQ(stat((root_ + "/appm").c_str(), &st), 0);
  EXPECT_EQ(g_startArg, "first");
  EXPECT_EQ(appm_item_count(), 1);
  EXPECT_EQ(appm_choose_page(), 0);

  std::ofstream(root_ + "/appm/appm.ini") << "[item1]\napppath=pay1\ntermindex=3\n[item2]\napppath=pay2\ntermindex=7\n";
  mkdir((root_ + "/data").c_str(), 0700);
  std::ofstream(root_ + "/data/sysCfg.ini") << "[appm]\ntermindex=1\n";
  // termindex=1 selects [item2], so pay2 is started, and that item's termindex 7 is written back
  // into sysCfg.ini.
  EXPECT_EQ(appm_run_app(), 42);
  EXPECT_EQ(g_startArg, "pay2");
  std::ifstream in(root_ + "/data/sysCfg.ini");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("termindex=7"), std::string::npos) << text;
  EXPECT_TRUE(shown("正在初始化..."));

  // The largest index names no item: the start function gets no path.
  std::ofstream(root_ + "/data/sysCfg.ini") << "[appm]\ntermindex=2147483647\n";
  EXPECT_EQ(appm_run_app(), 42);
  EXPECT_EQ(g_startArg, "");
}

// ---- contactless reader wrapper -----------------------------------------------------

TEST_F(PagesTest, ContactlessExchangeWithAVirtualCard) {
  // The virtual card answers the scripted SELECT with a 10-byte response.
  second_sim::rf_place_card(second_sim::apdu_script({
      {"00A404000E325041592E5359532E444446303100", "6F0A840E325041599000"},
      {"", "9000"},
  }));
  ASSERT_EQ(Rf_Device_open(0, 0), 0);
  ASSERT_EQ(Rf_Check_CardIsExist(0), 0);
  // A successful presence check leaves bRf_poweron at 0.
  EXPECT_EQ(bRf_poweron, 0);
  const unsigned char select[] = {0x00, 0xA4, 0x04, 0x00, 0x0E, '2', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.',
                                  'D',  'D',  'F',  '0',  '1',  0x00};
  unsigned char resp[64] = {0};
  int len = -1;
  EXPECT_EQ(Rf_WriteCmd(select, sizeof select, resp, &len), 0);
  EXPECT_EQ(len, 10);
  // The status bytes 90 00 end the 10-byte response, so resp[8] is 0x90.
  EXPECT_EQ(resp[8], 0x90);
  EXPECT_EQ(second_sim::rf_seen().front(), "00A404000E325041592E5359532E444446303100");

  // A failed exchange passes its status on and leaves the caller's buffer.
  sim::fault::set("qd_rfid_tcl_exchange", -7, 1);
  std::memset(resp, 0xEE, sizeof resp);
  EXPECT_EQ(Rf_WriteCmd(select, sizeof select, resp, &len), -7);
  // On failure the length is zeroed, while the buffer keeps its 0xEE fill.
  EXPECT_EQ(len, 0);
  EXPECT_EQ(resp[0], 0xEE);

  // A second check closes the field before opening it again; power-down
  // with the field off leaves the reader alone.
  const int closes = second_sim::rf_close_count();
  EXPECT_EQ(Rf_Check_CardIsExist(0), 0);
  EXPECT_EQ(second_sim::rf_close_count(), closes + 1);
  EXPECT_EQ(Rf_PowerDown(0), 0);
  EXPECT_EQ(bRf_poweron, -1);
  EXPECT_EQ(Rf_PowerDown(0), 0);
  // The second power-down adds no close, so the count is up by two: one close from the check and
  // one from the first power-down.
  EXPECT_EQ(second_sim::rf_close_count(), closes + 2);
  second_sim::rf_remove_card();
  // With the card removed, the check fails and leaves the field off.
  EXPECT_LT(Rf_Check_CardIsExist(0), 0);
  EXPECT_EQ(bRf_poweron, -1);
  EXPECT_EQ(Rf_Device_Close(), 0);
  EXPECT_EQ(Rf_PowerOn(), 0);

  std::ifstream log(root_ + "/log/osl.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The wrapper logs each exchange with its return code and response length.
  EXPECT_NE(text.find("nRet = 0,RxLength = 10"), std::string::npos);
  EXPECT_NE(text.find("Rf_WriteCmd_Ex2"), std::string::npos);
}

}  // namespace
