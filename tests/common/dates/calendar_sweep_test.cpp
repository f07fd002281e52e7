// Every day from 1900 to 2100, both directions, against two independent
// implementations of the Persian calendar: ICU's and the jalaali-js package.
#include <gtest/gtest.h>
#include <unicode/ucal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "dates.h"
#include "temp_root.h"

namespace {

// A date as year, month counted from 1, and day, compared field by field.
struct Ymd {
  int y, m, d;
  bool operator==(const Ymd& o) const { return y == o.y && m == o.m && d == o.d; }
};

// Formats a date as eight digits, YYYYMMDD, the text form the converters read and write.
std::string text(const Ymd& v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", v.y, v.m, v.d);
  return b;
}

// Checks each direction of the terminal's conversions for one day; returns
// the number of disagreements.
int checkDay(const Ymd& g, const Ymd& j, std::string* firstBad) {
  // Three checks per day: Gregorian text to Jalali text in mode 0, Jalali text back to Gregorian,
  // and the packed-date conversion. Each one that fails or disagrees adds one.
  int bad = 0;
  // Eight digits plus a NUL, with the buffer size passed to the converter.
  char buf[11];
  std::snprintf(buf, sizeof buf, "%s", text(g).c_str());
  if (utlMiladi2Shamsy(buf, 0, sizeof buf) != 0 || text(j) != buf) ++bad;
  std::snprintf(buf, sizeof buf, "%s", text(j).c_str());
  if (utlShamsy2MiladiStr(buf) != 0 || text(g) != buf) ++bad;
  uint32_t packed = 0;
  utlGregorianToJalali(utlSetDate(static_cast<uint16_t>(g.y), static_cast<uint8_t>(g.m), static_cast<uint8_t>(g.d)),
                       &packed);
  if (packed != utlSetDate(static_cast<uint16_t>(j.y), static_cast<uint8_t>(j.m), static_cast<uint8_t>(j.d))) ++bad;
  // Only the first disagreeing pair is kept, for the failure message.
  if (bad && firstBad->empty()) *firstBad = text(g) + " <-> " + text(j);
  return bad;
}

constexpr double kDayMs = 86400000.0;
constexpr double kStart = -2208988800000.0;  // 1900-01-01 00:00 UTC
constexpr double kEnd = 4133894400000.0;     // 2101-01-01 00:00 UTC

}  // namespace

TEST(CalendarSweep, AgreesWithIcuEveryDay1900To2100) {
  UErrorCode st = U_ZERO_ERROR;
  UChar utc[] = {'U', 'T', 'C', 0};
  // Both calendars run in UTC so each millisecond value falls on the same civil day in both.
  UCalendar* greg = ucal_open(utc, -1, "en_US@calendar=gregorian", UCAL_GREGORIAN, &st);
  UCalendar* pers = ucal_open(utc, -1, "en_US@calendar=persian", UCAL_DEFAULT, &st);
  ASSERT_TRUE(U_SUCCESS(st)) << u_errorName(st);
  ucal_setGregorianChange(greg, -1e300, &st);  // proleptic, whatever the range
  int days = 0, bad = 0, weekdays = 0, unix = 0;
  std::string firstBad;
  // Each step is one day of 86,400,000 ms; 1900 to 2100 spans 201 × 365 days plus 49 leap days, so
  // 73,414 steps.
  for (double ms = kStart; ms < kEnd; ms += kDayMs, ++days) {
    ucal_setMillis(greg, ms, &st);
    ucal_setMillis(pers, ms, &st);
    // ICU counts months from 0, hence the + 1.
    Ymd g{ucal_get(greg, UCAL_YEAR, &st), ucal_get(greg, UCAL_MONTH, &st) + 1, ucal_get(greg, UCAL_DATE, &st)};
    Ymd j{ucal_get(pers, UCAL_YEAR, &st), ucal_get(pers, UCAL_MONTH, &st) + 1, ucal_get(pers, UCAL_DATE, &st)};
    bad += checkDay(g, j, &firstBad);
    // ICU: 1 Sunday .. 7 Saturday; ours: 1 Monday .. 7 Sunday.
    int icuDow = ucal_get(greg, UCAL_DAY_OF_WEEK, &st);
    int expectDow = icuDow == 1 ? 7 : icuDow - 1;
    if (computeDayOfWeek(static_cast<uint16_t>(g.y), static_cast<uint8_t>(g.m), static_cast<uint8_t>(g.d)) !=
        expectDow)
      ++weekdays;
    // Unix-time checks start at 1970-01-01; the time 13:05:09 adds 13 × 3600 + 5 × 60 + 9 = 47,109
    // seconds to the start of the day.
    if (ms >= 0) {
      CalendarTime t{static_cast<uint16_t>(g.y), static_cast<uint8_t>(g.m), static_cast<uint8_t>(g.d), 0, 13, 5, 9, 0};
      int64_t secs = convertDateToUnixTime(&t);
      CalendarTime back{};
      convertUnixTimeToDate(secs, &back);
      if (secs != static_cast<int64_t>(ms / 1000) + 13 * 3600 + 5 * 60 + 9 || back.year != g.y || back.month != g.m ||
          back.day != g.d || back.dayOfWeek != expectDow)
        ++unix;
    }
  }
  ASSERT_TRUE(U_SUCCESS(st)) << u_errorName(st);
  ucal_close(greg);
  ucal_close(pers);
  // The lower bound shows the loop covered the whole span.
  EXPECT_GT(days, 73000);
  EXPECT_EQ(bad, 0) << "first differing day: " << firstBad;
  EXPECT_EQ(weekdays, 0);
  EXPECT_EQ(unix, 0);
}

