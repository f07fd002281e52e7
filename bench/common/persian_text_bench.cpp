// Calendar conversion, Windows-1256 decoding and letter shaping, each beside
// an independent implementation: ICU's Persian calendar, glibc's iconv and
// FriBidi's Arabic joining and shaping.
#include <benchmark/benchmark.h>
#include <fribidi.h>
#include <iconv.h>
#include <unicode/ucal.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp1256.h"
#include "dates.h"
#include "ratio.h"
#include "shaping.h"

namespace {

// A year of Gregorian dates as texts and packed words.
struct Days {
  // One entry per day of 2024. The three vectors are filled together, so index i is the same day
  // in each.
  std::vector<std::string> texts;
  std::vector<uint32_t> packed;
  // Milliseconds since the epoch for ICU. They grow by 86,400,000 a day from the value below.
  std::vector<double> millis;
  Days() {
    double ms = 1704067200000.0;  // 2024-01-01 UTC
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= (m == 2 ? 29 : g_months[m - 1]); ++d, ms += 86400000.0) {
        char t[32];
        // The fields are zero-padded to eight digits: March 5 gives "20240305".
        std::snprintf(t, sizeof t, "2024%02d%02d", m, d);
        texts.push_back(t);
        packed.push_back(utlSetDate(2024, static_cast<uint8_t>(m), static_cast<uint8_t>(d)));
        millis.push_back(ms);
      }
  }
};
const Days& days() {
  // The static is built on first use and then shared by the three calendar benchmarks, so building
  // the table is never timed.
  static Days d;
  return d;
}

void BM_GregorianToJalali_Text(benchmark::State& state) {
  const auto& d = days();
  size_t i = 0;
  // The buffer holds 11 bytes. It is refilled from the text on each iteration, with 9 bytes: eight
  // digits and the NUL, because buf is handed over as a writable buffer of sizeof buf bytes.
  char buf[11];
  for (auto _ : state) {
    std::memcpy(buf, d.texts[i].c_str(), 9);
    utlMiladi2Shamsy(buf, 0, sizeof buf);
    benchmark::DoNotOptimize(buf);
    // The index wraps around, so the iterations cycle through the whole year instead of converting
    // one date again and again.
    if (++i == d.texts.size()) i = 0;
  }
}
BENCHMARK(BM_GregorianToJalali_Text);

void BM_GregorianToJalali_Packed(benchmark::State& state) {
  const auto& d = days();
  size_t i = 0;
  uint32_t out = 0;
  for (auto _ : state) {
    utlGregorianToJalali(d.packed[i], &out);
    benchmark::DoNotOptimize(out);
    if (++i == d.packed.size()) i = 0;
  }
}
BENCHMARK(BM_GregorianToJalali_Packed);

void BM_GregorianToJalali_Icu(benchmark::State& state) {
  const auto& d = days();
  UErrorCode st = U_ZERO_ERROR;
  // An ICU zone ID as a NUL-terminated UChar string. The -1 length on the next line means it is
  // measured up to the NUL.
  UChar utc[] = {'U', 'T', 'C', 0};
  // The calendar=persian keyword of the locale selects ICU's Persian calendar. It is opened once,
  // so the loop times only setting and reading a date.
  UCalendar* cal = ucal_open(utc, -1, "en_US@calendar=persian", UCAL_DEFAULT, &st);
  size_t i = 0;
  for (auto _ : state) {
    // ICU calls do nothing when st already holds a failure, so one check after the loop covers
    // every call.
    ucal_setMillis(cal, d.millis[i], &st);
    // The three fields are summed into one value so that none of the gets can be optimised away.
    // ICU's months start at 0.
    int y = ucal_get(cal, UCAL_YEAR, &st), m = ucal_get(cal, UCAL_MONTH, &st), day = ucal_get(cal, UCAL_DATE, &st);
    benchmark::DoNotOptimize(y + m + day);
    if (++i == d.millis.size()) i = 0;
  }
  ucal_close(cal);
  if (U_FAILURE(st)) state.SkipWithError(u_errorName(st));
}
BENCHMARK(BM_GregorianToJalali_Icu);

// A receipt-sized Windows-1256 text: Persian words, digits and blanks.
std::string cp1256Text() {
  const std::string line = "\xD1\xD3\xED\xCF \xCE\xD1\xED\xCF \xE3\xC8\xE1\xDB: 1,250,000 \xD1\xED\xC7\xE1 ";
  std::string s;
  while (s.size() < 1024) s += line;
  // The line is appended until the text reaches at least 1024 bytes, so the text can run past 1 KB
  // by part of a line.
  return s;
}

