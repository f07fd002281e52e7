// Scripted keypad sessions of every page type: the buffers and results they
// give, what the value line shows, and that no page writes past the
// caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "sim/screen.h"
#include "sim/sim.h"
#include "ui_env.h"
#include "ui_keypad.h"

using namespace uitest;

namespace {

class Keypad : public UiEnv {};

// The texts drawn on a screen line, in order (history, not the final screen).
std::vector<std::string> lineHistory(int line) {
  // Keeps only texts drawn on the root window on the given line, in draw order, so values drawn
  // and later overwritten still appear.
  std::vector<std::string> out;
  for (const auto& d : drawnTexts())
    if (d.window == "root" && d.line() == line) out.push_back(d.text);
  return out;
}

std::string lastOnLine(int line) {
  auto h = lineHistory(line);
  return h.empty() ? std::string() : h.back();
}

// A caller's buffer followed by a guard that must stay untouched.
template <size_t N>
struct Guarded {
  // Members are laid out in declaration order, so a write past buf lands in guard first; intact
  // checks all 16 guard bytes against 0x5A.
  char buf[N];
  char guard[16];
  Guarded() {
    std::memset(buf, 0, N);
    std::memset(guard, 0x5A, sizeof guard);
  }
  bool intact() const {
    for (char c : guard)
      if (c != 0x5A) return false;
    return true;
  }
};

constexpr int32_t kTitle = 34, kPrompt = 35;

}  // namespace

TEST_F(Keypad, AmountWithThousandsKeys) {
  // The 13 bytes hold 12 digits plus the terminator, which is the maximum passed below.
  Guarded<13> a;
  // Key 7 and key 21 on an empty amount, and a first '0', do nothing.
  scriptEach({"f7", "f21", "0", "5", "f7", "2", "f21", "enter"});
  // Trace: f7, f21 and the first '0' are ignored on an empty amount. Then 5 gives 5, f7 appends
  // 000 (5000), 2 gives 50002, and f21 appends 00 (5000200).
  EXPECT_EQ(uiKeyPadGetAmount("T", "P", nullptr, 1, 12, a.buf), UI_PAGE_OK);
  EXPECT_STREQ(a.buf, "5000200");
  auto shown = lineHistory(4);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "5,000,200");
  EXPECT_EQ(lineHistory(4).front(), "5");
  EXPECT_TRUE(a.intact());
}

TEST_F(Keypad, AmountPrefilledAndMinimum) {
  char a[16] = "000150";
  // "000150" is shown as "150". Enter is refused because its 3 digits are below the minimum of 4,
  // and the added 0 makes 1500, which is accepted.
  scriptEach({"enter", "0", "enter"});  // 150 is below the minimum of 4
  EXPECT_EQ(uiKeyPadGetAmount("T", "P", "X", 4, 10, a), UI_PAGE_OK);
  EXPECT_STREQ(a, "1500");
  EXPECT_EQ(lineHistory(4).front(), "150");
  EXPECT_EQ(utf8("\xD1\xED\xC7\xE1"), lastOnLine(5));  // the currency word on line 5
}

TEST_F(Keypad, AmountThousandsKeyStopsAtTheMaximum) {
  char a[8] = "";
  // 99 then f7 gives 99000. A second f7 would make 8 digits, above the maximum of 7, so it is
  // ignored; f21 then gives 9900000.
  scriptEach({"9", "9", "f7", "f7", "f21", "enter"});
  EXPECT_EQ(uiKeyPadGetAmount("T", "P", nullptr, 1, 7, a), UI_PAGE_OK);
  EXPECT_STREQ(a, "9900000");  // 99 + 000 + 00; a second 000 would not fit
}

TEST_F(Keypad, AmountMaximumIsClampedToTheCapacity) {
  // The maximum of 250 is far above the buffer. 110 digits are typed, yet the result is exactly
  // UI_AMOUNT_CAP long and the guard is untouched.
  Guarded<UI_AMOUNT_CAP + 1> a;
  for (int i = 0; i < 110; ++i) script({"7"});
  script({"enter"});
  EXPECT_EQ(uiKeyPadGetAmount("T", "P", nullptr, 1, 250, a.buf), UI_PAGE_OK);
  EXPECT_EQ(std::strlen(a.buf), size_t{UI_AMOUNT_CAP});
  EXPECT_TRUE(a.intact());
}

