/*
 * Checks the code-page converters against expected bytes. ConvertIranSystem takes codes as hex
 * text: every one of the 256 codes, in upper and lower case, is checked against a range table, and
 * further tests check its vectors and its input and output limits. Digit-pair decoding for field
 * 61, the legacy converters and the in-place folds are checked on fixed vectors. UTF-8 input is
 * folded to Windows-1256 bytes by two routines. convertHex runs the hex converter into a
 * zero-filled buffer, so its result ends at the first zero byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "cp1256.h"

namespace {

using Bytes = std::string;

// The Iran System conversion table as published with the shop-name format:
// code ranges and their Windows-1256 output ("" drops the code).
struct Row {
  // Each row covers an inclusive range of codes. An empty out means the converter writes nothing
  // for those codes.
  int first, last;
  Bytes out;  // for runs of digits/ASCII the output is computed below
};
// The first row whose range holds c wins. Codes not in any row fall through to the digit rule and
// then to a plain copy: 0x85 gives "5", 0x41 gives "A", and 0x31 matches the 0x30-0x39 row, giving
// "". That is why "3132" converts to nothing in the Vectors test.
Bytes expectedIranSystem(int c) {
  static const Row rows[] = {
      {0x8A, 0x8A, "\xA1"}, {0x8B, 0x8B, "-"},    {0x8C, 0x8C, "\xBF"}, {0x8D, 0x8D, "\xC2"}, {0x8E, 0x8E, "\xC6"},
      {0x8F, 0x8F, "\xC1"}, {0x90, 0x91, "\xC7"}, {0x92, 0x93, "\xC8"}, {0x94, 0x95, "\x81"}, {0x96, 0x97, "\xCA"},
      {0x98, 0x99, "\xCB"}, {0x9A, 0x9B, "\xCC"}, {0x9C, 0x9D, "\x8D"}, {0x9E, 0x9F, "\xCD"}, {0xA0, 0xA1, "\xCE"},
      {0xA2, 0xA2, "\xCF"}, {0xA3, 0xA3, "\xD0"}, {0xA4, 0xA4, "\xD1"}, {0xA5, 0xA5, "\xD2"}, {0xA6, 0xA6, "\x8E"},
      {0xA7, 0xA8, "\xD3"}, {0xA9, 0xAA, "\xD4"}, {0xAB, 0xAC, "\xD5"}, {0xAD, 0xAE, "\xD6"}, {0xAF, 0xAF, "\xD8"},
      {0xB0, 0xDF, ""},     {0xE0, 0xE0, "\xD9"}, {0xE1, 0xE4, "\xDA"}, {0xE5, 0xE8, "\xDB"}, {0xE9, 0xEA, "\xDD"},
      {0xEB, 0xEC, "\xDE"}, {0xED, 0xEE, "\x98"}, {0xEF, 0xF0, "\x90"}, {0xF1, 0xF1, "\xE1"}, {0xF3, 0xF3, "\xE1"},
      {0xF2, 0xF2, "\xE1\xC7"}, {0xF4, 0xF5, "\xE3"}, {0xF6, 0xF7, "\xE4"}, {0xF8, 0xF8, "\xE6"},
      {0xF9, 0xFB, "\xE5"}, {0xFC, 0xFE, "\xED"}, {0x7F, 0x7F, " "}, {0xFF, 0xFF, " "}, {0x00, 0x1F, ""},
      {0x30, 0x39, ""},
  };
  for (const auto& r : rows)
    if (c >= r.first && c <= r.last) return r.out;
  // Code 0x80 + n gives the ASCII digit n, so 0x83 gives '3'.
  if (c >= 0x80 && c <= 0x89) return Bytes(1, static_cast<char>('0' + c - 0x80));
  return Bytes(1, static_cast<char>(c));  // 0x20-0x2F, 0x3A-0x7E
}

// The buffer must be zero-filled because the converter writes no terminator (see
// NoTerminatorAndBounds). The converter must also return the output pointer it was given.
Bytes convertHex(const std::string& hex, size_t outSize = 1024) {
  std::vector<char> out(outSize, 0);
  EXPECT_EQ(ConvertIranSystem(hex.c_str(), out.data()), out.data());
  return Bytes(out.data());
}

}  // namespace

TEST(IranSystem, All256CodesAgainstTheTable) {
  for (int c = 0; c < 256; ++c) {
    char hex[3];
    // Two hex digits and the terminator fill hex[3] exactly.
    std::snprintf(hex, sizeof hex, "%02X", c);
    EXPECT_EQ(convertHex(hex), expectedIranSystem(c)) << "code " << hex;
    std::snprintf(hex, sizeof hex, "%02x", c);  // lower-case hex reads the same
    EXPECT_EQ(convertHex(hex), expectedIranSystem(c)) << "code " << hex;
  }
}

TEST(IranSystem, Vectors) {
  struct Case {
    const char* hex;
    Bytes out;
  } cases[] = {{"90A4", "\xC7\xD1"}, {"F2", "\xE1\xC7"}, {"3132", ""}, {"8182", "12"},
               {"B5", ""},           {"7F", " "},        {"", ""},     {"41zz42", "AB"}};
  // "41zz42" gives "AB", so a pair that is not hex is skipped, and "" gives "".
  for (const auto& c : cases) EXPECT_EQ(convertHex(c.hex), c.out) << c.hex;
}

TEST(IranSystem, NoTerminatorAndBounds) {
  char out[16];
  // The buffer is prefilled with X's, so the check shows that only the two converted bytes are
  // written and no terminator follows them.
  std::strcpy(out, "XXXXXXX");
  ConvertIranSystem("90A4", out);
  EXPECT_STREQ(out, "\xC7\xD1XXXXX");  // the old tail stays

  // Codes beyond 400 are ignored.
  std::string many;
  // 400 codes of 0x41 followed by a 401st code of 0x42: the 0x42 must not appear in the result.
  for (int i = 0; i < 401; ++i) many += i == 400 ? "42" : "41";
  Bytes r = convertHex(many);
  EXPECT_EQ(r, Bytes(400, 'A'));
  // 400 lam-alef ligatures would need 800 bytes: cut at 400.
  std::string lamAlef;
  // Code F2 gives two bytes. The result must stop at kIranSystemMaxOut, and its first four bytes
  // are two whole pairs.
  for (int i = 0; i < 400; ++i) lamAlef += "F2";
  r = convertHex(lamAlef);
  EXPECT_EQ(r.size(), size_t{kIranSystemMaxOut});
  EXPECT_EQ(r.substr(0, 4), "\xE1\xC7\xE1\xC7");
}

TEST(Field61, DigitPairs) {
  struct Case {
    const char* in;
    int rc;
    const char* out;
  } cases[] = {
      {"8081", 0, "01"}, {"90", 0, "10"},  {"8980", 0, "90"}, {"", 0, ""},
      {"79", -1, "old"}, {"808", -1, "old"}, {"8a81", -1, "old"}, {"0080", -1, "old"},
  };
  // Every failing input returns -1 and leaves out holding "old": "79", the odd-length "808",
  // "8a81" and "0080". A valid pair 8X gives digit X, so "8980" gives "90".
  for (const auto& c : cases) {
    char out[64] = "old";
    EXPECT_EQ(unicodeToAscci(c.in, out), c.rc) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // kField61MaxDigits nines read as pairs of "99", each giving "19", so out needs
  // kField61MaxDigits + 1 bytes. One pair more than the limit fails and writes nothing.
  std::string longest(kField61MaxDigits, '9');  // every pair 99 gives two digits
  char out[kField61MaxDigits + 1];
  EXPECT_EQ(unicodeToAscci(longest.c_str(), out), 0);
  std::string nineteens;
  for (int i = 0; i < kField61MaxDigits / 2; ++i) nineteens += "19";
  EXPECT_EQ(std::string(out), nineteens);
  char keep[8] = "old";
  EXPECT_EQ(unicodeToAscci((longest + "80").c_str(), keep), -1);
  EXPECT_STREQ(keep, "old");
}

TEST(Legacy, KelvoPage) {
  struct Case {
    Bytes in, out;
  } cases[] = {
      {"\x01\x03\x1B", " ?."},
      {"\x25", " ?"},
      {"\x2B", "\r\n"},
      {"\x2E\x37\x38\x41", "0909"},
      {"\x42\x46\x48\x55\xBA", "\xC3\xC2\xC8\xC6\xC1"},
      {"\xBC\xD4\xD5\xEE", "bzAZ"},
      {"\xEF\xFF", ""},
  };
  for (const auto& c : cases) {
    char out[700];
    ConvertorKelvo(c.in.c_str(), out);
    EXPECT_EQ(Bytes(out), c.out);
  }
  // Each 0x2B gives "\r\n", so 400 of them would give 800 bytes; the result keeps 299 pairs, which
  // is 598 bytes.
  std::string crlf(400, '\x2B');  // 800 bytes of output, cut to the 600-byte work area
  char out[700];
  ConvertorKelvo(crlf.c_str(), out);
  EXPECT_EQ(std::strlen(out), 598u);  // whole pairs only
}

TEST(Legacy, ConvertUtf8Differences) {
  struct Case {
    Bytes in, out;
  } cases[] = {
      {"\x90\xA4", "\xD1\xC7"},  // reversed
      {"12", "21"},              // ASCII digits kept
      {"\x8A\x8C\x8E\x8F", "\xC6\xC2?,"},
      {"\xB5\xF9", "\xE6 "},
  };
  // convertUtf8 reverses its input, so even the ASCII digits "12" come out as "21".
  for (const auto& c : cases) {
    char out[16] = {0};
    convertUtf8(c.in.c_str(), out);
    EXPECT_EQ(Bytes(out), c.out);
  }
}

TEST(Legacy, InPlaceOneByteFold) {
  Bytes in = "(\x80\x89)\x8B\x94\x9C\xA6\xED\xEF\xF2\xF3\xFF\xB5";
  Bytes expect = ")09(\xDC\x95\x9D\xA6\xDF\xEF\xF2\xF1 \xB5";
  char buf[32];
  std::strcpy(buf, in.c_str());
  // Both in-place routines must turn the same input into the same bytes. Input longer than
  // kCodePageInPlaceMax returns -1 and leaves the first byte unchanged.
  EXPECT_EQ(ConvertIRSystem2_ISO8859(buf), 0);
  EXPECT_EQ(Bytes(buf), expect);
  std::strcpy(buf, in.c_str());
  EXPECT_EQ(ConvertCp12562UTF8(buf), 0);
  EXPECT_EQ(Bytes(buf), expect);
  std::string over(kCodePageInPlaceMax + 1, '\x80');
  EXPECT_EQ(ConvertIRSystem2_ISO8859(&over[0]), -1);
  EXPECT_EQ(over[0], '\x80');
}

TEST(Legacy, EveryOtherDigit) {
  int32_t v[8] = {0};
  // The call returns how many values it stored, here 3 from "1x2y3", and 0 for an empty string.
  EXPECT_EQ(convert("1x2y3", v), 3);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(convert("", v), 0);
}

TEST(Utf8Fold, SixtyEntryTable) {
  // Every letter of the table, in UTF-8, against the code page's own byte.
  const uint16_t letters[] = {0x0627, 0x0628, 0x067E, 0x062A, 0x062B, 0x062C, 0x0686, 0x062D, 0x062E, 0x062F,
                              0x0630, 0x0631, 0x0632, 0x0698, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638,
                              0x0639, 0x063A, 0x0641, 0x0642, 0x0643, 0x06AF, 0x0644, 0x0645, 0x0646, 0x0647,
                              0x0648, 0x0649, 0x064A, 0x06CC, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626};
  for (uint16_t cp : letters) {
    // Builds the two-byte UTF-8 form of cp: 0x0627 gives 0xC0|0x18 = 0xD8, then 0x80|0x27 = 0xA7.
    // Each letter must give exactly one byte, equal to Cp1256FromCodePoint(cp, 1).
    uint8_t in[2] = {static_cast<uint8_t>(0xC0 | (cp >> 6)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    uint8_t out[4];
    // n starts at -1, so a call that never sets the count fails the ASSERT.
    int n = -1;
    convert_Utf8ToCp1256(in, 2, out, &n);
    ASSERT_EQ(n, 1) << std::hex << cp;
    EXPECT_EQ(out[0], Cp1256FromCodePoint(cp, 1)) << std::hex << cp;
  }
  // Digits of both sets, keheh left as it is, ASCII copied.
  Bytes in = "\xD9\xA1\xDB\xB2\xDA\xA9" "a";
  uint8_t out[16];
  int n = 0;
  convert_Utf8ToCp1256(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), out, &n);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), static_cast<size_t>(n)), "12\xDA\xA9" "a");
}

TEST(Utf8Fold, PersianStringMap) {
  // "سلام ۱۲" plus a keheh and a 3-byte character.
  Bytes in = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xDB\xB1\xDB\xB2\xDA\xA9\xE2\x82\xAC";
  uint8_t out[64];
  mapUTF8ToPersianString(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), out);
  // The output is compared as a C string, so it must be zero-terminated. Per the expected bytes,
  // the trailing 3-byte character comes out as three spaces.
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(out)), "\xD3\xE1\xC7\xE3 12\x98   ");
  // A second byte the code page has no letter for is dropped; a cut sequence too.
  Bytes odd = "\xDB\x80x\xD8";
  mapUTF8ToPersianString(reinterpret_cast<const uint8_t*>(odd.data()), static_cast<int>(odd.size()), out);
  // Per the expected output, the unknown letter, the 'x' and the cut sequence together leave a
  // single space.
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(out)), " ");
}
