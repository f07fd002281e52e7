// Wall clock and millisecond clock of the MID layer.
#include "MIDclock.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "MIDpub.h"
#include "libc_clock.h"

extern "C" {

void GetTime(unsigned char* out) {
  if (!out) return;
  struct timeval tv {};
  PlatGetTimeOfDay(&tv);
  const time_t now = tv.tv_sec;
  struct tm lt {};
  localtime_r(&now, &lt);
  char digits[64];
  std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d", lt.tm_year % 100, lt.tm_mon + 1, lt.tm_mday,
                lt.tm_hour, lt.tm_min, lt.tm_sec);
  MIDPubAsc2Bcd(digits, 12, out);
  out[6] = 0;
}

unsigned int GetTimerCount(void) {
  // Unsigned tick count: where clock_t is 32 bits it wraps, and a whole
  // multiplier keeps the millisecond count continuous across that wrap.
  const auto ticks = static_cast<uint64_t>(static_cast<unsigned long>(PlatTimes(nullptr)));
  long rate = PlatClockTicksPerSecond();
  if (rate <= 0) rate = 100;
  if (rate <= 1000) return static_cast<uint32_t>(ticks * static_cast<uint64_t>(1000 / rate));
  // Above 1000 ticks a second 1000 / rate is 0 and the clock would stand
  // still: scale the other way round.
  return static_cast<uint32_t>(ticks * 1000u / static_cast<uint64_t>(rate));
}

}  // extern "C"