void BM_Cp1256ToUtf8_Ours(benchmark::State& state) {
  const std::string in = cp1256Text();
  // No Windows-1256 byte takes more than three bytes in UTF-8, plus one byte for a terminator.
  std::vector<char> out(in.size() * 3 + 1);
  for (auto _ : state) {
    int n = Cp1256BytesToUtf8(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Cp1256ToUtf8_Ours);

void BM_Cp1256ToUtf8_Iconv(benchmark::State& state) {
  const std::string in = cp1256Text();
  std::vector<char> out(in.size() * 3 + 1);
  iconv_t cd = iconv_open("UTF-8", "CP1256");
  // iconv_open returns (iconv_t)-1 when the conversion is not available. The benchmark is then
  // skipped rather than timed.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no CP1256");
    return;
  }
  for (auto _ : state) {
    // iconv's prototype takes a non-const char**, but the input is only read.
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    // An all-null call resets the conversion state, so every iteration starts like a fresh
    // conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    benchmark::DoNotOptimize(r);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Cp1256ToUtf8_Iconv);

// The same 1 KB of Persian receipt lines (UTF-8, each short enough for one
// shaped line) for both shapers. Each side starts from the UTF-8 text and
// includes its own set-up per line: ours converts to Windows-1256 and shapes;
// FriBidi decodes, classifies, resolves levels, joins and shapes.
const char* kLineUtf8 = "\xD9\xBE\xD8\xB1\xD8\xAF\xD8\xA7\xD8\xAE\xD8\xAA \xD9\x85\xD9\x88\xD9\x81\xD9\x82 \xD8\xB4\xD9\x85\xD8\xA7\xD8\xB1\xD9\x87 \xDA\xA9\xD8\xA7\xD8\xB1\xD8\xAA \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";

const std::vector<std::string>& lines1k() {
  // The lambda runs once, on first use. Both shaping benchmarks share its lines.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    size_t total = 0;
    // kLineUtf8 is 50 bytes, so 21 lines are added for 1050 bytes: 20 lines would give only 1000.
    while (total < 1024) {
      v.emplace_back(kLineUtf8);
      total += v.back().size();
    }
    return v;
  }();
  return lines;
}

// It is recomputed when the counters are set, after timing ends, so the sum is never timed.
size_t bytes1k() {
  size_t n = 0;
  for (const auto& l : lines1k()) n += l.size();
  return n;
}

void BM_Shape1K_Ours(benchmark::State& state) {
  const auto& lines = lines1k();
  // sizeof line - 1 is passed as the capacity, so line[n] always has room for the terminator.
  char line[64];
  for (auto _ : state) {
    for (const auto& l : lines) {
      int n = Utf8ToCp1256(l.data(), l.size(), reinterpret_cast<uint8_t*>(line), sizeof line - 1, 1);
      // A negative count means the line could not be converted. The whole benchmark is skipped
      // rather than timing a partial run.
      if (n < 0) {
        state.SkipWithError("line has no Windows-1256 form");
        return;
      }
      line[n] = '\0';
      int rc = utllCnvCharMap(line, sizeof line);
      benchmark::DoNotOptimize(rc);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes1k()));
}
BENCHMARK(BM_Shape1K_Ours);

void BM_Shape1K_FriBidi(benchmark::State& state) {
  const auto& lines = lines1k();
  // A string never has more code points than UTF-8 bytes, so 64 slots hold any line of up to 64
  // bytes, including the 50-byte line.
  constexpr int kMax = 64;
  FriBidiChar u[kMax];
  FriBidiCharType types[kMax];
  FriBidiBracketType brackets[kMax];
  FriBidiLevel levels[kMax];
  FriBidiArabicProp props[kMax];
  for (auto _ : state) {
    for (const auto& l : lines) {
      const FriBidiStrIndex len = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, l.data(),
                                                             static_cast<FriBidiStrIndex>(l.size()), u);
      fribidi_get_bidi_types(u, len, types);
      fribidi_get_bracket_types(u, len, types, brackets);
      // The base direction is both input and output of the next call, so it is set again for each
      // line.
      FriBidiParType base = FRIBIDI_PAR_RTL;
      // FriBidi returns 0 when it cannot resolve the levels.
      if (!fribidi_get_par_embedding_levels_ex(types, brackets, len, &base, levels)) {
        state.SkipWithError("fribidi levels failed");
        return;
      }
      fribidi_get_joining_types(u, len, props);
      fribidi_join_arabic(types, len, levels, props);
      // The shaping is written over u in place. Joining must come first, because shaping reads the
      // joining properties it sets.
      fribidi_shape_arabic(FRIBIDI_FLAGS_ARABIC, levels, len, props, u);
      benchmark::DoNotOptimize(u);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes1k()));
}
BENCHMARK(BM_Shape1K_FriBidi);

POSVANE_BENCH_RATIO("Persian shaping, 1 KB from UTF-8 / FriBidi", "BM_Shape1K_Ours", "BM_Shape1K_FriBidi", 1.5);
POSVANE_BENCH_RATIO("Windows-1256 to UTF-8, 1 KB / iconv", "BM_Cp1256ToUtf8_Ours", "BM_Cp1256ToUtf8_Iconv", 2.0);
POSVANE_BENCH_RATIO("Gregorian to Jalali, packed / ICU", "BM_GregorianToJalali_Packed", "BM_GregorianToJalali_Icu", 5.0);

}  // namespace

