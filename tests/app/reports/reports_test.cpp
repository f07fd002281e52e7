// Statements and reprints of the transaction log, started as the report
// menu starts them. The log is written byte for byte as a terminal keeps it
// (ring header, 260-byte records), small unless the case needs a full ring.
// Printed statements are compared with golden transcripts in golden/
// (POSVANE_UPDATE_GOLDEN=1 rewrites them; POSVANE_PRINTOUT_DIR=dir keeps the
// paper of each as one PNG).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app.h"
#include "app_fakes.h"
#include "cfg_ring.h"
#include "osal.h"
#include "osal_msr.h"
#include "receipt_env.h"
#include "rep_reports.h"
#include "sim/png.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "trn_files.h"
#include "trn_records.h"

using apptest::script;
using apptest::seen;

namespace {

constexpr char kMaskedPan[] = "603799**7890";
constexpr char kClearPan[] = "6037991234567890";

// One logged transaction; dates Gregorian as the log keeps them.
TrnLogRecord rec(uint8_t type, const char* date, const char* time, const char* amount, uint32_t stan) {
  TrnLogRecord r;
  std::memset(&r, 0, sizeof r);
  r.byType = type;
  std::strcpy(r.szMaskedPan, kMaskedPan);
  std::strcpy(r.szAmount, amount);
  r.dwStan = stan;
  std::strcpy(r.szDate, date);
  std::strcpy(r.szTime, time);
  std::snprintf(r.szRrn, sizeof r.szRrn, "6080%08u", static_cast<unsigned>(stan));
  std::strcpy(r.szApprovalCode, "123456");
  if (type == TRN_BILL_PAYMENT) {
    std::strcpy(r.szBillId, "1234567890125");
    std::strcpy(r.szPaymentId, "48000160");
  }
  if (type == TRN_TOPUP || type == TRN_CHARGE) std::strcpy(r.szOperatorCode, type == TRN_TOPUP ? "919" : "935");
  if (type == TRN_TOPUP) std::strcpy(r.szCustomerMobile, "09121234567");
  if (type == TRN_CHARGE) std::strcpy(r.szChargeSerial, "7700112233");
  return r;
}

// "TRNLOG.DAT" holding `records` oldest first. With `newestSlot` set the
// ring is full (1000 records) and the newest sits in that slot, the oldest
// in the slot after it.
void writeLog(const std::vector<TrnLogRecord>& records, int newestSlot = -1) {
  const uint32_t n = static_cast<uint32_t>(records.size());
  std::vector<TrnLogRecord> slots(records);
  uint32_t last = n - 1;
  if (newestSlot >= 0) {
    for (uint32_t age = 0; age < n; ++age) slots[(static_cast<uint32_t>(newestSlot) + 1 + age) % n] = records[age];
    last = static_cast<uint32_t>(newestSlot);
  }
  const uint32_t header[3] = {TRNLOG_MAX_RECORDS, TRNLOG_RECORD_SIZE, REC_FILE_HEADER_SIZE + last * 260};
  std::ofstream f("data/" TRNLOG_FILE, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(header), sizeof header);  // the tests run little-endian
  f.write(reinterpret_cast<const char*>(slots.data()), static_cast<std::streamsize>(n * sizeof(TrnLogRecord)));
}

// Around the Jalali year end 1404/1405 (1405/01/01 is 2026-03-21), then
// three days of Azar 1405 (1405/09/19 to 21 are 2026-12-10 to 12).
std::vector<TrnLogRecord> fixture() {
  return {
      rec(TRN_PURCHASE, "20260318", "120000", "100000", 11),          // 1404/12/27
      rec(TRN_PURCHASE, "20260319", "101500", "250000", 12),          // 1404/12/28
      rec(TRN_PURCHASE, "20260320", "100000", "330000", 20),          // 1404/12/29
      rec(TRN_BILL_PAYMENT, "20260320", "235930", "480000", 13),      // 1404/12/29, after 23:59:00
      rec(TRN_TOPUP, "20260321", "000010", "50000", 14),              // 1405/01/01
      rec(TRN_CHARGE, "20260322", "080000", "20000", 15),             // 1405/01/02
      rec(TRN_PURCHASE, "20260323", "090000", "300000", 16),          // 1405/01/03
      rec(TRN_PURCHASE, "20261210", "093000", "1250000", 101),        // 1405/09/19
      rec(TRN_PURCHASE_WITH_ID, "20261210", "120000", "700000", 102),
      rec(TRN_INTERNET_PACKAGE, "20261211", "184500", "150000", 103),  // 1405/09/20
      rec(TRN_SUBSIDY_PURCHASE, "20261211", "200000", "900000", 104),
      rec(TRN_THIRD_COMPANY, "20261212", "110000", "60000", 105),     // 1405/09/21
      rec(TRN_PURCHASE, "20261212", "113000", "2000000", 101),        // STAN 101 again
  };
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every printed page's transcript, digits as ASCII, one after the other.
std::string paper() {
  std::string all;
  for (const auto& page : sim::printer::printed_pages()) all += uitest::asciiDigits(readFile(page + ".txt"));
  return all;
}

// The printed pages stacked into one picture.
void keepPicture(const std::string& path) {
  std::vector<uint32_t> all;
  int width = 0, height = 0;
  for (const auto& page : sim::printer::printed_pages()) {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!sim::png::read_argb(sim::printer::page_png(page), &w, &h, &px) || (width && w != width)) return;
    width = w;
    height += h;
    all.insert(all.end(), px.begin(), px.end());
  }
  if (height) sim::png::write_argb(path, width, height, all.data());
}

void expectGolden(const std::string& name, const std::string& got) {
  const std::string path = std::string(REPORT_GOLDEN_DIR) + "/" + name + ".txt";
  if (std::getenv("POSVANE_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << got;
  EXPECT_EQ(got, readFile(path)) << name;
}

void expectPaperGolden(const std::string& name) {
  if (const char* keep = std::getenv("POSVANE_PRINTOUT_DIR")) keepPicture(std::string(keep) + "/" + name + ".png");
  expectGolden(name, paper());
}

// What the screen view was given on a terminal without a printer.
std::vector<std::string> g_shown;
bool g_realView = false;

// The card swiped when the terminal asks for one (the prompt lights the
// screen), or none.
std::string g_swipe;

int count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

class Reports : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    sim::printer::reset();
    sim::fault::clear();
    simctl::msr::reset();
    g_shown.clear();
    g_swipe.clear();
    g_byPrintFooter = 1;
    std::memset(g_vars, 0, sizeof g_vars);
    std::memset(&sGVar, 0, sizeof sGVar);
    std::strcpy(sGVar.merchant.szTerminalId, "12345678");
    std::strcpy(sGVar.merchant.szMerchantId, "000000123456789");
    std::strcpy(sGVar.merchant.szShopNameHex, rcpt::kShopHex);
    std::strcpy(sGVar.merchant.szMerchantLine2, " 02188776655 ");
    ASSERT_EQ(OsRegSetValue("ro.fac.sn", "SN0001"), 0);
  }
  void TearDown() override {
    sim::fault::clear();
    simctl::msr::reset();
    AppEnv::TearDown();
  }
  // The range pages' answers: Jalali dates, then times ("" keeps the preset).
  static void range(const char* from, const char* to, const char* fromTime = "", const char* toTime = "") {
    script().dates = {from, to};
    script().times = {fromTime, toTime};
  }
};

}  // namespace

