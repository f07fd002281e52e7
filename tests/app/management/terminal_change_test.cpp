// The terminal change against the test switch: the approved change takes the
// identity and settings of the reply's field 61, removes the old terminal's
// files (and only those) and asks for a restart, which the simulator records;
// a declined or failed change leaves every file as it was; a pending
// reversal goes first, and while it is not taken the change does not start.
#include <gtest/gtest.h>


#include <algorithm>

#include "app.h"
#include "management.h"
#include "mgmt_fixture.h"
#include "cfg_ring.h"
#include "trn_files.h"
#include "trn_records.h"
#include "trn_store_forward.h"
#include "ui_msg.h"

namespace {

using mgmttest::DataFiles;
using mgmttest::Set;

// The old terminal's files the approved change removes, and files it keeps.
const char* const kRemoved[] = {"TRNLOG.DAT",  "ONTRNRPURCHASE.DAT", "ONTRNRBILL.DAT", "ONTRNTOPUOP.DAT",
                                "ONTRNCHARGE.DAT", "TERMPIN.TXT",    "ONREVREP.DAT",   "gvar.dat",
                                "DATAUNSUCC.DAT", "MLTACCINFO.DAT",  "ACTMLTACC.DAT",  "UNSUCCOLD.DAT"};
const char* const kKept[] = {"ONTRNRPURCHASEWITHID.DAT", "LASTTRNRPURCHASES.DAT", "SWSVPIN.DAT",
                             "PURCHASEINFO.DAT", "ONTRNINTERNETPKG.DAT", "LIMITAMOUNT.DAT"};

class TerminalChange : public mgmttest::SwitchTerminal {
 protected:
  void SetUp() override {
    SwitchTerminal::SetUp();
    // Files of the old terminal, each with something in it.
    for (const char* name : kRemoved) std::ofstream("data/" + std::string(name)) << "old " << name;
    for (const char* name : kKept) std::ofstream("data/" + std::string(name)) << "kept " << name;
    std::remove("data/TRNLOG.DAT");
    LogPurchase();
  }
  // A purchase whose reply never came, stored to be reversed.
  static void StoreReversal() {
    TrnFieldImage img{};
    Set(img.szMti, "0200");
    Set(img.szField3, "000000");
    Set(img.szField4, "000000015000");
    Set(img.szField11, "000031");
    Set(img.szField12, "115900");
    Set(img.szField13, "1212");
    Set(img.szField24, "003");
    Set(img.szField35, "6037991234567893D29121011234567890123");
    Set(img.szField41, "11112222");
    ASSERT_EQ(onlineSrvTrnSaveReversal(&img), 1);
  }
  // Files that a change which did not happen may have touched: the merchant
  // record keeps the identity as the previous one, the terminal record its
  // serial number. Everything else is the same, byte for byte.
  void ExpectNothingChanged(const std::map<std::string, std::string>& before) {
    auto after = DataFiles();
    MerchantSpec m{};
    ASSERT_EQ(cfgFile_ReadMerchantSpec(&m), 1);
    EXPECT_STREQ(m.szTerminalId, "11112222");
    EXPECT_STREQ(m.szMerchantId, "000000000999999");
    EXPECT_STREQ(m.szShopNameHex, "4f4c44");
    TermConfig t{};
    ASSERT_EQ(cfgFile_ReadTerminalConfig(&t), 1);
    EXPECT_EQ(+t.byTerminalActive, 0);
    after.erase("MERCHANTCFG.DAT");
    after.erase("TERMCONFIG.DAT");
    auto expected = before;
    expected.erase("MERCHANTCFG.DAT");
    expected.erase("TERMCONFIG.DAT");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Reboots(), 0);
    EXPECT_TRUE(sim::printer::printed_pages().empty());
  }
};

