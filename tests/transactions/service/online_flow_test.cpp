// A card transaction from the swipe to the receipts against the test switch
// (a peer process on loopback), driven through the simulated keypad, PIN pad
// and printer on the virtual clock. Each case checks what the switch saw,
// the transaction files left behind and the pages printed.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_records.h"
#include "cfg_ring.h"
#include "conn_manager.h"
#include "dmg_ped.h"
#include "online_service.h"
#include "osal_ped.h"
#include "settings.h"
#include "sim/printer.h"
#include "flow_steps.h"
#include "online_terminal.h"
#include "trn_file_records.h"
#include "trn_files.h"
#include "ui_env.h"

using namespace uitest;

namespace {

// Cards of the switch's table (tools/switch/cards.txt).
constexpr char kRichTrack[] = "6037991234567893=29121011234567890123";
constexpr char kRichPin[] = "1234";
constexpr char kPoorTrack[] = "6037990000000014=2912101000000000000";
constexpr char kPoorPin[] = "4321";

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sockets this process holds open: a flow must leave none behind.
int openSockets() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    char link[64] = "";
    std::string path = std::string("/proc/self/fd/") + e->d_name;
    ssize_t len = readlink(path.c_str(), link, sizeof link - 1);
    if (len > 0 && std::strncmp(link, "socket:", 7) == 0) ++n;
  }
  closedir(d);
  return n;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

class OnlineFlow : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    ASSERT_EQ(mkdir("data", 0700), 0);
    ASSERT_EQ(terminal_.start(dir_), "");
  }
  void TearDown() override {
    terminal_.stop();
    UiEnv::TearDown();
  }

  // The switch's log lines (one a request).
  std::vector<std::string> seen() {
    std::vector<std::string> lines;
    std::istringstream in(terminal_.peer()->Log());
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) lines.push_back(l);
    return lines;
  }
  bool file(const char* name) { return exists(dir_ + "/data/" + name); }
  // Records in "TRNLOG.DAT" (its header is there from the start).
  uint32_t logged() {
    uint32_t n = 0;
    EXPECT_EQ(cFile_GetReordCount(TRNLOG_FILE, &n), 1);
    return n;
  }
  // The first line of each printed page that holds text: a receipt's title
  // (the paper feed and the logo after it come as pages of their own).
  std::vector<std::string> receipts() {
    std::vector<std::string> titles;
    for (const auto& page : sim::printer::printed_pages()) {
      std::istringstream in(readFile(page + ".txt"));
      std::string first;
      while (std::getline(in, first) && first.empty()) {
      }
      if (!first.empty() && first[0] != '[') titles.push_back(first);
    }
    return titles;
  }
  size_t pages() { return receipts().size(); }
  // What "ONADVICE.DAT" holds: 5 reversal, 6 advice, 0 nothing.
  int pending() {
    std::string s = readFile(dir_ + "/data/ONADVICE.DAT");
    return s.empty() ? 0 : static_cast<uint8_t>(s[0]);
  }

  bool shownText(const std::string& utf8Text) {
    for (const auto& d : drawnTexts())
      if (d.text == utf8Text) return true;
    return false;
  }

  // One swipe; the flow must close every socket it opened.
  int run(const char* track) {
    MagCardData card{};
    std::snprintf(card.szTrack2, sizeof card.szTrack2, "%s", track);
    int before = openSockets();
    int r = onlineService(card);
    EXPECT_EQ(openSockets(), before) << "a connection left open";
    return r;
  }

  testsupport::OnlineTerminal terminal_;
};

// Keys one at a time, each after the flush of the wait that reads it.
void keys(std::initializer_list<const char*> names) {
  for (const char* n : names) script({n});
}
// The text menus read keys already queued without a flush of their own, so
// the rows chosen on menus that follow one another come as one group, handed
// over at the flush before them.

// A service chosen on the customer menu. The menu flushes the keypad as it
// leaves, and the page after it flushes again before its first key: the
// group handed over in between is never read.
void service(const char* key) { keys({key, "up"}); }
void digits(const std::string& text) {
  for (char c : text) {
    const char k[2] = {c, '\0'};
    script({k});
  }
}

// A 12,000-rial purchase typed after the swipe.
void purchaseKeys() {
  service("1");
  digits("12");
  keys({"f7", "enter"});
}