extern "C" {
int __real_onlineSrvDisplayReceipt(const RecpLine* lines, uint16_t count);
int __wrap_onlineSrvDisplayReceipt(const RecpLine* lines, uint16_t count) {
  for (const auto& s : rcpt::shown(lines, count)) g_shown.push_back(s.text);
  return g_realView ? __real_onlineSrvDisplayReceipt(lines, count) : 0;
}
// With a folder to keep pictures in, each page of the screen view is kept.
int __real_dmgKeypad_WaitForKey(uint32_t timeoutMs, uint8_t* key);
int __wrap_dmgKeypad_WaitForKey(uint32_t timeoutMs, uint8_t* key) {
  static int shot = 0;
  if (const char* keep = std::getenv("POSVANE_PRINTOUT_DIR"); keep && g_realView)
    sim::screen::save_png(std::string(keep) + "/screen-line-cap-" + std::to_string(shot++) + ".png");
  return __real_dmgKeypad_WaitForKey(timeoutMs, key);
}
void __real_dmgBasic_BackLightOn(void);
void __wrap_dmgBasic_BackLightOn(void) {
  __real_dmgBasic_BackLightOn();
  if (!g_swipe.empty()) simctl::msr::swipe("", g_swipe, "");
}
}

// Each statement as the report menu starts it, over Jalali ranges within a
// year and across its end.
TEST_F(Reports, GoldenStatements) {
  writeLog(fixture());
  struct Case {
    const char* golden;
    int32_t event;
    const char *from, *to;
  } cases[] = {
      {"total-azar", 222, "14050919", "14050921"},
      {"summary-azar", 223, "14050919", "14050921"},
      {"detail-purchases-azar", 2211, "14050919", "14050921"},
      {"detail-purchases-with-id-azar", 2217, "14050919", "14050921"},
      {"summary-year-end", 223, "14041228", "14050102"},
      {"detail-bills-year-end", 2212, "14041228", "14050102"},
      {"detail-topups-year-end", 2213, "14041228", "14050102"},
      {"detail-charges-year-end", 2214, "14041228", "14050102"},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    range(c.from, c.to);
    EXPECT_EQ(handelMenueEvent(c.event), 0);
    expectPaperGolden(c.golden);
    EXPECT_EQ(g_byPrintFooter, 1) << c.golden;
    // The time pages open on the whole day.
    ASSERT_GE(seen().timePreset.size(), 2u);
    EXPECT_EQ(seen().timePreset[seen().timePreset.size() - 2], "000000");
    EXPECT_EQ(seen().timePreset.back(), "235900");
  }
  EXPECT_EQ(count(seen().boxes, 70), 0);
}

