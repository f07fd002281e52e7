// Public conversions and arithmetic of the MID layer. Hex conversions are
// checked against OpenSSL's own, digit-string arithmetic against OpenSSL's
// BIGNUM, and the date arithmetic against the C library's timegm/gmtime.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "MIDpub.h"

namespace {

// Renders n bytes as upper-case hex, two characters per byte through %02X, so expectations read as
// plain strings: {0x12, 0xAB} gives "12AB". t holds the two digits and the NUL snprintf adds.
std::string hex(const unsigned char* b, size_t n) {
  std::string s;
  char t[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, "%02X", b[i]);
    s += t;
  }
  return s;
}

// For every length from 1 to 64, fixed-seed random bytes go through MIDPubBcd2Asc0 and through
// OPENSSL_buf2hexstr_ex with no separator, and the two strings must match.
TEST(PubConversions, HexAgainstOpenSsl) {
  std::mt19937 rng(7);
  for (int n = 1; n <= 64; ++n) {
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    // The 0x7f fill means the comparison only passes if MIDPubBcd2Asc0 writes its own terminator
    // right after the 2n digits.
    std::vector<char> ours(2 * n + 1, '\x7f');
    MIDPubBcd2Asc0(bytes.data(), n, ours.data());
    std::vector<char> peer(2 * n + 1);
    size_t len = 0;
    ASSERT_EQ(OPENSSL_buf2hexstr_ex(peer.data(), peer.size(), &len, bytes.data(), bytes.size(), '\0'), 1);
    EXPECT_STREQ(ours.data(), peer.data());

    // Back again, from the lower-case form OpenSSL also reads.
    std::string lower(ours.data());
    // Lower-casing the text checks that MIDPubAsc2Bcd takes a-f as well as A-F. The 2n characters
    // must give back exactly the n original bytes.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<unsigned char> back(n);
    MIDPubAsc2Bcd(lower.c_str(), 2 * n, back.data());
    EXPECT_EQ(back, bytes);
  }
}

TEST(PubConversions, Table) {
  const unsigned char in[] = {0x12, 0xAB};
  char text[5] = "....";
  // MIDPubBcd2Asc writes 2n characters, here four, over the dots in text[0..3].
  MIDPubBcd2Asc(in, 2, text);
  EXPECT_STREQ(text, "12AB");  // no terminator written: the dots' NUL stays

  unsigned char out[4] = {};
  MIDPubAsc2Bcd("12ab", 4, out);
  EXPECT_EQ(hex(out, 2), "12AB");
  MIDPubAsc2Bcd("123", 3, out);  // odd: the NUL after the text gives the low nibble
  EXPECT_EQ(hex(out, 2), "1230");

  unsigned char bcd[3];
  // The value is right-aligned, with zero bytes in front: 1234 in 3 bytes is 00 12 34.
  MIDPubInt2Bcd(1234, 3, bcd);
  EXPECT_EQ(hex(bcd, 3), "001234");
  MIDPubInt2Bcd(123456789, 2, bcd);  // more digits: the first 2n stay
  EXPECT_EQ(hex(bcd, 2), "1234");
  unsigned char wide[7];
  MIDPubInt2Bcd(4294967295u, 7, wide);  // ten digits and zero bytes in front
  EXPECT_EQ(hex(wide, 7), "00004294967295");
  unsigned int v = 0;
  // bcd still holds 12 34 from the call above. MIDPubBcd2Int both returns the value and stores it
  // through the pointer.
  EXPECT_EQ(MIDPubBcd2Int(bcd, 2, &v), 1234u);
  EXPECT_EQ(v, 1234u);

  unsigned char be[6];
  // The bytes are big-endian. -2 is sign-extended over all six bytes. 0x01020304 is zero-padded in
  // front, and with n = 2 only its low bytes 03 04 are left.
  MIDPubInt2Char(-2, 6, be);
  EXPECT_EQ(hex(be, 6), "FFFFFFFFFFFE");
  MIDPubInt2Char(0x01020304, 6, be);
  EXPECT_EQ(hex(be, 6), "000001020304");
  MIDPubInt2Char(0x01020304, 2, be);
  EXPECT_EQ(hex(be, 2), "0304");
  const unsigned char five[] = {0x99, 0x01, 0x02, 0x03, 0x04};
  // Only the last four bytes make up the value, so the leading 0x99 drops out. The output pointer
  // may be null.
  EXPECT_EQ(MIDPubChar2Int(five, 5, nullptr), 0x01020304u);

  EXPECT_EQ(MIDPubHigh4Bit(0xA5), 0x0A);
  EXPECT_EQ(MIDPubLow4Bit(0xA5), 0x05);
  unsigned char lrc = 0;
  const unsigned char data[] = {0x01, 0x02, 0x04};
  // The LRC is the XOR of the bytes: 0x01 ^ 0x02 ^ 0x04 = 0x07.
  MIDPubCalcLRC(data, 3, &lrc);
  EXPECT_EQ(lrc, 0x07);
  MIDPubCalcLRC(data, 0, &lrc);
  EXPECT_EQ(lrc, 0x01);
  unsigned char x[2];
  // The XOR is taken byte by byte over the first n bytes: 0x12 ^ 0x01 = 0x13 and 0xAB ^ 0x02 =
  // 0xA9.
  MIDPubXor(in, data, 2, x);
  EXPECT_EQ(hex(x, 2), "13A9");
  EXPECT_STREQ(PubGetVer(), "PUB 1.0.3");
  EXPECT_STREQ(PubGetLastErrMsg(), "No Err Message");
}

