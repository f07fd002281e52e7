// Receipt recovery after a power cut. Each folder under powerloss/ is the
// data folder a purchase left when the power went at one point, with an
// expect.txt saying what start-up must then print and leave. A sweep over
// every write of an approved purchase checks that nothing is lost and no
// receipt printed twice, whichever write the power cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files_env.h"
#include "online_service.h"
#include "trn_field_copy.h"
#include "trn_receipt.h"
#include "trn_store_forward.h"
#include "trn_unsucc_put_back.h"

namespace fs = std::filesystem;
using namespace trnfix;

namespace {

constexpr uint32_t kStan = 124;      // the purchase the power cut
constexpr uint32_t kOldStan = 123;   // the purchase before it
const fs::path kFixtures = fs::path(POSVANE_SOURCE_DIR) / "tests/transactions/files/powerloss";

// What the printer produced: one entry per receipt, by what it shows.
std::vector<std::string> printedReceipts() {
  std::vector<std::string> out;
  for (const auto& page : rcpt::transcripts()) {
    std::string all;
    for (const auto& l : page) all += l + "\n";
    if (all.find("سريال/ورژن") == std::string::npos) continue;  // feed and logo pages
    std::string what = all.find("*تراکنش ناموفق*") != std::string::npos ? "reversal-receipt"
                       : all.find("خريد - رسيد مشتري") != std::string::npos ? "purchase-receipt"
                       : all.find("خريد") != std::string::npos ? "purchase-reprint"
                                                                : "other";
    if (what == "purchase-receipt" && all.find("عمليات ناموفق") != std::string::npos) what = "unsuccessful-receipt";
    if (all.find(std::to_string(kStan)) == std::string::npos) what += "-other-stan";
    out.push_back(what);
  }
  return out;
}

std::string adviceState() {
  AdviceRecord rec;
  if (!onlineSrvTrnGetAdviceTrnInfo(&rec)) return "none";
  const std::string stan(rec.szStan, strnlen(rec.szStan, sizeof rec.szStan));
  const std::string rrn(rec.szRrn, strnlen(rec.szRrn, sizeof rec.szRrn));
  if (rec.byKind == TRN_REVERSAL) return "reversal " + stan;
  if (rec.byKind == TRN_ADVICE) return "advice " + stan + " " + rrn;
  return "kind " + std::to_string(rec.byKind);
}

std::string flagsText() {
  std::string s;
  for (uint8_t f : g_vars) s += static_cast<char>('0' + f);
  return s;
}

uint32_t logCount() {
  uint32_t n = 0;
  cFile_GetReordCount(TRNLOG_FILE, &n);
  return n;
}

// Log records carrying the purchase's STAN.
int logged(uint32_t stan) {
  int n = 0;
  for (uint32_t i = 0; i < logCount(); ++i) {
    TrnLogRecord rec;
    if (cFile_ReadRecord(TRNLOG_FILE, i, &rec) && rec.dwStan == stan) ++n;
  }
  return n;
}

// The start-up of the application as far as these files go.
void powerOn() {
  std::memset(g_vars, 0, sizeof g_vars);
  ASSERT_EQ(cFile_InitFiles(), 1);
  ASSERT_EQ(onlineSrvGetGlobalVariables(), 0);
  EXPECT_EQ(onlineSrvCheckUnPrintedReceipt(), 0);
}

// A power cut before the n-th write (file replaced, record written or
// file removed) of what runs while a PowerCutAt is alive.
struct PowerCut {};
int g_cutAt = -1;
int g_writes = 0;
void writePoint() {
  if (g_cutAt >= 0 && g_writes++ == g_cutAt) throw PowerCut{};
}
// Makes every write of "ONADVICE.DAT" fail while set.
bool g_failAdviceWrite = false;
struct PowerCutAt {
  explicit PowerCutAt(int n) {
    g_cutAt = n;
    g_writes = 0;
  }
  ~PowerCutAt() { g_cutAt = -1; }
};

class Recovery : public rcpt::Env {
 protected:
  void SetUp() override {
    Env::SetUp();
    ASSERT_EQ(cFile_InitFiles(), 1);
  }

