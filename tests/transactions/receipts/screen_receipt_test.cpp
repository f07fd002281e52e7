// Receipts on the screen: six lines a page with wrapping up and down keys,
// label and value sharing a screen line only when they are narrow, the keys
// that end the view, and the digital receipt of an approved purchase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dmg_display.h"
#include "files_env.h"
#include "receipt_env.h"
#include "sim/screen.h"
#include "trn_screen_receipt.h"

using namespace rcpt;
using uitest::Drawn;

namespace {

// A logical UTF-8 text as GNU FriBidi lays it out for the screen (a text
// drawn without a note of its logical form is logged this way), trimmed.
std::string visual(const std::string& logical) {
  std::string out = testsupport::shell("printf '%s\\n' '" + logical + "' | fribidi --nopad --nobreak");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  out.erase(0, out.find_first_not_of(' '));
  return uitest::asciiDigits(out);
}

class Screen : public Env {
 protected:
  // Lines "L0".."Ln-1", each a single centred text.
  static std::vector<RecpLine> numbered(int n) {
    std::vector<RecpLine> lines(n);
    for (int i = 0; i < n; ++i) uiRecpSetRecLine(0, ("L" + std::to_string(i)).c_str(), 2, 20, 0, &lines[i]);
    return lines;
  }
  static std::vector<std::string> onScreen() {
    std::vector<std::string> out;
    for (const auto& d : uitest::screenTexts()) out.push_back(d.text);
    return out;
  }
  // The text on the screen now, in its logical or its laid-out form.
  static std::optional<Drawn> find(const std::string& text) {
    const auto shown = uitest::screenTexts();
    const std::string laidOut = visual(text);
    auto it = std::find_if(shown.begin(), shown.end(),
                           [&](const Drawn& d) { return d.text == text || d.text == laidOut; });
    if (it == shown.end()) return std::nullopt;
    return *it;
  }
};

int g_shots = 0;

}  // namespace

// Each wait for a key saves the screen as $POSVANE_RECEIPT_PNG_DIR/screen-N.png
// when that folder is given, for a look at the pages.
extern "C" {
int __real_dmgKeypad_WaitForKey(uint32_t timeout_ms, uint8_t* key);
int __wrap_dmgKeypad_WaitForKey(uint32_t timeout_ms, uint8_t* key) {
  if (const char* dir = std::getenv("POSVANE_RECEIPT_PNG_DIR"))
    sim::screen::save_png(std::string(dir) + "/screen-" + std::to_string(g_shots++) + ".png");
  return __real_dmgKeypad_WaitForKey(timeout_ms, key);
}
}

TEST_F(Screen, SevenLinesMakeTwoPagesThatWrap) {
  auto lines = numbered(7);
  struct Case {
    std::vector<const char*> keys;
    std::vector<std::string> shown;
  } cases[] = {
      {{"enter"}, {"L0", "L1", "L2", "L3", "L4", "L5"}},
      {{"up", "enter"}, {"L6"}},           // up on the first page: the last
      {{"up", "up", "enter"}, {"L0", "L1", "L2", "L3", "L4", "L5"}},
      {{"down", "enter"}, {"L6"}},
      {{"down", "down", "enter"}, {"L0", "L1", "L2", "L3", "L4", "L5"}},  // down on the last: the first
      {{"5", "enter"}, {"L0", "L1", "L2", "L3", "L4", "L5"}},             // other keys change nothing
  };
  for (const auto& c : cases) {
    uitest::resetScript();
    sim::screen::clear_log();
    for (const char* k : c.keys) uitest::script({k});
    EXPECT_EQ(onlineSrvDisplayReceipt(lines.data(), 7), 0);
    EXPECT_EQ(onScreen(), c.shown) << c.keys.size();
  }
}

TEST_F(Screen, KeysThatEndTheView) {
  auto lines = numbered(3);
  struct Case {
    const char* key;
    int result;
  } cases[] = {{"enter", 0}, {"cancel", 1}, {"back", 3}, {nullptr, 2}};
  for (const auto& c : cases) {
    uitest::resetScript();
    if (c.key) uitest::script({c.key});
    EXPECT_EQ(onlineSrvDisplayReceipt(lines.data(), 3), c.result) << (c.key ? c.key : "no key");
  }
  EXPECT_EQ(getMaxPixle(), 150);
  EXPECT_EQ(onlineSrvSelectDisplayOrPrintReceipt(), 1);
}

TEST_F(Screen, LabelAndValueShareALineOnlyWhenNarrow) {
  std::vector<RecpLine> lines(4);
  uiRecpSetRecLine(506, "42", 3, 20, 0, &lines[0]);              // narrow: one screen line
  uiRecpSetRecLine(502, "1234567890123456789012", 3, 20, 0, &lines[1]);  // wide: two
  uiRecpSetRecLine(90, "orphan", 3, 20, 0, &lines[2]);           // no label in the catalogue
  uiRecpSetRecLine(0, "END", 2, 20, 0, &lines[3]);
  uitest::script({"enter"});
  EXPECT_EQ(onlineSrvDisplayReceipt(lines.data(), 4), 0);
  const std::string ref = "مرجع:";  // the label " %s:", trimmed by the reader
  const auto label = find(ref);
  const auto value = find("42");
  ASSERT_TRUE(label && value);
  EXPECT_EQ(label->line(), value->line());
  const auto wideValue = find("1234567890123456789012");
  ASSERT_TRUE(wideValue);
  EXPECT_EQ(wideValue->line(), label->line() + 2);  // its label took the line above
  // The missing label draws nothing and the value stands alone, centred;
  // the view goes on to the last line.
  const auto orphan = find("orphan");
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->line(), wideValue->line() + 1);
  ASSERT_TRUE(find("END"));
  EXPECT_EQ(find("END")->line(), orphan->line() + 1);
}

