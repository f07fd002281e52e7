// Purchases in the real posvane program: a fresh terminal root, the test
// switch on loopback, posvane on the simulator, driven through its control
// socket as a person at the keypad would. For each purchase (the swipe to
// the idle page again) it takes the wall time and the CPU time of every
// thread of posvane from /proc (schedstat: nanoseconds), so the main
// thread's share is apart from the simulator's control-socket thread
// ("sim-ctl"), and how often the main thread blocked (each block is a
// wake-up, which costs system time); with `perf` at hand (root,
// tracepoints) it counts the fsync/fdatasync calls of the whole process over
// the purchases.
//
//   bench_posvane_purchase [purchases]   (default 20)
//
// Two runs: 1,000 rials, below the terminal's receipt limit, so the receipt
// is only shown; 250,000 rials, whose customer's receipt is printed (Back on
// the receipt page).
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_process.h"

namespace {

constexpr char kTrack[] = "6037991234567893=29121011234567890123";  // "rich" of cards.txt
constexpr char kPin[] = "1234";
constexpr char kIdle[] = "POSVANE TEST SHOP";
constexpr char kReceiptPage[] = "فشردن تصحيح جهت دريافت رسيد";
constexpr char kReportsHint[] = "دريافت رسيدازمنوي گزارشات";

using Clock = std::chrono::steady_clock;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s, '\0');
  return s;
}

// User and system CPU time of one thread in clock ticks (utime, stime).
std::pair<long long, long long> ticksOf(pid_t pid, pid_t tid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return {0, 0};
  // Fields after the name: state is the 3rd field, utime the 14th, stime the 15th.
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return {utime, stime};
}

// Times a thread blocked (voluntary context switches: sleeps, polls, waits
// for a lock or a disk flush): each is a wake-up later.
long long blocksOf(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
  return 0;
}

// CPU nanoseconds of each thread, by thread id; names beside.
struct Threads {
  std::map<int, long long> ns;
  std::map<int, std::string> name;
};

Threads threadsOf(pid_t pid) {
  Threads t;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int tid = std::atoi(e->d_name);
      t.ns[tid] = std::atoll(slurp(dir + "/" + e->d_name + "/schedstat").c_str());
      std::string n = slurp(dir + "/" + e->d_name + "/comm");
      if (!n.empty() && n.back() == '\n') n.pop_back();
      t.name[tid] = n;
    }
    closedir(d);
  }
  return t;
}

// Runs perf with `args` on a process until stopped.
pid_t perfOn(pid_t pid, std::vector<std::string> args) {
  args.insert(args.begin(), "perf");
  args.push_back("-p");
  args.push_back(std::to_string(pid));
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("perf", argv.data());
    _exit(127);
  }
  usleep(300000);  // perf attaches
  return child;
}

// Counts sync calls of a process with `perf stat` until stopped.
class SyncCounter {
 public:
  explicit SyncCounter(pid_t pid) {
    out_ = "/tmp/posvane-bench-perf-" + std::to_string(getpid()) + ".txt";
    pid_ = perfOn(pid, {"stat", "-x", ",", "-o", out_, "-e", "syscalls:sys_enter_fsync,syscalls:sys_enter_fdatasync"});
  }
  // Total count, -1 when perf could not count.
  long stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::ifstream in(out_);
    long total = -1;
    for (std::string line; std::getline(in, line);) {
      if (line.find("sys_enter_f") == std::string::npos) continue;
      if (line[0] < '0' || line[0] > '9') return -1;  // "<not supported>"
      total = std::max(total, 0L) + std::atol(line.c_str());
    }
    std::remove(out_.c_str());
    return total;
  }

 private:
  pid_t pid_ = -1;
  std::string out_;
};