bool has(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

TEST_F(OnlineFlow, PurchaseApprovedLeavesLogReceiptAndSendsTheAdvice) {
  purchaseKeys();
  simctl::ped::script_pin(kRichPin);
  EXPECT_EQ(run(kRichTrack), 1);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 2u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0200 purchase")) << lines[0];
  EXPECT_TRUE(has(lines[0], "amount=12000")) << lines[0];
  EXPECT_TRUE(has(lines[0], "rc=00")) << lines[0];
  EXPECT_TRUE(has(lines[1], "0220 advice")) << lines[1];
  EXPECT_EQ(logged(), 1u);
  EXPECT_TRUE(file("ONTRNRPURCHASE.DAT"));
  EXPECT_FALSE(file("DATAUNSUCC.DAT"));
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(pages(), 1u);  // the customer's copy; no merchant copy asked for
  for (int i = 0; i < GVAR_COUNT; ++i) EXPECT_EQ(g_vars[i], 0) << i;
}

// Every answer of the switch to a purchase, and what it leaves behind.
struct PurchasePath {
  const char* rule;      // the switch's rule for purchases ("" approve)
  const char* pin;       // typed on the PIN pad
  const char* reply;     // in the switch's log line
  size_t requests;       // lines in the switch's log
  bool logged;           // "TRNLOG.DAT" written
  int pending;           // "ONADVICE.DAT" afterwards: 0, 5 reversal, 6 advice
  bool unsucc;           // "DATAUNSUCC.DAT" still there
  std::vector<std::string> printed;  // receipt titles
  const char* why;
};

// Receipt titles as printed.
const std::string kCustomerCopy = "خريد - رسيد مشتري";
const std::string kMerchantCopy = "خريد - رسيد پذيرنده";
const std::string kReversalCopy = "خريد*تراکنش ناموفق*رسيد مشتري";

const PurchasePath kPurchasePaths[] = {
    {"", kRichPin, "rc=00", 2, true, 0, false, {kCustomerCopy}, "approved: the advice goes at the end"},
    {"purchase decline51", kRichPin, "rc=51", 1, false, 0, false, {kCustomerCopy},
     "declined: reversal dropped, the customer copy only"},
    {"", "9999", "rc=55", 1, false, 0, false, {kCustomerCopy}, "wrong PIN: the switch's check of the block"},
    {"purchase doubtful", kRichPin, "rc=34", 1, false, 0, false, {kCustomerCopy, kMerchantCopy},
     "doubtful: customer copy, then the merchant copy without asking"},
    {"purchase down", kRichPin, "rc=91", 1, false, 5, true, {kReversalCopy},
     "switch down: reversal kept, reversal receipt"},
    {"purchase wrongstan", kRichPin, "0210", 1, false, 5, true, {kReversalCopy},
     "reply that does not match: the exchange failed, reversal receipt"},
    {"purchase amount 1", kRichPin, "rc=00", 1, false, 5, true, {kReversalCopy},
     "approved for another amount: no approval, the reversal stands, reversal receipt"},
    {"purchase noamount", kRichPin, "rc=00", 2, true, 0, false, {kCustomerCopy},
     "approved without an amount: the request's amount is approved"},
};

TEST_F(OnlineFlow, PurchaseResponsePaths) {
  for (const auto& c : kPurchasePaths) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    if (*c.rule) {
      ASSERT_EQ(terminal_.peer()->Control(std::string("rule ") + c.rule), "ok\n");
    }
    purchaseKeys();
    simctl::ped::script_pin(c.pin);
    run(kRichTrack);
    auto lines = seen();
    ASSERT_EQ(lines.size(), c.requests) << terminal_.peer()->Log();
    EXPECT_TRUE(has(lines[0], "0200 purchase")) << lines[0];
    EXPECT_TRUE(has(lines[0], c.reply)) << lines[0];
    EXPECT_EQ(logged(), c.logged ? 1u : 0u);
    EXPECT_EQ(file("ONTRNRPURCHASE.DAT"), c.logged);
    EXPECT_EQ(pending(), c.pending);
    // Kept after an approval; otherwise printed, or dropped with its reversal.
    EXPECT_EQ(file("ONREVREP.DAT"), c.logged);
    EXPECT_EQ(file("DATAUNSUCC.DAT"), c.unsucc);
    EXPECT_EQ(receipts(), c.printed);
    }
}

