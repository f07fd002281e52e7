// The C library's clock calls on the simulator's one clock.
#include "libc_clock.h"

#include <atomic>

#include "sim/sim.h"

namespace {
constexpr long kDefaultTicksPerSecond = 100;  // Linux's user tick rate
std::atomic<long> g_ticks_per_second{kDefaultTicksPerSecond};
}  // namespace

extern "C" {

clock_t PlatTimes(struct tms* buf) {
  const long rate = g_ticks_per_second.load();
  // 64-bit product: the tick count stays exact however long the clock runs.
  const auto ticks = static_cast<clock_t>(sim::clock::mono_ms() * static_cast<uint64_t>(rate) / 1000u);
  if (buf) {
    buf->tms_utime = ticks;
    buf->tms_stime = 0;
    buf->tms_cutime = 0;
    buf->tms_cstime = 0;
  }
  return ticks;
}

long PlatClockTicksPerSecond(void) { return g_ticks_per_second.load(); }

void PlatSetClockTicksPerSecond(long rate) { g_ticks_per_second = rate > 0 ? rate : kDefaultTicksPerSecond; }

int PlatGetTimeOfDay(struct timeval* tv) {
  if (!tv) return 0;
  const int64_t ms = sim::clock::wall_ms();
  int64_t sec = ms / 1000, rem = ms % 1000;
  if (rem < 0) rem += 1000, --sec;
  tv->tv_sec = static_cast<time_t>(sec);
  tv->tv_usec = static_cast<suseconds_t>(rem * 1000);
  return 0;
}

}  // extern "C"
