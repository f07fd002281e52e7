// Ticks, sleep, count-down timers and the wall clock, all on the sim clock.
#include "osal.h"

#include <cstdio>
#include <ctime>

#include "sim/sim.h"

extern "C" uint32_t OsGetTickCount(void) {
  int code;
  if (sim::fault::take("OsGetTickCount", &code)) return static_cast<uint32_t>(code);  // a chosen tick
  // Truncated to 32 bits, so the count wraps about every 49.7 days.
  return static_cast<uint32_t>(sim::clock::mono_ms());
}

extern "C" void OsSleep(unsigned int ms) { sim::clock::sleep_ms(ms); }

// The end is stored as an absolute time, so OsTimerCheck needs no other state.
extern "C" int OsTimerSet(OS_TIMER* timer, unsigned int ms) {
  SIM_FAULT_RETURN("OsTimerSet");
  if (!timer) return OS_ERR_PARAM;
  timer->start_ms = sim::clock::mono_ms();
  timer->end_ms = timer->start_ms + ms;
  return 0;
}

// Returns the milliseconds left, or 0 once the end is reached or for a null timer.
extern "C" unsigned int OsTimerCheck(OS_TIMER* timer) {
  int code;
  if (sim::fault::take("OsTimerCheck", &code)) return static_cast<unsigned int>(code);  // e.g. 0: run out
  if (!timer) return 0;
  uint64_t now = sim::clock::mono_ms();
  if (now >= timer->end_ms) return 0;
  return static_cast<unsigned int>(timer->end_ms - now);
}

extern "C" int OsGetTime(OS_TIME* t) {
  SIM_FAULT_RETURN("OsGetTime");
  if (!t) return OS_ERR_PARAM;
  // The sim wall clock is read as local time; week is tm_wday, where 0 is Sunday.
  time_t secs = static_cast<time_t>(sim::clock::wall_ms() / 1000);
  struct tm tm {};
  if (!localtime_r(&secs, &tm)) return OS_ERR_FAIL;
  t->year = tm.tm_year + 1900;
  t->month = tm.tm_mon + 1;
  t->day = tm.tm_mday;
  t->hour = tm.tm_hour;
  t->minute = tm.tm_min;
  t->second = tm.tm_sec;
  t->week = tm.tm_wday;
  return 0;
}

extern "C" int OsSetTime(const OS_TIME* t) {
  SIM_FAULT_RETURN("OsSetTime");
  if (!t) return OS_ERR_PARAM;
  // Only field ranges are checked here; whether the day exists in the month is checked after
  // mktime.
  if (t->year < 1970 || t->year > 2099 || t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31 ||
      t->hour < 0 || t->hour > 23 || t->minute < 0 || t->minute > 59 || t->second < 0 || t->second > 59)
    return OS_ERR_PARAM;
  struct tm tm {};
  tm.tm_year = t->year - 1900;
  tm.tm_mon = t->month - 1;
  tm.tm_mday = t->day;
  tm.tm_hour = t->hour;
  tm.tm_min = t->minute;
  tm.tm_sec = t->second;
  // -1 lets mktime work out daylight saving.
  tm.tm_isdst = -1;
  // mktime rewrites tm in place, so the requested fields are kept for comparison.
  struct tm check = tm;
  time_t secs = mktime(&tm);
  // mktime folds 31 February into March: such a date is refused.
  if (secs == static_cast<time_t>(-1) || tm.tm_mday != check.tm_mday || tm.tm_mon != check.tm_mon) return OS_ERR_PARAM;
  sim::clock::set_wall_ms(static_cast<int64_t>(secs) * 1000);
  char detail[32];
  std::snprintf(detail, sizeof detail, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                t->second);
  sim::record("settime", detail);
  return 0;
}