// Which records a range takes, by their STANs on the paper.
TEST_F(Reports, RangeBounds) {
  auto log = fixture();
  // A record older than one before it (the clock was set back): the walk
  // has ended at the record before the from date and never reaches it.
  log.insert(log.begin() + 2, rec(TRN_PURCHASE, "20260301", "100000", "1", 901));
  log.insert(log.begin() + 3, rec(TRN_PURCHASE, "20260319", "110000", "1", 902));
  // Records at the very second a range starts or ends.
  log.insert(log.begin() + 4, rec(TRN_PURCHASE, "20260319", "120000", "1", 904));
  log.insert(log.begin() + 6, rec(TRN_PURCHASE, "20260320", "235900", "1", 905));
  log.insert(log.begin() + 9, rec(TRN_PURCHASE, "20260322", "070000", "1", 903));
  writeLog(log);
  struct Case {
    const char *from, *to, *fromTime, *toTime;
    std::vector<uint32_t> in, out;
  } cases[] = {
      // One day with the presets: 23:59:00 is its last second, 23:59:30 past it.
      {"14041229", "14041229", "", "", {20, 905}, {13}},
      // From noon of the first day to 07:00 of the last, both seconds
      // taken; the day between whole.
      {"14041228", "14050102", "120000", "070000", {904, 20, 905, 13, 14, 903}, {12, 15, 16, 902}},
      // Records newer than the to date are left out; the walk ends at the
      // first record before the from date.
      {"14041227", "14041228", "", "", {902}, {11, 12, 20, 13}},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    range(c.from, c.to, c.fromTime, c.toTime);
    handelMenueEvent(223);
    const std::string p = paper();
    const auto listed = [&](uint32_t stan) {
      char entry[12];
      std::snprintf(entry, sizeof entry, "|%06u", static_cast<unsigned>(stan));
      return p.find(entry) != std::string::npos;
    };
    for (uint32_t s : c.in) EXPECT_TRUE(listed(s)) << c.from << " " << s;
    for (uint32_t s : c.out) EXPECT_FALSE(listed(s)) << c.from << " " << s;
  }
}

