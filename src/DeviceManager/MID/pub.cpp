// Public conversions and arithmetic of the MID layer (see MIDpub.h).
#include "MIDpub.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "mid_support.h"

namespace {

// Upper case, so MIDPubBcd2Asc writes nibbles 10 to 15 as A to F.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Days before each month of a common year.
constexpr std::array<int, 12> iConstMonthday = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Longest each month can be; a 29 February is checked against the year.
constexpr std::array<int, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr uint32_t kSecondsPerDay = 86400;
// Days in 400 Gregorian years, 97 of them leap; the leap pattern repeats after that many days.
constexpr int kDaysPer400Years = 146097;

// Value of every character of a hex/BCD text: letters from ':' upwards count
// from 'A' = 10 after upper-casing, anything else by its low 4 bits.
constexpr std::array<unsigned char, 256> make_nibbles() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int up = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    // Traced: '7' gives 7, 'b' gives 'B' - 'A' + 10 = 11, 'G' gives 16 & 0x0F = 0; only hex digits
    // get their own value.
    t[c] = static_cast<unsigned char>((c >= ':' ? up - 'A' + 10 : c) & 0x0F);
  }
  return t;
}
constexpr std::array<unsigned char, 256> kNibbles = make_nibbles();

unsigned char nibble_of(char c) { return kNibbles[static_cast<unsigned char>(c)]; }

// A date-time text copied into a fixed 14-character frame, NUL-padded, so
// fields of a short text read as empty instead of past its end.
struct DateTimeText {
  // 14 characters and a terminator; strncpy never writes the last byte, so s stays NUL-terminated.
  char s[15] = {};
  explicit DateTimeText(const char* text) {
    if (text) std::strncpy(s, text, 14);
  }
  // atoi of the characters [off, off + len).
  int field(size_t off, size_t len) const {
    // Callers take 2 or 4 characters, so buf keeps a terminator; bytes past a short text are NULs
    // and read as 0.
    char buf[8] = {};
    std::memcpy(buf, s + off, len);
    return std::atoi(buf);
  }
  int year() const { return field(0, 4); }
  int month() const { return field(4, 2); }
  int day() const { return field(6, 2); }
  int hour() const { return field(8, 2); }
  int minute() const { return field(10, 2); }
  int second() const { return field(12, 2); }
};


// Year, month and day of a day count from 1980-01-01.
void days_to_date(uint32_t days, int* year, int* month, int* day) {
  // Day 0 is 1980-01-01; e.g. 366 passes the year loop once, 1980 being leap, and gives
  // 1981-01-01.
  int y = 1980;
  // Whole 400-year cycles first; the leap pattern repeats after each.
  while (days > static_cast<uint32_t>(kDaysPer400Years)) {
    days -= kDaysPer400Years;
    y += 400;
  }
  // Each pass removes one year, 366 days for a leap one, leaving days as the day of year y counted
  // from 0.
  while (days > 365) {
    if (IsLeapYear(y)) --days;
    days -= 365;
    ++y;
  }
  // The loop stops at 365, which is 31 December in a leap year and the next 1 January otherwise.
  if (days == 365) {
    if (IsLeapYear(y)) {
      *year = y, *month = 12, *day = 31;
    } else {
      *year = y + 1, *month = 1, *day = 1;
    }
    return;
  }
  int d = static_cast<int>(days);
  if (IsLeapYear(y)) {
    // In a leap year day 59 is 29 February, and later days shift back one so the common-year table
    // applies: day 60 of 1980 becomes 59, found as 1 March.
    if (d == 59) {
      *year = y, *month = 2, *day = 29;
      return;
    }
    if (d > 59) --d;
  }
  // Stays 12 when d is 334 or more, from the start of December on.
  int m = 12;
  for (int i = 1; i < 12; ++i) {
    if (iConstMonthday[i] > d) {
      m = i;
      break;
    }
  }
  *year = y, *month = m, *day = d - iConstMonthday[m - 1] + 1;
}