TEST_F(TerminalChange, ApprovedTakesTheNewIdentityRemovesTheOldFilesAndRestarts) {
  const auto before = DataFiles();
  EXPECT_EQ(zarvChangeTerminal(0), 1);
  EXPECT_EQ(Logged("0300 changeterminal"), 1);

  // Field 61: the new identity and the switch's address, on disk.
  MerchantSpec m{};
  ASSERT_EQ(cfgFile_ReadMerchantSpec(&m), 1);
  EXPECT_STREQ(m.szTerminalId, "12345678");
  EXPECT_STREQ(m.szMerchantId, "000000000123456");
  EXPECT_STREQ(m.szPrevTerminalId, "11112222");
  EXPECT_STREQ(m.szPrevMerchantId, "000000000999999");
  TranConnConfig link{};
  ASSERT_EQ(cfgFile_ReadTranConnConfig(&link), 1);
  EXPECT_EQ(+link.link.head.dwPort, static_cast<uint32_t>(switch_->port()));
  EXPECT_STREQ(link.link.head.szNiiText[0], "0003");
  EXPECT_EQ(apptest::dataFile("CARDMENUE.DAT").size(), 5u);

  // Exactly the listed files are gone; the report of the old log came first.
  for (const char* name : kRemoved) EXPECT_EQ(before.count(name), 1u) << name;
  const auto after = DataFiles();
  for (const char* name : kRemoved) EXPECT_EQ(after.count(name), 0u) << name;
  for (const char* name : kKept) EXPECT_EQ(after.at(name), before.at(name)) << name;
  // The statement of the whole log, in the old terminal's name.
  const std::string paper = Paper();
  const size_t statement = paper.find("صورتحساب کلي");
  ASSERT_NE(statement, std::string::npos) << paper;
  EXPECT_NE(paper.find("شماره ترمينال  11112222", statement), std::string::npos) << paper;
  EXPECT_NE(paper.find("15,000", statement), std::string::npos) << paper;

  // Started up, old identity no longer printed, and the restart asked for.
  TermConfig t{};
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&t), 1);
  EXPECT_EQ(+t.byTerminalActive, 1);
  EXPECT_EQ(+t.byPrevIdentity, 0);
  const auto& boxes = apptest::seen().boxes;
  ASSERT_EQ(TimesShown(84), 1);
  ASSERT_EQ(TimesShown(85), 1);
  EXPECT_LT(std::find(boxes.begin(), boxes.end(), 84), std::find(boxes.begin(), boxes.end(), 85));
  EXPECT_GT(paper.find("پيکربندي موفق"), statement) << paper;  // the change's print-out
  EXPECT_EQ(Reboots(), 1);
}