TEST_F(Keypad, AmountTimeOutAndCancelKeepTheBuffer) {
  char a[16] = "123";
  uint64_t t0 = sim::clock::mono_ms();
  // No keys are scripted, so the page runs until its time-out of at least 30 s and leaves "123" in
  // place.
  EXPECT_EQ(uiKeyPadGetAmount("T", "P", nullptr, 1, 10, a), UI_PAGE_TIMEOUT);
  EXPECT_GE(sim::clock::mono_ms() - t0, 30000u);
  scriptEach({"4", "cancel"});
  EXPECT_EQ(uiKeyPadGetAmount("T", "P", nullptr, 1, 10, a), UI_PAGE_CANCEL);
  EXPECT_STREQ(a, "123");
  // With 9999 as the second id, the page returns cancel without any scripted key.
  EXPECT_EQ(uiKeyPadGetAmountWithId(kTitle, 9999, 0, 1, 10, a), UI_PAGE_CANCEL);
}

TEST_F(Keypad, NumericLeadingZeroRule) {
  char n[25] = "0012";
  scriptEach({"enter"});
  // With a 0 in the fifth argument, Enter on a pre-filled "0012" strips the leading zeros; with a
  // 1 they are kept.
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 0, 0, 15000, n), UI_PAGE_OK);
  EXPECT_STREQ(n, "12");
  std::strcpy(n, "0012");
  scriptEach({"enter"});
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 1, 0, 15000, n), UI_PAGE_OK);
  EXPECT_STREQ(n, "0012");
  n[0] = '\0';
  scriptEach({"0", "7", "enter"});  // a first '0' is refused without the flag
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 0, 0, 15000, n), UI_PAGE_OK);
  EXPECT_STREQ(n, "7");
  n[0] = '\0';
  scriptEach({"0", "7", "enter"});
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 1, 0, 15000, n), UI_PAGE_OK);
  EXPECT_STREQ(n, "07");
}

TEST_F(Keypad, NumericBackAndClamp) {
  char n[25] = "";
  scriptEach({"back"});
  // A 1 in the sixth argument makes Back on an empty value return UI_PAGE_BACK. With 0, the Back
  // keys below do not end the page, and only cancel does.
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 0, 1, 15000, n), UI_PAGE_BACK);
  scriptEach({"back", "1", "back", "cancel"});
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 0, 0, 15000, n), UI_PAGE_CANCEL);
  Guarded<UI_NUMERIC_CAP + 1> g;
  for (int i = 0; i < 30; ++i) script({"3"});
  script({"enter"});
  // A maximum of 60 is clamped so 30 typed digits yield UI_NUMERIC_CAP characters without touching
  // the guard.
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 60, 0, 0, 15000, g.buf), UI_PAGE_OK);
  EXPECT_EQ(std::strlen(g.buf), size_t{UI_NUMERIC_CAP});
  EXPECT_TRUE(g.intact());
  // An unknown message id ends the page before anything is drawn.
  sim::screen::clear_log();
  // 617 lies above the highest label id (616) listed in the catalogue test. Only the status bar
  // may have drawn.
  EXPECT_EQ(uiKeyPadGetNumeric(617, kPrompt, 1, 8, 0, 0, 15000, n), UI_PAGE_CANCEL);
  EXPECT_TRUE(sim::screen::draw_log_without("statusbar").empty());
}

TEST_F(Keypad, NumericPageTimer) {
  char n[25] = "55";
  uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(uiKeyPadGetNumeric(kTitle, kPrompt, 1, 8, 0, 0, 15000, n), UI_PAGE_TIMEOUT);
  EXPECT_GE(sim::clock::mono_ms() - t0, 15000u);
  EXPECT_STREQ(n, "55");
}

