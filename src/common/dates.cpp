// Date and time helpers and the Gregorian <-> Jalali conversions.
#include "dates.h"

#include <cstdio>
#include <cstring>

namespace {

// Jalali months of a common year, 365 days in all; callers add the leap day to the twelfth month.
constexpr uint8_t kJalaliMonths[12] = {31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29};

// Rounds toward minus infinity, so negative counts stay in the right period: floorDiv(-1, 4) is -1
// and floorMod(-1, 4) is 3.
long floorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
long floorMod(long a, long b) { return a - floorDiv(a, b) * b; }

// Gregorian leap years from year 1 to y.
long gregorianLeapsThrough(long y) { return floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400); }
// Jalali leap years before year y (the 33-year rule counted in closed form).
long jalaliLeapsBefore(long y) { return floorDiv(8 * y + 21, 33); }

int monthLength(int year, int month) {
  return month == 2 ? 28 + utlMiladi_Kabisse(year) : g_months[month - 1];
}

// Reads `n` decimal digits; -1 when one is not a digit.
int digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// All eight characters are checked before any is read, so a shorter text stops at its NUL; ranges
// are left to the callers.
bool readDate(const char* text, int* y, int* m, int* d) {
  for (int i = 0; i < 8; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  *y = digits(text, 4);
  *m = digits(text + 4, 2);
  *d = digits(text + 6, 2);
  return true;
}

// Writes `width` decimal digits of v (v taken modulo 10^width).
char* putDigits(char* p, long v, int width) {
  // Digits go in from the right, so putDigits(p, 2024, 2) writes "24".
  if (v < 0) v = -v;
  for (int i = width - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
  return p + width;
}

// "YYYY" + sep + "MM" + sep + "DD" (sep 0 for none), NUL-terminated.
void writeDate(char* out, int y, int m, int d, char sep) {
  char* p = putDigits(out, y, 4);
  if (sep) *p++ = sep;
  p = putDigits(p, m, 2);
  if (sep) *p++ = sep;
  p = putDigits(p, d, 2);
  *p = '\0';
}

// One decimal digit per nibble, each part shifted in after the one before: (2024, 3, 9, width 4)
// gives 0x20240309.
uint32_t packDigits(int a, int b, int c, int widthA) {
  uint32_t v = 0;
  int parts[3] = {a, b, c};
  int widths[3] = {widthA, 2, 2};
  for (int k = 0; k < 3; ++k) {
    int x = parts[k];
    uint32_t group = 0;
    for (int i = 0; i < widths[k]; ++i) {
      group |= static_cast<uint32_t>(x % 10) << (4 * i);
      x /= 10;
    }
    v = (v << (4 * widths[k])) | group;
  }
  return v;
}

int nibbles(uint32_t v, int shift, int count) {
  int r = 0;
  for (int i = count - 1; i >= 0; --i) r = r * 10 + static_cast<int>((v >> (shift + 4 * i)) & 0x0F);
  return r;
}

}  // namespace

extern "C" {

const uint8_t g_months[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint32_t utlSetDate(uint16_t year, uint8_t month, uint8_t day) {
  return packDigits(year % 10000, month % 100, day % 100, 4);
}
uint16_t utlGetYear(uint32_t date) { return static_cast<uint16_t>(nibbles(date, 16, 4)); }
uint8_t utlGetMonth(uint32_t date) { return static_cast<uint8_t>(nibbles(date, 8, 2)); }
uint8_t utlGetDay(uint32_t date) { return static_cast<uint8_t>(nibbles(date, 0, 2)); }

// Nibbles are written as hex digits, which for a packed date are all 0-9: 0x20240309 gives
// "20240309".
uint32_t utlDateToStr(uint32_t date, char* out) {
  if (out) {
    for (int i = 0; i < 8; ++i) out[i] = "0123456789ABCDEF"[(date >> (28 - 4 * i)) & 0x0F];
    out[8] = '\0';
  }
  return date;
}

uint32_t utlSetTime(uint8_t hour, uint8_t minute, uint8_t second) {
  return packDigits(hour % 100, minute % 100, second % 100, 2);
}
uint8_t utlGetHour(uint32_t time) { return static_cast<uint8_t>(nibbles(time, 16, 2)); }
uint8_t utlGetMinute(uint32_t time) { return static_cast<uint8_t>(nibbles(time, 8, 2)); }
uint8_t utlGetSecond(uint32_t time) { return static_cast<uint8_t>(nibbles(time, 0, 2)); }

// Eight years in every 33 are leap: 1403 gives (25 * 1403 + 11) mod 33 = 7, so leap; 1402 gives
// 15.
int utlShamsi_Kabisse(int y) { return floorMod(25L * y + 11, 33) < 8 ? 1 : 0; }
int Shamsi_Kabisse(int y) { return utlShamsi_Kabisse(y); }
int utlMiladi_Kabisse(int y) { return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0; }
int Miladi_Kabisse(int y) { return utlMiladi_Kabisse(y); }

// Example 1384: between it and 1380 lie one Jalali leap year (1383) and one Gregorian (2004), so
// the result is 0.
int16_t utlExceptionYear(int y) {
  // s: Jalali leap years v, m: Gregorian leap years v + 622, over the years
  // between y and the base year 1380.
  if (y == 1380) return 0;
  if (y < 1380) {
    long s = jalaliLeapsBefore(1380) - jalaliLeapsBefore(y);
    long m = gregorianLeapsThrough(1379 + 622) - gregorianLeapsThrough(y + 622 - 1);
    return static_cast<int16_t>(m - s);
  }
  long s = jalaliLeapsBefore(y) - jalaliLeapsBefore(1380);
  long m = gregorianLeapsThrough(y - 1 + 622) - gregorianLeapsThrough(1380 + 622 - 1);
  return static_cast<int16_t>(s - m);
}
int16_t ExceptionYear(int y) { return utlExceptionYear(y); }

// Days 1-186 are six months of 31, the rest months of 30; a remainder of 0 is a month's last day.
// Day 32 is month (32 + 30) / 31 = 2; day 365 leaves r = 179, month 12, day 29.
int utlCalc_DM(int n, char selector) {
  if (selector == 'D') {
    if (n <= 186) return n % 31 == 0 ? 31 : n % 31;
    return (n - 186) % 30 == 0 ? 30 : (n - 186) % 30;
  }
  if (n <= 186) return (n + 30) / 31;
  int r = n - 186;
  return r % 30 == 0 ? r / 30 + 6 : r / 30 + 7;
}

// Years below 623 are refused so that the Jalali year y - 622 is at least 1.
int utlMiladi2Shamsy(char* text, uint8_t mode, size_t cap) {
  int y, m, d;
  if (!text || cap < (mode == 1 ? 11u : 9u) || !readDate(text, &y, &m, &d) || y < 623 || m < 1 || m > 12 ||
      d < 1 || d > monthLength(y, m))
    return -1;
  int jleap = utlShamsi_Kabisse(y - 622);
  int e = utlExceptionYear(y - 622);
  int n = d;
  for (int k = 1; k < m; ++k) n += monthLength(y, k);
  int jy, jn;
  // The Jalali year turns after day 79 + e + jleap of the Gregorian one. Example 2024-03-21: e for
  // 1402 is 0, 1402 is not leap, n = 81, so 1403 day 2; 2024-03-19 has n = 79 and gives 1402 day
  // 365, month 12 day 29.
  if (n > e + 79 + jleap) {
    jy = y - 621;
    jn = n - 79 - e - jleap;
  } else {
    jy = y - 622;
    jn = n + 286 - e;
  }
  int jm = utlCalc_DM(jn, 'M'), jd = utlCalc_DM(jn, 'D');
  if (mode == 1) {
    writeDate(text, jy, jm, jd, '/');
    utlFormatDateForTorv(text);
  } else {
    writeDate(text, jy, jm, jd, 0);
  }
  return 0;
}

int utlFormatDate(char* text, size_t cap) {
  if (!text || !text[0]) return 0;
  return utlMiladi2Shamsy(text, 1, cap);
}

int utlFormatDateForTorv(const char*) { return 0; }

void Shamsy2Miladi(uint16_t jy, uint16_t jm, uint16_t jd, uint16_t* gy, uint16_t* gm, uint16_t* gd) {
  int e = utlExceptionYear(jy);
  int n = jm <= 6 ? (jm - 1) * 31 + jd : jm * 30 - 24 + jd;
  int y;
  // Example 1403/01/02: e is -1, so n = 2 does not pass 287; the year is 2024 and n becomes 2 - 1
  // + 79 + 1 = 81, which the loop below turns into March 21.
  if (n > 286 - e) {
    y = jy + 622;
    n = n + e - 286;
  } else {
    y = jy + 621;
    n = n + e + 79 + utlMiladi_Kabisse(y);
  }
  int month = 1;
  while (month < 12 && monthLength(y, month) < n) {
    n -= monthLength(y, month);
    ++month;
  }
  *gy = static_cast<uint16_t>(y);
  *gm = static_cast<uint16_t>(month);
  *gd = static_cast<uint16_t>(n);
}

int utlShamsy2MiladiStr(char* text) {
  int y, m, d;
  if (!text || !readDate(text, &y, &m, &d) || y < 1 || m < 1 || m > 12 || d < 1) return -1;
  // Years whose Gregorian year would need a fifth digit are refused.
  int len = m == 12 ? 29 + utlShamsi_Kabisse(y) : kJalaliMonths[m - 1];
  if (d > len || y + 622 > 9999) return -1;
  uint16_t gy, gm, gd;
  Shamsy2Miladi(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d), &gy, &gm, &gd);
  writeDate(text, gy, gm, gd, 0);
  return 0;
}

// Counts days from 1600-01-01, whose day 79 starts Jalali 979, then splits off 33-year (12053-day)
// and 4-year (1461-day) cycles, whose first year has 366 days. Example 2024-03-21: j = 154864
// leaves 10228 after 12 cycles and 1 after seven 4-year spans, giving 1403/01/02. Only the month
// is checked.
void utlGregorianToJalali(uint32_t gregorian, uint32_t* jalali) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int month = utlGetMonth(gregorian);
  if (month < 1 || month > 12) {
    *jalali = 0;
    return;
  }
  long gy = utlGetYear(gregorian) - 1600L, gm = month - 1, gd = utlGetDay(gregorian) - 1L;
  long days = 365 * gy + floorDiv(gy + 3, 4) - floorDiv(gy + 99, 100) + floorDiv(gy + 399, 400);
  days += kBefore[gm];
  if (gm > 1 && utlMiladi_Kabisse(static_cast<int>(gy + 1600))) ++days;
  days += gd;
  long j = days - 79;
  long np = floorDiv(j, 12053);
  j = floorMod(j, 12053);
  long jy = 979 + 33 * np + 4 * (j / 1461);
  j %= 1461;
  if (j >= 366) {
    jy += (j - 1) / 365;
    j = (j - 1) % 365;
  }
  int i = 0;
  while (i < 11 && j >= kJalaliMonths[i]) j -= kJalaliMonths[i++];
  *jalali = utlSetDate(static_cast<uint16_t>(jy), static_cast<uint8_t>(i + 1), static_cast<uint8_t>(j + 1));
}

// An unknown month leaves both values unchanged. Example 2024-03-01 02:10:00: the minutes borrow
// an hour to 40, the hour falls to -3 and wraps to 21 on day 0, which becomes February 29, giving
// 2024-02-29 21:40:00.
void utlConvertLocalDateTimeToGMT(uint32_t date, uint32_t time, uint32_t* gmtDate, uint32_t* gmtTime) {
  int y = utlGetYear(date), mo = utlGetMonth(date), d = utlGetDay(date);
  int h = utlGetHour(time), mi = utlGetMinute(time), s = utlGetSecond(time);
  if (mo < 1 || mo > 12) {
    *gmtDate = date;
    *gmtTime = time;
    return;
  }
  int offH = mo < 7 ? 4 : 3;  // both offsets carry 30 minutes
  int borrow = 0;
  if (mi < 30) {
    mi += 30;
    borrow = 1;
  } else {
    mi -= 30;
  }
  h -= offH + borrow;
  if (h < 0) {
    h += 24;
    --d;
  }
  if (d == 0) {
    if (--mo == 0) {
      mo = 12;
      --y;
    }
    d = monthLength(y, mo);  // a leap February has 29 days
  }
  *gmtDate = utlSetDate(static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d));
  *gmtTime = utlSetTime(static_cast<uint8_t>(h), static_cast<uint8_t>(mi), static_cast<uint8_t>(s));
}