// The other services that send an amount: an approval of another amount
// is no approval either. The bill inquiry before a payment, whose reply
// names the bill's amount, still leads to the payment.
TEST_F(OnlineFlow, OtherServicesApprovedForAnotherAmountAreNotDone) {
  const struct {
    const char* kind;
    std::function<void()> keys;
    size_t requests;  // the inquiry comes first for a bill
  } cases[] = {
      {"topup",
       [] {
         keys({"4", "enter"});
         digits("121234567");
         keys({"enter"});
         script({"enter", "1", "1", "1"});
       },
       1},
      {"billpayment",
       [] {
         service("3");
         digits("9174320100152");
         keys({"enter"});
         digits("12050131");
         keys({"enter", "enter"});
       },
       2},
      {"charge",
       [] {
         keys({"4"});
         script({"2", "3", "2"});
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    ASSERT_EQ(terminal_.peer()->Control(std::string("rule ") + c.kind + " amount 1"), "ok\n");
    c.keys();
    simctl::ped::script_pin(kRichPin);
    EXPECT_EQ(run(kRichTrack), 0);
    auto lines = seen();
    ASSERT_EQ(lines.size(), c.requests) << terminal_.peer()->Log();
    EXPECT_TRUE(has(lines.back(), c.kind) && has(lines.back(), "rc=00")) << lines.back();
    EXPECT_EQ(logged(), 0u);
    std::string paper;
    for (const auto& page : sim::printer::printed_pages()) paper += readFile(page + ".txt");
    EXPECT_NE(paper.find("عمليات ناموفق"), std::string::npos) << paper;
    EXPECT_EQ(paper.find("عمليات موفق"), std::string::npos) << paper;
  }
}

// The terminal's own tones: two 500 ms beeps after an approval, one of
// 1,200 ms after a refusal (the cash register's differ).
TEST_F(OnlineFlow, OutcomeTones) {
  const struct {
    const char* rule;
    std::vector<std::string> tones;
  } cases[] = {{"", {"tone=6 ms=500", "tone=6 ms=500"}}, {"purchase decline51", {"tone=7 ms=1200"}}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    if (*c.rule) {
      ASSERT_EQ(terminal_.peer()->Control(std::string("rule ") + c.rule), "ok\n");
    }
    sim::clear_events();
    purchaseKeys();
    simctl::ped::script_pin(kRichPin);
    run(kRichTrack);
    EXPECT_EQ(testsupport::outcomeTones(), c.tones) << c.rule;
  }
}

// A stored reversal goes first on the next card. Refused, it stays and that
// card gets no purchase (whose reversal would take its place); taken, the
// purchase follows.
TEST_F(OnlineFlow, StoredReversalGoesFirstOnTheNextCard) {
  terminal_.peer()->Control("rule purchase down");
  purchaseKeys();
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  ASSERT_EQ(pending(), 5);
  const std::string stored = readFile(dir_ + "/data/ONADVICE.DAT");

  terminal_.peer()->Control("clear");
  terminal_.peer()->Control("rule reversal rc 12");
  resetScript();
  purchaseKeys();
  simctl::ped::script_pin(kRichPin);
  EXPECT_EQ(run(kRichTrack), 0);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 2u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[1], "0400 reversal") && has(lines[1], "rc=12")) << lines[1];
  EXPECT_EQ(readFile(dir_ + "/data/ONADVICE.DAT"), stored);
  EXPECT_TRUE(shownText("تراکنش ناموفق"));

  terminal_.peer()->Control("clear");
  resetScript();
  purchaseKeys();
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  lines = seen();
  ASSERT_EQ(lines.size(), 5u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[2], "0400 reversal") && has(lines[2], "rc=00")) << lines[2];
  EXPECT_TRUE(has(lines[3], "0200 purchase") && has(lines[3], "rc=00")) << lines[3];
  EXPECT_TRUE(has(lines[4], "0220 advice")) << lines[4];
  EXPECT_EQ(pending(), 0);
}

