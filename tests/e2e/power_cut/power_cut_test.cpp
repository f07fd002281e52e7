// The power fails at every change posvane makes to its files during a
// purchase (its confirmation advice sent at its end included), during the
// sending of a stored reversal, during the sending of a stored confirmation
// advice, and during a purchase that the cash register starts on its serial
// port: for N = 1, 2, ... the N-th write,
// create, rename, truncation or removal under "data" is done in part and the
// program ends as the power failing does (tests/support/power_cut). It is
// then started again, and once it has recovered and sent what it kept:
//   - a purchase the switch approved and that was not reversed has its
//     customer receipt printed (a second copy only when the power went after
//     the first one left the printer), its log record, and its advice sent,
//     and no reversal receipt; any other purchase has no receipt of success
//     and its card has its money back, and one the switch did not decline
//     has its reversal receipt printed;
//   - the switch saw each purchase once, a reversal or an advice of the same
//     purchase never both, and the same one twice only when the power went
//     between the switch's answer and the removal of the stored message;
//   - no serial number (STAN) of a new exchange repeats;
//   - nothing is left pending;
//   - the cash register gets the outcome of its purchase in the answer, or,
//     when the power took the answer, from its "Last" command afterwards.
// The cash-register purchase makes some forty changes: CI cuts it at the
// two dozen of them that an uncut run's trace shows to change what others
// see (see sampleCuts). POSVANE_POWER_CUT_FULL=1 cuts it at every change, and
// also runs the cash-register purchase that first sends an advice kept from
// the purchase before (some three minutes).
// Every scenario runs three times on one terminal: with the host keeping
// all that was written, then with the disk losing what was not flushed
// ("unsynced": bytes and folder entries; "data": bytes only, see
// tests/support/power_cut). Under the two loss models CI cuts every
// scenario at a sample of the changes of its last uncut run (sampleCuts);
// POSVANE_POWER_CUT_FULL=1 cuts each at every change.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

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
#include <thread>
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
constexpr char kCustomerCopy[] = "رسيد مشتري";
constexpr char kReversalTitle[] = "خريد*تراکنش ناموفق*رسيد مشتري";
constexpr char kSwipeCard[] = "لطفا کارت بکشيد";  // the cash register's purchase waits for the card
constexpr int kCashPort = 11;  // the cash register's serial port
constexpr int kCutExit = 86;
constexpr size_t kMaxCuts = 200;  // far above what one purchase writes
constexpr long kNoCut = 1000000;   // a change no run reaches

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
  bool booked = false;  // answered or at least decided (not dropped, not left unanswered)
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
    e.booked = l.find(" rc=") != std::string::npos;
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

std::string withCrc(const std::string& json) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(json.data()), static_cast<uInt>(json.size())));
  return json + hex;
}

// The value of a member of a cash-register answer ("<absent>" when it has none).
std::string member(const std::string& frame, const std::string& key) {
  const std::string k = "\"" + key + "\":\"";
  const size_t at = frame.find(k);
  if (at == std::string::npos) return "<absent>";
  const size_t from = at + k.size();
  return frame.substr(from, frame.find('"', from) - from);
}

