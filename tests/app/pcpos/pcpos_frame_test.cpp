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

// Formats the zlib CRC-32 of the text as the eight hex digits a frame ends with; "%08lX" pads with
// leading zeros and uses upper-case letters, so every CRC yields exactly eight characters, which
// fit the nine-byte buffer with its terminator.
std::string crcHex(const std::string& s) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  return hex;
}

// Copies the frame into a NUL-terminated buffer and passes the length without the terminator, so
// checkCrc sees exactly the frame's bytes; for the empty frame the buffer is a lone NUL and the
// length is 0.
int check(std::string frame) {
  std::vector<char> buf(frame.begin(), frame.end());
  buf.push_back('\0');
  return checkCrc(buf.data(), static_cast<int>(frame.size()));
}

// Each byte goes through unsigned char before tolower, because a negative char value is undefined
// there; the result lets the CRC check be tried with lower-case hex digits.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// CalcCRC writes the four CRC bytes most significant first; as digits they read 4E018D91, the same
// tail the link tests expect on the terminal's {Ok} answer.
TEST(PcposFrame, CrcOfOkIsTheKnownValue) {
  uint8_t crc[4];
  CalcCRC(reinterpret_cast<const uint8_t*>("{Ok}"), 4, crc);
  EXPECT_EQ(crc[0], 0x4E);
  EXPECT_EQ(crc[1], 0x01);
  EXPECT_EQ(crc[2], 0x8D);
  EXPECT_EQ(crc[3], 0x91);
}

TEST(PcposFrame, CrcCheck) {
  // Each case below changes one thing about this frame: blanks around it are trimmed before the
  // check, the wrong-digit case swaps the last digit for 1 or 0 so that it always differs,
  // truncation keeps only four CRC digits, and a frame of eight digits with no text before it is
  // refused.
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

// Fills the request with 0xAA first, so any field the parser leaves unset shows up as garbage
// rather than as a zero that passes by chance; the correct CRC is appended, so only the JSON
// decides the result.
int parse(const std::string& json, PcposRequest* r) {
  std::memset(r, 0xAA, sizeof *r);
  const std::string frame = json + crcHex(json);
  return parseRequest(frame.c_str(), r);
}

TEST(PcposFrame, WellFormedRequestsAreReadWhole) {
  struct Case {
    const char* what;
    std::string json;
    int code;
    const char* session;
    const char* amount;
    int print;
    int timeout;
  } cases[] = {
      {"all members",
       R"({"RequestCode":127,"sessionID":"s-1","packageName":"shop","amount":"12000","printCustomerReceipt":true,"returnTimeout":5000})",
       127, "s-1", "12000", 1, 5000},
      {"receipt flag as the last member", R"({"RequestCode":127,"amount":"5","printCustomerReceipt":true})", 127, "",
       "5", 1, 0},
      {"receipt flag false", R"({"RequestCode":127,"amount":"5","printCustomerReceipt":false})", 127, "", "5", 0, 0},
      {"white space between the tokens", "{ \"RequestCode\" :\t127 ,\r\n\"amount\" : \"7\" }\n", 127, "", "7", 0, 0},
      {"escapes decoded", R"({"RequestCode":127,"amount":"1","sessionID":"a\"b\\c\/d\u0041\u06A9"})", 127,
       "a\"b\\c/dA\xDA\xA9", "1", 0, 0},
      {"members this terminal does not use", R"({"extra":{"k":[1,2,{"z":null}]},"n":-1.5e3,"RequestCode":127,"amount":"9"})",
       127, "", "9", 0, 0},
      {"session id of 199 bytes", R"({"RequestCode":127,"amount":"1","sessionID":")" + std::string(199, 'a') + "\"}",
       127, nullptr, "1", 0, 0},
      {"leading zeros of a non-zero amount", R"({"RequestCode":127,"amount":"000100"})", 127, "", "000100", 0, 0},
      {"twelve digits", R"({"RequestCode":127,"amount":"999999999999"})", 127, "", "999999999999", 0, 0},
      {"balance without an amount", R"({"RequestCode":128,"sessionID":"x"})", 128, "x", "", 0, 0},
      {"balance with a zero amount", R"({"RequestCode":128,"amount":"0"})", 128, "", "0", 0, 0},
      {"an unknown code is left to the transaction", R"({"RequestCode":-5})", -5, "", "", 0, 0},
  };
  // ASSERT here ends the test at the first case that fails to parse, since the field checks after
  // it would only add noise.
  for (const auto& c : cases) {
    PcposRequest r;
    ASSERT_EQ(parse(c.json, &r), PCPOS_PARSE_OK) << c.what;
    EXPECT_EQ(r.iRequestCode, c.code) << c.what;
    // A null expected session skips the comparison; only the 199-byte case uses it, where parsing
    // alone is the point, while 200 bytes are refused in the next test.
    if (c.session) {
      EXPECT_STREQ(r.szSessionId, c.session) << c.what;
    }
    EXPECT_STREQ(r.szAmount, c.amount) << c.what;
    // Cases without printCustomerReceipt or returnTimeout expect 0 here, so the parser must set
    // both fields itself despite the 0xAA fill.
    EXPECT_EQ(r.byPrintCustomerReceipt, c.print) << c.what;
    EXPECT_EQ(r.iReturnTimeout, c.timeout) << c.what;
  }
}