TEST(CalendarSweep, AgreesWithJalaaliJsEveryDay1900To2100) {
  std::string peers = std::string(POSVANE_SOURCE_DIR) + "/tools/peers/node_modules";
  // Skips instead of failing when the package or node is missing.
  if (access((peers + "/jalaali-js/package.json").c_str(), R_OK) != 0 || std::system("node --version >/dev/null 2>&1"))
    GTEST_SKIP() << "jalaali-js is not installed (run scripts/setup)";
  const std::string dir = testsupport::make_temp_dir("jalaali-sweep");
  ASSERT_FALSE(dir.empty());
  std::string script = dir + "/sweep.js";
  {
    std::ofstream js(script);
    // For each day the script prints nine numbers: the Gregorian date, the package's Jalali date
    // for it, and that Jalali date converted back.
    js << "const j = require('jalaali-js');\n"
          "const out = [];\n"
          "for (let t = Date.UTC(1900, 0, 1); t < Date.UTC(2101, 0, 1); t += 86400000) {\n"
          "  const d = new Date(t);\n"
          "  const gy = d.getUTCFullYear(), gm = d.getUTCMonth() + 1, gd = d.getUTCDate();\n"
          "  const p = j.toJalaali(gy, gm, gd);\n"
          "  const b = j.toGregorian(p.jy, p.jm, p.jd);\n"
          "  out.push([gy, gm, gd, p.jy, p.jm, p.jd, b.gy, b.gm, b.gd].join(' '));\n"
          "}\n"
          "process.stdout.write(out.join('\\n') + '\\n');\n";
  }
  std::string cmd = "NODE_PATH='" + peers + "' node '" + script + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int days = 0, bad = 0;
  std::string firstBad;
  Ymd g, j, back;
  // Reading stops at the first line that does not give all nine fields.
  while (std::fscanf(p, "%d %d %d %d %d %d %d %d %d", &g.y, &g.m, &g.d, &j.y, &j.m, &j.d, &back.y, &back.m,
                     &back.d) == 9) {
    ++days;
    // The package must round-trip its own result before that result is used as the reference.
    ASSERT_TRUE(back == g) << "peer round trip " << text(g);
    bad += checkDay(g, j, &firstBad);
  }
  // A zero status means node ran the script to the end.
  EXPECT_EQ(pclose(p), 0);
  testsupport::remove_temp_dir(dir);
  EXPECT_GT(days, 73000);
  EXPECT_EQ(bad, 0) << "first differing day: " << firstBad;
}
