/*
 * Keeps the lock end of an access record: accessNoteWrongEntry turns the clock's date and time
 * texts into a calendar time, adds kLockSeconds and writes the end back as fixed-width texts, and
 * accessLockActive compares those texts with the clock's. Text order matches time order because
 * both sides are zero-padded.
 */
#include "access_lock.h"

#include <cstdio>
#include <cstring>

#include "dates.h"
#include "dmg_basic.h"

namespace {
constexpr int kLockSeconds = 15 * 60;

// Reads exactly `count` characters without stopping at a NUL; a non-digit counts as 0, so "2a"
// gives 20.
int digits(const char* text, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) v = v * 10 + (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
  return v;
}

// The stored text of a fixed field, NUL-terminated even when the file's
// field is not.
template <size_t N>
void fieldText(const char (&field)[N], char (&out)[N + 1]) {
  std::memcpy(out, field, N);
  out[N] = '\0';
}
}  // namespace

AccessClock accessClockNow() {
  AccessClock now{};
  dmgBasic_GetStrDate(now.date);
  dmgBasic_GetStrTime(now.time);
  return now;
}

bool accessLockActive(const PinInfo* rec, const AccessClock& now) {
  char date[sizeof rec->szLockDate + 1], time[sizeof rec->szLockTime + 1];
  fieldText(rec->szLockDate, date);
  fieldText(rec->szLockTime, time);
  // Same date, now "120500" and lock "121000": strcmp is negative, so the lock holds.
  int byDate = std::strcmp(now.date, date);
  return byDate < 0 || (byDate == 0 && std::strcmp(now.time, time) < 0);
}

void accessNoteWrongEntry(PinInfo* rec, const AccessClock& now) {
  CalendarTime t{};
  t.year = static_cast<uint16_t>(digits(now.date, 4));
  t.month = static_cast<uint8_t>(digits(now.date + 4, 2));
  t.day = static_cast<uint8_t>(digits(now.date + 6, 2));
  t.hour = static_cast<uint8_t>(digits(now.time, 2));
  t.minute = static_cast<uint8_t>(digits(now.time + 2, 2));
  t.second = static_cast<uint8_t>(digits(now.time + 4, 2));
  CalendarTime end{};
  // 900 seconds: 235000 becomes 000500, and the date moves to the next day.
  convertUnixTimeToDate(convertDateToUnixTime(&t) + kLockSeconds, &end);
  std::snprintf(rec->szLockDate, sizeof rec->szLockDate, "%04u%02u%02u", end.year % 10000u, end.month % 100u,
                end.day % 100u);
  std::snprintf(rec->szLockTime, sizeof rec->szLockTime, "%02u%02u%02u", end.hour % 100u, end.minute % 100u,
                end.second % 100u);
  // Capped at 255 so the uint8_t count cannot wrap to 0.
  if (rec->byWrongCount < 255) ++rec->byWrongCount;
}