TEST_F(TerminalChange, DeclinedUnansweredOrUnreachableChangesNothing) {
  const struct {
    const char* rule;
    bool reachable;
    int box;
  } cases[] = {
      {"changeterminal rc 05", true, 0},
      {"changeterminal wrongstan", true, 153},
      {"changeterminal approve", false, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    apptest::reset();
    Rule(c.rule);
    sGVar.changeTermConn.link.dwPort = c.reachable ? static_cast<uint32_t>(switch_->port()) : ClosedPort();
    const auto before = DataFiles();
    EXPECT_EQ(zarvChangeTerminal(0), 0);
    ExpectNothingChanged(before);
    EXPECT_STREQ(sGVar.merchant.szTerminalId, "11112222");
    if (c.box) {
      EXPECT_TRUE(Shown(c.box));
    }
    EXPECT_FALSE(Shown(84));
  }
  EXPECT_EQ(Logged("0300 changeterminal"), 2);
}

// An approved change whose settings cannot be saved is not done: the
// terminal says so, keeps its identity and files and does not restart.
TEST_F(TerminalChange, ApprovedButSettingsNotSavedIsNotDone) {
  const auto before = DataFiles();
  // The identity is kept as the previous one; the new one cannot be saved.
  mgmttest::failingWrites() = {"MERCHANTCFG.DAT", 1, {}};
  EXPECT_EQ(zarvChangeTerminal(0), 0);
  mgmttest::failingWrites() = {};
  EXPECT_EQ(Logged("0300 changeterminal"), 1);
  EXPECT_TRUE(Shown(4));
  EXPECT_FALSE(Shown(84));
  EXPECT_STREQ(sGVar.merchant.szTerminalId, "11112222");
  ExpectNothingChanged(before);
}

// The identity that cannot be kept as the previous one stops the change
// before it is asked for; the daily change still waits for the next day.
TEST_F(TerminalChange, IdentityNotKeptStopsTheChangeBeforeTheRequest) {
  for (uint8_t automatic : {0, 1}) {
    SCOPED_TRACE(+automatic);
    apptest::reset();
    const auto before = DataFiles();
    mgmttest::failingWrites() = {"MERCHANTCFG.DAT", 0, {}};
    EXPECT_EQ(zarvChangeTerminal(automatic), 0);
    mgmttest::failingWrites() = {};
    EXPECT_EQ(Logged("0300"), 0);
    EXPECT_TRUE(Shown(4));
    MerchantSpec m{};
    ASSERT_EQ(cfgFile_ReadMerchantSpec(&m), 1);
    EXPECT_EQ(0, std::memcmp(&m, &sGVar.merchant, sizeof m));  // the live record is the file's
    auto after = DataFiles();
    auto expected = before;
    for (auto* files : {&after, &expected}) files->erase("TERMCONFIG.DAT"), files->erase("AUTOSCHODULE.DAT");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Reboots(), 0);
    AutoSchedule s{};
    ASSERT_EQ(cfgFile_ReadAutoSchedule(&s), 1);
    EXPECT_EQ(std::string(s.szDate) == "20261212" && std::string(s.szTime).substr(0, 4) == "1200", automatic == 1);
  }
}

// Approved and cleaned up, but the terminal cannot be marked active: the
// change is reported as failed, with no restart, and reports no longer
// speak for the old identity.
TEST_F(TerminalChange, ActiveMarkNotSavedIsNotDone) {
  mgmttest::failingWrites() = mgmttest::ActiveMarkFails();
  EXPECT_EQ(zarvChangeTerminal(0), 0);
  mgmttest::failingWrites() = {};
  EXPECT_EQ(Logged("0300 changeterminal"), 1);
  EXPECT_TRUE(Shown(4));
  EXPECT_FALSE(Shown(84));
  EXPECT_FALSE(Shown(85));
  EXPECT_EQ(Reboots(), 0);
  TermConfig t{};
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&t), 1);
  EXPECT_EQ(+t.byTerminalActive, 0);
  EXPECT_EQ(+sGVar.terminal.byPrevIdentity, 0);
}

TEST_F(TerminalChange, SameTerminalIdRemovesNothingButStillStartsUp) {
  Set(sGVar.merchant.szTerminalId, "12345678");  // what the switch hands out
  const auto before = DataFiles();
  EXPECT_EQ(zarvChangeTerminal(0), 1);
  const auto after = DataFiles();
  for (const char* name : kRemoved) EXPECT_EQ(after.at(name), before.at(name)) << name;
  EXPECT_EQ(Paper().find("صورتحساب"), std::string::npos);
  TermConfig t{};
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&t), 1);
  EXPECT_EQ(+t.byTerminalActive, 1);
  EXPECT_EQ(Reboots(), 1);
}