TEST_F(Reports, NothingPrintedWithoutARange) {
  writeLog(fixture());
  struct Case {
    std::vector<std::string> dates, times;
    int box;  // 0: none
  } cases[] = {
      {{"14050921", "14050919"}, {"", ""}, 87},             // to before from
      {{"14050801", "14050802"}, {"", ""}, 70},             // nothing in the range
      {{apptest::kCancel}, {}, 0},                          // a page left
      {{"14050919", "14050921"}, {"", apptest::kCancel}, 0},
  };
  for (const auto& c : cases) {
    apptest::reset();
    script().dates.assign(c.dates.begin(), c.dates.end());
    script().times.assign(c.times.begin(), c.times.end());
    handelMenueEvent(222);
    EXPECT_TRUE(sim::printer::printed_pages().empty());
    EXPECT_EQ(seen().boxes, c.box ? std::vector<int>{c.box} : std::vector<int>{});
  }
  // An empty log, and one whose header is damaged.
  writeLog({});
  apptest::reset();
  range("14050919", "14050921");
  handelMenueEvent(222);
  EXPECT_EQ(seen().boxes, std::vector<int>{70});
  std::ofstream("data/" TRNLOG_FILE, std::ios::binary | std::ios::trunc) << std::string(12 + 260, '\x07');
  apptest::reset();
  range("14050919", "14050921");
  handelMenueEvent(222);
  EXPECT_EQ(seen().boxes, std::vector<int>{2});
  EXPECT_TRUE(sim::printer::printed_pages().empty());
}

// An amount that does not add up (not a digit string) makes its group's
// total unknown, in a statement of a range and in that of the whole log: a
// total short by that amount is never printed. The other groups' totals
// and every count stay.
TEST_F(Reports, TotalWithAnAmountThatDoesNotAddIsUnknown) {
  auto log = fixture();
  log.push_back(rec(TRN_PURCHASE, "20261212", "120000", "12O000", 106));
  log.push_back(rec(TRN_PURCHASE, "20261212", "130000", "5000", 107));
  writeLog(log);
  struct Case {
    const char* name;
    void (*print)();
    const char* shortTotal;  // the purchases' total without the bad amount
  } cases[] = {
      {"range",
       [] {
         range("14050919", "14050921");
         handelMenueEvent(222);
       },
       "4,855,000"},
      {"whole log", [] { EXPECT_EQ(repTrn_AllBillReportsPrinted(), 1); }, "5,835,000"},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    c.print();
    const std::string p = paper();
    EXPECT_NE(p.find("جمع مبالغ خريد\nنامشخص\n"), std::string::npos) << c.name << "\n" << p;
    EXPECT_EQ(p.find(c.shortTotal), std::string::npos) << c.name;
    EXPECT_NE(p.find("150,000 ريال"), std::string::npos) << c.name;
  }
}

// A full ring whose newest record sits in the middle of the file: the
// totals of 1000 amounts of twelve digits add up to the last rial.
TEST_F(Reports, TotalsOfAFullRingAreExact) {
  std::vector<TrnLogRecord> log;
  for (uint32_t i = 0; i < TRNLOG_MAX_RECORDS; ++i)
    log.push_back(rec(i % 2 ? TRN_PURCHASE : TRN_BILL_PAYMENT, "20261212", "100000", "999999999999", i + 1));
  writeLog(log, 417);
  range("14050921", "14050921");
  handelMenueEvent(222);
  const std::string p = paper();
  EXPECT_NE(p.find("499,999,999,999,500"), std::string::npos) << p;  // 500 of each group
  // Only the header and the footer (with its feed and logo) are printed.
  EXPECT_EQ(sim::printer::printed_pages().size(), 4u);
}

