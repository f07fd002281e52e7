/*
 * Checks the date and time helpers against fixed vectors: packed dates and times, Gregorian to
 * Jalali text and packed conversions, leap-year rules, local to GMT shifts, time text and Unix
 * time. A packed date holds each decimal digit in a nibble, so 2024-05-21 is 0x20240521. The text
 * converters rewrite the caller's buffer in place. For refused input they return -1 and leave the
 * buffer as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dates.h"

TEST(PackedDate, BuildAndRead) {
  uint32_t d = utlSetDate(2024, 5, 21);
  EXPECT_EQ(d, 0x20240521u);
  EXPECT_EQ(utlGetYear(d), 2024);
  EXPECT_EQ(utlGetMonth(d), 5);
  EXPECT_EQ(utlGetDay(d), 21);
  char text[9];
  // Returns the date it was given, with or without a text buffer.
  EXPECT_EQ(utlDateToStr(d, text), d);
  EXPECT_STREQ(text, "20240521");
  EXPECT_EQ(utlDateToStr(d, nullptr), d);
  uint32_t t = utlSetTime(12, 34, 56);
  EXPECT_EQ(t, 0x00123456u);
  EXPECT_EQ(utlGetHour(t), 12);
  EXPECT_EQ(utlGetMinute(t), 34);
  EXPECT_EQ(utlGetSecond(t), 56);
}

TEST(Jalali, TextConversionVectors) {
  struct Case {
    const char* in;
    int mode;
    // Mode 1 writes YYYY/MM/DD and modes 0 and 2 write plain digits; 2024-03-20 maps to the first
    // day of 1403.
    const char* out;
  } cases[] = {
      {"20240320", 1, "1403/01/01"}, {"20000101", 1, "1378/10/11"}, {"20261208", 0, "14050917"},
      {"20250320", 1, "1403/12/30"},  // Esfand 30 of the leap year 1403
      {"20250321", 1, "1404/01/01"}, {"20260320", 1, "1404/12/29"}, {"20260321", 1, "1405/01/01"},
      {"20580320", 0, "14361230"},   {"20241231", 2, "14031011"},
  };
  for (const auto& c : cases) {
    char buf[11];
    std::strcpy(buf, c.in);
    EXPECT_EQ(utlMiladi2Shamsy(buf, static_cast<uint8_t>(c.mode), sizeof buf), 0);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char f[11] = "20240320";
  // Converts Gregorian text to slashed Jalali text; empty text stays empty and still returns 0.
  EXPECT_EQ(utlFormatDate(f, sizeof f), 0);
  EXPECT_STREQ(f, "1403/01/01");
  char empty[11] = "";
  EXPECT_EQ(utlFormatDate(empty, sizeof empty), 0);
  EXPECT_STREQ(empty, "");
  // A date field of nine bytes has no room for the slashes: refused, untouched.
  char narrow[9] = "20240320";
  EXPECT_EQ(utlFormatDate(narrow, sizeof narrow), -1);
  EXPECT_STREQ(narrow, "20240320");
  // The digits-only mode needs eight characters and a NUL, which the nine-byte field holds.
  EXPECT_EQ(utlMiladi2Shamsy(narrow, 0, sizeof narrow), 0);
  EXPECT_STREQ(narrow, "14030101");
  EXPECT_EQ(utlFormatDateForTorv("x"), 0);
}

TEST(Jalali, RejectsTextsThatAreNoDate) {
  // Refused in turn: month 13, February 30, seven digits, letters, day 0 and all zeros.
  const char* bad[] = {"20241301", "20240230", "2024010", "2024AB01", "20240100", "00000000"};
  for (const char* b : bad) {
    char buf[11] = {0};
    std::strncpy(buf, b, 10);
    EXPECT_EQ(utlMiladi2Shamsy(buf, 1, sizeof buf), -1) << b;
    EXPECT_STREQ(buf, b);
  }
  // Esfand 30 of 1404 is refused because 1404 is not a leap year; the rest have day 31 of Esfand,
  // day 32, month 13 or a letter.
  const char* badJ[] = {"14041230", "14031231", "14030732", "14031301", "1403010x"};
  for (const char* b : badJ) {
    char buf[11];
    std::strcpy(buf, b);
    EXPECT_EQ(utlShamsy2MiladiStr(buf), -1) << b;
    EXPECT_STREQ(buf, b);
  }
}

TEST(Jalali, ToGregorianVectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"14050917", "20261208"}, {"14030101", "20240320"}, {"14031230", "20250320"},
               {"13781011", "20000101"}, {"14041229", "20260320"}};
  for (const auto& c : cases) {
    char buf[9];
    std::strcpy(buf, c.in);
    EXPECT_EQ(utlShamsy2MiladiStr(buf), 0);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  uint16_t y, m, d;
  // The results come back through the three out pointers.
  Shamsy2Miladi(1403, 1, 1, &y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240320);
}

TEST(Jalali, LeapYearsAndCorrections) {
  // The official calendar: 1399 and 1403 leap, 1404 common, then 1408.
  struct Case {
    // 1407 is a common year although it comes four years after 1403, so the leap years do not
    // follow a fixed every-fourth pattern.
    int y, leap;
  } cases[] = {{1399, 1}, {1403, 1}, {1404, 0}, {1407, 0}, {1408, 1}, {1375, 1}, {1436, 1}, {1437, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(utlShamsi_Kabisse(c.y), c.leap) << c.y;
    // Both forms of the leap test must agree.
    EXPECT_EQ(Shamsi_Kabisse(c.y), c.leap) << c.y;
  }
  EXPECT_EQ(utlMiladi_Kabisse(2000), 1);
  // 2000 is a Gregorian leap year and 1900 is not.
  EXPECT_EQ(utlMiladi_Kabisse(1900), 0);
  EXPECT_EQ(Miladi_Kabisse(2024), 1);
  EXPECT_EQ(Miladi_Kabisse(2023), 0);
  EXPECT_EQ(utlExceptionYear(1380), 0);
  EXPECT_EQ(ExceptionYear(1380), 0);
  // The same counts taken year by year.
  for (int y = 1200; y <= 1600; ++y) {
    int s = 0, m = 0;
    // For each year, counts the Jalali leap years and the Gregorian leap years 622 years on over
    // the range between that year and 1380. utlExceptionYear must equal their difference, with the
    // sign set by which side of 1380 the year is on.
    for (int v = std::min(y, 1380); v < std::max(y, 1380); ++v) {
      s += utlShamsi_Kabisse(v);
      m += utlMiladi_Kabisse(v + 622);
    }
    EXPECT_EQ(utlExceptionYear(y), y < 1380 ? m - s : s - m) << y;
  }
}

TEST(Jalali, DayOfYearToMonthAndDay) {
  struct Case {
    // n is a day of the year: the first six months have 31 days, ending at day 186, the next five
    // have 30, ending at 336, and day 366 falls on Esfand 30.
    int n, month, day;
  } cases[] = {{1, 1, 1}, {31, 1, 31}, {32, 2, 1}, {186, 6, 31}, {187, 7, 1},
               {216, 7, 30}, {217, 8, 1}, {336, 11, 30}, {365, 12, 29}, {366, 12, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(utlCalc_DM(c.n, 'M'), c.month) << c.n;
    EXPECT_EQ(utlCalc_DM(c.n, 'D'), c.day) << c.n;
  }
}

TEST(Jalali, ArithmeticConversion) {
  uint32_t j = 0;
  utlGregorianToJalali(0x20240320, &j);
  EXPECT_EQ(j, 0x14030101u);
  utlGregorianToJalali(0x20250320, &j);
  EXPECT_EQ(j, 0x14031230u);
  // An invalid packed month 13 gives 0.
  utlGregorianToJalali(0x20241301, &j);
  EXPECT_EQ(j, 0u);
}

TEST(Gmt, IranOffsets) {
  struct Case {
    // Each case shifts a local packed date and time to GMT; several cross midnight, moving back a
    // day, a month, or on 1 January a year.
    uint32_t date, time, gDate, gTime;
  } cases[] = {
      {0x20240502, 0x101005, 0x20240502, 0x054005},
      {0x20241001, 0x022000, 0x20240930, 0x225000},
      {0x20240101, 0x010000, 0x20231231, 0x203000},
      {0x20240301, 0x020000, 0x20240229, 0x213000},  // a leap February has 29 days
      {0x20230301, 0x020000, 0x20230228, 0x213000},
      {0x20240715, 0x033000, 0x20240715, 0x000000},
  };
  for (const auto& c : cases) {
    uint32_t d = 0, t = 0;
    utlConvertLocalDateTimeToGMT(c.date, c.time, &d, &t);
    EXPECT_EQ(d, c.gDate) << std::hex << c.date << " " << c.time;
    EXPECT_EQ(t, c.gTime) << std::hex << c.date << " " << c.time;
  }
}

TEST(TimeText, AddMinutesAndFormats) {
  struct Case {
    const char* t;
    int add;
    // The minutes may be negative or longer than a day, and the result wraps at midnight, so 1500
    // minutes, 25 hours, move 10:00 to 11:00.
    const char* out;
  } cases[] = {{"235500", 10, "000500"}, {"120000", 0, "120000"}, {"100000", 1500, "110000"},
               {"000500", -10, "235500"}, {"101530", 45, "110030"}};
  for (const auto& c : cases) {
    char out[7];
    add_minutes_to_time(c.t, c.add, out);
    EXPECT_STREQ(out, c.out) << c.t << "+" << c.add;
  }
  char f[9];
  // Inserts colons into six digits; the reverse call strips them and refuses text shorter than
  // hh:mm:ss.
  utlGetFormatTime("123456", f);
  EXPECT_STREQ(f, "12:34:56");
  char s[] = "12:34:56";
  EXPECT_EQ(utlGetSystemTimeString(s), 0);
  EXPECT_STREQ(s, "123456");
  char shortText[] = "12:34";
  EXPECT_EQ(utlGetSystemTimeString(shortText), -1);
}

TEST(UnixTime, VectorsAndRoundTrip) {
  // Days run from 1 for Monday to 7 for Sunday: 2024-05-21 is a Tuesday and 2000-01-01 a Saturday.
  EXPECT_EQ(computeDayOfWeek(2024, 5, 21), 2);
  EXPECT_EQ(computeDayOfWeek(2024, 5, 26), 7);
  EXPECT_EQ(computeDayOfWeek(2000, 1, 1), 6);
  // The fields are year, month, day, day of week, hour, minute, second and a reserved field, which
  // is set to 77 here and comes back 0.
  CalendarTime t{2024, 5, 21, 0, 12, 0, 0, 77};
  // 1716292800 is 2024-05-21 12:00 UTC; the day-of-week field of 0 does not change the result.
  EXPECT_EQ(convertDateToUnixTime(&t), 1716292800);
  CalendarTime back{};
  convertUnixTimeToDate(1716292800, &back);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 5);
  EXPECT_EQ(back.day, 21);
  EXPECT_EQ(back.dayOfWeek, 2);
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.minute, 0);
  EXPECT_EQ(back.second, 0);
  EXPECT_EQ(back.reserved, 0);
  // A negative time gives the epoch date, 1970-01-01.
  convertUnixTimeToDate(-5, &back);
  EXPECT_EQ(back.year, 1970);
  EXPECT_EQ(back.month, 1);
  EXPECT_EQ(back.day, 1);
}

TEST(TimeText, FormatOverItsInput) {
  char t[9] = "123456";
  // Input and output share the buffer; nine bytes hold hh:mm:ss and its NUL.
  utlGetFormatTime(t, t);
  EXPECT_STREQ(t, "12:34:56");
  char m[7] = "235500";
  add_minutes_to_time(m, 10, m);
  EXPECT_STREQ(m, "000500");
}