TEST_F(TerminalChange, PendingReversalGoesFirstAndStopsTheChangeUntilTaken) {
  StoreReversal();
  // Refused by the switch: it stays, and no change is asked for.
  Rule("reversal rc 12");
  auto before = DataFiles();
  EXPECT_EQ(zarvChangeTerminal(0), 0);
  EXPECT_TRUE(Shown(54));
  // A refusal is a failed send: it goes once more.
  EXPECT_EQ(Logged("0400 reversal stan=000031"), 2);
  EXPECT_EQ(Logged("0300"), 0);
  EXPECT_EQ(onlineSrvTrnCheckAdviceExistence(), 1);
  ExpectNothingChanged(before);

  // The switch cannot be reached: sent twice, still pending, no change.
  sGVar.tranConn.link.head.dwPort = ClosedPort();
  apptest::reset();
  before = DataFiles();
  EXPECT_EQ(zarvChangeTerminal(0), 0);
  EXPECT_EQ(apptest::seen().boxes.front(), 54);
  EXPECT_EQ(TimesShown(32), 2);
  ExpectNothingChanged(before);
  EXPECT_EQ(Logged("0300"), 0);

  // Taken: the change follows on its own connection.
  sGVar.tranConn.link.head.dwPort = static_cast<uint32_t>(switch_->port());
  Rule("reversal approve");
  EXPECT_EQ(zarvChangeTerminal(0), 1);
  EXPECT_EQ(onlineSrvTrnCheckAdviceExistence(), 0);
  const std::string log = switch_->Log();
  EXPECT_LT(log.rfind("0400 reversal"), log.find("0300 changeterminal"));
  EXPECT_EQ(Reboots(), 1);
}

TEST_F(TerminalChange, AutomaticKeepsTheIdentityAndRenewsTheSchedule) {
  for (const char* rule : {"changeterminal rc 05", "changeterminal approve"}) {
    SCOPED_TRACE(rule);
    Rule(rule);
    const bool approved = std::string(rule).find("approve") != std::string::npos;
    const auto before = DataFiles();
    EXPECT_EQ(zarvChangeTerminal(1), approved ? 1 : 0);
    // The settings may change, the ids stay; nothing is shown or removed.
    MerchantSpec m{};
    ASSERT_EQ(cfgFile_ReadMerchantSpec(&m), 1);
    EXPECT_STREQ(m.szTerminalId, "11112222");
    EXPECT_STREQ(m.szMerchantId, "000000000999999");
    EXPECT_EQ(std::string(m.szShopNameHex) != "4f4c44", approved);
    for (const char* name : kRemoved) EXPECT_EQ(DataFiles().at(name), before.at(name)) << name;
    EXPECT_FALSE(Shown(84));
    EXPECT_TRUE(sim::printer::printed_pages().empty());
    EXPECT_EQ(Reboots(), approved ? 1 : 0);
    // Either way the next try is a day later: the schedule is now.
    AutoSchedule s{};
    ASSERT_EQ(cfgFile_ReadAutoSchedule(&s), 1);
    EXPECT_STREQ(s.szDate, "20261212");
    EXPECT_EQ(std::string(s.szTime).substr(0, 4), "1200");
    EXPECT_EQ(0, std::memcmp(&s, &sGVar.schedule, sizeof s));
    Set(sGVar.schedule.szTime, "090000");
    sim::clear_events();
  }
}

// The idle page starts the automatic change on a day after the scheduled
// one, from the scheduled time on.
TEST_F(TerminalChange, IdlePageStartsTheDailyChange) {
  const struct {
    const char *date, *time;
    int changes;
  } cases[] = {
      {"20261212", "110000", 0},  // the scheduled day itself
      {"20261211", "130000", 0},  // a day later, before the time
      {"20261211", "120000", 1},
  };
  Rule("changeterminal rc 05");
  int expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    Set(sGVar.schedule.szDate, c.date);
    Set(sGVar.schedule.szTime, c.time);
    uint8_t redraw = 1;
    ulmosShowIdlePage(&redraw);
    expected += c.changes;
    EXPECT_EQ(Logged("0300 changeterminal"), expected);
  }
  // Renewed: the next pass does not start it again.
  uint8_t redraw = 1;
  ulmosShowIdlePage(&redraw);
  EXPECT_EQ(Logged("0300 changeterminal"), 1);
}