// Fields sscanf could not read stay 0. Negative minutes wrap across midnight: "001000" minus 15
// gives -5 minutes, hour floorMod(-1, 24) = 23, so "235500".
void add_minutes_to_time(const char* time, int minutes, char* out) {
  int h = 0, m = 0, s = 0;
  if (std::sscanf(time, "%2d%2d%2d", &h, &m, &s) < 3) {
    if (h < 0) h = 0;
    if (m < 0) m = 0;
    if (s < 0) s = 0;
  }
  long total = static_cast<long>(m) + minutes;
  long hour = floorMod(h + floorDiv(total, 60), 24);
  char* p = putDigits(out, hour, 2);
  p = putDigits(p, floorMod(total, 60), 2);
  p = putDigits(p, s, 2);
  *p = '\0';
}

void utlGetFormatTime(const char* time, char* out) {
  // Three pairs of the text (as far as it goes) joined by ':'.
  size_t len = 0;
  while (len < 6 && time[len]) ++len;
  // Room for the longest result, eight characters and a NUL; "1234" gives "12:34:".
  char buf[9];
  char* p = buf;
  for (size_t i = 0; i < 6; i += 2) {
    if (i) *p++ = ':';
    for (size_t k = i; k < i + 2 && k < len; ++k) *p++ = time[k];
  }
  *p = '\0';
  std::memcpy(out, buf, static_cast<size_t>(p - buf) + 1);  // `out` may be `time`
}

