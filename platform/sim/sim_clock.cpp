// The simulator's one clock: real time, or virtual time for tests.
#include "sim/sim.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace sim::clock {
namespace {
using steady = std::chrono::steady_clock;
using system = std::chrono::system_clock;

const steady::time_point g_start = steady::now();
std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_step{1};
std::atomic<uint64_t> g_virtual_mono{0};
// Offset added to the host's wall clock (real time) or the virtual wall base.
std::atomic<int64_t> g_wall_offset_ms{0};
std::atomic<int64_t> g_virtual_wall_base_ms{0};

uint64_t real_mono() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - g_start).count());
}
int64_t real_wall() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(system::now().time_since_epoch()).count();
}
}  // namespace

uint64_t mono_ms() {
  if (!g_virtual) return real_mono();
  return g_virtual_mono.fetch_add(g_step) + g_step;
}

int64_t wall_ms() {
  if (!g_virtual) return real_wall() + g_wall_offset_ms;
  return g_virtual_wall_base_ms + static_cast<int64_t>(g_virtual_mono.load()) + g_wall_offset_ms;
}

void set_wall_ms(int64_t epoch_ms) {
  if (!g_virtual)
    g_wall_offset_ms = epoch_ms - real_wall();
  else
    g_wall_offset_ms = epoch_ms - (g_virtual_wall_base_ms + static_cast<int64_t>(g_virtual_mono.load()));
}

void sleep_ms(uint64_t ms) {
  if (g_virtual) {
    g_virtual_mono += ms;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void set_virtual(bool on, uint32_t step_ms) {
  if (on && !g_virtual) {
    // Virtual time starts where real time stands, so nothing jumps back.
    int64_t wall = wall_ms();
    g_virtual_mono = real_mono();
    g_virtual_wall_base_ms = wall - static_cast<int64_t>(g_virtual_mono.load());
    g_wall_offset_ms = 0;
  } else if (!on && g_virtual) {
    int64_t wall = wall_ms();
    g_virtual = false;
    g_wall_offset_ms = wall - real_wall();
  }
  g_step = step_ms;
  g_virtual = on;
}

bool is_virtual() { return g_virtual; }

void advance(uint64_t ms) {
  if (g_virtual) g_virtual_mono += ms;
}

}  // namespace sim::clock