bool purchase(e2e::Terminal& t, const std::string& amount, bool printed) {
  if (t.command("swipe |" + std::string(kTrack) + "|") != "" || !t.waitForScreen("۱.خريد") ||
      !t.keyUntil("1", "ريال"))
    return false;
  for (size_t i = 1; i <= amount.size(); ++i)
    if (!t.keyUntil(amount.substr(i - 1, 1), e2e::shownAmount(amount.substr(0, i)))) return false;
  if (!t.keyUntil("enter", "رمز کارت") || t.command("pin " + std::string(kPin)) != "") return false;
  if (printed)
    return t.waitForScreen(kReceiptPage) && t.keyUntilGone("backspace", kReceiptPage, 3000) && t.waitForLast(kIdle);
  return t.waitForScreen(kReportsHint) && t.keyUntilGone("cancel", kReportsHint, 3000) && t.waitForLast(kIdle);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One run of `count` purchases of `amount`; prints its row.
bool run(int count, const std::string& amount, bool printed) {
  e2e::Terminal t;
  if (!t.start()) {
    std::fprintf(stderr, "%s\n", t.error().c_str());
    return false;
  }
  if (!t.waitForLast(kIdle)) {
    std::fprintf(stderr, "no idle page\n%s", t.recentScreens().c_str());
    return false;
  }
  // One purchase first: files created, fonts and pictures loaded.
  if (!purchase(t, amount, printed)) {
    std::fprintf(stderr, "first purchase failed\n%s", t.recentScreens().c_str());
    return false;
  }
  const pid_t pid = t.pid();
  SyncCounter syncs(pid);
  // POSVANE_BENCH_RECORD=file: a call-graph profile of the purchases too.
  pid_t record = -1;
  if (const char* file = std::getenv("POSVANE_BENCH_RECORD"))
    record = perfOn(pid, {"record", "-g", "-o", std::string(file) + "." + amount});
  std::vector<double> wall, mainCpu, ctlCpu, otherCpu, mainBlocks;
  const auto ticks0 = ticksOf(pid, pid);
  for (int i = 0; i < count; ++i) {
    const Threads a = threadsOf(pid);
    const long long blocks0 = blocksOf(pid, pid);
    const auto t0 = Clock::now();
    if (!purchase(t, amount, printed)) {
      std::fprintf(stderr, "purchase %d failed\n%s", i + 1, t.recentScreens().c_str());
      syncs.stop();
      if (record > 0) kill(record, SIGINT);
      return false;
    }
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    mainBlocks.push_back(static_cast<double>(blocksOf(pid, pid) - blocks0));
    const Threads b = threadsOf(pid);
    double m = 0, c = 0, o = 0;
    for (const auto& [tid, ns] : b.ns) {
      const auto before = a.ns.find(tid);
      const double ms = (ns - (before == a.ns.end() ? 0 : before->second)) / 1e6;
      if (tid == pid) m += ms;
      else if (b.name.at(tid) == "sim-ctl") c += ms;
      else o += ms;
    }
    mainCpu.push_back(m);
    ctlCpu.push_back(c);
    otherCpu.push_back(o);
  }
  // The main thread's user and system shares, over the whole run (the
  // clock ticks are too coarse for one purchase).
  const auto ticks1 = ticksOf(pid, pid);
  const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double userMs = static_cast<double>(ticks1.first - ticks0.first) * tick / count;
  const double sysMs = static_cast<double>(ticks1.second - ticks0.second) * tick / count;
  const long n = syncs.stop();
  if (record > 0) {
    kill(record, SIGINT);
    waitpid(record, nullptr, 0);
  }
  char syncText[32] = "n/a (no perf)";
  if (n >= 0) std::snprintf(syncText, sizeof syncText, "%.1f", static_cast<double>(n) / count);
  std::printf("| %s (%s) | %d | %.0f | %.1f (%.1f user, %.1f system) | %.0f | %.1f | %.1f | %s |\n", amount.c_str(),
              printed ? "printed" : "shown", count, median(wall), median(mainCpu), userMs, sysMs, median(mainBlocks),
              median(ctlCpu), median(otherCpu), syncText);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 20;
  std::printf("medians per purchase over %d purchases after one to warm up\n\n", count);
  std::printf("| amount (receipt) | purchases | wall ms | main thread CPU ms (user, system: means) | main thread blocked | "
              "sim-ctl thread CPU ms | other threads CPU ms | syncs |\n|---|---|---|---|---|---|---|---|\n");
  return run(count, "1000", false) && run(count, "250000", true) ? 0 : 1;
}