TEST_F(Keypad, IpAddress) {
  char ip[16] = "";
  // Twelve digits, three per octet; the page inserts the dots, and the empty address is drawn with
  // dashes.
  for (const char* k : {"1", "9", "2", "1", "6", "8", "0", "0", "1", "0", "0", "1", "enter"}) scriptEach({k});
  EXPECT_EQ(uiKeyPadGetIp(kTitle, kPrompt, ip), UI_PAGE_OK);
  EXPECT_STREQ(ip, "192.168.001.001");
  EXPECT_EQ(lineHistory(4).front(), "---.---.---.---");
}

TEST_F(Keypad, IpBackStepsOverTheDotAndShortEnterIsIgnored) {
  char ip[16] = "";
  // 192.1, Back, then 0: the digit goes behind a new dot.
  scriptEach({"1", "9", "2", "1", "back", "0"});
  // 192.0 then 9 more digits would make 15; stop at 14 and press Enter.
  scriptEach({"0", "1", "0", "0", "1", "0", "0", "enter", "1", "enter"});
  EXPECT_EQ(uiKeyPadGetIp(kTitle, kPrompt, ip), UI_PAGE_OK);
  EXPECT_STREQ(ip, "192.001.001.001");
  auto shown = lineHistory(4);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "192.---.---.---"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "192.001.001.00-"), shown.end());
}

TEST_F(Keypad, IpRefusesAnOctetAbove255) {
  char ip[16] = "010.000.000.001";
  // The pre-filled address holds 12 digits. Once they are cleared, the 13th Back leaves the page
  // and the caller's buffer is unchanged.
  for (int i = 0; i < 13; ++i) script({"back"});  // 12 clear the pre-filled address, the 13th leaves
  EXPECT_EQ(uiKeyPadGetIp(kTitle, kPrompt, ip), UI_PAGE_BACK);
  EXPECT_STREQ(ip, "010.000.000.001");
  char fresh[16] = "";
  // An address starting with 256 is never returned: the page ends only on the cancel, and fresh
  // stays empty.
  for (const char* k : {"2", "5", "6", "0", "0", "0", "0", "0", "0", "0", "0", "1", "enter", "cancel"}) scriptEach({k});
  EXPECT_EQ(uiKeyPadGetIp(kTitle, kPrompt, fresh), UI_PAGE_CANCEL);
  EXPECT_STREQ(fresh, "");
  for (const char* k : {"2", "5", "5", "0", "0", "0", "0", "0", "0", "0", "0", "1", "enter"}) scriptEach({k});
  EXPECT_EQ(uiKeyPadGetIp(kTitle, kPrompt, fresh), UI_PAGE_OK);
  EXPECT_STREQ(fresh, "255.000.000.001");
}

TEST_F(Keypad, JalaliDate) {
  sim::clock::set_wall_ms(1723377600000LL);  // 2024-08-11 12:00 UTC, 1403/05/21
  char date[9] = "xxxxxxx";
  // Three Backs leave "1403/0/" as the fourth value drawn. 5, 2 and 1 then rebuild the month and
  // day, and the buffer receives eight digits without slashes.
  scriptEach({"back", "back", "back", "5", "2", "1", "enter"});
  EXPECT_EQ(uiKeyPadGetDate(kTitle, kPrompt, date), UI_PAGE_OK);
  EXPECT_STREQ(date, "14030521");
  auto shown = lineHistory(3);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], "1403/05/21");
  EXPECT_EQ(shown[3], "1403/0/");
}