// Without a printer the statement is shown, at most 75 lines of it; on
// paper, printed a piece at a time, nothing is cut.
TEST_F(Reports, LineCapOfTheScreenNotOfThePaper) {
  std::vector<TrnLogRecord> log;
  for (uint32_t i = 0; i < 80; ++i) {
    char time[7];
    std::snprintf(time, sizeof time, "10%02u00", i % 60);
    log.push_back(rec(TRN_PURCHASE, i < 60 ? "20261211" : "20261212", time, "10000", 200 + i));
  }
  writeLog(log);
  range("14050920", "14050921");
  handelMenueEvent(223);
  expectPaperGolden("summary-line-cap-paper");

  sim::printer::reset();
  uitest::overrides().noPrinter = 1;
  range("14050920", "14050921");
  // The view pages through the 75 lines, six a page, and is left with Enter.
  g_realView = true;
  uitest::resetScript();
  for (int page = 1; page < 13; ++page) uitest::script({"down"});
  uitest::script({"enter"});
  handelMenueEvent(223);
  g_realView = false;
  EXPECT_EQ(uitest::pendingGroups(), 0u);
  // The 75th line reached the screen, the 76th did not.
  const auto drawn = [](const char* stan) {
    for (const auto& d : uitest::drawnTexts())
      if (uitest::asciiDigits(d.text).find(stan) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(drawn("|000218"));
  EXPECT_FALSE(drawn("|000217"));
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  ASSERT_EQ(g_shown.size(), 75u);
  std::string text;
  for (const auto& l : g_shown) text += l + "\n";
  expectGolden("summary-screen-line-cap", text);
  EXPECT_EQ(g_byDispBuffer, nullptr);  // released after the event

  // Called outside the menu (before a terminal change) it collects in a
  // buffer of its own; without memory for one only the totals are shown.
  for (int failAfter : {uitest::kReal, 0}) {
    g_shown.clear();
    uitest::overrides().failAllocAfter = failAfter;
    repTrn_AllBillReports();
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.front().find("صورتحساب کلي") != std::string::npos, failAfter == uitest::kReal);
    EXPECT_NE(g_shown.back().find("SN0001"), std::string::npos);
  }
}

// A printer that stops: the statement ends with its first piece instead of
// showing the printer's trouble once for every record.
TEST_F(Reports, PrinterTroubleEndsTheStatement) {
  writeLog(fixture());
  sim::fault::set("OsPrnStart", -1);
  range("14050919", "14050921");
  handelMenueEvent(2211);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  EXPECT_EQ(count(seen().boxes, 6), 1) << "one piece tried";
  EXPECT_EQ(count(seen().boxes, 70), 0);
}

TEST_F(Reports, TotalStatementOfTheWholeLog) {
  writeLog(fixture());
  repTrn_AllBillReports();
  expectPaperGolden("all-records");
  // Nothing at all for an empty or missing log.
  for (bool missing : {false, true}) {
    sim::printer::reset();
    apptest::reset();
    if (missing)
      std::remove("data/" TRNLOG_FILE);
    else
      writeLog({});
    repTrn_AllBillReports();
    EXPECT_TRUE(sim::printer::printed_pages().empty());
    EXPECT_TRUE(seen().boxes.empty());
  }
}

// The statement speaks for the terminal's previous identity until a
// terminal change is confirmed; the provider's line when the merchant
// record asks for it.
TEST_F(Reports, PreviousIdentityAndProviderLine) {
  writeLog(fixture());
  sGVar.merchant.bySupportLine = 1;
  sGVar.terminal.byPrevIdentity = 1;
  std::strcpy(sGVar.merchant.szPrevTerminalId, "87654321");
  std::strcpy(sGVar.merchant.szPrevMerchantLine2, "02111112222");
  range("14050921", "14050921");
  handelMenueEvent(222);
  const std::string p = paper();
  EXPECT_NE(p.find("87654321"), std::string::npos);
  EXPECT_NE(p.find("02111112222"), std::string::npos);
  EXPECT_EQ(p.find("12345678"), std::string::npos);
  EXPECT_NE(p.find("پرداخت الکترونيک Dorvan"), std::string::npos);
}

// Reprint by trace number: the newest record with the number, as a
// reprinted customer receipt; never a full card number.
TEST_F(Reports, ReprintByTraceNumber) {
  auto log = fixture();
  log.push_back(rec(TRN_TOPUP, "20261212", "115000", "80000", 106));
  std::strcpy(log.back().szMaskedPan, kClearPan);  // a record that holds a clear number
  writeLog(log);
  script().numbers = {"101"};
  handelMenueEvent(216);
  expectPaperGolden("trace-101");
  EXPECT_EQ(g_byPrintFooter, 0);

  sim::printer::reset();
  script().numbers = {"106"};
  handelMenueEvent(216);
  const std::string p = paper();
  EXPECT_EQ(p.find(kClearPan), std::string::npos);
  EXPECT_NE(p.find("603799**7890"), std::string::npos);
  EXPECT_EQ(p.find("09121234567"), std::string::npos) << "mobile masked on a reprint";

  struct Case {
    const char* entry;
    std::vector<int> boxes;
  } cases[] = {{"999999", {70}}, {apptest::kCancel, {}}};
  for (const auto& c : cases) {
    sim::printer::reset();
    apptest::reset();
    script().numbers = {c.entry};
    handelMenueEvent(216);
    EXPECT_TRUE(sim::printer::printed_pages().empty()) << c.entry;
    EXPECT_EQ(seen().boxes, c.boxes) << c.entry;
  }
}

// The last charge voucher is reprinted after the card that bought it is
// swiped again, and for no other card.
TEST_F(Reports, LastReceiptAfterTheSameCard) {
  TrnReceiptInfo r = rcpt::receipt(TRN_CHARGE, 0);
  std::strcpy(r.szAmount, "20000");
  std::strcpy(r.szOperatorCode, "935");
  std::strcpy(r.szChargeSerial, "7700112233");
  std::strcpy(r.szChargePin, "1234567890123");
  r.wChargePinLen = 13;
  rcpt::writeFile("data/ONTRNCHARGE.DAT", &r, sizeof r);
  g_swipe = std::string(kClearPan) + "=27121010000000000000";
  handelMenueEvent(214);
  expectPaperGolden("reprint-charge-same-card");

  sim::printer::reset();
  g_swipe = "6037990000000000=27121010000000000000";
  handelMenueEvent(214);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  EXPECT_EQ(seen().boxes.back(), 168);
}

// The last ten purchases, one chosen from the list by its STAN.
TEST_F(Reports, OneOfTheLastTenPurchases) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  for (uint32_t stan : {31u, 32u, 33u}) {
    TrnReceiptInfo r = rcpt::receipt(TRN_PURCHASE, 0);
    r.dwStan = stan;
    if (stan == 32) std::strcpy(r.szMaskedPan, kClearPan);  // a ring record that holds a clear number
    ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, &r), 1);
  }
  script().lists = {1};  // the second newest
  repTrn_Reports10TransactionWithTrace();
  const std::string p = paper();
  EXPECT_NE(p.find("32/402112345678"), std::string::npos) << p;
  EXPECT_NE(p.find("چاپ مجدد"), std::string::npos);
  EXPECT_EQ(p.find(kClearPan), std::string::npos) << p;
  EXPECT_NE(p.find("603799**7890"), std::string::npos) << p;
}
