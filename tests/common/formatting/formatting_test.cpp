/*
 * Tests for the text helpers in formatting.h: amount grouping, leading-zero removal, masks for
 * card, mobile and IBAN numbers, reversal, addition of digit strings, digit sums and shortening.
 * Each test feeds fixed inputs and compares the whole output. Most tests also check empty, too
 * short or too long input, and that a refused call leaves its output as it was. The last test runs
 * several helpers a second time with the output written over the input, and expects the same text
 * as with separate buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formatting.h"

// Example: "001234567" loses its leading zeros to "1234567", and a comma goes before each group of
// three from the right, giving "1,234,567". An empty or all-zero amount comes out as "0".
TEST(Amount, DisplayForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0", "0"}, {"000", "0"}, {"", "0"}, {"100", "100"}, {"1000", "1,000"}, {"1500", "1,500"},
      {"1234567", "1,234,567"}, {"001234567", "1,234,567"}, {"987654321", "987,654,321"},
      {"000000012000", "12,000"}, {"12", "12"},
  };
  for (const auto& c : cases) {
    char out[64];
    utlFormatAmountSring(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // The longest amount fits the 59-byte form; one digit more is refused.
  std::string max(kUtlAmountDigitsMax, '9');
  char out[64];
  utlFormatAmountSring(max.c_str(), out);
  // With n digits the form has n digits plus (n - 1) / 3 commas. For 7 digits that is 7 + 2 = 9,
  // as in "1,234,567".
  EXPECT_EQ(std::strlen(out), size_t{kUtlAmountDigitsMax + (kUtlAmountDigitsMax - 1) / 3});
  EXPECT_LE(std::strlen(out), 58u);
  // One digit over kUtlAmountDigitsMax must give an empty string, not an amount cut short.
  utlFormatAmountSring((max + "9").c_str(), out);
  EXPECT_STREQ(out, "");
}

TEST(Amount, RemoveLeadingZeros) {
  // Thirty characters plus the NUL fill the 31-byte field. Only the leading zeros go; the trailing
  // ones stay.
  char field[31] = "000000000000000000000001234500";
  char out[32] = {0};
  utlRemoveLeadingZeros(field, out);
  EXPECT_STREQ(out, "1234500");
  char shortField[31] = "0042";  // stops after the NUL
  std::memset(out, 0, sizeof out);
  utlRemoveLeadingZeros(shortField, out);
  EXPECT_STREQ(out, "42");
  char zeros[31];
  std::memset(zeros, '0', 30);
  zeros[30] = '\0';
  std::memset(out, 0, sizeof out);
  // An all-zero field gives an empty string here, where the amount form above gives "0".
  utlRemoveLeadingZeros(zeros, out);
  EXPECT_STREQ(out, "");
}

// Every case expects 12 characters: the first six digits, two stars and the last four. With ten
// digits or fewer that shape would show every digit, so all twelve are stars.
TEST(Masks, CardNumberShowsFirstSixLastFourOnly) {
  struct Case {
    const char* pan;
    const char* out;
  } cases[] = {
      {"6037991234567890", "603799**7890"},
      {"6037991234567890123", "603799**0123"},
      {"12345678901", "123456**8901"},
      {"1234567890", "************"},  // would show every digit: shows none
      {"1", "************"},
  };
  for (const auto& c : cases) {
    char out[32];
    // Filling with 'x' first makes a missing terminator or a stray byte show up in the compared
    // string.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(FormatCardPAN(c.pan, out), 12) << c.pan;
    EXPECT_STREQ(out, c.out) << c.pan;
    // No run of digits beyond the first six and the last four ever appears.
    size_t digits = 0;
    for (const char* p = out; *p; ++p) digits += (*p >= '0' && *p <= '9');
    EXPECT_LE(digits, 10u);
  }
  // An empty number returns 0 and must not touch the output.
  char out[4] = "abc";
  EXPECT_EQ(FormatCardPAN("", out), 0);
  EXPECT_STREQ(out, "abc");
}

TEST(Masks, MobileAndIban) {
  struct Case {
    const char* in;
    const char* out;
  } mobiles[] = {{"09121234567", "0912***4567"}, {"091", " 091***091"}};
  for (const auto& c : mobiles) {
    char out[16];
    // The return is compared with the length of the expected text, so it counts the bytes written
    // without the NUL.
    EXPECT_EQ(FormatMobileNo(c.in, out), static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char none[4] = "zz";
  EXPECT_EQ(FormatMobileNo("", none), 0);
  EXPECT_STREQ(none, "zz");

  struct Iban {
    const char* in;
    const char* trimmed;
    const char* out;
  } ibans[] = {
      {"  IR820540102680020817909002  ", "IR820540102680020817909002", "5028*200"},
      {"IR1234", "IR1234", "4321*432"},
      {"IR12", "IR12", "  21*21R"},
  };
  for (const auto& c : ibans) {
    char iban[64];
    // FormatIban gets a writable copy because it trims the blanks around the IBAN in place. Every
    // case here expects an 8-byte mask.
    std::strcpy(iban, c.in);
    char out[16];
    EXPECT_EQ(FormatIban(iban, out), 8) << c.in;
    EXPECT_STREQ(iban, c.trimmed);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char blank[8] = "   ";
  char out[8] = "keep";
  // An all-blank IBAN returns 0 and leaves the output as it was.
  EXPECT_EQ(FormatIban(blank, out), 0);
  EXPECT_STREQ(out, "keep");
}

TEST(Masks, ReverseDorvanPan) {
  char out[32];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(ReverseDorvanPAN("6037991234567890", out), 12);
  EXPECT_STREQ(out, "7890**991234");
  for (int i = 12; i <= 16; ++i) EXPECT_EQ(out[i], 0) << i;  // zero bytes up to the number's length
  // An 11-digit number is refused with 0 and an emptied output, while FormatCardPAN masks the same
  // number.
  EXPECT_EQ(ReverseDorvanPAN("12345678901", out), 0);
  EXPECT_STREQ(out, "");
}

TEST(Reverse, WholeTextAndDigitRuns) {
  char t[] = "abc";
  strReverse(t);
  EXPECT_STREQ(t, "cba");
  char e[] = "";
  strReverse(e);
  EXPECT_STREQ(e, "");
  // A text exactly kUtlReverseMax long is reversed, so its last 'b' moves to the front. One byte
  // longer is left as it was.
  std::string atMax(kUtlReverseMax, 'a');
  atMax.back() = 'b';
  strReverse(&atMax[0]);
  EXPECT_EQ(atMax[0], 'b');
  std::string over(kUtlReverseMax + 1, 'a');
  over.back() = 'b';
  strReverse(&over[0]);  // beyond the bound: left alone
  EXPECT_EQ(over.back(), 'b');

  char n[] = "ab123cd45e6";
  // Only runs of digits are reversed in place: "123" becomes "321", "45" becomes "54", and the
  // lone "6" stays.
  utlCorrectNumbers(n);
  EXPECT_STREQ(n, "ab321cd54e6");
  // These are kUtlDigitRunMax ones followed by a 2, one digit over the bound. Reversing the run
  // would have moved the 2 to its start.
  std::string longRun = "x" + std::string(kUtlDigitRunMax, '1') + "2";
  utlCorrectNumbers(&longRun[0]);
  EXPECT_EQ(longRun.back(), '2');  // a run over 99 digits is left alone
}

TEST(Arithmetic, AddDigitStrings) {
  struct Case {
    const char* a;
    const char* b;
    const char* sum;
  } cases[] = {{"5", "995", "1000"}, {"999", "1", "1000"}, {"0", "0", "0"},
               {"123", "877", "1000"}, {"120000", "5000", "125000"}, {"", "7", "7"}};
  // Carries run through every column, so 5 + 995 gives 1000. An empty operand counts as zero.
  for (const auto& c : cases) {
    char out[64];
    EXPECT_EQ(peAddTwoString(c.a, c.b, out), 1);
    EXPECT_STREQ(out, c.sum) << c.a << "+" << c.b;
  }
  // The sum may be written over either operand.
  char a[64] = "999999";
  // Writing over an operand works even when the sum is longer than that operand, here 6 digits
  // growing to 7.
  EXPECT_EQ(peAddTwoString(a, "1", a), 1);
  EXPECT_STREQ(a, "1000000");
  char b[64] = "45";
  EXPECT_EQ(peAddTwoString("55", b, b), 1);
  EXPECT_STREQ(b, "100");
  char self[64] = "5";
  EXPECT_EQ(peAddTwoString(self, self, self), 1);
  EXPECT_STREQ(self, "10");
  // 51 nines plus 1: 52 digits.
  std::string nines(kUtlAddDigitsMax, '9');
  // kUtlAddDigitsMax nines plus 1 carries into one more digit, so the sum may be one digit longer
  // than the longest operand allowed.
  char big[64];
  EXPECT_EQ(peAddTwoString(nines.c_str(), "1", big), 1);
  EXPECT_EQ(std::string(big), "1" + std::string(kUtlAddDigitsMax, '0'));
  char keep[64] = "old";
  // An operand over the bound or with a non-digit returns 0 and leaves the output unchanged.
  EXPECT_EQ(peAddTwoString((nines + "9").c_str(), "1", keep), 0);
  EXPECT_EQ(peAddTwoString("12a", "1", keep), 0);
  EXPECT_STREQ(keep, "old");
}

TEST(Arithmetic, DigitSumAndShorten) {
  EXPECT_EQ(gCalcNumberDigitSum(1234), 10u);
  EXPECT_EQ(gCalcNumberDigitSum(0), 0u);
  // The largest 32-bit value has digits 4+2+9+4+9+6+7+2+9+5 = 57.
  EXPECT_EQ(gCalcNumberDigitSum(4294967295u), 57u);
  char t[64] = "abcdefghijklmnopqrstuvwxyz0123";
  // The 30-character text is cut to 22 characters plus "...", 25 in all. The short text below
  // stays whole.
  EXPECT_EQ(UtlShortenString(t, 0, sizeof t), 0);
  EXPECT_STREQ(t, "abcdefghijklmnopqrstuv...");
  char s[64] = "short";
  EXPECT_EQ(UtlShortenString(s, 0, sizeof s), 0);
  EXPECT_STREQ(s, "short");
  char g[29] = "abcdefghijklmnopqrstuvwxyz";  // 26 characters, extra 10: grows past the buffer
  EXPECT_EQ(UtlShortenString(g, 10, sizeof g), -1);
  EXPECT_STREQ(g, "abcdefghijklmnopqrstuvwxyz");
}

TEST(Aliasing, OutputMayBeTheInputBuffer) {
  // Each helper gives the same text whether it writes to a buffer of its own
  // or over its input.
  struct Case {
    const char* name;
    const char* in;
    // Capture-less lambdas convert to this function pointer type, which also lets each case drop
    // its helper's return value.
    void (*fn)(const char* in, char* out);
  } cases[] = {
      {"amount", "0001234567", [](const char* i, char* o) { utlFormatAmountSring(i, o); }},
      {"card", "6037991234567890", [](const char* i, char* o) { FormatCardPAN(i, o); }},
      {"card11", "12345678901", [](const char* i, char* o) { FormatCardPAN(i, o); }},
      {"mobile", "09121234567", [](const char* i, char* o) { FormatMobileNo(i, o); }},
      {"iban", "IR820540102680020817909002", [](const char* i, char* o) { FormatIban(const_cast<char*>(i), o); }},
      {"dorvan", "6037991234567890", [](const char* i, char* o) { ReverseDorvanPAN(i, o); }},
      {"add", "999", [](const char* i, char* o) { peAddTwoString(i, i, o); }},
  };
  for (const auto& c : cases) {
    // The aliased run gets its own copy of the input, since the call writes over it.
    char in[64], separate[64] = {0}, same[64] = {0};
    std::strcpy(in, c.in);
    c.fn(in, separate);
    std::strcpy(same, c.in);
    c.fn(same, same);
    EXPECT_STREQ(same, separate) << c.name;
  }
}