using mid::format_fixed;

bool digits_ok(const char* s, int len) { return s && len > 0 && len <= MIDPUB_MAX_DIGITS; }

}  // namespace

extern "C" {

// ---- conversions -----------------------------------------------------------

void MIDPubBcd2Asc(const unsigned char* bcd, int n, char* out) {
  // Writes 2n characters and no terminator: {0x12, 0xAB} gives "12AB".
  if (!bcd || !out || n <= 0) return;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    out[2 * i] = kHexDigits[bcd[i] >> 4];
    out[2 * i + 1] = kHexDigits[bcd[i] & 0x0F];
  }
}

void MIDPubBcd2Asc0(const unsigned char* bcd, int n, char* out) {
  if (!bcd || !out) return;
  MIDPubBcd2Asc(bcd, n, out);
  // The terminator goes at 2n, or at out[0] when n is 0 or less.
  out[n > 0 ? 2 * static_cast<size_t>(n) : 0] = '\0';
}

void MIDPubAsc2Bcd(const char* text, int n, unsigned char* out) {
  if (!text || !out || n <= 0) return;
  // Two characters per byte, the first in the high nibble: "1a2B" gives 0x1A 0x2B.
  for (size_t i = 0; i < static_cast<size_t>(n); i += 2) {
    out[i / 2] = static_cast<unsigned char>((nibble_of(text[i]) << 4) | nibble_of(text[i + 1]));
  }
}

int MIDPubAsc2Int(const char* text, int n, int* out) {
  if (!text) return 0;
  char buf[16] = {};
  if (n > 15) n = 15;
  // At most 15 characters are copied and copying stops at a NUL, so buf stays terminated.
  for (int i = 0; i < n && text[i]; ++i) buf[i] = text[i];
  // atoi's rules (blanks, sign, digits up to the first non-digit), worked in
  // 64 bits: 15 digits cannot overflow there, and the int result saturates.
  const char* p = buf;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  if (negative) v = -v;
  // E.g. " -42x" gives -42, and "99999999999" gives INT_MAX.
  int result = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  if (out) *out = result;
  return result;
}

void MIDPubInt2Char(int value, int n, unsigned char* out) {
  if (!out) return;
  auto u = static_cast<uint32_t>(value);
  // Bytes above the low four carry the sign: -2 in 6 bytes is FF FF FF FF FF FE; an n under 4
  // keeps only the low bytes, so 0x01020304 in 2 bytes is 03 04.
  const unsigned char fill = value < 0 ? 0xFF : 0x00;
  for (int i = 0; i < n; ++i) {
    int shift_bytes = n - 1 - i;
    out[i] = shift_bytes >= 4 ? fill : static_cast<unsigned char>(u >> (8 * shift_bytes));
  }
}

unsigned int MIDPubChar2Int(const unsigned char* bytes, int n, unsigned int* out) {
  if (!bytes) return 0;
  uint32_t v = 0;
  // Big-endian; past four bytes the leading ones shift out of 32 bits, and an n of 0 or less gives
  // 0.
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  if (out) *out = v;
  return v;
}

void MIDPubInt2Bcd(unsigned int value, int n, unsigned char* out) {
  if (!out || n <= 0) return;
  // Ten digits fill five bytes: any further bytes in front are zero.
  if (n > 5) {
    std::memset(out, 0, static_cast<size_t>(n) - 5);
    out += n - 5;
    n = 5;
  }
  char digits[16];
  const int len = std::snprintf(digits, sizeof digits, "%u", value);
  char text[11];
  // E.g. 12345 in 3 bytes is padded to "012345" and packed as 01 23 45; in 2 bytes it keeps "1234"
  // and gives 12 34.
  if (len >= 2 * n) {
    std::memcpy(text, digits, static_cast<size_t>(2 * n));  // keeps the first 2n digits
  } else {
    std::memset(text, '0', static_cast<size_t>(2 * n - len));
    std::memcpy(text + (2 * n - len), digits, static_cast<size_t>(len));
  }
  text[2 * n] = '\0';
  MIDPubAsc2Bcd(text, 2 * n, out);
}

