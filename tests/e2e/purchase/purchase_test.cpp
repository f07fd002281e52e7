// A purchase through the whole terminal: the idle page, a swipe of a test
// card, the service menu, the amount and the PIN lead to a reply of the test
// switch and a printed receipt; an approved one and a declined one. And the
// reversal of a purchase whose reply was lost: refused, it stays and blocks
// the next card; taken, the card has its money back. And a purchase and a
// terminal change with SSL on in their links, over TLS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "cfg_records.h"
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

  // Enter until the idle page is back (messages that wait for a key).
  bool untilIdle() {
    for (auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < std::chrono::minutes(1);) {
      if (t_.waitForLast("POSVANE TEST SHOP", 1500)) return true;
      if (!t_.running()) break;
      // An Enter that no page has read yet is not pressed twice.
      if (t_.command("keyfate") != "waiting\n" && t_.command("key enter") != "") break;
    }
    return false;
  }
  std::string stored() {
    std::ifstream in(t_.root() + "/data/ONADVICE.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int64_t balance() { return std::stoll(t_.switchCommand("balance rich")); }
  // Waits for a second of the minute between 8 and 30: the idle terminal's
  // once-a-minute send (and the message it may show for 5 s) is over, and
  // the next is half a minute away.
  static void clearOfMinuteTurn() {
    for (;;) {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      if (tm.tm_sec >= 8 && tm.tm_sec < 30) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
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

TEST_F(Purchase, RefusedReversalStaysAndBlocksTheNextCardUntilTaken) {
  constexpr char kRich[] = "6037991234567893=29121011234567890123";
  ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();
  const int64_t before = balance();

  // Booked by the switch, its reply lost: the terminal keeps the reversal.
  // The idle terminal sends it too, at each new minute: refused from the
  // start, so that only the last step can have it taken.
  ASSERT_EQ(t_.switchCommand("rule reversal rc 12"), "ok\n");
  ASSERT_EQ(t_.switchCommand("rule purchase hangup"), "ok\n");
  buy(kRich, "100000", "1234");
  ASSERT_TRUE(untilIdle()) << t_.recentScreens();
  const std::string reversal = stored();
  ASSERT_EQ(reversal.size(), 128u);
  ASSERT_EQ(reversal[0], 5);
  const std::string stan = reversal.substr(110, 6);  // the purchase's STAN
  EXPECT_EQ(balance(), before - 100000);

  // Refused: the card gets no service menu and no purchase goes; the
  // reversal is kept as it was. Swiped well inside a minute, so that the
  // idle terminal's own send cannot come between the swipe and its flow.
  clearOfMinuteTurn();
  ASSERT_EQ(t_.command("swipe |" + std::string(kRich) + "|"), "");
  EXPECT_TRUE(t_.waitForScreen("تراکنش ناموفق")) << t_.recentScreens();
  ASSERT_TRUE(untilIdle()) << t_.recentScreens();
  EXPECT_EQ(stored(), reversal);
  std::string log = t_.switchCommand("log 50");
  EXPECT_NE(log.find("0400 reversal stan=" + stan), std::string::npos) << log;
  EXPECT_NE(log.find("rc=12"), std::string::npos) << log;
  EXPECT_EQ(log.find("0200 purchase", log.find("0400 reversal")), std::string::npos) << log;
  EXPECT_EQ(balance(), before - 100000);

  // Taken: the reversal goes before the next purchase, which is approved
  // and confirmed; the first purchase's money is back.
  ASSERT_EQ(t_.switchCommand("clear"), "ok\n");
  buy(kRich, "100000", "1234");
  ASSERT_TRUE(t_.waitForScreen("فشردن تصحيح جهت دريافت رسيد")) << t_.recentScreens();
  ASSERT_TRUE(t_.keyUntilGone("backspace", "فشردن تصحيح جهت دريافت رسيد", 3000)) << t_.recentScreens();
  ASSERT_TRUE(untilIdle()) << t_.recentScreens();
  log = t_.switchCommand("log 50");
  size_t taken = log.find("0400 reversal stan=" + stan);
  while (taken != std::string::npos && log.substr(taken, log.find('\n', taken) - taken).find("rc=00") == std::string::npos)
    taken = log.find("0400 reversal stan=" + stan, taken + 1);
  ASSERT_NE(taken, std::string::npos) << log;
  const size_t bought = log.find("0200 purchase", taken);
  ASSERT_NE(bought, std::string::npos) << log;
  EXPECT_NE(log.find("0220 advice", bought), std::string::npos) << log;
  EXPECT_EQ(access((t_.root() + "/data/ONADVICE.DAT").c_str(), F_OK), -1);
  EXPECT_EQ(balance(), before - 100000);
}

// With SSL on in the transaction link the purchase goes to the switch over
// TLS, the switch's certificate checked against the CA that preparing the
// root put in "CERT.PEM"; with it off again, over plain TCP, to the same
// address and port.
TEST_F(Purchase, ApprovedOverTlsWithSslOnAndOverPlainTcpWithItOff) {
  const struct {
    uint8_t tls;
    const char* amount;
  } steps[] = {{1, "120000"}, {0, "130000"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.tls ? "SSL on" : "SSL off");
    TranConnConfig link{};
    const std::string path = t_.root() + "/data/CONNCONFIG.TXT";
    ASSERT_TRUE(std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&link), sizeof link));
    link.link.head.byTls = step.tls;
    ASSERT_TRUE(std::ofstream(path, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(&link), sizeof link));
    ASSERT_TRUE(t_.restart()) << t_.error();
    ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();

    buy("6037991234567893=29121011234567890123", step.amount, "1234");
    ASSERT_TRUE(t_.waitForScreen("فشردن تصحيح جهت دريافت رسيد")) << t_.recentScreens();
    ASSERT_TRUE(t_.keyUntilGone("backspace", "فشردن تصحيح جهت دريافت رسيد", 3000)) << t_.recentScreens();
    ASSERT_TRUE(untilIdle()) << t_.recentScreens();
    const std::string log = t_.switchCommand("log 20");
    const size_t at = log.find(std::string("amount=") + step.amount + " -> 0210 rc=00");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string entry = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(entry.find(" over TLS") != std::string::npos, step.tls == 1) << entry;
  }
}

// The change-terminal link with SSL on trusts "CERT_TMS.PEM", which
// preparing the root fills with the same test CA: the terminal change goes
// over TLS too.
TEST_F(Purchase, TerminalChangeOverTlsWithSslOnInItsLink) {
  ChangeTermConnConfig link{};
  const std::string path = t_.root() + "/data/CHANGETERMCONNCONFIG.TXT";
  ASSERT_TRUE(std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&link), sizeof link));
  link.link.byTls = 1;
  ASSERT_TRUE(std::ofstream(path, std::ios::binary | std::ios::trunc)
                  .write(reinterpret_cast<const char*>(&link), sizeof link));
  ASSERT_TRUE(t_.restart()) << t_.error();
  ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();
  // Key 6 and the test terminal's supervisor password.
  ASSERT_TRUE(t_.keyUntil("6", "رمز پشتيبان")) << t_.recentScreens();
  const std::string password = "4812";
  for (size_t i = 0; i < password.size(); ++i)
    ASSERT_TRUE(t_.keyUntil(password.substr(i, 1), std::string(i + 1, '*'))) << t_.recentScreens();
  ASSERT_TRUE(t_.keyUntil("enter", "انجام شد")) << t_.recentScreens();
  const std::string log = t_.switchCommand("log 5");
  const size_t at = log.find(" changeterminal ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string entry = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(entry.find("rc=00 (approve) over TLS"), std::string::npos) << entry;
}

}  // namespace