// The merchant's erasure of the transactions: only on Enter, after the
// statement, and the log is ready for the next transaction.
TEST_F(TerminalChange, RemovingTheTransactions) {
  const char* const erased[] = {"TRNLOG.DAT", "ONTRNRPURCHASE.DAT", "ONTRNRBILL.DAT", "ONTRNTOPUOP.DAT",
                                "ONTRNCHARGE.DAT"};
  auto before = DataFiles();
  apptest::script().boxes = {UI_MSG_ESC};
  EXPECT_EQ(cfgManual_RemoveTransaction(), 1);
  EXPECT_EQ(DataFiles(), before);
  EXPECT_TRUE(sim::printer::printed_pages().empty());

  apptest::reset();
  EXPECT_EQ(cfgManual_RemoveTransaction(), 1);
  EXPECT_EQ(apptest::seen().boxes.front(), 162);
  EXPECT_EQ(apptest::seen().boxes.back(), 163);
  EXPECT_NE(Paper().find("15,000"), std::string::npos);
  auto after = DataFiles();
  for (const char* name : erased) {
    if (std::string(name) != "TRNLOG.DAT") {
      EXPECT_EQ(after.count(name), 0u) << name;
    }
    before.erase(name);
    after.erase(name);
  }
  EXPECT_EQ(after, before);
  uint32_t count = 99;
  ASSERT_EQ(cFile_GetReordCount(TRNLOG_FILE, &count), 1);
  EXPECT_EQ(count, 0u);
  LogPurchase();
  ASSERT_EQ(cFile_GetReordCount(TRNLOG_FILE, &count), 1);
  EXPECT_EQ(count, 1u);
}

// A full log and ring of the last purchases whose newest records cannot be
// told hold back every card transaction; the merchant's erasure still
// prints the totals of the whole log, and both start again empty.
TEST_F(TerminalChange, RemovingTransactionsWhoseNewestCannotBeTold) {
  const auto ring = [](uint32_t max, uint32_t size, const void* record) {
    std::string b(12 + size_t{max} * size, '\0');
    const RecFileHeader h{max, size, 0xFFFFFFFFu};
    std::memcpy(&b[0], &h, sizeof h);
    for (uint32_t slot = 0; slot < max; ++slot) std::memcpy(&b[12 + size_t{slot} * size], record, size);
    return b;
  };
  TrnLogRecord logged{};
  logged.byType = TRN_PURCHASE;
  Set(logged.szAmount, "15000");
  TrnReceiptInfo receipt{};
  receipt.byType = TRN_PURCHASE;
  std::ofstream("data/TRNLOG.DAT", std::ios::binary | std::ios::trunc) << ring(1000, 260, &logged);
  std::ofstream("data/LASTTRNRPURCHASES.DAT", std::ios::binary | std::ios::trunc) << ring(10, 460, &receipt);
  ASSERT_EQ(cFile_InitFiles(), 1);
  const auto logDamagedBoxes = [] {
    size_t n = 0;
    for (const auto& d : uitest::drawnTexts()) n += d.text == "فايل تراکنش ها آسيب ديده است";
    return n;
  };
  const size_t before = logDamagedBoxes();
  EXPECT_EQ(onlineSrvRepCheckTrnLogs(), 0);
  EXPECT_EQ(logDamagedBoxes(), before + 1);

  apptest::reset();
  EXPECT_EQ(cfgManual_RemoveTransaction(), 1);
  EXPECT_TRUE(Shown(163));
  EXPECT_NE(Paper().find("15,000,000"), std::string::npos) << Paper();
  for (const char* name : {"TRNLOG.DAT", "LASTTRNRPURCHASES.DAT"}) {
    uint32_t count = 99;
    ASSERT_EQ(cFile_GetReordCount(name, &count), 1) << name;
    EXPECT_EQ(count, 0u) << name;
  }
  apptest::reset();
  const size_t afterErasure = logDamagedBoxes();
  EXPECT_EQ(onlineSrvRepCheckTrnLogs(), 1);
  EXPECT_EQ(logDamagedBoxes(), afterErasure);
}