namespace {

class Digital : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    sGVar.terminal.byDigitalReceipt = 1;
    std::strcpy(sGVar.limitAmount.szAmount, "1000000");
    req_ = trnfix::request(TRN_PURCHASE);
    resp_ = trnfix::response(TRN_PURCHASE, 0);
    std::strcpy(req_.szAmount, "990000");
    std::strcpy(resp_.szAmount, "000000990000");
  }
  TrnRequest req_;
  TrnResponse resp_;
};

}  // namespace

TEST_F(Digital, OnlyAnApprovedPurchaseWithTheSettingOnIsShown) {
  auto other = req_;
  other.byType = TRN_BALANCE;
  EXPECT_EQ(onlineSrvDispalayDigitalReceipt(other, resp_), 1);
  auto declined = resp_;
  declined.byResponseCode = 51;
  EXPECT_EQ(onlineSrvDispalayDigitalReceipt(req_, declined), 1);
  sGVar.terminal.byDigitalReceipt = 0;
  EXPECT_EQ(onlineSrvDispalayDigitalReceipt(req_, resp_), 1);
  EXPECT_TRUE(onScreen().empty());  // nothing was drawn: the caller prints
}

TEST_F(Digital, RowsAndTheHintBelowTheLimit) {
  uitest::script({"enter"});
  EXPECT_EQ(onlineSrvDispalayDigitalReceipt(req_, resp_), 0);  // any key: no paper
  // What was drawn before the screen was cleared.
  std::vector<std::string> drawn;
  for (const auto& d : uitest::drawnTexts())
    if (d.window == "root") drawn.push_back(d.text);
  auto has = [&](const std::string& t) {
    return std::find(drawn.begin(), drawn.end(), t) != drawn.end() ||
           std::find(drawn.begin(), drawn.end(), visual(t)) != drawn.end();
  };
  EXPECT_TRUE(has("تراکنش موفق"));
  EXPECT_TRUE(has("12345678"));
  EXPECT_TRUE(has(kShopName));
  EXPECT_TRUE(has("402112345678/124"));
  EXPECT_TRUE(has("603799**7890"));
  EXPECT_TRUE(has("990,000ريال"));
  EXPECT_TRUE(has("دريافت رسيدازمنوي گزارشات"));
  EXPECT_TRUE(onScreen().empty());  // cleared on the way out
}

TEST_F(Digital, AtOrAboveTheLimitTheCorrectionKeyAsksForPaper) {
  std::strcpy(req_.szAmount, "1000000");  // exactly the limit
  std::strcpy(resp_.szAmount, "000001000000");
  struct Case {
    std::vector<const char*> keys;
    int result;
  } cases[] = {
      {{"back"}, 1},
      {{"cancel"}, 0},
      {{"5", "back"}, 1},  // another key draws the screen again
      {{}, 0},             // no key within 10 s
  };
  for (const auto& c : cases) {
    uitest::resetScript();
    sim::screen::clear_log();
    for (const char* k : c.keys) uitest::script({k});
    EXPECT_EQ(onlineSrvDispalayDigitalReceipt(req_, resp_), c.result) << c.keys.size();
    bool hint = false;
    for (const auto& d : uitest::drawnTexts())
      hint |= d.text == "فشردن تصحيح جهت دريافت رسيد" || d.text == visual("فشردن تصحيح جهت دريافت رسيد");
    EXPECT_TRUE(hint);
  }
  EXPECT_EQ(onlineSrvShowCustomerRcpt(req_, resp_), TRN_RCPT_NO_PRINT);
}

// The amount shown and held against the limit is the one asked for, whatever
// the reply's field 4 said (a reply without one leaves it empty).
TEST_F(Digital, TheRequestsAmountMeetsTheLimit) {
  struct Case {
    const char* request;
    const char* reply;
    bool belowLimit;
    const char* shown;
  } cases[] = {
      {"1000000", "", false, "1,000,000ريال"},
      {"1000000", "000000000001", false, "1,000,000ريال"},
      {"990000", "000001000000", true, "990,000ريال"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " / " + c.reply);
    uitest::resetScript();
    sim::screen::clear_log();
    std::strcpy(req_.szAmount, c.request);
    std::strcpy(resp_.szAmount, c.reply);
    uitest::script({"back"});  // the correction key: paper, when at or above the limit
    EXPECT_EQ(onlineSrvDispalayDigitalReceipt(req_, resp_), c.belowLimit ? 0 : 1);
    bool shown = false;
    for (const auto& d : uitest::drawnTexts()) shown |= d.text == c.shown || d.text == visual(c.shown);
    EXPECT_TRUE(shown) << c.shown;
  }
}