  // The purchase before: approved, logged, receipt stored, advice sent.
  static void previousPurchase() {
    TrnRequest req = request(TRN_PURCHASE);
    req.dwStan = kOldStan;
    TrnResponse resp = response(TRN_PURCHASE, 0);
    resp.dwStan = kOldStan;
    std::strcpy(resp.szRrn, "402100000123");
    ASSERT_EQ(onlineSrvRepSaveTrnReceipt(&req, &resp), 1);
    ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  }
};

// ---- the steps of one purchase, write by write ----------------------------

struct Purchase {
  TrnRequest req = request(TRN_PURCHASE);
  TrnResponse resp = response(TRN_PURCHASE, 0);
  bool printed = false;  // the customer receipt came out before the cut
};

using Step = std::function<void(Purchase&)>;

std::vector<std::pair<std::string, Step>> purchaseSteps() {
  return {
      {"reversal stored",
       [](Purchase&) {
         AdviceRecord rec;
         std::memset(&rec, 0, sizeof rec);
         rec.byKind = TRN_REVERSAL;
         std::strcpy(rec.szMti, "0200");
         std::strcpy(rec.szTime, "093005");
         std::strcpy(rec.szDate, "0321");
         std::strcpy(rec.szProcCode, "000000");
         rec.dwTrack2EncLen = 40;
         std::strcpy(rec.szAmount, "000001250000");
         std::strcpy(rec.szTerminalId, "12345678");
         std::strcpy(rec.szStan, "000124");
         std::strcpy(rec.szNii, "003");
         ASSERT_EQ(onlineSrvTrnSaveAdviceTrnInfo(&rec), 1);
       }},
      {"unprinted reversal saved",
       [](Purchase& p) {
         UnprintedReversalRecord rec;
         std::memset(&rec, 0, sizeof rec);
         rec.byType = TRN_PURCHASE;
         std::strcpy(rec.szMaskedPan, rcpt::kMaskedPan);
         std::strcpy(rec.szDate, p.req.szDate);
         std::strcpy(rec.szTime, p.req.szTime);
         rec.dwStan = kStan;
         ASSERT_EQ(onlineSrvRepSaveUnprintReversal(&rec), 1);
       }},
      {"flag 4 saved",
       [](Purchase&) {
         g_vars[GVAR_UNSUCC_PENDING] = 1;
         ASSERT_EQ(onlineSrvSetGlobalVariables(), 0);
       }},
      {"unsuccessful record saved",
       [](Purchase& p) {
         TrnResponse none;
         std::memset(&none, 0, sizeof none);
         none.byResponseCode = TRN_RC_NO_REPLY;
         ASSERT_EQ(onlineSrvSaveUnsuccTransData(&p.req, &none), 0);
       }},
      {"approved receipt stored",
       [](Purchase& p) { ASSERT_EQ(onlineSrvRepSaveTrnReceipt(&p.req, &p.resp), 1); }},
      {"log record added", [](Purchase& p) { ASSERT_EQ(onlineSrvRepSaveTrnLog(&p.req, &p.resp), 1); }},
      {"unsuccessful record removed", [](Purchase&) { ASSERT_EQ(std::remove("data/DATAUNSUCC.DAT"), 0); }},
      {"flag 4 cleared",
       [](Purchase&) {
         g_vars[GVAR_UNSUCC_PENDING] = 0;
         ASSERT_EQ(onlineSrvSetGlobalVariables(), 0);
       }},
      // The receipt is marked as owed before the reversal becomes the
      // advice: a cut between the two is then completed at start-up.
      {"receipt flag set", [](Purchase&) { SetSuccessReciptFlag(TRN_PURCHASE); }},
      {"reversal became the advice", [](Purchase& p) { ASSERT_EQ(onlineSrvTrnDelReversal(&p.resp), 1); }},
      {"customer receipt printed",
       [](Purchase& p) {
         TrnReceiptInfo info;
         onlineSrvRepFillTrnReceiptInfo(&p.req, &p.resp, &info);
         g_byPrintFooter = 1;
         ASSERT_EQ(onlineSrvRecPrintReceipt(&info, TRN_COPY_CUSTOMER), 1);
         p.printed = true;
       }},
      {"flags cleared", [](Purchase&) { onlineSrvDisableGlobalVariables(); }},
  };
}

// Copies the data folder (the state a cut leaves) into `to`.
void snapshot(const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator("data"))
    if (e.path().filename() != "settings.ini") fs::copy(e.path(), to / e.path().filename());
}

