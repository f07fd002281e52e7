// Purchases in a row through the control socket against the test switch:
// every one answered, posvane's memory (resident set) and open descriptors
// no larger at the end than after the first purchases, and the two ring
// files wrapped as a ring does (full size kept, the newest record where the
// header says, the oldest overwritten first).
//
// POSVANE_LOAD_PURCHASES sets the count (scripts/load runs 10,000 in a
// release build); the default is small, and the transaction log then starts
// with all but a few of its 1000 slots filled so that it wraps all the same.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "terminal_process.h"

namespace {

constexpr char kTrack[] = "6037991234567893=29121011234567890123";  // "rich" of cards.txt
constexpr char kPin[] = "1234";
constexpr char kIdle[] = "POSVANE TEST SHOP";
constexpr char kServiceMenu[] = "۱.خريد";
constexpr char kAmount[] = "1000";  // below the receipt limit: shown, not printed
constexpr char kReportsHint[] = "دريافت رسيدازمنوي گزارشات";
constexpr int kDefaultCount = 40;
constexpr uint32_t kLogMax = 1000, kLogRecord = 260, kLastMax = 10, kLastRecord = 460, kHeader = 12;
constexpr uint32_t kPrefilled = kLogMax - 15;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Resident set in kB and open descriptors of a process.
struct Usage {
  long rssKb = 0;
  int fds = 0;
};

Usage usageOf(pid_t pid) {
  Usage u;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmRSS:") == 0) u.rssKb = std::atol(line.c_str() + 6);
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++u.fds;
    closedir(d);
  }
  return u;
}

// The same once the descriptors have settled: the last purchase's
// connection and files may still be closing when the idle page shows, so
// the fewest seen over a second counts, and a leak still shows.
Usage settledUsageOf(pid_t pid) {
  Usage u = usageOf(pid);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Usage again = usageOf(pid);
    if (again.fds < u.fds) u.fds = again.fds;
    u.rssKb = again.rssKb;
  }
  return u;
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* n = std::getenv("POSVANE_LOAD_PURCHASES");
    count_ = n && std::atoi(n) > 0 ? std::atoi(n) : kDefaultCount;
    // Under AddressSanitizer freed blocks wait in a quarantine of up to
    // 256 MB before they are used again, which would read as growth.
    std::string asan = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
    ASSERT_TRUE(t_.start({"ASAN_OPTIONS=" + asan})) << t_.error();
    ASSERT_TRUE(t_.waitForLast(kIdle)) << t_.recentScreens();
    if (count_ < static_cast<int>(kLogMax)) {
      // All but a few slots of the log taken by earlier transactions.
      std::string log(kHeader + kPrefilled * kLogRecord, '\0');
      put32(log, 0, kLogMax);
      put32(log, 4, kLogRecord);
      put32(log, 8, kHeader + (kPrefilled - 1) * kLogRecord);
      for (uint32_t i = 0; i < kPrefilled; ++i) {
        log[kHeader + i * kLogRecord] = 2;
        put32(log, kHeader + i * kLogRecord + 168, 900000 + i);
      }
      std::ofstream(t_.root() + "/data/TRNLOG.DAT", std::ios::binary | std::ios::trunc) << log;
      prefilled_ = kPrefilled;
    }
  }

  bool purchase() {
    return t_.command("swipe |" + std::string(kTrack) + "|") == "" && t_.waitForScreen(kServiceMenu) &&
           t_.keyUntil("1", "ريال") && t_.keyUntil("1", e2e::shownAmount("1")) &&
           t_.keyUntil("0", e2e::shownAmount("10")) && t_.keyUntil("0", e2e::shownAmount("100")) &&
           t_.keyUntil("0", e2e::shownAmount("1000")) && t_.keyUntil("enter", "رمز کارت") &&
           t_.command("pin " + std::string(kPin)) == "" && t_.waitForScreen(kReportsHint) &&
           t_.keyUntilGone("cancel", kReportsHint, 3000) && t_.waitForLast(kIdle);
  }

  e2e::Terminal t_;
  int count_ = 0;
  uint32_t prefilled_ = 0;
};