// Requests that are refused before any card is asked for: a bad amount is
// code 4, anything else that is not read whole code 13.
TEST(PcposFrame, MalformedRequestsAreRefused) {
  // The prefix leaves the amount's value open; each case supplies the value and the closing brace,
  // so these frames differ only in what follows "amount":.
  const std::string purchase = R"({"RequestCode":127,"amount":)";
  struct Case {
    const char* what;
    std::string json;
    int want;
  } cases[] = {
      {"sign", purchase + R"("-100"})", PCPOS_PARSE_BAD_AMOUNT},
      {"bare negative amount, as sent", purchase + R"(-100"})", PCPOS_PARSE_BAD_AMOUNT},
      {"letter where the quote belongs", purchase + R"(x5000"})", PCPOS_PARSE_BAD_AMOUNT},
      {"bare number", purchase + "100}", PCPOS_PARSE_BAD_AMOUNT},
      {"plus sign", purchase + R"("+100"})", PCPOS_PARSE_BAD_AMOUNT},
      {"letters", purchase + R"("x5000"})", PCPOS_PARSE_BAD_AMOUNT},
      {"zero", purchase + R"("0"})", PCPOS_PARSE_BAD_AMOUNT},
      {"zeros", purchase + R"("000"})", PCPOS_PARSE_BAD_AMOUNT},
      {"empty", purchase + R"(""})", PCPOS_PARSE_BAD_AMOUNT},
      {"fraction", purchase + R"("12.50"})", PCPOS_PARSE_BAD_AMOUNT},
      {"exponent", purchase + R"("1e5"})", PCPOS_PARSE_BAD_AMOUNT},
      {"Persian digits", purchase + "\"\xDB\xB1\xDB\xB0\xDB\xB0\"}", PCPOS_PARSE_BAD_AMOUNT},
      {"blank inside", purchase + R"(" 100"})", PCPOS_PARSE_BAD_AMOUNT},
      {"thirteen digits", purchase + R"("1234567890123"})", PCPOS_PARSE_BAD_AMOUNT},
      {"forty digits", purchase + "\"" + std::string(40, '9') + "\"}", PCPOS_PARSE_BAD_AMOUNT},
      {"null", purchase + "null}", PCPOS_PARSE_BAD_AMOUNT},
      {"purchase without an amount", R"({"RequestCode":127})", PCPOS_PARSE_BAD_AMOUNT},
      {"balance with letters", R"({"RequestCode":128,"amount":"abc"})", PCPOS_PARSE_BAD_AMOUNT},
      {"no request code", R"({"amount":"100"})", PCPOS_PARSE_MALFORMED},
      {"request code twice", R"({"RequestCode":128,"amount":"100","RequestCode":127})", PCPOS_PARSE_MALFORMED},
      {"amount twice", R"({"RequestCode":127,"amount":"100","amount":"5"})", PCPOS_PARSE_MALFORMED},
      {"session id twice", R"({"RequestCode":127,"amount":"1","sessionID":"a","sessionID":"b"})", PCPOS_PARSE_MALFORMED},
      {"quoted request code", R"({"RequestCode":"127","amount":"1"})", PCPOS_PARSE_MALFORMED},
      {"request code with a fraction", R"({"RequestCode":127.0,"amount":"1"})", PCPOS_PARSE_MALFORMED},
      {"request code as an exponent", R"({"RequestCode":1.27e2,"amount":"1"})", PCPOS_PARSE_MALFORMED},
      // 2^32 + 127: cut to an int it would read as a purchase.
      {"request code past the int range", R"({"RequestCode":4294967423,"amount":"1"})", PCPOS_PARSE_MALFORMED},
      {"time-out past the int range", R"({"RequestCode":127,"amount":"1","returnTimeout":4294972296})",
       PCPOS_PARSE_MALFORMED},
      {"quoted time-out", R"({"RequestCode":127,"amount":"1","returnTimeout":"5000"})", PCPOS_PARSE_MALFORMED},
      {"quoted flag", R"({"RequestCode":127,"amount":"1","printCustomerReceipt":"true"})", PCPOS_PARSE_MALFORMED},
      {"flag as a number", R"({"RequestCode":127,"amount":"1","printCustomerReceipt":1})", PCPOS_PARSE_MALFORMED},
      {"session id of 200 bytes", R"({"RequestCode":127,"amount":"1","sessionID":")" + std::string(200, 'a') + "\"}",
       PCPOS_PARSE_MALFORMED},
      {"control character", "{\"RequestCode\":127,\"amount\":\"1\",\"sessionID\":\"a\tb\"}", PCPOS_PARSE_MALFORMED},
      {"escaped control character", R"({"RequestCode":127,"amount":"1","sessionID":"a\nb"})", PCPOS_PARSE_MALFORMED},
      {"escaped NUL", R"({"RequestCode":127,"amount":"1","sessionID":"a\u0000b"})", PCPOS_PARSE_MALFORMED},
      {"lone surrogate", R"({"RequestCode":127,"amount":"1","sessionID":"\ud800"})", PCPOS_PARSE_MALFORMED},
      {"text between tokens", R"({"RequestCode":127 x,"amount":"1"})", PCPOS_PARSE_MALFORMED},
      {"comma before the brace", R"({"RequestCode":127,"amount":"1",})", PCPOS_PARSE_MALFORMED},
      {"no closing brace", R"({"RequestCode":127,"amount":"1")", PCPOS_PARSE_MALFORMED},
      {"two objects", R"({"RequestCode":127,"amount":"1"}{"RequestCode":128})", PCPOS_PARSE_MALFORMED},
      {"single quotes", R"({'RequestCode':127,'amount':'1'})", PCPOS_PARSE_MALFORMED},
      {"a command word", R"({"Ready"})", PCPOS_PARSE_MALFORMED},
      {"nesting too deep", R"({"RequestCode":127,"amount":"1","x":[[[[[[[[[[1]]]]]]]]]]})", PCPOS_PARSE_MALFORMED},
  };
  // Every case here carries a correct CRC, so the refusal code comes from the JSON alone: 4 for
  // the amount, 13 for the rest.
  for (const auto& c : cases) {
    PcposRequest r;
    EXPECT_EQ(parse(c.json, &r), c.want) << c.what;
  }
  // The CRC digits must close the frame: nothing missing, nothing after them.
  PcposRequest r;
  const std::string json = R"({"RequestCode":127,"amount":"1"})";
  // A frame with no CRC digits at all.
  EXPECT_EQ(parseRequest(json.c_str(), &r), PCPOS_PARSE_MALFORMED);
  // A ninth digit after the CRC.
  EXPECT_EQ(parseRequest((json + crcHex(json) + "0").c_str(), &r), PCPOS_PARSE_MALFORMED);
  // Only seven CRC digits.
  EXPECT_EQ(parseRequest((json + crcHex(json).substr(1)).c_str(), &r), PCPOS_PARSE_MALFORMED);
}