TEST_F(Keypad, DateRefusesImpossibleMonthsAndDays) {
  sim::clock::set_wall_ms(1723377600000LL);
  struct Case {
    const char* typed;  // month and day after "1403/"
    bool accepted;
  };
  // Month 13, month 00, day 00, day 31 in month 7 and day 31 in month 12 are refused for 1403. Day
  // 31 in month 6 and day 30 in month 12 are accepted.
  const Case cases[] = {{"1301", false}, {"0001", false}, {"0700", false}, {"0731", false},
                        {"0631", true},  {"1230", true},  {"1231", false}};
  for (const auto& c : cases) {
    resetScript();
    char date[9] = "";
    // Four Backs remove "0521", leaving only the year.
    for (int i = 0; i < 4; ++i) script({"back"});  // back to "1403"
    for (const char* p = c.typed; *p; ++p) {
      char k[2] = {*p, 0};
      script({k});
    }
    script({"enter"});
    // The cancel ends the page after a refused Enter; when Enter is accepted it is never read.
    script({"cancel"});
    int r = uiKeyPadGetDate(kTitle, kPrompt, date);
    EXPECT_EQ(r, c.accepted ? UI_PAGE_OK : UI_PAGE_CANCEL) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(std::string(date), std::string("1403") + c.typed);
    }
  }
}

TEST_F(Keypad, TimeIsAskedAgainAfterAnInvalidTime) {
  // Six characters with no terminator; the check reads exactly six.
  char t[6] = {'1', '2', '0', '0', '0', '0'};
  // One flush per editing step: the whole step's keys in one group.
  script({"back", "back", "back", "back", "back", "back", "2", "4", "5", "9", "0", "0", "enter"});
  script({"enter"});  // the error box
  script({"back", "back", "back", "back", "back", "back", "2", "3", "5", "9", "6", "0", "enter"});
  EXPECT_EQ(uiKeyPadGetTime(kTitle, kPrompt, t), UI_PAGE_OK);
  EXPECT_EQ(std::string(t, 6), "235960");
  auto shown = lineHistory(5);
  for (const char* s : {"2", "23", "23:5", "23:59", "23:59:6", "23:59:60"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), s), shown.end()) << s;
}

TEST_F(Keypad, InvalidTimeLeavesTheCallersBufferAlone) {
  char t[7] = "120000";
  script({"back", "back", "back", "back", "back", "back", "9", "9", "0", "0", "0", "0", "enter"});
  script({"enter"});
  script({"cancel"});
  EXPECT_EQ(uiKeyPadGetTime(kTitle, kPrompt, t), UI_PAGE_CANCEL);
  EXPECT_STREQ(t, "120000");
  // CheckValidateTime takes four characters, HHMM. Hour 24, minute 60 and non-digits are each
  // refused.
  EXPECT_EQ(CheckValidateTime("2359"), 1);
  EXPECT_EQ(CheckValidateTime("2400"), 0);
  EXPECT_EQ(CheckValidateTime("0060"), 0);
  EXPECT_EQ(CheckValidateTime("ab00"), 0);
}

TEST_F(Keypad, MultiTapText) {
  char text[32] = "";
  // A digit key types the digit, and each f7 steps it through that key's cycle. So 2 plus one f7
  // becomes 'a', and 3 plus two f7 becomes 'e'. The leading f7 on empty text does nothing.
  scriptEach({"f7", "2", "f7", "3", "f7", "f7", "7", "f7", "f7", "f7", "f7", "enter"});
  EXPECT_EQ(uiKeyPadGetAlphabetic(kTitle, kPrompt, 1, 15, text), UI_PAGE_OK);
  EXPECT_STREQ(text, "aeP");
  // The cycle of key 2: a b c A B C 2, then a again.
  const char* expect[] = {"a", "b", "c", "A", "B", "C", "2", "a"};
  for (int taps = 1; taps <= 8; ++taps) {
    resetScript();
    char t[8] = "";
    script({"2"});
    for (int i = 0; i < taps; ++i) script({"f7"});
    script({"enter"});
    ASSERT_EQ(uiKeyPadGetAlphabetic(kTitle, kPrompt, 1, 5, t), UI_PAGE_OK);
    EXPECT_STREQ(t, expect[taps - 1]) << taps;
  }
}

