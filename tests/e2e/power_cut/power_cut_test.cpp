// The power fails at every change posvane makes to its files during a
// purchase (its confirmation advice sent at its end included) and during
// the sending of a stored reversal: for N = 1, 2, ... the N-th write,
// create, rename, truncation or removal under "data" is done in part and the
// program ends as the power failing does (tests/support/power_cut). It is
// then started again, and once it has recovered and sent what it kept:
//   - a purchase the switch approved and that was not reversed has its
//     customer receipt printed (a second copy only when the power went after
//     the first one left the printer), its log record, and its advice sent;
//     any other purchase has no receipt of success and its card has its
//     money back;
//   - the switch saw each purchase once, a reversal or an advice of the same
//     purchase never both, and the same one twice only when the power went
//     between the switch's answer and the removal of the stored message;
//   - no serial number (STAN) of a new exchange repeats;
//   - nothing is left pending.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_process.h"

namespace {

constexpr char kTrack[] = "6037991234567893=29121011234567890123";  // "rich" of cards.txt
constexpr char kPin[] = "1234";
constexpr char kAmount[] = "100000";  // the receipt limit of a new terminal: printed
constexpr char kRials[] = "ريال";  // the amount page's last line
constexpr char kIdle[] = "POSVANE TEST SHOP";
constexpr char kServiceMenu[] = "۱.خريد";
constexpr char kReceiptOffer[] = "فشردن تصحيح جهت دريافت رسيد";
constexpr char kSuccess[] = "عمليات موفق";
constexpr int kCutExit = 86;
constexpr int kMaxCuts = 200;  // far above what one purchase writes

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One line of the switch's log file: "... 0200 purchase stan=000012 ... amount=1000 -> 0210 rc=00 ...".
struct Exchange {
  std::string mti;
  uint32_t stan = 0;
  int64_t amount = 0;
  bool approved = false;
};

std::vector<Exchange> switchLog(const std::string& text) {
  std::vector<Exchange> out;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    const size_t s = l.find(" stan=");
    if (s == std::string::npos || s < 5) continue;
    Exchange e;
    e.mti = l.substr(l.rfind(' ', l.rfind(' ', s - 1) - 1) + 1, 4);
    e.stan = static_cast<uint32_t>(std::stoul(l.substr(s + 6, 6)));
    const size_t a = l.find(" amount=");
    if (a != std::string::npos && l[a + 8] != '-') e.amount = std::stoll(l.substr(a + 8));
    e.approved = l.find(" rc=00") != std::string::npos;
    out.push_back(e);
  }
  return out;
}

