/*
 * Exercises the padding, trimming, alignment, case, digit, search, replace and split helpers on
 * fixed char buffers that they edit in place. The pad and trim helpers have bounds exported as
 * constants: text within a bound is processed, and text past it is left exactly as it was. Table
 * tests pair each input with the buffer contents expected afterwards, and other calls are checked
 * for return codes that report counts or refusal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "strhelp.h"

TEST(Pad, LeftAndRight) {
  struct Case {
    // Each case calls one of the four pad helpers, which share the form buffer plus target width.
    void (*fn)(char*, uint16_t);
    const char* in;
    // A width at or below the text's length, including 0, leaves the text unchanged, and so does a
    // width past the exported maximum.
    uint16_t width;
    const char* out;
  } cases[] = {
      {utlPadWithZero, "42", 5, "00042"},   {utlPadWithZero, "42", 2, "42"},
      {utlPadWithZero, "42", 0, "42"},      {utlPadWithSpace, "ab", 4, "  ab"},
      {utlPadWithZero, "", 3, "000"},       {utlRightPadZero, "42", 5, "42000"},
      {utlRightPadSpace, "ab", 4, "ab  "},  {utlRightPadSpace, "abcd", 3, "abcd"},
      {utlPadWithZero, "1", kUtlLeftPadMax, nullptr},
      {utlPadWithZero, "1", kUtlLeftPadMax + 1, "1"},      // beyond the bound: refused
      {utlRightPadZero, "1", kUtlRightPadMax + 1, "1"},
  };
  for (const auto& c : cases) {
    // Zeroed and wide enough for the widest padding case.
    char buf[600] = {0};
    std::strcpy(buf, c.in);
    c.fn(buf, c.width);
    // A null expected text marks the case checked by length alone: padding "1" to kUtlLeftPadMax
    // must give exactly that many characters.
    if (c.out)
      EXPECT_STREQ(buf, c.out) << c.in << "/" << c.width;
    else
      EXPECT_EQ(std::strlen(buf), c.width);
  }
  // The right pad accepts exactly its maximum, filling "7" out to kUtlRightPadMax characters.
  char wide[600] = "7";
  utlRightPadZero(wide, kUtlRightPadMax);
  EXPECT_EQ(std::strlen(wide), size_t{kUtlRightPadMax});
}

TEST(Trim, Table) {
  struct Case {
    int kind;  // 0 left, 1 right, 2 space, 3 utlTrimString
    char c;
    // Text made only of the trimmed character ends up empty in every mode.
    const char* in;
    const char* out;
  } cases[] = {
      {1, ' ', "a   ", "a"},  {1, ' ', "   ", ""},     {0, '0', "00120", "120"}, {0, '0', "000", ""},
      {2, ' ', "  a b  ", "a b"}, {2, ' ', "", ""},   {3, ' ', "    ", ""},     {3, ' ', " x ", "x"},
      {0, '*', "**", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    if (c.kind == 0) strTrimLeft(buf, c.c);
    if (c.kind == 1) strTrimRight(buf, c.c);
    if (c.kind == 2) strTrimSpace(buf);
    if (c.kind == 3) utlTrimString(buf);
    EXPECT_STREQ(buf, c.out) << c.kind << "[" << c.in << "]";
  }
}

TEST(Trim, BoundsAndCounts) {
  // Blanks one character past kUtlTrimMax with an 'x' in the middle: that text is left whole,
  // while the same text one blank shorter, within the bound, trims to "x".
  std::string longText(kUtlTrimMax + 1, ' ');
  longText[kUtlTrimMax / 2] = 'x';
  std::string copy = longText;
  strTrimSpace(&copy[0]);
  EXPECT_EQ(std::strlen(copy.c_str()), longText.size());  // over the bound: left alone
  std::string atBound = longText.substr(1);
  strTrimSpace(&atBound[0]);
  EXPECT_STREQ(atBound.c_str(), "x");

  // At most 48 blanks come off each end.
  std::string many = std::string(50, ' ') + "x" + std::string(50, ' ');
  utlTrimString(&many[0]);
  // Taking 48 of the 50 blanks from each side leaves two on each side.
  EXPECT_STREQ(many.c_str(), "  x  ");

  char pe[80] = "  ab  ";
  // Returns 0 on success and -1 for empty text or for text longer than kUtlPeTrimMax, which it
  // leaves unchanged.
  EXPECT_EQ(peTrimString(pe), 0);
  EXPECT_STREQ(pe, "ab");
  char empty[4] = "";
  EXPECT_EQ(peTrimString(empty), -1);
  std::string over(kUtlPeTrimMax + 1, ' ');
  EXPECT_EQ(peTrimString(&over[0]), -1);
  EXPECT_EQ(std::strlen(over.c_str()), over.size());
}

TEST(Align, ModesAndCapacity) {
  struct Case {
    int mode;
    // Six characters at width 4 leave "ef", padded after it in mode 0 and before it in mode 1; in
    // mode 2 "abc" gets three blanks in front and none after.
    uint16_t width;
    const char* in;
    const char* out;
  } cases[] = {
      {0, 4, "abcdef", "ef  "}, {1, 4, "abcdef", "  ef"}, {2, 8, "abc", "   abc"},
      {0, 3, "abcdef", "abcdef"},  // length a multiple of the width: nothing to do
      {0, 0, "abc", "abc"},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    // The last argument is the buffer capacity; 0 means the result fitted.
    EXPECT_EQ(utlAlignString(c.mode, c.width, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, c.out) << c.mode << c.width << c.in;
  }
  char small[6] = "abc";
  // Width 20 cannot fit a 6-byte buffer, so the call returns -1 and the text stays as it was.
  EXPECT_EQ(utlAlignString(2, 20, small, sizeof small), -1);
  EXPECT_STREQ(small, "abc");
}

TEST(Text, CaseDigitsAndVersion) {
  char up[] = "ab\xC7z1";
  // Only ASCII letters change; the byte 0xC7 passes through.
  utlMakeUpperStr(up);
  EXPECT_STREQ(up, "AB\xC7Z1");
  EXPECT_EQ(utlISAllIsNumber("0123"), 1);
  EXPECT_EQ(utlISAllIsNumber(""), 1);
  EXPECT_EQ(utlISAllIsNumber("12a"), 0);
  char out[32];
  // Keeps only the digits, in order, and stops after 19 of them.
  utlGetNumber("a1b2-3", out);
  EXPECT_STREQ(out, "123");
  utlGetNumber("12345678901234567890123", out);  // at most 19 digits
  EXPECT_STREQ(out, "1234567890123456789");
  uint32_t v = 0;
  // Dropping the dots gives both the number 123 and the text "123".
  RemovedotFromVersion("1.2.3", &v, out);
  EXPECT_EQ(v, 123u);
  EXPECT_STREQ(out, "123");
}

TEST(Search, FindAndCount) {
  const char* t = "abXabXab";
  EXPECT_EQ(utlMYstrstr(t, "Xa"), t + 2);
  EXPECT_EQ(utlMYstrstr(t, "zz"), nullptr);
  // Returns the n-th occurrence, here the third "ab" at offset 6; a count of 0 or an empty pattern
  // gives null.
  EXPECT_EQ(utlNstrstr(t, "ab", 3), t + 6);
  EXPECT_EQ(utlNstrstr(t, "ab", 4), nullptr);
  EXPECT_EQ(utlNstrstr(t, "ab", 0), nullptr);
  const char* aaaa = "aaaa";
  // Matches do not overlap, so "aaaa" holds "aa" only twice, at offsets 0 and 2.
  EXPECT_EQ(utlNstrstr(aaaa, "aa", 2), aaaa + 2);  // no overlaps
  EXPECT_EQ(utlNstrstr(aaaa, "aa", 3), nullptr);
  EXPECT_EQ(utlNstrstr(aaaa, "", 1), nullptr);
  // Returns 0 when the substring is found and 1 when it is not.
  EXPECT_EQ(isContain("hello", "ell"), 0);
  EXPECT_EQ(isContain("hello", "xyz"), 1);
}

TEST(Replace, TableOfCases) {
  struct Case {
    const char* in;
    const char* pat;
    const char* rep;
    int count;
    // The expected return value, the number of replacements. The search resumes after each
    // inserted replacement, so "aXb" with X to XX makes one change and "aaa" becomes six a's.
    const char* out;
  } cases[] = {
      {"aXbX", "X", "YY", 2, "aYYbYY"},
      {"aXb", "X", "XX", 1, "aXXb"},      // pattern inside its replacement: terminates
      {"aaa", "a", "aa", 3, "aaaaaa"},
      {"abc", "", "Z", 0, "abc"},         // empty pattern changes nothing
      {"abcabc", "abc", "", 2, ""},
      {"abc", "zz", "Y", 0, "abc"},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    EXPECT_EQ(ReplaceSubString(buf, c.pat, c.rep, sizeof buf), c.count) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST(Replace, RefusesWhatWouldOverflow) {
  char small[8] = "aXa";
  // Replacing X in "aXa" with 123456 gives 8 characters plus a NUL, more than the 8-byte buffer,
  // so the call returns -1 and changes nothing.
  EXPECT_EQ(ReplaceSubString(small, "X", "123456", sizeof small), -1);
  EXPECT_STREQ(small, "aXa");
  // A limit below the buffer size also applies: 600 X doubled to 1200 characters is refused in a
  // 4096-byte buffer, while 511 doubled to 1022 fits.
  std::string big(600, 'X');
  std::string buf = big;
  buf.resize(4096);
  EXPECT_EQ(ReplaceSubString(&buf[0], "X", "YY", buf.size()), -1);  // 1200 > 1023
  EXPECT_EQ(std::string(buf.c_str()), big);
  std::string fits(511, 'X');
  fits.resize(4096);
  EXPECT_EQ(ReplaceSubString(&fits[0], "X", "YY", fits.size()), 511);
  EXPECT_EQ(std::strlen(fits.c_str()), 1022u);
}

TEST(Text, RemoveSplitShift) {
  char t[] = "a--b--c";
  // Deletes every occurrence and returns its first argument; an empty pattern changes nothing.
  EXPECT_EQ(strremove(t, "--"), t);
  EXPECT_STREQ(t, "abc");
  char u[] = "abc";
  strremove(u, "");
  EXPECT_STREQ(u, "abc");

  char out[4];
  // Copies up to the delimiter and returns the length copied; without a delimiter it copies what
  // fits, three characters and a NUL.
  EXPECT_EQ(utl_str_split("12=34", '=', out, sizeof out), 2);
  EXPECT_STREQ(out, "12");
  EXPECT_EQ(utl_str_split("123456", '=', out, sizeof out), 3);  // cut to the buffer
  EXPECT_STREQ(out, "123");

  char s[] = "abcd";
  // Removes the character at the given index; an index equal to the length, 3 in "acd", changes
  // nothing.
  utlShiftArrayLeft(s, 1);
  EXPECT_STREQ(s, "acd");
  utlShiftArrayLeft(s, 3);
  EXPECT_STREQ(s, "acd");
  utlShiftArrayLeft(s, 2);
  EXPECT_STREQ(s, "ac");
}