TEST_F(Keypad, TextShowsTheLastSixteenCharacters) {
  char text[32] = "abcdefghij0123456789";
  scriptEach({"back"});
  scriptEach({"enter"});
  EXPECT_EQ(uiKeyPadGetAlphabetic(kTitle, kPrompt, 1, 25, text), UI_PAGE_OK);
  EXPECT_STREQ(text, "abcdefghij012345678");
  auto shown = lineHistory(3);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "efghij0123456789");
  char empty[4] = "";
  scriptEach({"back"});
  // Back on an empty text leaves the page.
  EXPECT_EQ(uiKeyPadGetAlphabetic(kTitle, kPrompt, 1, 3, empty), UI_PAGE_BACK);
}

TEST_F(Keypad, MaskedTextShowsOnlyTheCharacterBeingTyped) {
  char key[32] = "";
  // 2 plus f7 gives 'a' and 3 adds '3'. Earlier characters are drawn as '*', and only the one
  // being typed is drawn plain.
  scriptEach({"2", "f7", "3", "enter"});
  EXPECT_EQ(uiKeyPadGetAlphabeticMasked(kTitle, kPrompt, 1, 20, key), UI_PAGE_OK);
  EXPECT_STREQ(key, "a3");
  auto shown = lineHistory(3);
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "a3"), shown.end());
  EXPECT_EQ(lastOnLine(3), "*3");
}

TEST_F(Keypad, Password) {
  Guarded<UI_PASSWORD_CAP + 1> pw;
  // Trace: Enter on "12" is refused below the minimum of 4. Then 3 is typed and removed by Back,
  // and 3, 4 make "1234". No root text ever contains those digits.
  scriptEach({"1", "2", "enter", "3", "back", "3", "4", "enter"});
  EXPECT_EQ(uiKeyPadGetPassword("T", "P", "E", 4, 4, pw.buf), UI_PAGE_OK);
  EXPECT_STREQ(pw.buf, "1234");
  for (const auto& d : drawnTexts())
    if (d.window == "root") {
      EXPECT_EQ(d.text.find_first_of("1234"), std::string::npos) << d.text;
    }
  EXPECT_EQ(lastOnLine(4), "****");
  EXPECT_EQ(lastOnLine(5), "E");
  for (int i = 0; i < 25; ++i) script({"9"});
  script({"enter"});
  Guarded<UI_PASSWORD_CAP + 1> big;
  // A maximum of 40 is clamped so 25 digits give UI_PASSWORD_CAP characters.
  EXPECT_EQ(uiKeyPadGetPassword("T", "P", nullptr, 1, 40, big.buf), UI_PAGE_OK);
  EXPECT_EQ(std::strlen(big.buf), size_t{UI_PASSWORD_CAP});
  EXPECT_TRUE(big.intact());
}

TEST_F(Keypad, ListWrapsBothWays) {
  // The starting row is the one whose value equals *value, here the second.
  ListItem rows[3] = {{"first", 10}, {"second", 20}, {"third", 30}};
  uint16_t value = 20;
  scriptEach({"down", "down", "enter"});  // from the second: third, then wraps to first
  EXPECT_EQ(uiKeyPadSelectListItem(kTitle, kPrompt, rows, 3, &value), UI_PAGE_OK);
  EXPECT_EQ(value, 10);
  // The list starts on the first row (value 10). Up wraps to the third, and its value is written
  // even though the page returns BACK.
  scriptEach({"up", "back"});  // up from the first shows the third
  EXPECT_EQ(uiKeyPadSelectListItem(kTitle, kPrompt, rows, 3, &value), UI_PAGE_BACK);
  EXPECT_EQ(value, 30);
  EXPECT_EQ(lastOnLine(4), "third");
  // An empty list cancels at once.
  EXPECT_EQ(uiKeyPadSelectListItem(kTitle, kPrompt, rows, 0, &value), UI_PAGE_CANCEL);
}