unsigned int MIDPubBcd2Int(const unsigned char* bcd, int n, unsigned int* out) {
  if (!bcd) return 0;
  uint32_t v = 0;
  // Each nibble counts as a decimal digit: 01 23 45 gives 12345.
  for (int i = 0; i < n; ++i) v = v * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
  if (out) *out = v;
  return v;
}

void MIDPubConvAmount(const char* currency, const char* digits, unsigned char decimals, char* out,
                      unsigned char flags) {
  if (!digits || !out) return;
  // Digits of 41 or more characters, or more than 40 decimals, leave out untouched.
  size_t total = strnlen(digits, 41);
  if (total >= 41 || decimals > 40) return;
  while (*digits == '0') ++digits;
  const int len = static_cast<int>(std::strlen(digits));
  const int p = decimals;
  std::string s;
  if (currency && *currency) {
    s.append(currency, strnlen(currency, 3));
    s += ' ';
  }
  if (flags & 0x40) s += '-';
  // With no integral digits, e.g. "5" with 2 decimals, the integral part is a single 0, and the
  // result is "0.05".
  if (p >= len) {
    s += '0';
  } else {
    const int int_len = len - p;
    for (int i = 0; i < int_len; ++i) {
      s += digits[i];
      const int after = int_len - 1 - i;
      // Flag 0x80 puts a comma before each remaining group of three: "123456" with 2 decimals and
      // currency "USD" becomes "USD 1,234.56".
      if ((flags & 0x80) && after > 0 && after % 3 == 0) s += ',';
    }
  }
  if (p > 0) {
    s += '.';
    if (p >= len) {
      // Short fractions are zero-padded on the left: "12" with 4 decimals gives "0.0012".
      s.append(static_cast<size_t>(p - len), '0');
      s.append(digits, static_cast<size_t>(len));
    } else {
      s.append(digits + len - p, static_cast<size_t>(p));
    }
  }
  std::snprintf(out, MIDPUB_AMOUNT_OUT, "%s", s.c_str());
}

unsigned char MIDPubHigh4Bit(unsigned char b) { return static_cast<unsigned char>(b >> 4); }
unsigned char MIDPubLow4Bit(unsigned char b) { return static_cast<unsigned char>(b & 0x0F); }

