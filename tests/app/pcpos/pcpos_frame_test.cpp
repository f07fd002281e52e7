// Cash-register frames without a link: the CRC check, the bounded reading of
// a request and the escaped response, which python3's json module reads back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pcpos.h"
#include "temp_root.h"

namespace {

std::string crcHex(const std::string& s) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  return hex;
}

int check(std::string frame) {
  std::vector<char> buf(frame.begin(), frame.end());
  buf.push_back('\0');
  return checkCrc(buf.data(), static_cast<int>(frame.size()));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(PcposFrame, CrcOfOkIsTheKnownValue) {
  uint8_t crc[4];
  CalcCRC(reinterpret_cast<const uint8_t*>("{Ok}"), 4, crc);
  EXPECT_EQ(crc[0], 0x4E);
  EXPECT_EQ(crc[1], 0x01);
  EXPECT_EQ(crc[2], 0x8D);
  EXPECT_EQ(crc[3], 0x91);
}

TEST(PcposFrame, CrcCheck) {
  const std::string json = R"({"RequestCode":127,"amount":"1000"})";
  struct Case {
    const char* what;
    std::string frame;
    int want;
  } cases[] = {
      {"upper-case digits", json + crcHex(json), 1},
      {"lower-case digits", json + lower(crcHex(json)), 1},
      {"blanks around, checked on the trimmed text", "  " + json + crcHex(json) + "   ", 1},
      {"one digit wrong", json + crcHex(json).replace(7, 1, crcHex(json)[7] == '0' ? "1" : "0"), -1},
      {"body changed", R"({"RequestCode":128,"amount":"1000"})" + crcHex(json), -1},
      {"not hex", json + "ZZZZZZZZ", -1},
      {"truncated", (json + crcHex(json)).substr(0, json.size() + 4), -1},
      {"eight characters only", crcHex("") , -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.frame), c.want) << c.what;
}

TEST(PcposFrame, RequestFieldsAreReadWithTheirBounds) {
  struct Case {
    const char* what;
    std::string json;
    int rc;
    int code;
    const char* session;
    const char* amount;
    int print;
    int timeout;
  } cases[] = {
      {"all members",
       R"({"RequestCode":127,"sessionID":"s-1","packageName":"shop","amount":"12000","printCustomerReceipt":true,"returnTimeout":5000})",
       0, 127, "s-1", "12000", 1, 5000},
      {"receipt flag last keeps the brace, so it is not true",
       R"({"RequestCode":127,"amount":"5","printCustomerReceipt":true})", 0, 127, "", "5", 0, 0},
      {"no time-out", R"({"RequestCode":128,"sessionID":"x"})", 0, 128, "x", "", 0, 0},
      {"session id of 199 characters fits", R"({"RequestCode":127,"sessionID":")" + std::string(199, 'a') + "\"}",
       0, 127, nullptr, "", 0, 0},
      {"session id of 200 characters is refused",
       R"({"RequestCode":127,"sessionID":")" + std::string(200, 'a') + "\"}", -1, 127, nullptr, "", 0, 0},
      {"amount of 13 characters is left empty", R"({"RequestCode":127,"amount":"1234567890123"})", 0, 127, "",
       "", 0, 0},
      {"a control character in the session id is refused", "{\"RequestCode\":127,\"sessionID\":\"a\tb\"}", -1,
       127, nullptr, "", 0, 0},
      {"request code too long for a number", R"({"RequestCode":12345678901234567890})", -1, 0, "", "", 0, 0},
      // 2^32 + 127 and 2^32 + 5000: cut to an int they would read as a purchase and 5 s.
      {"request code past the int range", R"({"RequestCode":4294967423})", -1, 0, "", "", 0, 0},
      {"time-out past the int range", R"({"RequestCode":127,"returnTimeout":4294972296})", -1, 0, "", "", 0, 0},
      {"negative request code in range", R"({"RequestCode":-5})", 0, -5, "", "", 0, 0},
  };
  for (const auto& c : cases) {
    PcposRequest r;
    std::memset(&r, 0xAA, sizeof r);
    EXPECT_EQ(parseRequest(c.json.c_str(), &r), c.rc) << c.what;
    if (c.rc != 0) continue;
    EXPECT_EQ(r.iRequestCode, c.code) << c.what;
    if (c.session) {
      EXPECT_STREQ(r.szSessionId, c.session) << c.what;
    }
    EXPECT_STREQ(r.szAmount, c.amount) << c.what;
    EXPECT_EQ(r.byPrintCustomerReceipt, c.print) << c.what;
    EXPECT_EQ(r.iReturnTimeout, c.timeout) << c.what;
  }
}