// The separators at positions 2 and 5 are skipped unchecked; the copy is built first because it
// overwrites text.
int utlGetSystemTimeString(char* text) {
  if (std::strlen(text) < 8) return -1;
  char t[7] = {text[0], text[1], text[3], text[4], text[6], text[7], '\0'};
  std::memcpy(text, t, sizeof t);
  return 0;
}

// January and February count as months 13 and 14 of the year before, putting the leap day last;
// 719561 is the sum for 1970-01-01 (1969, month 13, day 1), so that day is 0.
int64_t convertDateToUnixTime(const CalendarTime* t) {
  int64_t y = t->year, m = t->month;
  if (m <= 2) {
    m += 12;
    y -= 1;
  }
  int64_t days = 365 * y + y / 4 - y / 100 + y / 400 + 30 * m + 3 * (m + 1) / 5 + t->day - 719561;
  return days * 86400 + t->hour * 3600 + t->minute * 60 + t->second;
}

void convertUnixTimeToDate(int64_t seconds, CalendarTime* out) {
  // Times before 1970 become 1970-01-01 00:00:00.
  if (seconds < 0) seconds = 0;
  out->second = static_cast<uint8_t>(seconds % 60);
  seconds /= 60;
  out->minute = static_cast<uint8_t>(seconds % 60);
  seconds /= 60;
  out->hour = static_cast<uint8_t>(seconds % 24);
  int64_t d = seconds / 24;
  // Example day 0: a = 15, b = 2442125, c = 6685, r = 429, e = 14; an e of 14 or more is January
  // or February of the next year, so month e - 13 = 1 of 1970, day 429 - 420 - 8 = 1.
  int64_t a = ((d + 25508) * 4) / 146097 + 15;
  int64_t b = d + a - a / 4 + 2442113;
  int64_t c = (20 * b - 2442) / 7305;
  int64_t r = b - 365 * c - c / 4;
  int64_t e = 1000 * r / 30601;
  if (e < 14) {
    out->year = static_cast<uint16_t>(c - 4716);
    out->month = static_cast<uint8_t>(e - 1);
  } else {
    out->year = static_cast<uint16_t>(c - 4715);
    out->month = static_cast<uint8_t>(e - 13);
  }
  out->day = static_cast<uint8_t>(r - 30 * e - 601 * e / 1000);
  out->dayOfWeek = computeDayOfWeek(out->year, out->month, out->day);
  out->reserved = 0;
}

// Months 13 and 14 again stand for January and February; the added 5 moves the count's Saturday
// from 0 to 6. Example 1970-01-01: h = 227, 227 % 7 = 3, result 4, a Thursday.
uint8_t computeDayOfWeek(uint16_t year, uint8_t month, uint8_t day) {
  int y = year, m = month;
  if (m <= 2) {
    m += 12;
    y -= 1;
  }
  int h = day + 26 * (m + 1) / 10 + (y % 100) + (y % 100) / 4 + 5 * (y / 100) + y / 400 + 5;
  return static_cast<uint8_t>(h % 7 + 1);
}

}  // extern "C"