// The store is offered to the switch right after connecting, before the
// service menu, and again after the PIN just before the request is sent,
// whether it held a message or not; the advice of the approval goes after
// the receipts.
TEST_F(OnlineFlow, StoreIsOfferedBeforeTheServiceAndAgainBeforeTheSend) {
  struct Case {
    const char* name;
    bool reversalStored;
    std::vector<std::string> steps;
  } cases[] = {
      {"empty store", false, {"connect", "store", "service", "pin", "store", "exchange 2", "store", "exchange 6"}},
      {"reversal stored", true,
       {"connect", "store", "exchange 5", "service", "pin", "store", "exchange 2", "store", "exchange 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reversalStored) {
      terminal_.peer()->Control("rule purchase down");
      purchaseKeys();
      simctl::ped::script_pin(kRichPin);
      run(kRichTrack);
      ASSERT_EQ(pending(), 5);
      terminal_.peer()->Control("clear");
      resetScript();
    }
    flowsteps::g_steps.clear();
    purchaseKeys();
    simctl::ped::script_pin(kRichPin);
    run(kRichTrack);
    EXPECT_EQ(flowsteps::g_steps, c.steps);
    EXPECT_EQ(pending(), 0);
    resetScript();
  }
}

TEST_F(OnlineFlow, MerchantCopyUnlessEscWithinTenSeconds) {
  sGVar.terminal.byMerchantCopy = 1;
  purchaseKeys();
  keys({"cancel"});  // the question of message 50
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  EXPECT_EQ(pages(), 1u);

  resetScript();
  sim::printer::reset();
  purchaseKeys();  // no answer: the merchant copy is printed
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  EXPECT_EQ(pages(), 2u);
}

TEST_F(OnlineFlow, BalancePrintedOnlyWhenConfirmed) {
  keys({"2", "up", "enter"});  // the balance box answered with Enter
  simctl::ped::script_pin(kPoorPin);
  run(kPoorTrack);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 1u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0100 balance") && has(lines[0], "rc=00")) << lines[0];
  EXPECT_TRUE(shownText("1,500 ريال"));
  EXPECT_EQ(pages(), 1u);
  EXPECT_EQ(logged(), 0u);

  resetScript();
  sim::printer::reset();
  keys({"2", "up", "cancel"});
  simctl::ped::script_pin(kPoorPin);
  run(kPoorTrack);
  EXPECT_EQ(pages(), 0u);
}

// Bill id 9174320100152 (mobile telephone); payment id 12050131 asks for
// 120 thousand rials (its digits before the last five).
TEST_F(OnlineFlow, BillInquiryThenPayment) {
  service("3");
  digits("9174320100152");
  keys({"enter"});
  digits("12050131");
  keys({"enter", "enter"});  // and the bill's confirmation
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 2u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0100 billinquiry") && has(lines[0], "rc=00")) << lines[0];
  EXPECT_TRUE(has(lines[1], "0200 billpayment") && has(lines[1], "amount=120000") && has(lines[1], "rc=00"))
      << lines[1];
  EXPECT_TRUE(shownText("120,000 ريال"));
  EXPECT_EQ(logged(), 1u);
  EXPECT_EQ(pages(), 1u);
}

TEST_F(OnlineFlow, BillOfARefusedTypeStopsAfterTheInquiry) {
  service("3");
  digits("5550001234569");  // second-to-last digit 6
  keys({"enter"});
  digits("12050134");
  keys({"enter", "enter"});  // message 42
  run(kRichTrack);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 1u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "billinquiry"));
  EXPECT_TRUE(shownText("نامعتبر است"));
  EXPECT_EQ(pages(), 0u);
}

TEST_F(OnlineFlow, BillInquiryAnsweredWith48PrintsItsReceiptOnly) {
  terminal_.peer()->Control("rule billinquiry rc 48");
  service("3");
  digits("9174320100152");
  keys({"enter"});
  digits("12050131");
  keys({"enter"});
  run(kRichTrack);
  EXPECT_EQ(seen().size(), 1u) << terminal_.peer()->Log();
  EXPECT_EQ(pages(), 1u);
}

TEST_F(OnlineFlow, TopUpForTheFirstOperator) {
  keys({"4", "enter"});  // charge, direct top-up
  digits("121234567");   // after the "09" the page starts with
  keys({"enter"});
  script({"enter", "1", "1", "1"});  // confirm; operator, kind, 50,000 rials
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 1u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0200 topup") && has(lines[0], "amount=50000") && has(lines[0], "rc=00")) << lines[0];
  EXPECT_EQ(logged(), 1u);
  EXPECT_EQ(pages(), 1u);
}

