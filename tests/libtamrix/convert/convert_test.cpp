// Checksums against their published check values, conversions and file
// wrappers.
#include <cstdlib>
#include <cstring>

#include "../tamrix_fixture.h"
#include "tamrix.h"

namespace {

// The terminator of the literal is never passed: each checksum call gives a length of 9, so only
// the nine digits are summed.
const unsigned char kCheck[] = "123456789";

TEST(TamrixChecksum, PublishedCheckValuesOf123456789) {
  struct Row {
    const char* name;
    int (*fn)(const unsigned char*, int);
    unsigned want;
  };
  // CRC catalogue check values: CRC-8 reflected 0x07 (init FF, xorout FF and
  // init 0), CRC-16/USB, CRC-32/ISO-HDLC; LRC is the XOR of the digits.
  const Row rows[] = {{"lrc", qd_getlrc, 0x31},     {"crc", qd_crc, 0x2F},          {"crc8", qd_crc8, 0x20},
                      {"crc16", qd_crc16, 0xB4C8}, {"crc32", qd_crc32, 0xCBF43926u}};
  // The int result is cast to unsigned so that a CRC-32 above INT_MAX, such as 0xCBF43926,
  // compares equal to its row.
  for (const auto& r : rows) EXPECT_EQ(static_cast<unsigned>(r.fn(kCheck, 9)), r.want) << r.name;
  EXPECT_STREQ(_tamrix_version(), "V1.1.6");
}

TEST(TamrixConvert, HexAndBcdPacking) {
  unsigned char out[4] = {0};
  // With flag 1 an odd digit count is padded on the left ("123" gives 0x01 0x23); with flag 0 it
  // is padded on the right with F (0x12 0x3F).
  ASSERT_EQ(Ex_Str_AscToHex("123", 3, 1, out), 0);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0x23);
  ASSERT_EQ(Ex_Str_AscToHex("123", 3, 0, out), 0);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0x3F);
  // Lower-case hex digits are accepted as well as upper-case.
  ASSERT_EQ(Ex_Str_AscToHex("aF", 2, 0, out), 0);
  EXPECT_EQ(out[0], 0xAF);
  EXPECT_EQ(Ex_Str_AscToHex(nullptr, 2, 0, out), -1);

  char text[8];
  const unsigned char b[2] = {0x01, 0x23};
  // Three nibbles with flag 1 skip the leading pad nibble and give "123"; with flag 0 they are
  // read from the first nibble and give "012".
  ASSERT_EQ(Ex_Str_HexToAsc(b, 3, 1, text), 0);
  EXPECT_STREQ(text, "123");
  ASSERT_EQ(Ex_Str_HexToAsc(b, 3, 0, text), 0);
  EXPECT_STREQ(text, "012");

  int len = 0;
  // Eight decimal digits fill four BCD bytes; 100000000 has nine digits and is rejected.
  ASSERT_EQ(Ex_IntTo4Bcd(out, &len, 12345678), 0);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::memcmp(out, "\x12\x34\x56\x78", 4), 0);
  EXPECT_EQ(Ex_IntTo4Bcd(out, &len, 100000000), -1);
  const unsigned char amt[6] = {0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
  // The six BCD bytes read as the digits 000000012345, which is 12345.
  EXPECT_EQ(Ex_BcdtoUint64(amt, 6), 12345u);
  int v = 0;
  EXPECT_EQ(Ex_Str_BcdToByte(0x99, &v), 0);
  EXPECT_EQ(v, 99);
  // A nibble above 9 fails in either position: the low one in 0x1A, the high one in 0xA0.
  EXPECT_EQ(Ex_Str_BcdToByte(0x1A, &v), -1);
  EXPECT_EQ(Ex_Str_BcdToByte(0xA0, &v), -1);
}

TEST(TamrixConvert, IntegersBigAndLittleEndian) {
  unsigned char b[4];
  // IntToChar4 writes big-endian and IntToC4 writes little-endian; the test checks the value
  // returned by Char4ToInt, not the one stored through v.
  Ex_Str_IntToChar4(b, 0x01020304);
  EXPECT_EQ(std::memcmp(b, "\x01\x02\x03\x04", 4), 0);
  uint32_t v = 0;
  EXPECT_EQ(Ex_Str_Char4ToInt(&v, b), 0x01020304u);
  Ex_Str_IntToC4(b, 0x01020304);
  EXPECT_EQ(std::memcmp(b, "\x04\x03\x02\x01", 4), 0);
  EXPECT_EQ(C4ToInt(b), 0x01020304u);
  unsigned char two[2] = {9, 9};
  Ex_Str_IntToChar2(two, 70000);  // too large: untouched
  EXPECT_EQ(two[0], 9);
  Ex_Str_IntToChar2(two, 0x1234);
  // Char2ToInt still returns the value when its output pointer is null.
  EXPECT_EQ(Ex_Str_Char2ToInt(nullptr, two), 0x1234u);
}