TEST_F(Load, PurchasesInARowKeepMemoryDescriptorsAndRings) {
  const auto t0 = std::chrono::steady_clock::now();
  // Caches, pools and the log file settle during the first purchases.
  const int warm = count_ < 20 ? count_ / 2 : 10;
  Usage first;
  for (int i = 0; i < count_; ++i) {
    ASSERT_TRUE(purchase()) << "purchase " << i + 1 << "\n" << t_.recentScreens();
    if (i + 1 == warm) first = settledUsageOf(t_.pid());
    if (count_ >= 1000 && (i + 1) % 1000 == 0) {
      const Usage u = usageOf(t_.pid());
      std::printf("%d purchases, %.0f s: %ld kB resident, %d descriptors\n", i + 1,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), u.rssKb, u.fds);
      std::fflush(stdout);
    }
  }
  const Usage last = settledUsageOf(t_.pid());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%d purchases in %.1f s (%.0f ms each); after %d: %ld kB resident, %d descriptors; at the end: "
              "%ld kB, %d descriptors\n",
              count_, seconds, 1000 * seconds / count_, warm, first.rssKb, first.fds, last.rssKb, last.fds);

  // Every purchase answered and approved, each with its advice.
  const std::string log = slurp(t_.root() + "/data/switch.log");
  size_t approved = 0, advices = 0;
  for (size_t at = 0; (at = log.find("0200 purchase", at)) != std::string::npos; ++at)
    approved += log.compare(log.find(" -> ", at), 16, " -> 0210 rc=00 (") == 0;
  for (size_t at = 0; (at = log.find("0220 advice", at)) != std::string::npos; ++at) ++advices;
  EXPECT_EQ(approved, static_cast<size_t>(count_));
  EXPECT_EQ(advices, static_cast<size_t>(count_));

  EXPECT_EQ(last.fds, first.fds) << "open descriptors";
  // A little slack for pages the allocator keeps; a leak of a request's
  // records or a message would pass it within a few hundred purchases.
  EXPECT_LE(last.rssKb, first.rssKb + 4096) << "resident set in kB";

  // The log: full, its newest record the last purchase's, in the slot after
  // the one where the prefilled or earlier records left off.
  const std::string trnlog = slurp(t_.root() + "/data/TRNLOG.DAT");
  const uint32_t total = prefilled_ + static_cast<uint32_t>(count_);
  ASSERT_GE(total, kLogMax);
  EXPECT_EQ(trnlog.size(), kHeader + kLogMax * kLogRecord);
  const uint32_t newest = (total - 1) % kLogMax;
  EXPECT_EQ(le32(trnlog, 8), kHeader + newest * kLogRecord);
  // The purchases' STANs rise from the newest backwards over what they wrote;
  // the slot after the newest holds the oldest survivor.
  const uint32_t lastStan = le32(trnlog, kHeader + newest * kLogRecord + 168);
  for (uint32_t back = 1; back < static_cast<uint32_t>(count_) && back < kLogMax; ++back) {
    const uint32_t slot = (newest + kLogMax - back) % kLogMax;
    // Each purchase took two STANs: its own and its advice's.
    EXPECT_EQ(le32(trnlog, kHeader + slot * kLogRecord + 168), lastStan - 2 * back) << "slot " << slot;
  }
  if (prefilled_ > 0) {
    const uint32_t oldest = (newest + 1) % kLogMax;
    EXPECT_EQ(le32(trnlog, kHeader + oldest * kLogRecord + 168), 900000 + (total - kLogMax)) << "oldest survivor";
  }

  // The last ten purchases: full, the newest where the header says.
  const std::string last10 = slurp(t_.root() + "/data/LASTTRNRPURCHASES.DAT");
  EXPECT_EQ(last10.size(), kHeader + kLastMax * kLastRecord);
  const uint32_t newest10 = (static_cast<uint32_t>(count_) - 1) % kLastMax;
  EXPECT_EQ(le32(last10, 8), kHeader + newest10 * kLastRecord);
  EXPECT_EQ(le32(last10, kHeader + newest10 * kLastRecord + 208), lastStan);
}

}  // namespace