TEST_F(OnlineFlow, ChargeVoucherForTheThirdOperator) {
  keys({"4"});
  script({"2", "3", "2"});  // voucher; third operator; its second amount, 50,000 rials
  simctl::ped::script_pin(kRichPin);
  run(kRichTrack);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 1u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0200 charge") && has(lines[0], "amount=50000") && has(lines[0], "rc=00")) << lines[0];
  EXPECT_EQ(logged(), 1u);
  EXPECT_EQ(g_vars[3], 0);  // set by the approval, cleared once the receipt printed
  EXPECT_EQ(pages(), 1u);
}

// The switch approves and debits a charge but its voucher PIN cannot be
// read: no voucher receipt, no log record, no owed-receipt flag; the
// cardholder gets the unsuccessful-transaction receipt with the reply's
// reference to claim the money with.
TEST_F(OnlineFlow, ChargeVoucherWithoutAReadablePinIsReportedUnsuccessful) {
  terminal_.peer()->Control("rule charge badvoucher");
  keys({"4"});
  script({"2", "3", "2"});
  simctl::ped::script_pin(kRichPin);
  EXPECT_EQ(run(kRichTrack), 0);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 1u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0200 charge") && has(lines[0], "rc=00")) << lines[0];
  EXPECT_EQ(logged(), 0u);
  EXPECT_FALSE(file("ONTRNCHARGE.DAT"));
  EXPECT_FALSE(file("DATAUNSUCC.DAT"));  // its receipt printed
  EXPECT_EQ(g_vars[3], 0);
  ASSERT_EQ(pages(), 1u);
  std::string paper;
  for (const auto& page : sim::printer::printed_pages()) paper += readFile(page + ".txt");
  EXPECT_NE(paper.find("عمليات ناموفق"), std::string::npos) << paper;
  EXPECT_EQ(paper.find("عمليات موفق"), std::string::npos) << paper;
}

// Choices the flow refuses before anything is sent: a top-up amount row that
// the special kind's list does not have, and the internet package.
TEST_F(OnlineFlow, ChoicesOutsideTheListsAreRefusedBeforeAnyExchange) {
  keys({"4", "enter"});
  digits("121234567");
  keys({"enter"});
  script({"enter", "3", "2", "4"});  // third operator, special kind, fourth row
  simctl::ped::script_pin(kRichPin);
  EXPECT_EQ(run(kRichTrack), 0);
  EXPECT_EQ(pendingGroups(), 0u);  // the last row was read, then refused
  EXPECT_TRUE(seen().empty()) << terminal_.peer()->Log();

  TrnRequest req{};
  TrnResponse resp{};
  req.byType = TRN_INTERNET_PACKAGE;
  EXPECT_EQ(onlineSrvRequiredDataEntry(&req, &resp), 0);
  req.byType = 0;  // a menu code the flow does not know
  EXPECT_EQ(onlineSrvRequiredDataEntry(&req, &resp), 0);
  EXPECT_TRUE(seen().empty());
}