// STANs of the records in the transaction log ring (12-byte header, 260-byte
// records, the STAN at offset 168).
std::vector<uint32_t> loggedStans(const std::string& file) {
  std::vector<uint32_t> out;
  for (size_t off = 12; off + 260 <= file.size(); off += 260) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + off + 168);
    out.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
  }
  return out;
}

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.start()) << t_.error();
    arm_ = t_.root() + "/sim/power-cut-arm";
    note_ = t_.root() + "/sim/power-cut-note";
    ASSERT_TRUE(t_.restart(env())) << t_.error();
    ASSERT_TRUE(t_.waitForLast(kIdle)) << t_.command("screen");
    balance_ = balance();
  }

  // posvane with the power-cut library, armed by the arm file.
  std::vector<std::string> env() const {
    std::string asan = "verify_asan_link_order=0";
    if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
    return {"LD_PRELOAD=" POSVANE_POWER_CUT_LIB, "ASAN_OPTIONS=" + asan, "POSVANE_POWER_CUT_DIR=" + t_.root() + "/data",
            "POSVANE_POWER_CUT_ARM=" + arm_, "POSVANE_POWER_CUT_NOTE=" + note_,
            "POSVANE_POWER_CUT_TRACE=" + t_.root() + "/sim/power-cut-trace"};
  }

  int64_t balance() {
    const std::string r = t_.switchCommand("balance rich");
    return r.empty() ? -1 : std::stoll(r);
  }

  size_t pages() {
    size_t n = 0;
    while (access((t_.root() + "/sim/print/page-" + pad(n + 1) + ".txt").c_str(), F_OK) == 0) ++n;
    return n;
  }
  static std::string pad(size_t n) {
    char b[16];
    std::snprintf(b, sizeof b, "%04zu", n);
    return b;
  }
  // Success receipts of the purchase with this STAN among pages from..to-1.
  int successReceipts(uint32_t stan, size_t from, size_t to) {
    const std::string ref = "پيگيري/مرجع  " + e2e::persianNumber(stan) + "/";
    int n = 0;
    for (size_t i = from; i < to; ++i) {
      const std::string p = slurp(t_.root() + "/sim/print/page-" + pad(i + 1) + ".txt");
      if (p.find(kSuccess) != std::string::npos && p.find(ref) != std::string::npos) ++n;
    }
    return n;
  }

  // The purchase through the keypad; false as soon as posvane has ended,
  // with the step it stopped at in step_.
  bool purchase(const std::string& amount) {
    if (!keyIn(amount)) return false;
    // Approved: the on-screen receipt offers the printed one.
    if (!step("reply", t_.waitForScreen(kReceiptOffer))) return false;
    return step("receipt", t_.keyUntilGone("backspace", kReceiptOffer, 3000) && t_.waitForLast(kIdle));
  }
  bool step(const char* name, bool ok) {
    if (!ok) step_ = name;
    return ok;
  }
  // Swipe, purchase, amount and PIN.
  bool keyIn(const std::string& amount) {
    if (!step("swipe", t_.command("swipe |" + std::string(kTrack) + "|") == "" && t_.waitForScreen(kServiceMenu)))
      return false;
    if (!step("service", t_.keyUntil("1", kRials))) return false;
    for (size_t i = 1; i <= amount.size(); ++i)
      if (!step("amount", t_.keyUntil(amount.substr(i - 1, 1), e2e::shownAmount(amount.substr(0, i))))) return false;
    if (!step("amount entered", t_.keyUntil("enter", "رمز کارت"))) return false;
    return step("PIN", t_.command("pin " + std::string(kPin)) == "");
  }

  // A purchase whose reply is lost: the message of the failed exchange is
  // dismissed until the idle page is back (the reversal receipt printed).
  bool lostPurchase(const std::string& amount) {
    if (!keyIn(amount)) return false;
    for (auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < std::chrono::minutes(1);) {
      if (t_.waitForLast(kIdle, 1500)) return true;
      if (!t_.running() || t_.command("key enter") != "") break;
    }
    step_ = "lost reply";
    return false;
  }

  // A swipe makes posvane send what it keeps before it shows the service
  // menu, which is then left.
  bool sendKept() {
    if (t_.command("swipe |" + std::string(kTrack) + "|") != "" || !t_.waitForScreen(kServiceMenu)) return false;
    return t_.keyUntilGone("cancel", kServiceMenu, 3000) && t_.waitForLast(kIdle);
  }
  bool kept() const { return access((t_.root() + "/data/ONADVICE.DAT").c_str(), F_OK) == 0; }

  // Runs `work` with the N-th change cut, for N = 1, 2, ... until a run
  // ends without a cut; `prepare` first, with no cut armed, and `settle`
  // after the restart. Checks every run against the switch and the paper.
  void everyCut(const std::function<void()>& prepare, const std::function<bool()>& work,
                const std::function<void()>& settle) {
    for (int n = 1; n <= kMaxCuts; ++n) {
      SCOPED_TRACE("power cut at change " + std::to_string(n));
      const size_t logFrom = switchLog(slurp(t_.root() + "/data/switch.log")).size();
      const size_t pagesFrom = pages();
      prepare();
      if (HasFatalFailure()) return;
      std::remove(note_.c_str());
      std::ofstream(arm_) << n << "\n";
      const bool done = work();
      std::remove(arm_.c_str());
      const bool cut = !t_.running();
      std::string note;
      size_t pagesAtCut = pages();
      if (cut) {
        ASSERT_EQ(t_.exitCode(), kCutExit) << slurp(t_.root() + "/posvane.out");
        note = slurp(note_);
        ASSERT_TRUE(t_.restart(env())) << t_.error();
        ASSERT_TRUE(t_.waitForLast(kIdle)) << note << t_.command("screen");
      } else {
        ASSERT_TRUE(done) << "stopped at " << step_ << " in " << t_.root() << "\n" << t_.recentScreens();
        // The program stays armed: what follows runs on a fresh one.
        ASSERT_TRUE(t_.restart(env())) << t_.error();
        ASSERT_TRUE(t_.waitForLast(kIdle)) << t_.recentScreens();
      }
      settle();
      for (int i = 0; i < 3 && kept(); ++i) ASSERT_TRUE(sendKept()) << t_.command("screen");
      check(note, logFrom, pagesFrom, pagesAtCut);
      if (HasFailure() || !cut) return;
    }
    FAIL() << "still cut after " << kMaxCuts << " changes";
  }

  void check(const std::string& note, size_t logFrom, size_t pagesFrom, size_t pagesAtCut) {
    SCOPED_TRACE("cut at: " + note);
    const auto all = switchLog(slurp(t_.root() + "/data/switch.log"));
    const std::vector<Exchange> run(all.begin() + static_cast<long>(logFrom), all.end());
    for (const Exchange& e : run) {
      if (e.mti != "0200") continue;
      // Each new exchange takes a STAN above every one before it.
      EXPECT_TRUE(stans_.empty() || e.stan > *stans_.rbegin()) << "STAN " << e.stan << " repeats";
      stans_.insert(e.stan);
      int reversed = 0, advised = 0;
      for (const Exchange& f : run) {
        if (f.stan != e.stan) continue;
        reversed += f.mti == "0400";
        advised += f.mti == "0220";
      }
      const bool stands = e.approved && !(reversed > 0);
      // The message kept for the purchase may go twice only when the power
      // went between the switch's answer and its removal.
      const bool twiceAllowed = note.find("ONADVICE.DAT") != std::string::npos &&
                                (note.find(" unlink ") != std::string::npos || note.find(" remove ") != std::string::npos);
      EXPECT_FALSE(reversed > 0 && advised > 0) << "purchase " << e.stan << " both reversed and confirmed";
      if (!twiceAllowed) {
        EXPECT_LE(reversed + advised, 1) << "purchase " << e.stan;
      }
      if (stands) {
        balance_ -= e.amount;
        EXPECT_GT(advised, 0) << "approved purchase " << e.stan << " never confirmed";
        const int before = successReceipts(e.stan, pagesFrom, pagesAtCut);
        const int after = successReceipts(e.stan, pagesAtCut, pages());
        EXPECT_TRUE(before + after >= 1 && before <= 1 && after <= 1)
            << "receipts of purchase " << e.stan << ": " << before << " before the cut, " << after << " after";
        const auto logged = loggedStans(slurp(t_.root() + "/data/TRNLOG.DAT"));
        EXPECT_EQ(std::count(logged.begin(), logged.end(), e.stan), 1) << "log records of purchase " << e.stan;
      } else {
        EXPECT_EQ(successReceipts(e.stan, pagesFrom, pages()), 0) << "purchase " << e.stan << " not standing";
      }
    }
    EXPECT_EQ(balance(), balance_) << "the card's balance at the switch";
    EXPECT_FALSE(kept()) << "a reversal or advice is still kept";
    // Receipts owed: flags 0 to 3 and 5, and flag 4 with its unfinished
    // record (either of the two alone is inert: the flag and the file are
    // cleared one after the other).
    std::string gvars = slurp(t_.root() + "/data/gvar.dat");
    const bool unfinished = access((t_.root() + "/data/DATAUNSUCC.DAT").c_str(), F_OK) == 0;
    EXPECT_FALSE(gvars.size() > 4 && gvars[4] && unfinished) << "an unfinished record's receipt is still owed";
    if (gvars.size() > 4) gvars[4] = '\0';
    EXPECT_EQ(gvars.find_first_not_of('\0'), std::string::npos) << "a receipt flag is still set";
  }

  e2e::Terminal t_;
  std::string arm_, note_, step_;
  int64_t balance_ = 0;
  std::set<uint32_t> stans_;
};

TEST_F(PowerCut, Purchase) {
  everyCut([] {}, [this] { return purchase(kAmount); }, [] {});
}

// The reply to a purchase is lost after the switch booked it; the reversal
// posvane keeps is sent at the next swipe, cut at each change of that.
TEST_F(PowerCut, StoredReversal) {
  everyCut(
      [this] {
        // The idle loop also sends what is kept, once a minute: a reversal
        // it took first is made again.
        for (int i = 0; i < 3 && !kept(); ++i) {
          ASSERT_NE(t_.switchCommand("rule purchase hangup").find("ok"), std::string::npos);
          ASSERT_TRUE(lostPurchase(kAmount)) << step_ << "\n" << t_.recentScreens();
          ASSERT_NE(t_.switchCommand("clear").find("ok"), std::string::npos);
        }
        ASSERT_TRUE(kept());
      },
      [this] { return sendKept(); }, [] {});
}

}  // namespace