TEST(TamrixConvert, CountersDatesAndAmounts) {
  char c[8] = "999999";
  // Incrementing wraps 999999 to 000001, so zero is skipped; a seven-digit counter is refused.
  ASSERT_EQ(Ex_Str_IncOne(c), 0);
  EXPECT_STREQ(c, "000001");
  char big[8] = "1234567";
  EXPECT_EQ(Ex_Str_IncOne(big), -1);

  // The BCD dates are checked for leap years: 24 allows 29 February, 23 does not, and month 13 is
  // invalid.
  const unsigned char leap[3] = {0x24, 0x02, 0x29}, noLeap[3] = {0x23, 0x02, 0x29}, badMonth[3] = {0x24, 0x13, 0x01};
  EXPECT_EQ(Valid_YYMMDD(leap), 0);
  EXPECT_EQ(Valid_YYMMDD(noLeap), -1);
  EXPECT_EQ(Valid_YYMMDD(badMonth), -1);

  char out[32] = {0};
  // The input digits are minor units with two decimals, so "12345" gives 123.45 and "5" gives
  // 0.05.
  Ex_ConvInputAmount("12345", out);
  EXPECT_STREQ(out, "123.45");
  char out2[32] = {0};
  Ex_ConvInputAmount("5", out2);
  EXPECT_STREQ(out2, "0.05");
  char dis[32] = {0};
  const unsigned char amt[6] = {0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
  DisAmouont(amt, 6, dis);
  EXPECT_STREQ(dis, "123.45");

  // Amounts past 2^31 rials keep their value.
  EXPECT_EQ(AmoutStrToLongint("5000000000"), 5000000000LL);
  // Twelve nines exceed 32 bits, so the result is only correct if parsing is done in 64 bits.
  EXPECT_EQ(IntervorCharToInt("999999999999"), 999999999999LL);
  char field[13] = {0};
  // The return value is the field width: 5000000000 is zero-padded to twelve characters.
  EXPECT_EQ(LongintToAmoutStr(field, 5000000000LL), 12);
  EXPECT_STREQ(field, "005000000000");

  char pan[32];
  int plen = 0;
  // Sixteen digits are grouped in fours, and the three spaces make the length 19.
  ASSERT_EQ(Ex_ConvPanDis("1234567890123456", pan, &plen), 0);
  EXPECT_STREQ(pan, "1234 5678 9012 3456");
  EXPECT_EQ(plen, 19);
  char date[16] = {0};
  // YYMMDD becomes 20YY/MM/DD; a five-character input is rejected.
  EXPECT_EQ(Ex_ConvertDate("240131", date), 0);
  EXPECT_STREQ(date, "2024/01/31");
  EXPECT_EQ(Ex_ConvertDate("24013", date), -1);
  // The result is in hundredths, and decimals past the second are truncated: 12.345 gives 1234.
  EXPECT_EQ(String2Int_Float("1.5"), 150);
  EXPECT_EQ(String2Int_Float("12.345"), 1234);
  char it[40];
  EXPECT_STREQ(Ex_Str_myitoa(-255, it, 10), "-255");
  EXPECT_STREQ(Ex_Str_myitoa(255, it, 16), "FF");
  // The result is a character, '1' or '0'; an octet of 256 and a three-part address are both
  // refused.
  EXPECT_EQ(ValidateIP("192.168.1.255"), '1');
  EXPECT_EQ(ValidateIP("192.168.1.256"), '0');
  EXPECT_EQ(ValidateIP("1.2.3"), '0');
}

// Amount texts end in a terminator even in a buffer that held something else.
TEST(TamrixConvert, AmountTextsAreTerminated) {
  struct Case {
    const char* digits;
    const char* want;
  };
  // An empty input still gives "0.00", and seven digits give 12345.67.
  const Case kCases[] = {{"", "0.00"}, {"5", "0.05"}, {"12", "0.12"}, {"123", "1.23"}, {"1234567", "12345.67"}};
  for (const Case& c : kCases) {
    char out[32];
    // Filling the buffer with X makes a missing terminator show up as trailing X characters in the
    // compared string.
    std::memset(out, 'X', sizeof out);
    Ex_ConvInputAmount(c.digits, out);
    EXPECT_STREQ(out, c.want) << c.digits;
  }
  const unsigned char amt[6] = {0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
  char dis[32];
  std::memset(dis, 'X', sizeof dis);
  DisAmouont(amt, 6, dis);
  EXPECT_STREQ(dis, "123.45");
  char stripped[32];
  std::memset(stripped, 'X', sizeof stripped);
  // Leading zeros are stripped, but an all-zero input keeps a single "0".
  ASSERT_EQ(ConvetAmoutToDis("000120", stripped), 0);
  EXPECT_STREQ(stripped, "120");
  std::memset(stripped, 'X', sizeof stripped);
  ASSERT_EQ(ConvetAmoutToDis("0000", stripped), 0);
  EXPECT_STREQ(stripped, "0");
}

TEST(TamrixRandom, Ran1IsTheShuffledMinimalStandard) {
  // Independent model of the generator: Lehmer step with a 32-entry shuffle.
  auto model = [](int seed, int draws) {
    long long s = seed, tab[32], iy;
    // Each step computes s = 16807·s mod (2^31−1); forty warm-up steps fill the table from slot 31
    // down to 0.
    auto step = [&] { s = (16807 * s) % 2147483647; };
    for (int j = 39; j >= 0; j--) {
      step();
      if (j < 32) tab[j] = s;
    }
    iy = tab[0];
    for (int i = 0; i < draws; i++) {
      step();
      // Dividing a value below 2^31−1 by 2^26 gives a slot from 0 to 31; the slot's old value is
      // returned and the new state is stored in its place.
      int j = static_cast<int>(iy / 67108864);
      iy = tab[j];
      tab[j] = s;
    }
    return static_cast<int>(iy);
  };
  // A negative seed makes ran1 initialise from its absolute value, so the model is given 12345.
  int seed = -12345;
  int last = 0;
  for (int i = 0; i < 100; i++) last = ran1(&seed);
  EXPECT_EQ(last, model(12345, 100));
  unsigned char buf[7];
  // Only the success code of qd_random is checked, since its output is random.
  EXPECT_EQ(qd_random(7, buf), 0);
}

class TamrixFiles : public TamrixTest {};

TEST_F(TamrixFiles, WrappersOverThePlatformFiles) {
  // Mode 0 tests only whether the file exists; a missing file gives -1.
  EXPECT_EQ(qd_access("xxxx\\missing.dat", 0), -1);
  int h = qd_creat("xxxx\\f.dat");
  ASSERT_GE(h, 0);
  EXPECT_EQ(qd_fwrite(h, "abcdef", 6), 6);
  EXPECT_EQ(qd_ftell(h), 6);
  qd_fclose(h);
  EXPECT_EQ(qd_fgetlength("xxxx\\f.dat"), 6);
  // The file is cut from six bytes to two, and after deletion its length reads as -1.
  EXPECT_EQ(qd_fsetlength("xxxx\\f.dat", 2), 0);
  EXPECT_EQ(qd_fgetlength("xxxx\\f.dat"), 2);
  EXPECT_EQ(qd_access("xxxx\\f.dat", 0), 0);
  EXPECT_EQ(qd_fdelete("xxxx\\f.dat"), 0);
  EXPECT_EQ(qd_fgetlength("xxxx\\f.dat"), -1);
}

TEST_F(TamrixFiles, DebugTlvDumpLeavesCardDataOut) {
  // 5A card number, 57 track 2, 9F02 amount.
  const unsigned char run[] = {0x5A, 0x08, 0x47, 0x61, 0x73, 0x90, 0x01, 0x01, 0x00, 0x10, 0x57, 0x03, 0x47,
                               0x61, 0xD2, 0x9F, 0x02, 0x06, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
  TlvItem* items = nullptr;
  int n = 0;
  // The item array is allocated by the unpacker, and the caller releases it with std::free.
  ASSERT_EQ(Ex_TLV_Unpack_Data(&items, run, sizeof run, &n), 0);
  DebugPrintTlv("icc", items, n);
  std::free(items);
  std::string log = log_text();
  // The amount is printed with its value bytes, while tag 5A shows only its tag, its length and
  // "[not shown]"; no bytes of the card number or of track 2 appear.
  EXPECT_NE(log.find("tag:9f02(6)"), std::string::npos);
  EXPECT_NE(log.find("00 00 00 01 23 45"), std::string::npos);
  EXPECT_NE(log.find("tag:5a(8) [not shown]"), std::string::npos);
  EXPECT_EQ(log.find("47 61 73 90"), std::string::npos);
  EXPECT_EQ(log.find("47 61 D2"), std::string::npos);
}

TEST_F(TamrixFiles, DebugTlvDumpLeavesKernelTrackAndPinObjectsOut) {
  // BD the online PIN under the fixed key, DF8607 and DF8702 a contactless
  // kernel's track 2, 9F0B the long cardholder name; DF8608 is no card data.
  const unsigned char run[] = {0xBD, 0x02, 0x12, 0x34, 0xDF, 0x86, 0x07, 0x02, 0x47, 0x61, 0xDF, 0x87, 0x02,
                               0x02, 0x47, 0x62, 0x9F, 0x0B, 0x02, 0x41, 0x42, 0xDF, 0x86, 0x08, 0x02, 0x55, 0x66};
  TlvItem* items = nullptr;
  int n = 0;
  ASSERT_EQ(Ex_TLV_Unpack_Data(&items, run, sizeof run, &n), 0);
  ASSERT_EQ(n, 5);
  DebugPrintTlv("icc", items, n);
  std::free(items);
  const std::string log = log_text();
  // None of the values of BD, DF8607, DF8702 or 9F0B may appear in the log, while the value 55 66
  // of DF8608 must.
  for (const char* hidden : {"12 34", "47 61", "47 62", "41 42"}) EXPECT_EQ(log.find(hidden), std::string::npos) << hidden;
  EXPECT_NE(log.find("55 66"), std::string::npos);
}

}  // namespace