// The cash register: the far end of the terminal's serial port, a
// pseudo-terminal whose name the simulator's "port" command gives. A
// frame is JSON closed by its CRC-32 in 8 hex digits.
class CashRegister {
 public:
  ~CashRegister() { close(); }
  bool open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(const std::string& json) {
    const std::string f = withCrc(json);
    return fd_ >= 0 && write(fd_, f.data(), f.size()) == static_cast<ssize_t>(f.size());
  }
  // One whole answer (its CRC right), or "" after `ms` of real time or as
  // soon as `alive` says the terminal has ended.
  std::string read(int ms, const std::function<bool()>& alive) {
    std::string got;
    for (auto t0 = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(ms);) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = fd_ >= 0 ? poll(&p, 1, 50) : 0;
      char buf[2048];
      const ssize_t n = ready > 0 && (p.revents & POLLIN) ? ::read(fd_, buf, sizeof buf) : 0;
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        if (got.size() > 8 && withCrc(got.substr(0, got.size() - 8)) == got) return got;
        continue;
      }
      if (!alive()) return "";
      // The terminal's end hung up (it is going): no busy loop meanwhile.
      if (ready > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

 private:
  int fd_ = -1;
};

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.start()) << t_.error();
    arm_ = t_.root() + "/sim/power-cut-arm";
    note_ = t_.root() + "/sim/power-cut-note";
    trace_ = t_.root() + "/sim/power-cut-trace";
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
            "POSVANE_POWER_CUT_TRACE=" + trace_, "POSVANE_POWER_CUT_LOSE=" + lose_,
            // The switch's own files share the folder; its disk keeps them.
            "POSVANE_POWER_CUT_SPARE=switch.log:switch.err"};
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
  // Customer's success receipts of the purchase with this STAN among pages
  // from..to-1 (the merchant's copy may follow each).
  int successReceipts(uint32_t stan, size_t from, size_t to) {
    const std::string ref = "پيگيري/مرجع  " + e2e::persianNumber(stan) + "/";
    int n = 0;
    for (size_t i = from; i < to; ++i) {
      const std::string p = slurp(t_.root() + "/sim/print/page-" + pad(i + 1) + ".txt");
      if (p.find(kSuccess) != std::string::npos && p.find(ref) != std::string::npos &&
          p.find(kCustomerCopy) != std::string::npos)
        ++n;
    }
    return n;
  }

  // Reversal receipts (the customer's, of a purchase that failed) of the
  // purchase with this STAN among pages from..to-1.
  int reversalReceipts(uint32_t stan, size_t from, size_t to) {
    const std::string trace = "پيگيري  " + e2e::persianNumber(stan) + "\n";
    int n = 0;
    for (size_t i = from; i < to; ++i) {
      const std::string p = slurp(t_.root() + "/sim/print/page-" + pad(i + 1) + ".txt");
      if (p.find(kReversalTitle) != std::string::npos && p.find(trace) != std::string::npos) ++n;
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
    return step("lost reply", untilIdle());
  }
  // An approved purchase whose confirmation advice is lost after its
  // receipt: the message of the failed advice is dismissed.
  bool lostAdvice(const std::string& amount) {
    if (!keyIn(amount) || !step("reply", t_.waitForScreen(kReceiptOffer))) return false;
    return step("receipt", t_.keyUntilGone("backspace", kReceiptOffer, 3000) && untilIdle());
  }
  // Enter until the idle page is back.
  bool untilIdle() {
    for (auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < std::chrono::minutes(1);) {
      if (t_.waitForLast(kIdle, 1500)) return true;
      if (!t_.running()) break;
      // An Enter that no page has read yet is not pressed twice.
      if (t_.command("keyfate") != "waiting\n" && t_.command("key enter") != "") break;
    }
    return false;
  }

  // The cash register asks for a purchase of `amount` on the serial port;
  // the card, its PIN and the receipt are given at the terminal, and the
  // answer is kept in answer_. False as soon as posvane has ended.
  bool cashPurchase(const std::string& amount) {
    answer_.clear();
    if (!step("port", openRegister())) return false;
    if (!step("request", reg_.send(R"({"RequestCode":127,"sessionID":"e2e","packageName":"posvane.e2e","amount":")" +
                                   amount + R"(","printCustomerReceipt":true,"returnTimeout":60000})")))
      return false;
    if (!step("swipe prompt", t_.waitForScreen(kSwipeCard))) return false;
    if (!step("swipe", t_.command("swipe |" + std::string(kTrack) + "|") == "")) return false;
    if (!step("PIN page", t_.waitForScreen("رمز کارت"))) return false;
    if (!step("PIN", t_.command("pin " + std::string(kPin)) == "")) return false;
    if (!step("reply", t_.waitForScreen(kReceiptOffer))) return false;
    if (!step("receipt", t_.keyUntilGone("backspace", kReceiptOffer, 3000))) return false;
    answer_ = reg_.read(60000, [this] { return t_.running(); });
    return step("answer", member(answer_, "responseCode") == "0");
  }
  bool openRegister() {
    std::string path = t_.command("port " + std::to_string(kCashPort));
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return reg_.open(path);
  }
  // The answer to "Last": the newest approved transaction that the cash
  // register started.
  std::string askLast() {
    if (!openRegister() || !reg_.send(R"({"Last"})")) return "";
    return reg_.read(30000, [this] { return t_.running(); });
  }

  // A swipe makes posvane send what it keeps before it shows the service
  // menu, which is then left.
  bool sendKept() {
    if (t_.command("swipe |" + std::string(kTrack) + "|") != "" || !t_.waitForScreen(kServiceMenu)) return false;
    return t_.keyUntilGone("cancel", kServiceMenu, 3000) && t_.waitForLast(kIdle);
  }
  bool kept() const { return access((t_.root() + "/data/ONADVICE.DAT").c_str(), F_OK) == 0; }

  // Runs `work` with the N-th change cut, for N = 1, 2, ... until a run
  // ends without a cut; `prepare` first, with no cut armed, `settle` after
  // the restart and `verify` (told whether the power was cut) after the
  // checks. Checks every run against the switch and the paper. With
  // `sample` the trace of changes of an uncut run chooses the cuts
  // (sampleCuts): that of the last uncut run of the same work under an
  // earlier loss model, or else of a first run, not cut.
  void everyCut(const std::function<void()>& prepare, const std::function<bool()>& work,
                const std::function<void()>& settle, const std::function<void(bool)>& verify = {},
                bool sample = false) {
    std::vector<long> plan;
    size_t first = 0;
    if (sample && !uncutTrace_.empty()) {
      plan = sampleCuts(uncutTrace_);
      first = 1;
    }
    for (size_t i = first; i < kMaxCuts; ++i) {
      long n = static_cast<long>(i) + 1;
      if (sample) {
        if (i > plan.size()) return;
        n = i == 0 ? kNoCut : plan[i - 1];
      }
      SCOPED_TRACE("power cut at change " + std::to_string(n));
      const size_t logFrom = switchLog(slurp(t_.root() + "/data/switch.log")).size();
      const size_t pagesFrom = pages();
      prepare();
      if (HasFatalFailure()) return;
      std::remove(note_.c_str());
      const size_t traceFrom = slurp(trace_).size();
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
        uncutTrace_ = slurp(trace_).substr(traceFrom);
        if (sample && i == 0) plan = sampleCuts(uncutTrace_);
        // The program stays armed: what follows runs on a fresh one.
        ASSERT_TRUE(t_.restart(env())) << t_.error();
        ASSERT_TRUE(t_.waitForLast(kIdle)) << t_.recentScreens();
      }
      settle();
      for (int k = 0; k < 3 && kept(); ++k) ASSERT_TRUE(sendKept()) << t_.command("screen");
      check(note, logFrom, pagesFrom, pagesAtCut);
      if (verify) verify(cut);
      if (HasFailure() || (!sample && !cut)) return;
    }
    FAIL() << "still cut after " << kMaxCuts << " changes";
  }

  // Under the switch's `rule`, `lose` leaves a message kept by posvane,
  // whose sending at the next swipe is then cut at each of its changes.
  void keptMessageCuts(const std::string& rule, const std::function<bool()>& lose) {
    everyCut(
        [&] {
          // The idle loop also sends what is kept, once a minute: a message
          // it took first is made again.
          for (int i = 0; i < 3 && !kept(); ++i) {
            ASSERT_NE(t_.switchCommand(rule).find("ok"), std::string::npos);
            ASSERT_TRUE(lose()) << step_ << "\n" << t_.recentScreens();
            ASSERT_NE(t_.switchCommand("clear").find("ok"), std::string::npos);
          }
          ASSERT_TRUE(kept());
        },
        [this] { return sendKept(); }, [] {}, {}, sampled());
  }

  static bool fullSweep() {
    const char* full = std::getenv("POSVANE_POWER_CUT_FULL");
    return full && std::string(full) == "1";
  }
  // The disk loses what was not flushed.
  bool losing() const { return !lose_.empty(); }
  // Scenarios other than the cash register's are cut at every change with
  // the host keeping everything, and at the sample under a loss model.
  bool sampled() const { return losing() && !fullSweep(); }

  // Runs `scenario` (told the model's number) with the host keeping all
  // that was written, then with the disk losing what was not flushed:
  // "unsynced" (bytes and folder entries) and "data" (bytes only). One
  // terminal serves the three, started once.
  void eachModel(const std::function<void(int)>& scenario) {
    static const char* const kModels[] = {"", "unsynced", "data"};
    for (int k = 0; k < 3; ++k) {
      lose_ = kModels[k];
      SCOPED_TRACE("loss model \"" + lose_ + "\"");
      if (k > 0) {
        ASSERT_TRUE(t_.restart(env())) << t_.error();
        ASSERT_TRUE(t_.waitForLast(kIdle)) << t_.recentScreens();
      }
      scenario(k);
      if (HasFailure()) return;
    }
  }

  // Cash-register purchases of `from` + 1, + 2, ... rials, each after
  // `prepare`, cut in turn (at every change with POSVANE_POWER_CUT_FULL=1,
  // else at those sampleCuts chooses); the answer, or "Last" after the
  // restart, checked against the purchase that stands.
  void cashRegisterCuts(int64_t from, const std::function<void()>& prepare) {
    int64_t amount = from;
    // A first purchase uncut, so "Last" always has an answer to give.
    ASSERT_TRUE(cashPurchase(std::to_string(amount))) << step_ << "\n" << t_.recentScreens() << answer_;
    ASSERT_TRUE(t_.waitForLast(kIdle)) << t_.recentScreens();
    balance_ = balance();
    std::string lastAmount = std::to_string(amount);
    everyCut(
        [&] {
          prepare();
          ++amount;
        },
        [&] { return cashPurchase(std::to_string(amount)); }, [] {},
        [&](bool cut) {
          const auto it = std::find_if(standing_.begin(), standing_.end(),
                                       [&](const Exchange& e) { return e.amount == amount; });
          const bool stands = it != standing_.end();
          if (stands) lastAmount = std::to_string(amount);
          if (!cut) {
            ASSERT_TRUE(stands);
            char trace[8];
            std::snprintf(trace, sizeof trace, "%u", it->stan % 1000000u);  // the STAN in decimal
            EXPECT_EQ(member(answer_, "responseCode"), "0") << answer_;
            EXPECT_EQ(member(answer_, "amount"), std::to_string(amount)) << answer_;
            EXPECT_EQ(member(answer_, "trace"), trace) << answer_;
            EXPECT_NE(member(answer_, "rrn"), "") << answer_;
          }
          const std::string last = askLast();
          EXPECT_EQ(member(last, "amount"), lastAmount)
              << (stands ? "a purchase that stands" : "a purchase that does not stand")
              << " in the answer to Last: " << last;
          EXPECT_TRUE(t_.waitForLast(kIdle)) << t_.recentScreens();
        },
        !fullSweep());
  }

  // Cuts that stand for the whole run traced in `trace` (lines "N what
  // PATH [PATH]"): every change that others see (each rename, removal and
  // write in place), the first write of each temporary file (a cut there
  // leaves what a cut at its rename leaves, and the temporary file), and the
  // first and last change. Under a loss model the first change and the
  // first writes of temporaries are left out: at the first change nothing
  // unflushed is there to lose yet, and what was not flushed by a first
  // write is lost at the rename that follows as well, which is cut after
  // more of the work.
  // "data" loses bytes as "unsynced" does and keeps every name, so it takes
  // every other of those cuts, and the last.
  std::vector<long> sampleCuts(const std::string& trace) const {
    std::set<long> cuts;
    std::set<std::string> temporaries;
    std::istringstream lines(trace);
    long last = 0;
    bool first = true;
    for (std::string l; std::getline(lines, l);) {
      std::istringstream words(l);
      long n = 0;
      std::string what, path;
      if (!(words >> n >> what >> path)) continue;
      if (first && !losing()) cuts.insert(n);
      first = false;
      last = n;
      const bool temporary = path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0;
      const bool write = what == "write" || what == "pwrite" || what == "ftruncate";
      if (what == "rename" || what == "unlink" || what == "remove" ||
          (write && (!temporary || (!losing() && temporaries.insert(path).second))))
        cuts.insert(n);
    }
    if (last > 0) cuts.insert(last);
    std::vector<long> plan(cuts.begin(), cuts.end());
    if (lose_ == "data" && !plan.empty()) {
      std::vector<long> half;
      for (size_t i = 0; i < plan.size(); i += 2) half.push_back(plan[i]);
      if (half.back() != plan.back()) half.push_back(plan.back());
      plan = half;
    }
    return plan;
  }

  void check(const std::string& note, size_t logFrom, size_t pagesFrom, size_t pagesAtCut) {
    SCOPED_TRACE("cut at: " + note);
    const auto all = switchLog(slurp(t_.root() + "/data/switch.log"));
    const std::vector<Exchange> run(all.begin() + static_cast<long>(logFrom), all.end());
    standing_.clear();
    for (const Exchange& e : run) {
      if (e.mti != "0200") continue;
      // Each new exchange takes a STAN above every one before it.
      EXPECT_TRUE(stans_.empty() || e.stan > *stans_.rbegin()) << "STAN " << e.stan << " repeats";
      stans_.insert(e.stan);
      int reversed = 0, advised = 0;
      for (const Exchange& f : run) {
        if (f.stan != e.stan || !f.booked) continue;
        reversed += f.mti == "0400";
        advised += f.mti == "0220";
      }
      const bool stands = e.approved && !(reversed > 0);
      const bool declined = e.booked && !e.approved;
      // The message kept for the purchase may go twice only when the power
      // went between the switch's answer and its removal.
      const bool twiceAllowed = note.find("ONADVICE.DAT") != std::string::npos &&
                                (note.find(" unlink ") != std::string::npos || note.find(" remove ") != std::string::npos);
      EXPECT_FALSE(reversed > 0 && advised > 0) << "purchase " << e.stan << " both reversed and confirmed";
      if (!twiceAllowed) {
        EXPECT_LE(reversed + advised, 1) << "purchase " << e.stan;
      }
      if (stands) {
        standing_.push_back(e);
        balance_ -= e.amount;
        EXPECT_GT(advised, 0) << "approved purchase " << e.stan << " never confirmed";
        const int before = successReceipts(e.stan, pagesFrom, pagesAtCut);
        const int after = successReceipts(e.stan, pagesAtCut, pages());
        // A second copy only when the power went after the first had left
        // the printer, before its flag was cleared.
        const bool reprintAllowed = note.find("/gvar.dat") != std::string::npos;
        EXPECT_TRUE(before + after == 1 || (reprintAllowed && before == 1 && after == 1))
            << "receipts of purchase " << e.stan << ": " << before << " before the cut, " << after << " after";
        const auto logged = loggedStans(slurp(t_.root() + "/data/TRNLOG.DAT"));
        EXPECT_EQ(std::count(logged.begin(), logged.end(), e.stan), 1) << "log records of purchase " << e.stan;
        EXPECT_EQ(reversalReceipts(e.stan, pagesFrom, pages()), 0)
            << "approved purchase " << e.stan << " printed a reversal receipt";
      } else {
        // A purchase that left the terminal and was not approved ends with
        // its reversal receipt printed (a declined one prints its refusal).
        if (!declined) {
          EXPECT_GE(reversalReceipts(e.stan, pagesFrom, pages()), 1)
              << "purchase " << e.stan << " not standing has no reversal receipt";
        }
        EXPECT_EQ(successReceipts(e.stan, pagesFrom, pages()), 0) << "purchase " << e.stan << " not standing";
        // Reports and the cash register's "Last" read the log.
        const auto logged = loggedStans(slurp(t_.root() + "/data/TRNLOG.DAT"));
        EXPECT_EQ(std::count(logged.begin(), logged.end(), e.stan), 0) << "log records of purchase " << e.stan;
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
  std::string arm_, note_, trace_, step_;
  std::vector<Exchange> standing_;  // purchases of the last run checked that stand
  CashRegister reg_;
  std::string answer_;
  int64_t balance_ = 0;
  std::set<uint32_t> stans_;
  std::string lose_;        // POSVANE_POWER_CUT_LOSE
  std::string uncutTrace_;  // the changes of the last run not cut
};

TEST_F(PowerCut, Purchase) {
  eachModel([this](int) { everyCut([] {}, [this] { return purchase(kAmount); }, [] {}, {}, sampled()); });
}

// The reply to a purchase is lost after the switch booked it; the reversal
// posvane keeps is sent at the next swipe, cut at each change of that.
TEST_F(PowerCut, StoredReversal) {
  eachModel([this](int) { keptMessageCuts("rule purchase hangup", [this] { return lostPurchase(kAmount); }); });
}

// An approved purchase whose confirmation advice the switch never got: the
// advice is kept on its own and goes at the next swipe, cut at each change
// of that (or of the main loop's turn that sends it once a minute).
TEST_F(PowerCut, StoredAdvice) {
  eachModel([this](int) { keptMessageCuts("rule advice drop", [this] { return lostAdvice(kAmount); }); });
}

// A purchase the cash register starts on the serial port. Uncut, its answer
// carries the outcome; cut, the register asks "Last" once the terminal is
// back, which must name this purchase exactly when it stands. Each run has
// its own amount, which tells the purchases apart in the answer to "Last"
// (each loss model starts a thousand rials above the one before).
TEST_F(PowerCut, CashRegisterPurchase) {
  // From the receipt limit of a new terminal: printed.
  eachModel([this](int k) { cashRegisterCuts(100000 + 1000 * k, [] {}); });
}

// The same with a confirmation advice kept from a purchase before (the
// switch dropped it), which the cash register's purchase sends first. A
// long run: with POSVANE_POWER_CUT_FULL=1 only.
TEST_F(PowerCut, CashRegisterPurchaseAfterAKeptAdvice) {
  if (!fullSweep()) GTEST_SKIP() << "set POSVANE_POWER_CUT_FULL=1 to run";
  eachModel([this](int k) {
    cashRegisterCuts(200000 + 1000 * k, [this] {
      ASSERT_NE(t_.switchCommand("rule advice drop").find("ok"), std::string::npos);
      ASSERT_TRUE(lostAdvice(kAmount)) << step_ << "\n" << t_.recentScreens();
      ASSERT_NE(t_.switchCommand("clear").find("ok"), std::string::npos);
    });
  });
}

}  // namespace