void MIDPubXor(const unsigned char* a, const unsigned char* b, int n, unsigned char* out) {
  if (!a || !b || !out) return;
  for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

void MIDPubCalcLRC(const unsigned char* data, int n, unsigned char* lrc) {
  if (!data || !lrc) return;
  // XOR of the first n bytes; an n of 1 or less gives data[0].
  unsigned char v = data[0];
  for (int i = 1; i < n; ++i) v = static_cast<unsigned char>(v ^ data[i]);
  *lrc = v;
}

int MIDPubChkCardNo(const char* card_no) {
  if (!card_no) return 1;
  // A card number has at most 19 digits; anything longer is no card number.
  const size_t len = strnlen(card_no, 20);
  if (len == 0 || len > 19) return 1;
  int sum = 0;
  bool twice = false;
  // Luhn check from the last digit, every second digit doubled and its digits summed:
  // "79927398713" sums to 70 and gives 0; any non-digit gives 1.
  for (size_t i = len; i-- > 0;) {
    const char c = card_no[i];
    if (c < '0' || c > '9') return 1;
    int d = c - '0';
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0 ? 0 : 1;
}

const char* PubGetLastErrMsg(void) { return "No Err Message"; }
const char* PubGetVer(void) { return "PUB 1.0.3"; }

// ---- strings -----------------------------------------------------------------

void MIDPubStrUpper(char* text) {
  if (!text) return;
  // The cast keeps bytes above 0x7F from reaching toupper as negative values.
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void MIDPubStrLower(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

}  // extern "C"

namespace {
template <typename Pred>
void trim_both(char* text, Pred drop) {
  // Both ends are found first and the kept part is moved once; a text made only of dropped
  // characters becomes empty.
  if (!text || !*text) return;
  size_t len = std::strlen(text);
  size_t start = 0;
  while (start < len && drop(text[start])) ++start;
  while (len > start && drop(text[len - 1])) --len;
  std::memmove(text, text + start, len - start);
  text[len - start] = '\0';
}
}  // namespace

extern "C" {

void MIDPubTrimStr(char* text) {
  // Only these four characters are trimmed, not every isspace character.
  trim_both(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

void MIDPubTrimSpcStr(char* text, char ch) {
  trim_both(text, [ch](char c) { return c == ch; });
}

void MIDPubTrimHeadChars(char* text, char ch) {
  if (!text || !*text) return;
  size_t start = 0;
  while (text[start] == ch && text[start]) ++start;
  std::memmove(text, text + start, std::strlen(text + start) + 1);
}

void MIDPubTrimTailChars(char* text, char ch) {
  if (!text || !*text) return;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ch) --len;
  text[len] = '\0';
}

void MIDPubAddHeadChars(char* text, int length, char ch) {
  // Empty text is left as is; otherwise text must hold length + 1 bytes: "42" with length 5 and
  // '0' becomes "00042".
  if (!text || !*text || length <= 0) return;
  const size_t len = std::strlen(text);
  const auto want = static_cast<size_t>(length);
  if (len >= want) return;
  std::memmove(text + (want - len), text, len + 1);
  std::memset(text, ch, want - len);
}

void MIDPubStrReverse(char* text) {
  if (!text || !*text) return;
  for (size_t i = 0, j = std::strlen(text) - 1; i < j; ++i, --j) {
    char t = text[i];
    text[i] = text[j];
    text[j] = t;
  }
}

// ---- arithmetic ----------------------------------------------------------------

void MIDPubAscAdd(const char* a, const char* b, int len, char* out) {
  if (!digits_ok(a, len) || !b || !out) return;
  char sum[MIDPUB_MAX_DIGITS + 1];
  int carry = 0;
  // Digits go by their low 4 bits from the right: "999" + "001" with len 3 gives "1000", one
  // character longer than the inputs.
  for (int i = len - 1; i >= 0; --i) {
    int d = (a[i] & 0x0F) + (b[i] & 0x0F) + carry;
    carry = d / 10;
    sum[i] = static_cast<char>('0' + d % 10);
  }
  int o = 0;
  if (carry) out[o++] = '1';
  std::memcpy(out + o, sum, static_cast<size_t>(len));
  out[o + len] = '\0';
}

void MIDPubAscSub(const char* a, const char* b, int len, char* out) {
  if (!digits_ok(a, len) || !b || !out) return;
  int borrow = 0;
  // A final borrow is dropped, so "001" - "002" gives "999", the difference modulo 10 to the power
  // len.
  for (int i = len - 1; i >= 0; --i) {
    int d = (a[i] & 0x0F) - (b[i] & 0x0F) - borrow;
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += 10;
    out[i] = static_cast<char>('0' + d);
  }
  out[len] = '\0';
}

void MIDPubAscMul(const char* a, const char* b, char* out) {
  if (!a || !b || !out) return;
  const size_t la = std::strlen(a), lb = std::strlen(b);
  // la + lb bounds both the product's digit count and every index into acc.
  if (la == 0 || lb == 0 || la + lb > MIDPUB_MAX_DIGITS) return;
  std::array<int, MIDPUB_MAX_DIGITS> acc{};
  for (size_t i = la; i-- > 0;) {
    // Column sums first, carries afterwards: "12" * "34" gives acc 0, 3, 10, 8, then 0, 4, 0, 8,
    // and out "408".
    for (size_t j = lb; j-- > 0;) acc[i + j + 1] += (a[i] & 0x0F) * (b[j] & 0x0F);
  }
  for (size_t k = la + lb; k-- > 1;) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  size_t first = 0;
  while (first + 1 < la + lb && acc[first] == 0) ++first;
  size_t o = 0;
  for (size_t k = first; k < la + lb; ++k) out[o++] = static_cast<char>('0' + acc[k]);
  out[o] = '\0';
}

int MIDPubAscInc(char* digits, int len) {
  if (!digits || len <= 0) return 1;
  for (int i = len - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return 0;
    }
    digits[i] = '0';
  }
  // 1 when every digit was 9 and all rolled over to 0: "99" becomes "00".
  return 1;
}

int MIDPubAscDec(char* digits, int len) {
  if (!digits || len <= 0) return 1;
  for (int i = len - 1; i >= 0; --i) {
    if (digits[i] != '0') {
      --digits[i];
      return 0;
    }
    digits[i] = '9';
  }
  // 1 when every digit was 0 and all rolled over to 9.
  return 1;
}

}  // extern "C"

namespace {
template <typename Op>
void bcd_through_digits(const unsigned char* a, const unsigned char* b, int n, unsigned char* out, Op op) {
  // An n outside 1 to MIDPUB_MAX_BCD leaves out untouched.
  if (!a || !b || !out || n <= 0 || n > MIDPUB_MAX_BCD) return;
  char da[MIDPUB_MAX_DIGITS + 1], db[MIDPUB_MAX_DIGITS + 1], r[MIDPUB_MAX_DIGITS + 2];
  MIDPubBcd2Asc0(a, n, da);
  MIDPubBcd2Asc0(b, n, db);
  op(da, db, 2 * n, r);
  // The result keeps its last 2n digits: a carry out of the first byte drops,
  // as it does for MIDPubBcdInc.
  const size_t rl = std::strlen(r);
  // E.g. adding 0x99 and 0x01 in one byte gives "100", whose last two digits pack to 0x00.
  MIDPubAsc2Bcd(r + rl - static_cast<size_t>(2 * n), 2 * n, out);
}
}  // namespace

extern "C" {

void MIDPubBcdAdd(const unsigned char* a, const unsigned char* b, int n, unsigned char* out) {
  bcd_through_digits(a, b, n, out, MIDPubAscAdd);
}

void MIDPubBcdSub(const unsigned char* a, const unsigned char* b, int n, unsigned char* out) {
  bcd_through_digits(a, b, n, out, MIDPubAscSub);
}

int MIDPubBcdInc(unsigned char* bcd, int n) {
  if (!bcd || n <= 0) return 1;
  for (int i = n - 1; i >= 0; --i) {
    // Adds 1 to the last byte: 0x19 becomes 0x1A, corrected by 6 to 0x20; 0x99 becomes 0x9A,
    // stored as 0x00 and carried into the byte before.
    bcd[i] = static_cast<unsigned char>(bcd[i] + 1);
    if (bcd[i] == 0x9A) {
      bcd[i] = 0x00;
      continue;
    }
    if ((bcd[i] & 0x0F) > 9) bcd[i] = static_cast<unsigned char>(bcd[i] + 6);
    return 0;
  }
  // 1 when every byte wrapped, 99...99 turning into all zeros.
  return 1;
}

int MIDPubBcdDec(unsigned char* bcd, int n) {
  if (!bcd || n <= 0) return 1;
  for (int i = n - 1; i >= 0; --i) {
    // Subtracts 1 from the last byte: 0x20 becomes 0x1F, corrected to 0x19; 0x00 becomes 0xFF,
    // stored as 0x99 and borrowed from the byte before.
    bcd[i] = static_cast<unsigned char>(bcd[i] - 1);
    if (bcd[i] == 0xFF) {
      bcd[i] = 0x99;
      continue;
    }
    if ((bcd[i] & 0x0F) > 9) bcd[i] = static_cast<unsigned char>(bcd[i] - 6);
    return 0;
  }
  return 1;
}

// ---- date and time ----------------------------------------------------------------

int IsLeapYear(int year) { return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0; }

int MIDPubDay2Int(const char* date) {
  if (!date) return -1;
  const DateTimeText t(date);
  const int y = t.year(), m = t.month(), d = t.day();
  if (m < 1 || m > 12) return -1;
  // E.g. "19800301" gives 0 + 0 + 59 + 0 = 59, plus one below for a leap 1980 with m at 3, so 60,
  // the count days_to_date turns back into 1 March; the day is not range-checked.
  int days = 365 * (y - 1980) + (y / 4 - y / 100 + y / 400 - 480) + iConstMonthday[m - 1] + (d - 1);
  // The leap-year count above leaves out 1980 itself and counts year y; the
  // extra day puts 1980's 29 February back unless y's own has not come yet.
  if (!IsLeapYear(y) || m >= 3) ++days;
  return days;
}

unsigned int MIDPubTime2Int(const char* date_time) {
  const int days = MIDPubDay2Int(date_time);
  const DateTimeText t(date_time);
  // A null text or a month outside 1 to 12 gives 0xFFFFFFFF.
  if (!date_time || t.month() < 1 || t.month() > 12) return 0xFFFFFFFFu;
  // Seconds since 1980-01-01 00:00:00, in 32 bits.
  return static_cast<uint32_t>(days) * kSecondsPerDay + static_cast<uint32_t>(t.hour() * 3600 + t.minute() * 60 + t.second());
}

void MIDPubInt2Day(unsigned int days, char* out) {
  if (!out) return;
  int y, m, d;
  days_to_date(days, &y, &m, &d);
  format_fixed(out, 9, "%04d%02d%02d", y, m, d);
}

void MIDPubInt2Time(unsigned int seconds, char* out) {
  if (!out) return;
  int y, m, d;
  days_to_date(seconds / kSecondsPerDay, &y, &m, &d);
  const unsigned rest = seconds % kSecondsPerDay;
  // E.g. 86399 seconds gives "19800101235959".
  format_fixed(out, 15, "%04d%02d%02d%02u%02u%02u", y, m, d, rest / 3600, rest / 60 % 60, rest % 60);
}

void MIDPubCalDateTime(const char* date_time, char* out, int count, char unit) {
  if (!date_time || !out) return;
  const DateTimeText t(date_time);
  if (unit == 'M') {
    // Months are counted on the text fields with floor division, so January with count -1 gives
    // months -1, years -1 and December of the year before.
    const long long months = t.month() - 1LL + count;
    const long long years = months >= 0 ? months / 12 : (months - 11) / 12;
    const long long y = t.year() + years;
    const long long m = months - years * 12 + 1;
    // Day and time are copied as text, not checked against the new month.
    format_fixed(out, 15, "%04lld%02lld%.8s", y, m, t.s + 6);
    return;
  }
  if (unit == 'Y') {
    format_fixed(out, 15, "%04lld%.10s", static_cast<long long>(t.year()) + count, t.s + 4);
    return;
  }
  uint32_t step = 1;
  if (unit == 'D') step = kSecondsPerDay;
  else if (unit == 'h') step = 3600;
  else if (unit == 'm') step = 60;
  // A negative count converts to a large unsigned value and the 32-bit sum wraps, so it subtracts:
  // -1 with 'D' goes back one day. Units other than D, h and m count seconds.
  const uint32_t secs = MIDPubTime2Int(date_time) + static_cast<uint32_t>(count) * step;
  MIDPubInt2Time(secs, out);
}

int MIDPubCalInterval(const char* first, const char* second, char unit, int* sign) {
  if (!first || !second) return 0;
  const uint32_t t1 = MIDPubTime2Int(first), t2 = MIDPubTime2Int(second);
  // sign is 1 when second is earlier; the interval always runs from the earlier to the later time.
  const bool second_earlier = t2 < t1;
  if (sign) *sign = second_earlier ? 1 : 0;
  const DateTimeText early(second_earlier ? second : first), late(second_earlier ? first : second);
  const uint32_t d = second_earlier ? t1 - t2 : t2 - t1;
  switch (unit) {
    case 'D': return static_cast<int>(d / kSecondsPerDay);
    case 'h': return static_cast<int>(d / 3600);
    case 'm': return static_cast<int>(d / 60);
    case 'M': {
      int n = (late.year() * 12 + late.month()) - (early.year() * 12 + early.month());
      // One month less when the later day and time, compared as text, come before the earlier:
      // 20240131... to 20240229... is 1 - 1 = 0 months.
      if (std::memcmp(late.s + 6, early.s + 6, 8) < 0) --n;
      return n;
    }
    case 'Y': {
      int n = late.year() - early.year();
      if (std::memcmp(late.s + 4, early.s + 4, 10) < 0) --n;
      return n;
    }
    default: return static_cast<int>(d);
  }
}

int MIDPubIsValidTime(const char* value, const char* format) {
  if (!value || !format) return 9;
  const size_t flen = strnlen(format, 15);
  // The format must have an even length of 2 to 14 characters, else 9.
  if (flen == 0 || flen >= 15 || flen % 2 != 0) return 9;
  struct Field {
    const char* token;
    int order;  // position in the fixed order of fields
  };
  // "YYYY" is tried before "YY" so a four-digit year matches whole; tokens are case-sensitive,
  // "MM" the month and "mm" the minute.
  static constexpr Field kFields[] = {{"YYYY", 0}, {"YY", 0}, {"MM", 1}, {"DD", 2}, {"hh", 3}, {"mm", 4}, {"ss", 5}};
  const DateTimeText v(value);  // reads at the format's positions, NUL-padded
  auto read = [&](size_t pos, size_t len) {
    char buf[8] = {};
    // Reads stay inside the 14-character frame; a non-digit ends atoi's number, so "1a" reads as
    // 1.
    for (size_t i = 0; i < len && pos + i < 14; ++i) buf[i] = v.s[pos + i];
    return std::atoi(buf);
  };
  int year = -1, month = -1, next = 0;
  bool started = false;
  size_t pos = 0;
  while (pos < flen) {
    const Field* hit = nullptr;
    for (const Field& f : kFields) {
      // The first token may be any field; each later one must be the very next in order, so
      // "MMDDhh" passes but "YYYYDD" gives 9.
      if (started && f.order != next) continue;
      if (!started && f.order < next) continue;
      const size_t tl = std::strlen(f.token);
      if (pos + tl <= flen && std::strncmp(format + pos, f.token, tl) == 0) {
        hit = &f;
        break;
      }
    }
    if (!hit) return 9;
    const size_t tl = std::strlen(hit->token);
    const int val = read(pos, tl);
    switch (hit->order) {
      case 0:
        if (tl == 4) {
          if (val < 1900 || val > 2099) return 1;
          year = val;
        } else {
          // A two-digit year reads as 2000 plus its value, with no range check.
          year = 2000 + val;
        }
        break;
      case 1:
        if (val < 1 || val > 12) return 2;
        month = val;
        break;
      case 2:
        if (val < 1 || val > 31) return 3;
        // kMonthDays lets 29 February through; it is refused only when a year came before and is
        // not leap, so "MMDD" with "0229" passes.
        if (month > 0 && val > kMonthDays[month - 1]) return 3;
        if (month == 2 && val == 29 && year >= 0 && !IsLeapYear(year)) return 3;
        break;
      case 3:
        if (val < 0 || val > 23) return 4;
        break;
      case 4:
        if (val < 0 || val > 59) return 5;
        break;
      default:
        if (val < 0 || val > 59) return 6;
        break;
    }
    started = true;
    next = hit->order + 1;
    pos += tl;
  }
  return 0;
}

}  // extern "C"