void restore(const fs::path& from) {
  for (const auto& e : fs::directory_iterator("data"))
    if (e.path().filename() != "settings.ini") fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "expect.txt") fs::copy(e.path(), fs::path("data") / e.path().filename());
}

std::map<std::string, std::string> readExpect(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::stringstream ss(rcpt::readFile(file.string()));
  for (std::string line; std::getline(ss, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    out[line.substr(0, colon)] = trnfiles::trimmed(line.substr(colon + 1));
  }
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s.empty() ? "none" : s;
}

}  // namespace

extern "C" {
int __real_cfgFile_WriteWhole(const char* name, const void* data, uint32_t size);
int __real_dmgFile_Write(int32_t handle, const void* buf, uint32_t count);
int __real_dmgFile_Remove(const char* name);
int __wrap_cfgFile_WriteWhole(const char* name, const void* data, uint32_t size) {
  writePoint();
  if (g_failAdviceWrite && std::strcmp(name, "ONADVICE.DAT") == 0) return -1;
  return __real_cfgFile_WriteWhole(name, data, size);
}
int __wrap_dmgFile_Write(int32_t handle, const void* buf, uint32_t count) {
  writePoint();
  return __real_dmgFile_Write(handle, buf, count);
}
int __wrap_dmgFile_Remove(const char* name) {
  writePoint();
  return __real_dmgFile_Remove(name);
}
}

// The rows: power lost after the request was sent; after the approved
// receipt was stored; after the log record; after the advice conversion;
// after the print; and the two cuts between those the rows leave open.
TEST_F(Recovery, EachPowerLossFolderGivesItsFilesFlagsAndPrintout) {
  ASSERT_TRUE(fs::is_directory(kFixtures));
  int rows = 0;
  for (const auto& dir : fs::directory_iterator(kFixtures)) {
    SCOPED_TRACE(dir.path().filename().string());
    ++rows;
    restore(dir.path());
    sim::printer::reset();
    powerOn();
    const auto want = readExpect(dir.path() / "expect.txt");
    EXPECT_EQ(joined(printedReceipts()), want.at("printed"));
    EXPECT_EQ(adviceState(), want.at("advice"));
    EXPECT_EQ(flagsText(), want.at("flags"));
    EXPECT_EQ(exists("DATAUNSUCC.DAT") ? "present" : "absent", want.at("unsuccessful record"));
    EXPECT_EQ(exists("ONREVREP.DAT") ? "present" : "absent", want.at("unprinted reversal"));
    EXPECT_EQ(std::to_string(logged(kStan)), want.at("logged"));
    // Another start right after prints nothing more.
    sim::printer::reset();
    powerOn();
    EXPECT_TRUE(printedReceipts().empty());
  }
  EXPECT_GE(rows, 5);
}