// At most n characters are read, in the manner of atoi: leading blanks, a sign, digits up to the
// first non-digit. Values outside int clamp to INT_MAX or INT_MIN.
TEST(PubConversions, Asc2IntFollowsAtoiAndSaturates) {
  struct Case {
    const char* text;
    int n;
    int value;
  } cases[] = {
      {"12345", 3, 123},        {"  -42x", 6, -42},           {"abc", 3, 0},
      {"2147483647", 10, INT_MAX}, {"99999999999", 11, INT_MAX}, {"-99999999999999999999", 21, INT_MIN},
      {"1234567890123456789", 19, INT_MAX},  // only 15 characters are read
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // out starts at 7 so that a missing store shows. The empty case must still write 0.
    int out = 7;
    EXPECT_EQ(MIDPubAsc2Int(c.text, c.n, &out), c.value) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
  // A null output pointer still gives the value as the return.
  EXPECT_EQ(MIDPubAsc2Int("15", 2, nullptr), 15);
}

// Digits are grouped by three with commas, leading zeros are dropped, and the last `decimals`
// digits go after the point. For example, "000123456" with 2 gives 1,234.56. In these cases flag
// 0x80 puts the first three characters of the currency in front, so "RIALS" becomes "RIA", and
// 0xC0 adds a leading minus sign.
TEST(PubConversions, ConvAmount) {
  struct Case {
    const char* currency;
    const char* digits;
    unsigned char decimals, flags;
    const char* out;
  } cases[] = {
      {"IRR", "000123456", 2, 0x80, "IRR 1,234.56"},
      {"", "5", 2, 0, "0.05"},
      {"", "000", 0, 0, "0"},
      {"", "1234567", 0, 0xC0, "-1,234,567"},
      {"RIALS", "100", 0, 0x80, "RIA 100"},
      {nullptr, "1000", 0, 0x80, "1,000"},
      {"", "123", 3, 0, "0.123"},
  };
  for (const Case& c : cases) {
    // The "unchanged" text shows whether a call wrote into out at all.
    char out[MIDPUB_AMOUNT_OUT] = "unchanged";
    MIDPubConvAmount(c.currency, c.digits, c.decimals, out, c.flags);
    EXPECT_STREQ(out, c.out) << c.digits;
  }
  char out[MIDPUB_AMOUNT_OUT] = "unchanged";
  // A digit string of 41 characters, or a count of 41 decimals, is refused without touching out.
  MIDPubConvAmount("", std::string(41, '1').c_str(), 0, out, 0);
  EXPECT_STREQ(out, "unchanged");
  MIDPubConvAmount("", "1", 41, out, 0);
  EXPECT_STREQ(out, "unchanged");
  // 40 digits that are all decimals give "-0." plus 40 digits, 43 characters, which must still fit
  // MIDPUB_AMOUNT_OUT.
  MIDPubConvAmount("", std::string(40, '9').c_str(), 40, out, 0xC0);  // the longest output fits
  EXPECT_EQ(std::strlen(out), 43u);
}

// The check returns 0 for a number that passes the Luhn sum and 1 otherwise. For "18", the doubled
// 1 plus 8 is 10, a multiple of ten, so it passes. "19" gives 11 and fails. Empty, null, non-digit
// and 20-digit input all give 1.
TEST(PubConversions, LuhnCheck) {
  struct Case {
    const char* number;
    int result;
  } cases[] = {
      {"18", 0},  {"19", 1}, {"", 1}, {"4111111111111111", 0}, {"4111111111111112", 1},
      {"4000000000000000006", 0},
      {"40000000000000000006", 1},  // 20 digits: not a card number
      {"41111111111111a1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MIDPubChkCardNo(c.number), c.result) << c.number;
  EXPECT_EQ(MIDPubChkCardNo(nullptr), 1);
}

// Each edit is applied to a copy in a 32-byte buffer. Trimming removes spaces, tabs, CR and LF at
// both ends but keeps inner blanks, and a string of blanks alone becomes empty.
TEST(PubStrings, InPlaceEdits) {
  struct Case {
    void (*op)(char*);
    const char* in;
    const char* out;
  } cases[] = {
      {MIDPubStrUpper, "abC1", "ABC1"},     {MIDPubStrLower, "AbC1", "abc1"},
      {MIDPubTrimStr, " \t\r\nab c\n ", "ab c"}, {MIDPubTrimStr, "   ", ""},
      {MIDPubStrReverse, "abcd", "dcba"},   {MIDPubStrReverse, "abc", "cba"},
      {MIDPubTrimStr, "", ""},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    c.op(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char buf[16] = "00120";
  MIDPubTrimHeadChars(buf, '0');
  EXPECT_STREQ(buf, "120");
  MIDPubTrimTailChars(buf, '0');
  EXPECT_STREQ(buf, "12");
  std::strcpy(buf, "**ab**");
  MIDPubTrimSpcStr(buf, '*');
  EXPECT_STREQ(buf, "ab");
  // Fill characters are added in front up to the given length. A length of 3, below the current 5,
  // leaves the string as it is.
  MIDPubAddHeadChars(buf, 5, '0');
  EXPECT_STREQ(buf, "000ab");
  MIDPubAddHeadChars(buf, 3, '0');
  EXPECT_STREQ(buf, "000ab");
  // Null strings must be tolerated: these calls only have to return.
  MIDPubStrUpper(nullptr);
  MIDPubTrimStr(nullptr);
}

// ---- arithmetic -----------------------------------------------------------

std::string bn_op(const std::string& a, const std::string& b, char op) {
  // Reference arithmetic on OpenSSL BIGNUMs. BN_dec2bn allocates x and y from null pointers,
  // BN_bn2dec gives the result without leading zeros, and everything allocated is freed before
  // returning.
  BIGNUM *x = nullptr, *y = nullptr, *r = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  BN_dec2bn(&x, a.c_str());
  BN_dec2bn(&y, b.c_str());
  if (op == '+') BN_add(r, x, y);
  if (op == '-') BN_sub(r, x, y);
  if (op == '*') BN_mul(r, x, y, ctx);
  char* s = BN_bn2dec(r);
  std::string out(s);
  OPENSSL_free(s);
  BN_free(x), BN_free(y), BN_free(r);
  BN_CTX_free(ctx);
  return out;
}

// The digits may start with zeros, so operands with leading zeros are covered too.
std::string random_digits(std::mt19937& rng, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// Brings our zero-padded output to BN_bn2dec's form. A string of all zeros becomes "0".
std::string strip_zeros(const std::string& s) {
  const size_t p = s.find_first_not_of('0');
  return p == std::string::npos ? "0" : s.substr(p);
}

// 200 seeded rounds. Both operands have the same length, so comparing them as strings compares
// them as numbers, and the swap makes a >= b so the difference is never negative.
TEST(PubArithmetic, DigitStringsAgainstBignum) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const int len = 1 + static_cast<int>(rng() % MIDPUB_MAX_DIGITS);
    std::string a = random_digits(rng, len), b = random_digits(rng, len);
    if (a < b) std::swap(a, b);
    char out[MIDPUB_MAX_DIGITS + 2];
    // A sum can be one digit longer than its operands, which is why out has room for
    // MIDPUB_MAX_DIGITS + 2 characters.
    MIDPubAscAdd(a.c_str(), b.c_str(), len, out);
    EXPECT_EQ(strip_zeros(out), bn_op(a, b, '+'));
    MIDPubAscSub(a.c_str(), b.c_str(), len, out);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(len));  // leading zeros kept
    EXPECT_EQ(strip_zeros(out), bn_op(a, b, '-'));

    // The lengths keep la + lb at or below MIDPUB_MAX_DIGITS, the most digits the product can
    // have. The product is compared without stripping, so MIDPubAscMul must write no leading
    // zeros.
    const int la = 1 + static_cast<int>(rng() % 60), lb = 1 + static_cast<int>(rng() % (MIDPUB_MAX_DIGITS - la));
    const std::string m = random_digits(rng, la), n = random_digits(rng, lb);
    MIDPubAscMul(m.c_str(), n.c_str(), out);
    EXPECT_EQ(out, bn_op(m, n, '*')) << m << " x " << n;
  }
}

TEST(PubArithmetic, EdgeCases) {
  char out[MIDPUB_MAX_DIGITS + 2] = "unchanged";
  // The carry out of three digits widens the result: 999 + 001 is 1000.
  MIDPubAscAdd("999", "001", 3, out);
  EXPECT_STREQ(out, "1000");
  MIDPubAscSub("000", "001", 3, out);  // final borrow dropped
  EXPECT_STREQ(out, "999");
  MIDPubAscMul("000", "123", out);
  EXPECT_STREQ(out, "0");
  std::strcpy(out, "unchanged");
  const std::string long_digits(MIDPUB_MAX_DIGITS + 1, '1');
  // Operands longer than MIDPUB_MAX_DIGITS are refused, and out keeps its text.
  MIDPubAscAdd(long_digits.c_str(), long_digits.c_str(), MIDPUB_MAX_DIGITS + 1, out);
  EXPECT_STREQ(out, "unchanged");
  // A 51-digit by 50-digit product is refused, and out is left as it is.
  MIDPubAscMul(std::string(51, '1').c_str(), std::string(50, '1').c_str(), out);
  EXPECT_STREQ(out, "unchanged");

  char d[] = "999";
  // Digit strings wrap around: 999 + 1 gives 000 with a return of 1, and 000 - 1 gives 999 with 1.
  // Without a wrap the return is 0. A null pointer or a zero length returns 1.
  EXPECT_EQ(MIDPubAscInc(d, 3), 1);
  EXPECT_STREQ(d, "000");
  EXPECT_EQ(MIDPubAscDec(d, 3), 1);
  EXPECT_STREQ(d, "999");
  char e[] = "109";
  EXPECT_EQ(MIDPubAscInc(e, 3), 0);
  EXPECT_STREQ(e, "110");
  EXPECT_EQ(MIDPubAscDec(e, 3), 0);
  EXPECT_STREQ(e, "109");
  EXPECT_EQ(MIDPubAscInc(nullptr, 3), 1);
  EXPECT_EQ(MIDPubAscInc(e, 0), 1);

  // Two-byte BCD counters. The carry and borrow cross the byte boundary, so 0099 becomes 0100, and
  // a wrap at 9999 or 0000 returns 1.
  struct BcdCase {
    std::vector<unsigned char> in;
    bool inc;
    std::string out;
    int ret;
  } cases[] = {
      {{0x00, 0x99}, true, "0100", 0}, {{0x00, 0x19}, true, "0020", 0},  {{0x99, 0x99}, true, "0000", 1},
      {{0x01, 0x00}, false, "0099", 0}, {{0x00, 0x20}, false, "0019", 0}, {{0x00, 0x00}, false, "9999", 1},
  };
  for (BcdCase& c : cases) {
    const int r = c.inc ? MIDPubBcdInc(c.in.data(), 2) : MIDPubBcdDec(c.in.data(), 2);
    EXPECT_EQ(hex(c.in.data(), 2), c.out);
    EXPECT_EQ(r, c.ret);
  }

  const unsigned char a[] = {0x12, 0x34}, b[] = {0x09, 0x99};
  unsigned char r[2];
  // 1234 + 0999 = 2233, and 1234 - 0999 = 0235.
  MIDPubBcdAdd(a, b, 2, r);
  EXPECT_EQ(hex(r, 2), "2233");
  MIDPubBcdSub(a, b, 2, r);
  EXPECT_EQ(hex(r, 2), "0235");
  const unsigned char big[] = {0x99, 0x99}, one[] = {0x00, 0x01};
  MIDPubBcdAdd(big, one, 2, r);  // carry past the first byte drops
  EXPECT_EQ(hex(r, 2), "0000");
}

// ---- dates ----------------------------------------------------------------

time_t utc(int y, int mo, int d, int h, int mi, int s) {
  // timegm reads the fields as UTC, so the expected values do not depend on the machine's time
  // zone.
  struct tm tm {};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  return timegm(&tm);
}

// MIDPubTime2Int("19800101000000") is 0, so the seconds count from 1980-01-01 UTC. Random offsets
// from that base are rendered by gmtime_r and checked both ways, in seconds and in whole days
// (secs / 86400).
TEST(PubDates, SecondsAgainstTheCLibrary) {
  const time_t base = utc(1980, 1, 1, 0, 0, 0);
  std::mt19937 rng(3);
  // The C library is the oracle only as far as its time_t reaches (2038 where
  // time_t has 32 bits, as on the terminals).
  const uint32_t span = sizeof(time_t) >= 8 ? uint32_t{135} * 365 * 86400
                                            : static_cast<uint32_t>(INT32_MAX - static_cast<int64_t>(base));
  for (int i = 0; i < 2000; ++i) {
    // On a 64-bit time_t, span is 135 * 365 * 86400 = 4,257,360,000, which is still below
    // UINT32_MAX.
    const uint32_t secs = static_cast<uint32_t>(rng() % span);
    const time_t t = base + secs;
    struct tm tm {};
    gmtime_r(&t, &tm);
    char want[32];
    std::snprintf(want, sizeof want, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    char got[15];
    MIDPubInt2Time(secs, got);
    ASSERT_STREQ(got, want) << secs;
    ASSERT_EQ(MIDPubTime2Int(want), secs) << want;
    ASSERT_EQ(MIDPubDay2Int(want), static_cast<int>(secs / 86400)) << want;
    char day[9];
    MIDPubInt2Day(secs / 86400, day);
    ASSERT_EQ(std::string(day), std::string(want, 8));
  }
}

// 1980 is a leap year, so March 1 is day 31 + 29 = 60, day 59 is Feb 29, and 366 days reach
// 1981-01-01. An invalid month gives -1 from MIDPubDay2Int and 0xFFFFFFFF from MIDPubTime2Int.
TEST(PubDates, Table) {
  EXPECT_EQ(MIDPubTime2Int("19800101000000"), 0u);
  EXPECT_EQ(MIDPubTime2Int("19800301000000"), 60u * 86400);
  char out[15];
  MIDPubInt2Time(366 * 86400, out);
  EXPECT_STREQ(out, "19810101000000");
  MIDPubInt2Time(365 * 86400, out);
  EXPECT_STREQ(out, "19801231000000");
  MIDPubInt2Day(59, out);
  EXPECT_STREQ(out, "19800229");
  EXPECT_EQ(MIDPubDay2Int("20241301"), -1);  // month 13
  EXPECT_EQ(MIDPubDay2Int("20240001"), -1);  // month 0
  EXPECT_EQ(MIDPubTime2Int("20240001000000"), 0xFFFFFFFFu);
  EXPECT_EQ(IsLeapYear(2000), 1);
  EXPECT_EQ(IsLeapYear(1900), 0);
  EXPECT_EQ(IsLeapYear(2024), 1);
  EXPECT_EQ(IsLeapYear(2023), 0);
}

// Seconds, minutes, hours and days roll over into the next field. Months and years change only
// their own fields, carrying months into years, so the day is not corrected: Jan 31 plus one month
// is "20240231".
TEST(PubDates, CalDateTime) {
  struct Case {
    const char* in;
    int n;
    char unit;
    const char* out;
  } cases[] = {
      {"20240228120000", 1, 'D', "20240229120000"}, {"20240301000000", -1, 'D', "20240229000000"},
      {"20241231235959", 1, 's', "20250101000000"}, {"20240101000000", 90, 'm', "20240101013000"},
      {"20240101230000", 2, 'h', "20240102010000"}, {"20240131103000", 1, 'M', "20240231103000"},
      {"20241115000000", 3, 'M', "20250215000000"}, {"20240115000000", -1, 'M', "20231215000000"},
      {"20240229000000", 1, 'Y', "20250229000000"},
  };
  for (const Case& c : cases) {
    char out[15];
    MIDPubCalDateTime(c.in, out, c.n, c.unit);
    EXPECT_STREQ(out, c.out) << c.in << " " << c.n << c.unit;
  }
  // Counts at the ends of the int range stay within the 14 characters.
  for (char unit : {'Y', 'M', 'D', 's'}) {
    for (int n : {INT_MAX, INT_MIN}) {
      // out[15] is a sentinel, so any write past 15 characters changes it.
      char out[16] = {};
      out[15] = 'x';
      MIDPubCalDateTime("20240115000000", out, n, unit);
      EXPECT_LE(std::strlen(out), 14u);
      EXPECT_EQ(out[15], 'x');
    }
  }
}

// Whole units between a and b. sign is 1 when a is later and 0 otherwise, and it starts at -1 so
// it must be written. From Jan 15 to Mar 14 is one month, since the 15th has not come round again.
TEST(PubDates, CalInterval) {
  struct Case {
    const char *a, *b;
    char unit;
    int value, sign;
  } cases[] = {
      {"20240115000000", "20240314000000", 'M', 1, 0}, {"20240115000000", "20240315000000", 'M', 2, 0},
      {"20240314000000", "20240115000000", 'M', 1, 1}, {"20200229000000", "20240228000000", 'Y', 3, 0},
      {"20200229000000", "20240229000000", 'Y', 4, 0}, {"20240101000000", "20240102000001", 'D', 1, 0},
      {"20240101000000", "20240101020000", 'h', 2, 0}, {"20240101000100", "20240101000000", 'm', 1, 1},
      {"20240101000000", "20240101000042", 's', 42, 0}, {"20240101000000", "20240101000000", 'D', 0, 0},
  };
  for (const Case& c : cases) {
    int sign = -1;
    EXPECT_EQ(MIDPubCalInterval(c.a, c.b, c.unit, &sign), c.value) << c.a << " " << c.b << " " << c.unit;
    EXPECT_EQ(sign, c.sign) << c.a << " " << c.b;
  }
}

// 0 means valid. A bad year gives 1, month 2, day 3, hour 4, minute 5 and second 6, as in these
// cases. Formats it does not take, such as an empty one, "XX" or "ddMM", give 9.
TEST(PubDates, IsValidTime) {
  struct Case {
    const char *value, *format;
    int result;
  } cases[] = {
      {"20230229", "YYYYMMDD", 3}, {"20240229", "YYYYMMDD", 0}, {"1230", "hhmm", 0},
      {"2023", "YYYYDD", 9},       {"240230", "YYMMDD", 3},     {"0431", "MMDD", 3},
      {"0229", "MMDD", 0},         {"18991231", "YYYYMMDD", 1}, {"2024", "YYYY", 0},
      {"2413", "YYMM", 2},         {"2400", "hhmm", 4},         {"2360", "hhmm", 5},
      {"235960", "hhmmss", 6},     {"20240101235959", "YYYYMMDDhhmmss", 0},
      {"x", "", 9},                {"12", "MMD", 9},            {"121212121212121", "YYYYMMDDhhmmss1", 9},
      {"12", "XX", 9},             {"1212", "MMhh", 9},         {"15", "DD", 0},
      {"1201", "ddMM", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(MIDPubIsValidTime(c.value, c.format), c.result) << c.value << " " << c.format;
}

}  // namespace