TEST(PcposFrame, AmountIsOneToTwelveDigits) {
  const struct {
    const char* amount;
    int ok;
  } cases[] = {{"1", 1}, {"999999999999", 1}, {"", 0}, {"1234567890123", 0}, {"-5", 0}, {"12a", 0}, {" 12", 0}};
  for (const auto& c : cases) EXPECT_EQ(pcposAmountValid(c.amount), c.ok) << c.amount;
}

TEST(PcposFrame, ResponseIsJsonWithItsCrcAndEscapedValues) {
  PcposResponse r;
  std::memset(&r, 0, sizeof r);
  r.iRequestCode = 127;
  std::strcpy(r.szSessionId, "a\"b\\c\x01");
  std::strcpy(r.szPackageName, "pkg");
  std::strcpy(r.szAmount, "12000");
  std::strcpy(r.szResponseCode, "0");
  std::strcpy(r.szMaskPan, "603799**1234");
  std::strcpy(r.szRrn, "123456789012");
  std::strcpy(r.szTrace, "000042");
  std::strcpy(r.szDate, "20261212");
  std::strcpy(r.szTime, "1000");
  std::strcpy(r.szTerminalId, "12345678");
  std::strcpy(r.szMerchantId, "123456789012345");
  std::strcpy(r.szSerial, "SN1");
  char out[PCPOS_RESPONSE_MAX];
  const int n = generateResponse(out, sizeof out, r);
  ASSERT_GT(n, 8);
  const std::string frame(out, static_cast<size_t>(n));
  const std::string json = frame.substr(0, frame.size() - 8);
  EXPECT_EQ(frame.substr(frame.size() - 8), crcHex(json));
  EXPECT_EQ(json.find(' '), std::string::npos);

  testsupport::TempRoot root;
  const std::string dir = root.open("pcpos-json", false);
  const std::string path = dir + "/r.json";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(json.data(), 1, json.size(), f);
  std::fclose(f);
  const std::string py =
      "import json,sys;d=json.load(open(sys.argv[1]));t=d['ThirdPartyResponse'];"
      "print(repr([d['RequestCode'],list(t.keys()),t['sessionID'],t['responseMessage'],t['maskPan'],t['serial']]))";
  const std::string got = testsupport::shell("python3 -c \"" + py + "\" " + path);
  root.close();
  EXPECT_EQ(got,
            "['127', ['sessionID', 'packageName', 'amount', 'responseMessage', 'responseCode', 'maskPan', 'rrn', "
            "'trace', 'date', 'time', 'terminalID', 'merchantID', 'serial'], 'a\"b\\\\c\\x01', '', "
            "'603799**1234', 'SN1']\n");
}

TEST(PcposFrame, ResponseThatDoesNotFitIsNotWritten) {
  PcposResponse r;
  std::memset(&r, 0, sizeof r);
  std::memset(r.szSessionId, 1, sizeof r.szSessionId - 1);  // each byte becomes six
  std::memset(r.szPackageName, 1, sizeof r.szPackageName - 1);
  char out[PCPOS_RESPONSE_MAX];
  EXPECT_EQ(generateResponse(out, sizeof out, r), -1);
  EXPECT_STREQ(out, "");
  char small[16];
  PcposResponse empty;
  std::memset(&empty, 0, sizeof empty);
  EXPECT_EQ(generateResponse(small, sizeof small, empty), -1);
}

}  // namespace
