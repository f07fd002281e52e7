// Key queue of the simulated keypad, fed by tests and the control socket.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "sim/screen.h"

namespace sim::keys {
namespace {
std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<int> g_queue;
uint64_t g_interrupts = 0;
constexpr size_t kQueueMax = 256;
// What became of the newest key posted: it is the last in the queue while
// it waits; it leaves from the front, taken by a reader or cleared.
Fate g_last_fate = Fate::kNone;
std::atomic<Taker> g_taker{nullptr};

// Called with the lock held as `n` keys leave the front of the queue.
void leave(size_t n, Fate how) {
  if (n > 0 && n >= g_queue.size() && g_last_fate == Fate::kWaiting) g_last_fate = how;
}

struct KeyName {
  std::string_view name;
  int code;
};
// Linux input key codes of the terminal's keys.
constexpr std::array<KeyName, 24> kKeyNames{{
    {"1", 2},      {"2", 3},         {"3", 4},      {"4", 5},     {"5", 6},       {"6", 7},
    {"7", 8},      {"8", 9},         {"9", 10},     {"0", 11},    {"home", 102},  {"menu", 139},
    {"alpha", 69}, {"up", 103},      {"down", 108}, {"cancel", 223}, {"esc", 223}, {"clear", 14},
    {"backspace", 14}, {"enter", 28}, {"ok", 28},   {"f1", 59},   {"f2", 60},     {"func", 69},
}};
}  // namespace

void set_taker(Taker taker) { g_taker.store(taker); }

void post(int code) {
  if (Taker taker = g_taker.load(); taker && taker(code)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_last_fate = Fate::kTaken;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_queue.size() >= kQueueMax) g_queue.pop_front();
    g_queue.push_back(code);
    g_last_fate = Fate::kWaiting;
  }
  g_cv.notify_all();
}

bool has() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_queue.empty();
}

bool take(int* code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_queue.empty()) return false;
  *code = g_queue.front();
  leave(1, Fate::kTaken);
  g_queue.pop_front();
  return true;
}

bool wait(int* code, uint64_t real_ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  uint64_t seen = g_interrupts;
  g_cv.wait_for(lock, std::chrono::milliseconds(real_ms),
                [&] { return !g_queue.empty() || g_interrupts != seen; });
  if (g_queue.empty()) return false;
  *code = g_queue.front();
  leave(1, Fate::kTaken);
  g_queue.pop_front();
  return true;
}

void clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  leave(g_queue.size(), Fate::kDropped);
  g_queue.clear();
}

Fate last_fate() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_last_fate;
}

void interrupt() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_interrupts;
  }
  g_cv.notify_all();
}

int code_of(std::string_view name) {
  for (const auto& k : kKeyNames)
    if (k.name == name) return k.code;
  if (name.empty() || name.size() > 4 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  // "1" to "9" and "0" are names; other numbers are codes.
  return std::atoi(std::string(name).c_str());
}

}  // namespace sim::keys