// Ready and Last are the frame's first item, not a word found anywhere in it.
TEST(PcposFrame, CommandIsTheFramesFirstItem) {
  // Ready and Last are recognised with or without quotes, blanks, trailing members or CRC digits,
  // but only as the first item and only as the whole word; text before the brace gives no command
  // at all.
  const struct {
    const char* frame;
    int want;
  } cases[] = {
      {R"({"Ready"}4E018D91)", PCPOS_CMD_READY},
      {R"({ "Ready" })", PCPOS_CMD_READY},
      {"{Ready}", PCPOS_CMD_READY},
      {R"({"Ready","RequestCode":127})", PCPOS_CMD_READY},
      {R"({"Last"})", PCPOS_CMD_LAST},
      {R"({"Last":1})", PCPOS_CMD_LAST},
      {R"({"RequestCode":127,"sessionID":"Last","amount":"1"})", PCPOS_CMD_REQUEST},
      {R"({"RequestCode":127,"packageName":"Ready"})", PCPOS_CMD_REQUEST},
      {R"({"Lastname":"x"})", PCPOS_CMD_REQUEST},
      {R"({"ReadyX"})", PCPOS_CMD_REQUEST},
      {R"(x{"Ready"})", PCPOS_CMD_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(pcposFrameCommand(c.frame), c.want) << c.frame;
}

// Leading zeros are allowed when some digit is non-zero, so "0010" passes while "0" and twelve
// zeros fail; thirteen digits are one too many.
TEST(PcposFrame, AmountIsOneToTwelveDigits) {
  const struct {
    const char* amount;
    int ok;
  } cases[] = {{"1", 1},  {"999999999999", 1}, {"0010", 1}, {"", 0},    {"1234567890123", 0},
               {"-5", 0}, {"12a", 0},           {" 12", 0},  {"0", 0},   {"000000000000", 0}};
  for (const auto& c : cases) EXPECT_EQ(pcposAmountValid(c.amount), c.ok) << c.amount;
}

TEST(PcposFrame, ResponseIsJsonWithItsCrcAndEscapedValues) {
  PcposResponse r;
  // Zeroing leaves every field not set below as an empty string, which is why responseMessage is
  // expected to come back as ''.
  std::memset(&r, 0, sizeof r);
  r.iRequestCode = 127;
  // The session holds a quote, a backslash and the control byte 0x01, each of which has to be
  // escaped for the response to be valid JSON.
  std::strcpy(r.szSessionId, "a\"b\\c\x01");
  std::strcpy(r.szPackageName, "pkg");
  std::strcpy(r.szAmount, "12000");
  std::strcpy(r.szResponseCode, "0");
  std::strcpy(r.szMaskPan, "603799**1234");
  std::strcpy(r.szRrn, "123456789012");
  std::strcpy(r.szTrace, "42");
  std::strcpy(r.szDate, "20261212");
  std::strcpy(r.szTime, "1000");
  std::strcpy(r.szTerminalId, "12345678");
  std::strcpy(r.szMerchantId, "123456789012345");
  std::strcpy(r.szSerial, "SN1");
  char out[PCPOS_RESPONSE_MAX];
  const int n = generateResponse(out, sizeof out, r);
  // More than eight bytes means there is JSON in front of the CRC digits.
  ASSERT_GT(n, 8);
  const std::string frame(out, static_cast<size_t>(n));
  // The last eight characters must be the CRC of everything before them.
  const std::string json = frame.substr(0, frame.size() - 8);
  EXPECT_EQ(frame.substr(frame.size() - 8), crcHex(json));
  // The response is compact JSON with no blanks between tokens.
  EXPECT_EQ(json.find(' '), std::string::npos);

  // The JSON goes to a temporary file that python3's json module reads, so the escaping is judged
  // by a standard parser rather than by this test's own reading of it.
  testsupport::TempRoot root;
  const std::string dir = root.open("pcpos-json", false);
  const std::string path = dir + "/r.json";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(json.data(), 1, json.size(), f);
  std::fclose(f);
  // Prints RequestCode, which is expected as the string '127', the member order of
  // ThirdPartyResponse, and the session decoded back to its raw bytes; repr shows the backslash
  // doubled and 0x01 as \x01.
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

// With both text fields nearly full of escaped bytes the response exceeds PCPOS_RESPONSE_MAX, so
// generateResponse must return -1 and leave the output as an empty string rather than as a cut-off
// frame.
TEST(PcposFrame, ResponseThatDoesNotFitIsNotWritten) {
  PcposResponse r;
  std::memset(&r, 0, sizeof r);
  std::memset(r.szSessionId, 1, sizeof r.szSessionId - 1);  // each byte becomes six
  std::memset(r.szPackageName, 1, sizeof r.szPackageName - 1);
  char out[PCPOS_RESPONSE_MAX];
  EXPECT_EQ(generateResponse(out, sizeof out, r), -1);
  EXPECT_STREQ(out, "");
  // Sixteen bytes cannot hold even the response of an all-empty record, so this fails as well.
  char small[16];
  PcposResponse empty;
  std::memset(&empty, 0, sizeof empty);
  EXPECT_EQ(generateResponse(small, sizeof small, empty), -1);
}

}  // namespace
