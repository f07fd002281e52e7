/*
 * Supplies the parser's host time from a test: set_time stores one fixed time, clear_time drops
 * it, and ReadSysTime copies it out or returns -1 when none is set.
 */
#include "test_host.h"

namespace {
bool g_have_time = false;
SslTime g_now{};
}  // namespace

void testhost::clear_time() { g_have_time = false; }

void testhost::set_time(int year, int month, int day, int hour, int minute, int second) {
  g_have_time = true;
  g_now = SslTime{static_cast<int16_t>(year),   static_cast<int16_t>(month),
                  static_cast<int16_t>(day),    static_cast<int16_t>(hour),
                  static_cast<int16_t>(minute), static_cast<int16_t>(second), 0, 0};
}

extern "C" int ReadSysTime(SslTime* t, int) {
  if (!g_have_time) return -1;
  *t = g_now;
  return 0;
}