// A time-out on each page of the way: back to idle, nothing sent, the
// connection closed, nothing printed. Each case is the key groups that lead
// to the page, which then gets no key.
TEST_F(OnlineFlow, TimeOutOnEachEntryPageSendsNothing) {
  using Groups = std::vector<std::vector<const char*>>;
  const Groups mobile = {{"4"}, {"enter"}, {"1"}, {"2"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"enter"}};
  auto then = [](Groups g, std::vector<const char*> last) {
    g.push_back(std::move(last));
    return g;
  };
  const struct {
    Groups groups;
    const char* page;
  } cases[] = {
      {{}, "customer menu"},
      {{{"1"}}, "amount"},
      {{{"1"}, {"up"}, {"1"}, {"2"}, {"enter"}}, "PIN pad"},
      {{{"2"}}, "PIN pad of a balance inquiry"},
      {{{"3"}}, "bill id"},
      {{{"3"}, {"up"}, {"9"}, {"1"}, {"7"}, {"4"}, {"3"}, {"2"}, {"0"}, {"1"}, {"0"}, {"0"}, {"1"}, {"5"}, {"2"}, {"enter"}},
       "payment id"},
      {{{"4"}, {"enter"}}, "mobile number"},
      {mobile, "mobile confirmation"},
      {then(mobile, {"enter"}), "top-up operator"},
      {then(mobile, {"enter", "1"}), "top-up kind"},
      {then(mobile, {"enter", "1", "1"}), "top-up amount"},
      {{{"4"}}, "charge kind"},
      {{{"4"}, {"2"}}, "voucher operator"},
      {{{"4"}, {"2", "1"}}, "voucher amount"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    resetScript();
    for (const auto& g : c.groups) {
      if (g.size() == 1) script({g[0]});
      if (g.size() == 2) script({g[0], g[1]});
      if (g.size() == 3) script({g[0], g[1], g[2]});
    }
    EXPECT_EQ(run(kRichTrack), 0);
    EXPECT_EQ(pendingGroups(), 0u);
    EXPECT_TRUE(seen().empty()) << terminal_.peer()->Log();
  }
  EXPECT_EQ(pages(), 0u);
}

// An approved purchase whose stored reversal cannot be turned into the
// confirmation advice would be reversed later: the report step fails, so the
// flow prints the reversal receipt instead of an approved one.
TEST_F(OnlineFlow, ApprovedPurchaseWithoutItsReversalIsNotReportedDone) {
  TrnRequest req{};
  TrnResponse resp{};
  req.byType = TRN_PURCHASE;
  std::strcpy(req.szAmount, "12000");
  std::strcpy(req.card.szPan, "6037991234567893");
  resp.byType = TRN_PURCHASE;
  resp.byResponseCode = 0;
  std::strcpy(resp.szRrn, "000000000001");
  ASSERT_EQ(pending(), 0);  // no reversal stored
  EXPECT_EQ(onlineSrvTrnSaveReport(&req, &resp), 0);
  EXPECT_EQ(g_vars[0], 0);  // no pending purchase receipt either

  resp.byResponseCode = 51;  // declined: nothing to turn, the step is done
  EXPECT_EQ(onlineSrvTrnSaveReport(&req, &resp), 1);
  req.byType = TRN_CHARGE;
  resp.byType = TRN_CHARGE;
  resp.byResponseCode = 0;
  EXPECT_EQ(onlineSrvTrnSaveReport(&req, &resp), 1);
  EXPECT_EQ(g_vars[3], 1);  // the charge receipt is owed until printed
  EXPECT_EQ(logged(), 2u);  // the purchase's log record came before the failed step
}

// Without a printer the customer's mobile number is asked for the receipt,
// after the PIN, and nothing is printed.
TEST_F(OnlineFlow, PrinterlessTerminalAsksTheMobileForTheReceipt) {
  overrides().noPrinter = 1;
  purchaseKeys();
  digits("121234567");
  keys({"enter"});
  simctl::ped::script_pin(kRichPin);
  EXPECT_EQ(run(kRichTrack), 1);
  auto lines = seen();
  ASSERT_EQ(lines.size(), 2u) << terminal_.peer()->Log();
  EXPECT_TRUE(has(lines[0], "0200 purchase") && has(lines[0], "rc=00")) << lines[0];
  EXPECT_TRUE(shownText("شماره موبايل براي رسيد"));
  EXPECT_TRUE(shownText("09121234567"));
  EXPECT_EQ(pages(), 0u);
}

// A full "TRNLOG.DAT" whose record of age i (0 the oldest) is a purchase
// of serial number 5000 + i made at 06:00 + i minutes, or, with the clock
// set back, its second half made before its first; the newest in slot
// `newest`, the header's last-written offset `last`.
std::string fullLog(uint32_t newest, uint32_t last, bool clockSetBack) {
  std::string b(12 + TRNLOG_MAX_RECORDS * sizeof(TrnLogRecord), '\0');
  const RecFileHeader h{TRNLOG_MAX_RECORDS, TRNLOG_RECORD_SIZE, last};
  std::memcpy(&b[0], &h, sizeof h);
  for (uint32_t slot = 0; slot < TRNLOG_MAX_RECORDS; ++slot) {
    const uint32_t i = (slot + TRNLOG_MAX_RECORDS - newest - 1) % TRNLOG_MAX_RECORDS;
    const uint32_t minutes = 6 * 60 + i - (clockSetBack && i >= 500 ? 300 : 0);
    TrnLogRecord r{};
    r.byType = TRN_PURCHASE;
    r.dwStan = 5000 + i;
    std::snprintf(r.szAmount, sizeof r.szAmount, "%u", 1000 + i);
    std::snprintf(r.szDate, sizeof r.szDate, "20260301");
    std::snprintf(r.szTime, sizeof r.szTime, "%02u%02u00", minutes / 60, minutes % 60);
    std::memcpy(&b[12 + slot * sizeof r], &r, sizeof r);
  }
  return b;
}

// A full transaction log whose last-written offset was damaged. Where its
// records tell the newest without doubt, start-up names it again and the
// approved purchase replaces the oldest record; where they do not (the
// clock was set back), the card is refused with the message of a damaged
// log before anything is sent: no purchase, no reversal, no receipt.
TEST_F(OnlineFlow, FullLogWithADamagedLastOffsetIsRepairedOrSellsNothing) {
  const uint32_t kNewest = 600;
  const struct {
    const char* why;
    uint32_t last;
  } offsets[] = {
      {"all ones", 0xFFFFFFFFu},
      {"zero", 0},
      {"past the file", 12 + TRNLOG_MAX_RECORDS * TRNLOG_RECORD_SIZE},
      {"inside a record", 12 + kNewest * TRNLOG_RECORD_SIZE + 100},
  };
  for (const bool clockSetBack : {false, true}) {
    for (const auto& o : offsets) {
      SCOPED_TRACE(std::string(o.why) + (clockSetBack ? ", records in doubt" : ", records in order"));
      TearDown();
      SetUp();
      const std::string logPath = dir_ + "/data/" TRNLOG_FILE;
      const std::string damaged = fullLog(kNewest, o.last, clockSetBack);
      {
        std::ofstream f(logPath, std::ios::binary | std::ios::trunc);
        f.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
      }
      ASSERT_EQ(cFile_InitFiles(), 1);  // as start-up finds it
      const uint32_t serial = sGVar.terminal.dwTrnSerial;
      purchaseKeys();
      simctl::ped::script_pin(kRichPin);
      const int result = run(kRichTrack);
      const auto lines = seen();
      const std::string log = readFile(logPath);
      if (clockSetBack) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(lines.empty()) << terminal_.peer()->Log();
        EXPECT_TRUE(shownText("فايل تراکنش ها آسيب ديده است"));
        EXPECT_TRUE(shownText("منوي پذيرنده: حذف تراکنش ها"));
        EXPECT_FALSE(shownText("تراکنش موفق"));
        EXPECT_EQ(log, damaged);
        EXPECT_EQ(uint32_t{sGVar.terminal.dwTrnSerial}, serial);
        EXPECT_EQ(pending(), 0);
        EXPECT_FALSE(file("ONREVREP.DAT"));
        EXPECT_FALSE(file("DATAUNSUCC.DAT"));
        EXPECT_EQ(pages(), 0u);
        continue;
      }
      EXPECT_EQ(result, 1);
      ASSERT_EQ(lines.size(), 2u) << terminal_.peer()->Log();
      EXPECT_TRUE(has(lines[0], "0200 purchase") && has(lines[0], "rc=00")) << lines[0];
      EXPECT_TRUE(has(lines[1], "0220 advice")) << lines[1];
      EXPECT_FALSE(shownText("فايل تراکنش ها آسيب ديده است"));
      // The purchase took the oldest record's slot, after the newest.
      const uint32_t slot = kNewest + 1;
      RecFileHeader h{};
      ASSERT_EQ(cFile_GetFileHeader(TRNLOG_FILE, &h), 1);
      EXPECT_EQ(h.dwLastOffset, 12 + slot * TRNLOG_RECORD_SIZE);
      TrnLogRecord newest{};
      ASSERT_EQ(cFile_ReadRecord(TRNLOG_FILE, TRNLOG_MAX_RECORDS - 1, &newest), 1);
      EXPECT_EQ(newest.byType, TRN_PURCHASE);
      EXPECT_STREQ(newest.szAmount, "12000");
      EXPECT_EQ(std::memcmp(&newest, &log[12 + slot * TRNLOG_RECORD_SIZE], sizeof newest), 0);
      EXPECT_EQ(log.substr(12 + (slot + 1) * TRNLOG_RECORD_SIZE), damaged.substr(12 + (slot + 1) * TRNLOG_RECORD_SIZE));
      EXPECT_EQ(pending(), 0);
      EXPECT_EQ(receipts(), std::vector<std::string>{kCustomerCopy});
    }
  }
}

TEST_F(OnlineFlow, UnreachableSwitchShowsTheConnectionMessage) {
  terminal_.stopSwitch();
  keys({"enter"});
  EXPECT_EQ(run(kRichTrack), 0);
  EXPECT_EQ(pendingGroups(), 0u);
}

}  // namespace