// Writes the folders above from the steps of a purchase (run with
// POSVANE_WRITE_POWERLOSS=1 after a change of the record formats).
TEST_F(Recovery, WritePowerLossFolders) {
  if (!std::getenv("POSVANE_WRITE_POWERLOSS")) GTEST_SKIP() << "set POSVANE_WRITE_POWERLOSS=1 to rewrite";
  struct Row {
    const char* folder;
    const char* lastStep;  // the power went right after this step
  } rows[] = {
      {"1-request-sent-no-reply", "unsuccessful record saved"},
      {"2-receipt-stored-no-log", "approved receipt stored"},
      {"3-logged-not-confirmed", "flag 4 cleared"},
      {"4-flagged-not-confirmed", "receipt flag set"},
      {"5-confirmed-not-printed", "reversal became the advice"},
      {"6-printed", "flags cleared"},
      {"7-logged-unsuccessful-still-there", "log record added"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(std::system("rm -f data/*.DAT data/*.dat"), 0);
    ASSERT_EQ(cFile_InitFiles(), 1);
    std::memset(g_vars, 0, sizeof g_vars);
    previousPurchase();
    Purchase p;
    for (const auto& [name, step] : purchaseSteps()) {
      step(p);
      if (name == row.lastStep) break;
    }
    const fs::path to = kFixtures / row.folder;
    const std::string expect = rcpt::readFile((to / "expect.txt").string());
    snapshot(to);
    rcpt::writeFile((to / "expect.txt").string(), expect.data(), expect.size());
  }
}

// A power cut before any write of an approved purchase, from the stored
// reversal through the report step of the service flow to the flags'
// clearing after the print: start-up leaves either the confirmed purchase
// with its receipt printed, or the reversal with no approved receipt
// printed; the log holds a confirmed purchase once and a reversed one not at
// all; the next start prints nothing.
TEST_F(Recovery, CutBeforeEveryWriteOfAnApprovedPurchase) {
  bool finished = false;
  for (int cut = 0; !finished; ++cut) {
    ASSERT_LT(cut, 100);
    ASSERT_EQ(std::system("rm -f data/*.DAT data/*.dat"), 0);
    ASSERT_EQ(cFile_InitFiles(), 1);
    std::memset(g_vars, 0, sizeof g_vars);
    previousPurchase();
    Purchase p;
    const auto steps = purchaseSteps();
    std::string at = "the end";
    try {
      PowerCutAt cutter(cut);
      for (const char* name : {"reversal stored", "unprinted reversal saved", "unsuccessful record saved"})
        for (const auto& [n, step] : steps)
          if (n == name) at = n, step(p);
      at = "report step";
      ASSERT_EQ(onlineSrvTrnSaveReport(&p.req, &p.resp), 1);
      for (const char* name : {"customer receipt printed", "flags cleared"})
        for (const auto& [n, step] : steps)
          if (n == name) at = n, step(p);
      at = "the end";
      finished = true;
    } catch (const PowerCut&) {
    }
    SCOPED_TRACE("cut before write " + std::to_string(cut) + ", in: " + at);
    sim::printer::reset();
    powerOn();
    const auto printed = printedReceipts();
    const int approved =
        (p.printed ? 1 : 0) + static_cast<int>(std::count(printed.begin(), printed.end(), "purchase-receipt"));
    const std::string advice = adviceState();
    if (advice.rfind("advice 000124", 0) == 0) {
      EXPECT_EQ(logged(kStan), 1);
      // Printed once; only a cut between the print and the clearing of its
      // flag prints it again: nothing tells a printed receipt from one the
      // power stopped.
      EXPECT_EQ(approved, at == "flags cleared" ? 2 : 1);
    } else if (advice != "none") {
      EXPECT_EQ(advice, "reversal 000124");  // the purchase will be reversed
      EXPECT_EQ(approved, 0);
      // Reports and the cash register's "Last" must not count it.
      EXPECT_EQ(logged(kStan), 0);
    }
    for (const auto& r : printed) EXPECT_EQ(r.find("other-stan"), std::string::npos) << r;
    sim::printer::reset();
    powerOn();
    EXPECT_TRUE(printedReceipts().empty());
  }
}

// The steps of a purchase that stores what its reply owes, up to and with
// `lastStep`, over an earlier declined payment's record with flag 4 as
// given (1: its receipt did not print); the note of what the purchase
// replaced is returned.
UnsuccPutBackRecord storeOverADeclinedPayment(Purchase& p, uint8_t flag = 1,
                                              const std::string& lastStep = "unsuccessful record saved") {
  TrnRequest declined = request(TRN_PURCHASE);
  declined.dwStan = kOldStan;
  TrnResponse answer = response(TRN_PURCHASE, 51);
  answer.dwStan = kOldStan;
  EXPECT_EQ(onlineSrvSaveUnsuccTransData(&declined, &answer), 0);
  g_vars[GVAR_UNSUCC_PENDING] = flag;
  EXPECT_EQ(onlineSrvSetGlobalVariables(), 0);
  UnsuccPutBackRecord earlier;
  trnUnsuccNoteEarlier(kStan, &earlier);
  for (const auto& [name, step] : purchaseSteps()) {
    step(p);
    if (name == lastStep) break;
  }
  return earlier;
}

// A power cut before any write of the put-back after a request that did not
// leave: start-up never reverses the purchase nor prints anything for it,
// and prints the earlier declined payment's receipt once when it was owed,
// not when it had printed.
TEST_F(Recovery, CutBeforeEveryWriteOfAPutBack) {
  const struct {
    const char* name;
    uint8_t flag;
    const char* lastStep;
    const char* flagsPutBack;
    const char* printed;
  } situations[] = {
      {"earlier receipt owed, the purchase's record stored", 1, "unsuccessful record saved", "000010",
       "unsuccessful-receipt-other-stan"},
      {"earlier receipt printed, the purchase's record not stored", 0, "flag 4 saved", "000000", "none"},
  };
  for (const auto& sit : situations) {
    bool finished = false;
    for (int cut = 0; !finished; ++cut) {
      ASSERT_LT(cut, 30);
      SCOPED_TRACE(std::string(sit.name) + ", cut before write " + std::to_string(cut));
      ASSERT_EQ(std::system("rm -f data/*.DAT data/*.dat"), 0);
      ASSERT_EQ(cFile_InitFiles(), 1);
      std::memset(g_vars, 0, sizeof g_vars);
      Purchase p;
      const UnsuccPutBackRecord earlier = storeOverADeclinedPayment(p, sit.flag, sit.lastStep);
      const std::string record(reinterpret_cast<const char*>(&earlier.earlier), sizeof earlier.earlier);
      try {
        PowerCutAt cutter(cut);
        trnUnsuccPutBack(&earlier);
        finished = true;
      } catch (const PowerCut&) {
      }
      if (finished) {
        EXPECT_EQ(firstDiff(fileBytes("DATAUNSUCC.DAT"), record), "equal");
        EXPECT_EQ(flagsText(), sit.flagsPutBack);
      }
      sim::printer::reset();
      powerOn();
      if (cut == 0) {
        // Before the note is on the disk nothing tells this request from
        // one that went: it ends as any purchase whose reply never came.
        EXPECT_EQ(adviceState(), "reversal 000124");
        continue;
      }
      EXPECT_EQ(joined(printedReceipts()), sit.printed);
      EXPECT_EQ(adviceState(), "none");
      EXPECT_EQ(flagsText(), "000000");
      // A printed record stays as it was, inert without its flag.
      EXPECT_EQ(firstDiff(fileBytes("DATAUNSUCC.DAT"), sit.flag ? "" : record), "equal");
      for (const char* name : {"ONREVREP.DAT", TRN_FILE_UNSUCC_PUT_BACK}) EXPECT_FALSE(exists(name)) << name;
      sim::printer::reset();
      powerOn();
      EXPECT_TRUE(printedReceipts().empty());
    }
  }
}

// A note of a put-back left behind (its removal failed) takes nothing back
// from a later purchase whose request went: its reversal stays, and its
// unfinished record prints as for any reply that never came.
TEST_F(Recovery, LeftoverPutBackNoteLeavesALaterPurchaseAlone) {
  Purchase p;
  const UnsuccPutBackRecord earlier = storeOverADeclinedPayment(p);
  UnsuccPutBackRecord stale = earlier;
  stale.dwStan = kOldStan - 1;
  putFile(TRN_FILE_UNSUCC_PUT_BACK, std::string(reinterpret_cast<const char*>(&stale), sizeof stale));
  sim::printer::reset();
  powerOn();
  EXPECT_EQ(adviceState(), "reversal 000124");
  EXPECT_EQ(joined(printedReceipts()), "reversal-receipt");
  EXPECT_FALSE(exists(TRN_FILE_UNSUCC_PUT_BACK));
}

// An approved purchase whose reversal cannot become the advice keeps the
// reversal: its approved receipt is then not owed, and the reversal
// receipt the flow prints is the only one.
TEST_F(Recovery, ApprovalThatCannotBeRecordedOwesNoApprovedReceipt) {
  Purchase p;
  for (const auto& [name, step] : purchaseSteps()) {
    step(p);
    if (name == "unsuccessful record saved") break;
  }
  g_failAdviceWrite = true;
  EXPECT_EQ(onlineSrvTrnSaveReport(&p.req, &p.resp), 0);
  g_failAdviceWrite = false;
  EXPECT_EQ(flagsText(), "000000");
  EXPECT_EQ(fileBytes("gvar.dat"), std::string(6, '\0'));
  EXPECT_EQ(onlineSrvRepPrintReversal(p.resp), 1);
  EXPECT_EQ(joined(printedReceipts()), "reversal-receipt");
  sim::printer::reset();
  powerOn();
  EXPECT_TRUE(printedReceipts().empty());
  EXPECT_EQ(adviceState(), "reversal 000124");
}

// "DATAUNSUCC.DAT" written by older software holds the clear card number:
// it is still read, and printed masked.
TEST_F(Recovery, OlderUnsuccessfulRecordWithTheClearCardNumber) {
  Image old(136);
  old.text(0, "20240321").text(9, "093005").text(16, rcpt::kPan).u8(40, 255).u8(41, TRN_BILL_PAYMENT);
  old.u32(80, kStan).text(85, "1117854800126").text(99, "125000160");
  putFile("DATAUNSUCC.DAT", old.bytes());
  putFile("gvar.dat", std::string("\0\0\0\0\1\0", 6));
  powerOn();
  const auto pages = rcpt::transcripts();
  ASSERT_FALSE(pages.empty());
  std::string all;
  for (const auto& l : pages[0]) all += l + "\n";
  EXPECT_NE(all.find("603799**7890"), std::string::npos) << all;
  EXPECT_EQ(all.find(rcpt::kPan), std::string::npos);
  EXPECT_NE(all.find("عدم دريافت پاسخ از مرکز"), std::string::npos);
  EXPECT_FALSE(exists("DATAUNSUCC.DAT"));
  EXPECT_EQ(flagsText(), "000000");
}

// A stored confirmation advice means the transaction was approved: the
// unsuccessful record prints nothing.
TEST_F(Recovery, StoredAdviceSuppressesTheUnsuccessfulReceipt) {
  Purchase p;
  for (const auto& [name, step] : purchaseSteps()) {
    step(p);
    if (name == "unsuccessful record saved") break;
  }
  ASSERT_EQ(onlineSrvTrnDelReversal(&p.resp), 1);  // now an advice
  EXPECT_EQ(onlineSrvDetectUnsuccRecipt(), 0);
  EXPECT_TRUE(printedReceipts().empty());
  ASSERT_EQ(std::remove("data/DATAUNSUCC.DAT"), 0);
  EXPECT_EQ(onlineSrvDetectUnsuccRecipt(), -1);
}
