/*
 * Checks hex and packed-decimal conversions: character classification, hex text to bytes and back,
 * the several text-to-byte variants, decimal and hex numbers, and BCD packing and unpacking with
 * pad nibbles. Byte results are compared as uppercase hex text from the local hex helper, so each
 * expected value reads as the bytes it names. Several cases write a conversion's output over its
 * own input buffer, and those cases pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hexbcd.h"

namespace {
// Renders n bytes as uppercase two-digit hex, so {0x1A, 0x2B} becomes "1A2B".
std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char t[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(t, sizeof t, "%02X", b[i]);
    s += t;
  }
  return s;
}
}  // namespace

TEST(HexChars, ClassifyEveryByte) {
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    int expect = -1;
    if (c >= '0' && c <= '9') expect = c - '0';
    if (c >= 'a' && c <= 'f') expect = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expect = c - 'A' + 10;
    EXPECT_EQ(hexCharToInt(ch), expect) << c;
    // Same as hexCharToInt, except a non-hex character gives 0 instead of -1.
    EXPECT_EQ(hexCharToBin(ch), expect < 0 ? 0 : expect) << c;
    // HexValue maps digits and uppercase A to F to 0..15, but gives 'X' for lowercase a to f as
    // well as for every non-hex byte.
    int upper = (c >= 'a' && c <= 'f') ? 'X' : (expect < 0 ? 'X' : expect);
    EXPECT_EQ(HexValue(ch), upper) << c;
  }
  EXPECT_EQ(binCharToHex(0), '0');
  EXPECT_EQ(binCharToHex(10), 'A');
  EXPECT_EQ(binCharToHex(0x1F), 'F');  // only the low nibble counts
}

TEST(HexText, PackAndUnpack) {
  uint8_t b[8] = {0};
  // The length is in characters, so 4 characters fill 2 bytes; mixed case is accepted.
  hex2bin("1a2B", b, 4);
  EXPECT_EQ(hex(b, 2), "1A2B");
  uint8_t keep[2] = {0x55, 0x55};
  hex2bin("123", keep, 3);  // odd length writes nothing
  EXPECT_EQ(hex(keep, 2), "5555");

  // The text may be written over the bytes it comes from.
  char buf[8] = {0x1A, 0x2B, 'z', 'z', 'z', 'z', 'z', 'z'};
  // Two bytes become four characters written from the start of the same buffer; the trailing "zz"
  // shows nothing after them changes.
  binStrToHex(reinterpret_cast<uint8_t*>(buf), buf, 2);
  EXPECT_EQ(std::string(buf, 6), "1A2Bzz");  // no NUL written

  char text[8];
  const uint8_t two[] = {0x1A, 0x2B};
  EXPECT_EQ(utlHex2Asc(text, two, 2), 1);
  EXPECT_STREQ(text, "1A2B");

  // The pairs "0a", "Ff" and "1G" give 0A, FF and 01.
  EXPECT_EQ(utlAsc2Hex(b, "0aFf1G", 6), 1);
  EXPECT_EQ(hex(b, 3), "0AFF01");  // a pair reads up to its first non-hex character

  uint16_t count = 0;
  // The odd last digit goes into a high nibble with a zero low nibble, so "ABC" packs as AB C0,
  // and count comes back as 1.
  ASCII2HEX("ABC", 3, b, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(hex(b, 2), "ABC0");
}

TEST(HexText, StringToBytesVariants) {
  struct Case {
    const char* in;
    std::string bytes;
  } cases[] = {{"ABC", "0ABC"}, {"003", "0003"}, {"ff00", "FF00"}, {"", ""}, {"7", "07"}};
  for (const auto& c : cases) {
    uint8_t b[8];
    int n = hex_string_to_bytes(c.in, b);
    EXPECT_EQ(hex(b, static_cast<size_t>(n)), c.bytes) << c.in;
  }
  uint8_t b[4];
  hexStringToBytes("a1B2", b);
  EXPECT_EQ(hex(b, 2), "A1B2");

  char t1[] = "a1b2c";  // odd last digit takes F
  // Converts in place to A1, B2 and CF, followed by a zero byte.
  EXPECT_EQ(utlHexString2byte(t1), 3);
  EXPECT_EQ(hex(reinterpret_cast<uint8_t*>(t1), 4), "A1B2CF00");
  char t2[] = "12G4";  // stops at the first bad pair
  EXPECT_EQ(utlHexString2byte(t2), 1);
  EXPECT_EQ(hex(reinterpret_cast<uint8_t*>(t2), 2), "1200");
  char t3[] = "aB12g4cd";  // the text past the terminator stays, upper-cased
  EXPECT_EQ(utlHexString2byte(t3), 2);
  EXPECT_EQ(hex(reinterpret_cast<uint8_t*>(t3), 8), "AB12003247344344");

  // Six characters give three bytes, copied nibble for nibble, including the hex digits A and F.
  hex_to_bcd("1234AF", b, 6);
  EXPECT_EQ(hex(b, 3), "1234AF");

  char dec[24];
  hex_to_decimal("ff", dec);
  EXPECT_STREQ(dec, "255");
  // 1F4 is 1 × 256 + 15 × 16 + 4 = 500.
  EXPECT_EQ(utlHexadecimalToDecimal("1F4"), 500);
}

TEST(HexText, DecimalToHexAndPower) {
  struct Case {
    long v;
    // The return value is the number of hex digits written, with no leading zeros; 0, negative
    // values and values above 0xFFFF write none.
    const char* out;
  } cases[] = {{255, "FF"}, {0xFFFF, "FFFF"}, {1, "1"}, {0, ""}, {-5, ""}, {0x10000, ""}};
  for (const auto& c : cases) {
    char out[5] = {0};
    int n = utlConvertDecimalToHex(c.v, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out) << c.v;
  }
  EXPECT_EQ(power(2, 10), 1024);
  EXPECT_EQ(power(7, 0), 1);
  // A negative exponent gives 1, the same as exponent 0.
  EXPECT_EQ(power(7, -2), 1);
}

TEST(Bcd, PackTable) {
  struct Case {
    const char* digits;
    int count, left, fpad;
    // left puts the pad nibble in front of an odd count and fpad makes it F instead of 0, so "123"
    // packs as 01 23, 12 30, F1 23 or 12 3F.
    std::string bytes;
  } cases[] = {
      {"123", 3, 1, 0, "0123"}, {"123", 3, 0, 0, "1230"}, {"123", 3, 1, 1, "F123"},
      {"123", 3, 0, 1, "123F"}, {"1234", 4, 1, 1, "1234"}, {"1234", 4, 0, 0, "1234"},
      {"7", 1, 1, 0, "07"},     {"7", 1, 0, 1, "7F"},
  };
  for (const auto& c : cases) {
    uint8_t out[4];
    // Filling with 0xEE shows that the pad nibble is written, not left over from the buffer.
    std::memset(out, 0xEE, sizeof out);
    utlASCII_BCD_FPad(out, c.digits, c.count, c.left, c.fpad);
    EXPECT_EQ(hex(out, static_cast<size_t>((c.count + 1) / 2)), c.bytes) << c.digits << c.count << c.left << c.fpad;
    // utlASCIIToBCD must give the same bytes as the zero-padded cases.
    if (!c.fpad) {
      uint8_t twin[4];
      utlASCIIToBCD(twin, c.digits, c.count, c.left);
      EXPECT_EQ(hex(twin, static_cast<size_t>((c.count + 1) / 2)), c.bytes);
    }
  }
}

TEST(Bcd, UnpackRoundTripsEveryShape) {
  const char* digits = "9081726354";
  for (int count = 1; count <= 10; ++count)
    for (int left = 0; left <= 1; ++left) {
      uint8_t packed[6];
      utlASCII_BCD(packed, digits, count, left);
      char out[16];
      std::memset(out, 'x', sizeof out);
      // Returns a pointer just past the count digits and terminates the text, so none of the 'x'
      // fill shows through.
      char* end = utlBCDtoStrData(out, packed, count, left);
      EXPECT_EQ(end - out, count);
      EXPECT_EQ(std::string(out), std::string(digits, static_cast<size_t>(count))) << count << left;
      char raw[16];
      std::memset(raw, 'x', sizeof raw);
      EXPECT_EQ(utlbcd2asc(raw, packed, count, left) - raw, count);
      EXPECT_EQ(raw[count], 'x');  // no NUL from the plain twin
    }
  const uint8_t b[] = {0x01, 0x23};
  char out[8];
  // With left set the first nibble is padding, so 01 23 with count 3 reads as "123".
  utlBCDtoString(out, b, 3, 1);
  EXPECT_STREQ(out, "123");
}

TEST(Bcd, ByteAndIntChecks) {
  int32_t v = -7;
  // Each nibble must be a decimal digit: 0x59 reads as 59, while 0x5A and 0xA0 are refused with
  // -1.
  EXPECT_EQ(convertBcdToByte(0x59, &v), 0);
  EXPECT_EQ(v, 59);
  EXPECT_EQ(convertBcdToByte(0x5A, &v), -1);
  EXPECT_EQ(convertBcdToByte(0xA0, &v), -1);
  const uint8_t good[] = {0x20, 0x24}, bad[] = {0x20, 0x2F};
  // Two packed bytes 20 24 read as the number 2024; the single bad nibble in 2F refuses the whole
  // value.
  EXPECT_EQ(convertBcdToInt(good, &v), 0);
  EXPECT_EQ(v, 2024);
  EXPECT_EQ(convertBcdToInt(bad, &v), -1);
  uint8_t w[2];
  // The high byte is stored first.
  utlWORDtoChar(w, 0x1234);
  EXPECT_EQ(hex(w, 2), "1234");
  uint8_t c[3];
  copy_bcd_to_string(good, 2, c);
  EXPECT_EQ(hex(c, 2), "2024");
}

TEST(HexText, HexOfBytesOverTheirOwnBuffer) {
  char buf[8] = {0x1A, 0x2B, 0x3C};
  // Three bytes become six characters and a NUL in the same 8-byte buffer.
  EXPECT_EQ(utlHex2Asc(buf, reinterpret_cast<uint8_t*>(buf), 3), 1);
  EXPECT_STREQ(buf, "1A2B3C");
}