TEST_F(Keypad, ListShowsLongRowsOnTwoLines) {
  ListItem rows[1] = {};
  // Long rows are cut into 16-character lines, and only the first two lines are checked.
  std::strcpy(rows[0].text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  rows[0].value = 7;
  uint16_t value = 0;
  scriptEach({"enter"});
  EXPECT_EQ(uiKeyPadSelectListItem(kTitle, kPrompt, rows, 1, &value), UI_PAGE_OK);
  EXPECT_EQ(lastOnLine(4), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(lastOnLine(5), "QRSTUVWXYZ012345");
}

TEST_F(Keypad, ListRowFillingItsWholeFieldIsNotReadPast) {
  // One row on the heap, its text all 100 bytes with no NUL.
  auto rows = std::make_unique<ListItem[]>(1);
  std::memset(rows[0].text, 'A', sizeof rows[0].text);
  rows[0].text[16] = 'B';
  rows[0].value = 0x0707;  // no zero byte behind the text either
  uint16_t value = 0;
  scriptEach({"enter"});
  EXPECT_EQ(uiKeyPadSelectListItem(kTitle, kPrompt, rows.get(), 1, &value), UI_PAGE_OK);
  EXPECT_EQ(value, 0x0707);
  EXPECT_EQ(lastOnLine(4), std::string(16, 'A'));
  EXPECT_EQ(lastOnLine(5), "B" + std::string(15, 'A'));
}

TEST_F(Keypad, ListByText) {
  ListItem rows[3] = {{"first", 10}, {"second", 20}, {"third", 30}};
  // The starting row is found by matching text. From "third", Down wraps to "first", and its text
  // and value are copied out.
  ListItem row = {"third", 0};
  scriptEach({"down", "enter"});
  EXPECT_EQ(uiKeyPadGetSelectListItem(kTitle, kPrompt, rows, 3, &row), UI_PAGE_OK);
  EXPECT_STREQ(row.text, "first");
  EXPECT_EQ(row.value, 10);
  scriptEach({"down", "back"});
  EXPECT_EQ(uiKeyPadGetSelectListItem(kTitle, kPrompt, rows, 3, &row), UI_PAGE_BACK);
  EXPECT_STREQ(row.text, "second");
  // On BACK the text of the row shown is copied, but the value is set to 65535. A cancel returns
  // -1 with the same value.
  EXPECT_EQ(row.value, 65535);
  scriptEach({"cancel"});
  EXPECT_EQ(uiKeyPadGetSelectListItem(kTitle, kPrompt, rows, 3, &row), -1);
  EXPECT_EQ(row.value, 65535);
}

TEST_F(Keypad, NumberPageRunsOnToASecondLine) {
  Guarded<31> n;
  for (int i = 0; i < 23; ++i) script({i % 2 ? "1" : "2"});
  script({"enter"});
  EXPECT_EQ(uiKeyPadInputnumPage(n.buf, kTitle, kPrompt, 1, 30, 20000), UI_PAGE_OK);
  EXPECT_EQ(std::strlen(n.buf), 23u);
  EXPECT_EQ(lastOnLine(5), std::string(n.buf, 19));
  EXPECT_EQ(lastOnLine(6), std::string(n.buf + 19));
  n.buf[0] = '\0';
  scriptEach({"back"});
  EXPECT_EQ(uiKeyPadInputnumPage(n.buf, kTitle, kPrompt, 1, 30, 20000), UI_PAGE_BACK);
}

TEST_F(Keypad, PinInformationScreen) {
  uiShowPinMsg("T", "second", "third", 1);
  auto shown = screenTexts();
  auto on = [&](int line) {
    std::string all;
    for (const auto& d : shown)
      if (d.line() == line) all += "[" + d.text + "]";
    return all;
  };
  EXPECT_EQ(on(1), "[کارمزد موجودي]");
  EXPECT_NE(on(2).find("second"), std::string::npos);
  EXPECT_EQ(on(3), "[third]");
  EXPECT_EQ(on(4), "[الزاما توسط مشتري]");
  uiShowPinMsg("T", "", "", 0);
  shown = screenTexts();
  EXPECT_EQ(on(1), "[رمز خود را وارد کنيد]");
  // mapkey turns the character '7' into the key value 7 and returns 0 for 13.
  EXPECT_EQ(mapkey('7'), 7);
  EXPECT_EQ(mapkey(13), 0);
}
