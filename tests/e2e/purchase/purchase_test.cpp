// A purchase through the whole terminal: the idle page, a swipe of a test
// card, the service menu, the amount and the PIN lead to a reply of the test
// switch and a printed receipt; an approved one and a declined one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "terminal_process.h"

namespace {

std::string allPages(const std::vector<std::string>& pages) {
  std::string out;
  for (const auto& p : pages) out += "---- page\n" + p;
  return out;
}

class Purchase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t_.start()) << t_.error(); }

  // Swipe, choose purchase, type the amount in rials, give the PIN.
  void buy(const std::string& track2, const std::string& amount, const std::string& pin) {
    ASSERT_EQ(t_.command("swipe |" + track2 + "|"), "");
    ASSERT_TRUE(t_.waitForScreen("۱.خريد")) << t_.command("screen");
    // Each key until the page shows it took it: a page drops the keys
    // pressed before it reads them.
    ASSERT_TRUE(t_.keyUntil("1", "ريال")) << t_.recentScreens();
    for (size_t i = 1; i <= amount.size(); ++i)
      ASSERT_TRUE(t_.keyUntil(amount.substr(i - 1, 1), e2e::shownAmount(amount.substr(0, i)))) << t_.recentScreens();
    ASSERT_TRUE(t_.keyUntil("enter", "رمز کارت")) << t_.recentScreens();
    ASSERT_EQ(t_.command("pin " + pin), "");
  }

  e2e::Terminal t_;
};

TEST_F(Purchase, ApprovedAndDeclinedPurchasesPrintTheirReceipts) {
  // The idle page of a terminal that is set up: the shop name, a screenshot.
  ASSERT_TRUE(t_.waitForScreen("POSVANE TEST SHOP", 60000)) << t_.command("screen");
  EXPECT_EQ(t_.command("snap idle.png"), t_.root() + "/sim/snap/idle.png\n");
  EXPECT_GT(std::ifstream(t_.root() + "/sim/snap/idle.png", std::ios::ate | std::ios::binary).tellg(), 1000);

  // Approved: the on-screen receipt offers the printed one (Back).
  buy("6037991234567893=29121011234567890123", "250000", "1234");
  ASSERT_TRUE(t_.waitForScreen("فشردن تصحيح جهت دريافت رسيد")) << t_.command("screen");
  ASSERT_TRUE(t_.keyUntilGone("backspace", "فشردن تصحيح جهت دريافت رسيد", 3000)) << t_.recentScreens();
  EXPECT_TRUE(t_.waitForPrinted("عمليات موفق", "۲۵۰,۰۰۰ ريال")) << allPages(t_.printedPages());
  ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();

  // Declined for want of funds: the receipt says why.
  buy("6037990000000014=2912101000000000000", "250000", "4321");
  EXPECT_TRUE(t_.waitForPrinted("عمليات ناموفق", "عدم موجودي کافي-۵۱")) << allPages(t_.printedPages());
  ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();

  const std::string log = t_.switchCommand("log 10");
  EXPECT_NE(log.find("amount=250000 -> 0210 rc=00"), std::string::npos) << log;
  EXPECT_NE(log.find("0014 amount=250000 -> 0210 rc=51"), std::string::npos) << log;
}

}  // namespace
