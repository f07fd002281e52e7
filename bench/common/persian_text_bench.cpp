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
#include "shaping.h"

namespace {

// A year of Gregorian dates as texts and packed words.
struct Days {
  std::vector<std::string> texts;
  std::vector<uint32_t> packed;
  std::vector<double> millis;
  Days() {
    double ms = 1704067200000.0;  // 2024-01-01 UTC
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= (m == 2 ? 29 : g_months[m - 1]); ++d, ms += 86400000.0) {
        char t[32];
        std::snprintf(t, sizeof t, "2024%02d%02d", m, d);
        texts.push_back(t);
        packed.push_back(utlSetDate(2024, static_cast<uint8_t>(m), static_cast<uint8_t>(d)));
        millis.push_back(ms);
      }
  }
};
const Days& days() {
  static Days d;
  return d;
}

void BM_GregorianToJalali_Text(benchmark::State& state) {
  const auto& d = days();
  size_t i = 0;
  char buf[11];
  for (auto _ : state) {
    std::memcpy(buf, d.texts[i].c_str(), 9);
    utlMiladi2Shamsy(buf, 0, sizeof buf);
    benchmark::DoNotOptimize(buf);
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
  UChar utc[] = {'U', 'T', 'C', 0};
  UCalendar* cal = ucal_open(utc, -1, "en_US@calendar=persian", UCAL_DEFAULT, &st);
  size_t i = 0;
  for (auto _ : state) {
    ucal_setMillis(cal, d.millis[i], &st);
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
  return s;
}

void BM_Cp1256ToUtf8_Ours(benchmark::State& state) {
  const std::string in = cp1256Text();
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
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no CP1256");
    return;
  }
  for (auto _ : state) {
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    benchmark::DoNotOptimize(r);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Cp1256ToUtf8_Iconv);

// The same Persian line for both shapers.
const char* kLineUtf8 = "\xD9\xBE\xD8\xB1\xD8\xAF\xD8\xA7\xD8\xAE\xD8\xAA \xD9\x85\xD9\x88\xD9\x81\xD9\x82 \xD8\xB4\xD9\x85\xD8\xA7\xD8\xB1\xD9\x87 \xDA\xA9\xD8\xA7\xD8\xB1\xD8\xAA \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";

void BM_Shape_Ours(benchmark::State& state) {
  uint8_t cp[64];
  int n = Utf8ToCp1256(kLineUtf8, std::strlen(kLineUtf8), cp, sizeof cp, 1);
  if (n < 0) {
    state.SkipWithError("line has no Windows-1256 form");
    return;
  }
  char line[64];
  for (auto _ : state) {
    std::memcpy(line, cp, static_cast<size_t>(n) + 1);
    int rc = utllCnvCharMap(line, sizeof line);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Shape_Ours);

void BM_Shape_FriBidi(benchmark::State& state) {
  FriBidiChar u[64];
  FriBidiStrIndex len =
      fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, kLineUtf8, static_cast<FriBidiStrIndex>(std::strlen(kLineUtf8)), u);
  std::vector<FriBidiCharType> types(len);
  std::vector<FriBidiBracketType> brackets(len);
  std::vector<FriBidiLevel> levels(len);
  std::vector<FriBidiArabicProp> props(len);
  std::vector<FriBidiChar> work(len);
  fribidi_get_bidi_types(u, len, types.data());
  fribidi_get_bracket_types(u, len, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_RTL;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data())) {
    state.SkipWithError("fribidi levels failed");
    return;
  }
  for (auto _ : state) {
    std::memcpy(work.data(), u, sizeof(FriBidiChar) * static_cast<size_t>(len));
    fribidi_get_joining_types(work.data(), len, props.data());
    fribidi_join_arabic(types.data(), len, levels.data(), props.data());
    fribidi_shape_arabic(FRIBIDI_FLAGS_ARABIC, levels.data(), len, props.data(), work.data());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * len));
}
BENCHMARK(BM_Shape_FriBidi);

}  // namespace

BENCHMARK_MAIN();