// A statement that does not print whole (the printer stops) is the only
// record of the log: the terminal change keeps the log and removes the
// other files; the merchant's erasure removes nothing and says nothing.
TEST_F(TerminalChange, LogStaysWhenItsStatementDidNotPrint) {
  const auto before = DataFiles();
  sim::fault::set("OsPrnStart", -1);
  EXPECT_EQ(zarvChangeTerminal(0), 1);
  auto after = DataFiles();
  EXPECT_EQ(after.at("TRNLOG.DAT"), before.at("TRNLOG.DAT"));
  for (const char* name : kRemoved) {
    if (std::string(name) != "TRNLOG.DAT") {
      EXPECT_EQ(after.count(name), 0u) << name;
    }
  }
  EXPECT_EQ(Reboots(), 1);

  apptest::reset();
  after = DataFiles();
  EXPECT_EQ(cfgManual_RemoveTransaction(), 1);
  sim::fault::clear();
  EXPECT_EQ(DataFiles(), after);
  EXPECT_FALSE(Shown(163));
  // An unreadable log is kept as well.
  apptest::reset();
  std::ofstream("data/TRNLOG.DAT", std::ios::trunc) << "not a log";
  after = DataFiles();
  EXPECT_EQ(cfgManual_RemoveTransaction(), 1);
  EXPECT_EQ(DataFiles(), after);
  EXPECT_FALSE(Shown(163));
}

// The menu row and the idle-screen key '6' (behind the supervisor's fixed
// password) start the change; the menu row 50 asks before erasing.
TEST_F(TerminalChange, MenuAndKeyStartIt) {
  std::remove("data/SWSVPIN.DAT");  // no wrong entries counted yet
  Rule("changeterminal rc 05");
  handelMenueEvent(11);
  EXPECT_EQ(Logged("0300 changeterminal"), 1);
  apptest::script().passwords = {"1111"};
  processKeypadEvent('6');
  EXPECT_EQ(Logged("0300 changeterminal"), 1);
  apptest::script().passwords = {"4812"};
  processKeypadEvent('6');
  EXPECT_EQ(Logged("0300 changeterminal"), 2);
  apptest::reset();
  apptest::script().boxes = {UI_MSG_ESC};
  handelMenueEvent(50);
  EXPECT_EQ(apptest::seen().boxes, (std::vector<int>{162}));
}

// Every file of the application goes, the schedule file among them, then
// the restart.
TEST_F(TerminalChange, RemovingEveryFile) {
  const char* const all[] = {
      "MERCHANTCFG.DAT",    "TERMCONFIG.DAT",           "CONNCONFIG.TXT",       "CASHCONNCONFIG.TXT",
      "CHANGETERMCONNCONFIG.TXT", "TERMPIN.TXT",        "TRNLOG.DAT",           "ONREVREP.DAT",
      "ONTRNRPURCHASE.DAT", "ONTRNRPURCHASEWITHID.DAT", "PURCHASEINFO.DAT",     "ONTRNRBILL.DAT",
      "ONTRNTOPUOP.DAT",    "ONADVICE.DAT",             "gvar.dat",             "TMSCONNCONFIG.TXT",
      "ONTRNCHARGE.DAT",    "DATAUNSUCC.DAT",           "MLTACCINFO.DAT",       "ACTMLTACC.DAT",
      "ONTRNINTERNETPKG.DAT", "ONTRNTHIRDPARTY.DAT",    "LASTTRNRPURCHASES.DAT", "SWSVPIN.DAT",
      "AUTOSCHODULE.DAT",   "LIMITAMOUNT.DAT",          "UNSUCCOLD.DAT"};
  for (const char* name : all)
    if (!std::ifstream("data/" + std::string(name))) std::ofstream("data/" + std::string(name)) << name;
  std::ofstream("data/CARDMENUE.DAT") << "menu";
  EXPECT_EQ(cfgManual_RemoveAllZarvFiles(), 1);
  auto left = DataFiles();
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(left.count("CARDMENUE.DAT"), 1u);
  EXPECT_EQ(apptest::seen().boxes, (std::vector<int>{84, 85}));
  EXPECT_EQ(Reboots(), 1);
}

}  // namespace
