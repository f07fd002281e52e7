// Requests as they go on the wire: the fields each type carries, their
// values, and the length + TPDU frame, byte for byte. The golden frames are
// written out from the message format (BCD numbers, LL/LLL prefixes, the
// TPDU) by hand, not produced by the code under test; the tshark test
// decodes the same frames independently.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iso_msg_layer.h"
#include "trn_engine.h"
#include "trn_fixture.h"
#include "trn_frames.h"

namespace {

using trntest::Hex;
using trntest::Set;
using trntest::Unhex;

class RequestBuild : public trntest::TrnTest {};

TEST_F(RequestBuild, GoldenPurchaseFrame) {
  TrnRequest req = trntest::Purchase();
  std::string frame;
  ASSERT_TRUE(trntest::BuildFrame(&req, &frame));
  EXPECT_EQ(trntest::kGoldenPurchaseHex, Hex(frame));
  // The NII chosen for it is kept for the TPDU.
  EXPECT_STREQ("003", req.refTrn.szField24);
}

TEST_F(RequestBuild, GoldenAdviceFrame) {
  TrnRequest req = trntest::Advice();
  std::string frame;
  ASSERT_TRUE(trntest::BuildFrame(&req, &frame));
  EXPECT_EQ(trntest::kGoldenAdviceHex, Hex(frame));
}

TEST_F(RequestBuild, ReversalCarriesTheStanItRefersTo) {
  TrnRequest req = trntest::Advice();
  req.byType = TRN_REVERSAL;
  req.dwStan = 500;
  Set(req.refTrn.szField11, "123");
  Set(req.refTrn.szField3, "000000");
  TrnFieldImage img{};
  DL_ISO8583_MSG msg;
  onlineSrvTrnSetRequestFieldFlag(req.byType);
  ASSERT_EQ(1, onlineSrvTrnConstruct(&msg));
  ASSERT_EQ(1, onlineSrvTrnBuildRequest(&req, &img, &msg));
  onlineSrvTrnDestruct(&msg);
  EXPECT_STREQ("0400", img.szMti);
  EXPECT_STREQ("000123", img.szField11);
  EXPECT_STREQ("000000", img.szField3);
  EXPECT_STREQ("", img.szField12);  // a reversal sends no local time
}

TEST_F(RequestBuild, Track2OddAndEvenLengths) {
  const struct {
    const char *track, *field35, *prefixAndDigits;
  } cases[] = {
      // 37 characters: 38 digits ending in 0, prefix 37.
      {"6037991234567890=29121011234567890123", "6037991234567890D291210112345678901230",
       "37" "6037991234567890d291210112345678901230"},
      // 36 characters: 36 digits, prefix 36.
      {"6037991234567890=2912101123456789012", "6037991234567890D2912101123456789012",
       "36" "6037991234567890d2912101123456789012"},
  };
  for (const auto& c : cases) {
    TrnRequest req = trntest::Purchase();
    Set(req.card.szTrack2, c.track);
    std::string frame;
    TrnFieldImage img{};
    ASSERT_TRUE(trntest::BuildFrame(&req, &frame, &img));
    EXPECT_STREQ(c.field35, img.szField35);
    EXPECT_NE(std::string::npos, Hex(frame).find(c.prefixAndDigits)) << c.track;
  }
}

TEST_F(RequestBuild, ChangeTerminalRequest) {
  TrnRequest req{};
  req.byType = TRN_CHANGE_TERMINAL;
  req.dwStan = 7;
  Set(req.szDate, "20261212");
  Set(req.szTime, "101112");
  std::string frame;
  TrnFieldImage img{};
  ASSERT_TRUE(trntest::BuildFrame(&req, &frame, &img));
  EXPECT_EQ("60" "0800" "0001", Hex(frame.substr(2, 5)));
  EXPECT_STREQ("0300", img.szMti);
  EXPECT_STREQ("999997", img.szField3);
  EXPECT_STREQ("00000000", img.szField41);
  EXPECT_STREQ("000000000000000", img.szField42);
  // Field 60: 36 bytes, the text then zero bytes.
  const std::string f60 = std::string("B5Q7\\N4X8\\SN0042\\00000000\\000000000000000").substr(0, 36);
  const std::string tail = frame.substr(frame.size() - 38);
  EXPECT_EQ(Hex(Unhex("0036") + f60 + std::string(36 - f60.size(), '\0')), Hex(tail));
}

TEST_F(RequestBuild, TypesWithoutAMessageTypeAreRefused) {
  for (uint8_t type : {13, 17, 18, 26, 27}) {
    TrnRequest req = trntest::Purchase();
    req.byType = type;
    std::string frame;
    EXPECT_FALSE(trntest::BuildFrame(&req, &frame)) << int(type);
  }
}

// Management requests: network management messages that name the terminal
// and merchant and carry no card, amount or PIN, to the purchase NII.
TEST_F(RequestBuild, ManagementRequests) {
  const struct {
    uint8_t type;
    const char* processingCode;
  } cases[] = {{TRN_LOGON, "250000"},         {TRN_MERCHANT_INFO, "930000"}, {TRN_RESET_PASSWORD, "940000"},
               {TRN_TERMINAL_INIT, "920000"}, {TRN_TERMINAL_INFO, "950000"}};
  for (const auto& c : cases) {
    TrnRequest req = trntest::Purchase();  // card data present, and still not sent
    req.byType = c.type;
    std::string frame;
    ASSERT_TRUE(trntest::BuildFrame(&req, &frame)) << int(c.type);
    const std::string golden = std::string("0031" "60" "0003" "0001"  // length 49, TPDU to NII 003
                                           "0800" "2020058000c00000") +   // message type, bitmap: 3 11 22 24 25 41 42
                               c.processingCode +                         // 3
                               "000123"                                   // 11
                               "0021" "0003" "00"                         // 22, 24, 25
                               "3132333435363738"                         // 41
                               "313233343536373839303132333435";          // 42
    EXPECT_EQ(golden, Hex(frame)) << int(c.type);
  }
}

TEST_F(RequestBuild, AmountsThatDoNotFitAreRefused) {
  for (const char* amount : {"1234567890123", "12a"}) {
    TrnRequest req = trntest::Purchase();
    Set(req.szAmount, amount);
    std::string frame;
    EXPECT_FALSE(trntest::BuildFrame(&req, &frame)) << amount;
  }
}

TEST_F(RequestBuild, TpduDestinationFromTheNii) {
  const struct {
    const char* nii;
    const char* dest;  // hex, empty when refused
  } cases[] = {{"003", "0003"}, {"800", "0800"}, {"12", "0012"}, {"a1F", "0a1f"}, {"", ""}, {"0g3", ""}};
  for (const auto& c : cases) {
    TrnRequest req{};
    Set(req.refTrn.szField24, c.nii);
    unsigned char buf[16] = {0};
    const int ok = addTPDUHeader(buf, 9, &req);
    EXPECT_EQ(*c.dest ? 1 : 0, ok) << c.nii;
    if (ok) {
      EXPECT_EQ(std::string("000e60") + c.dest + "0001", Hex(buf, 7)) << c.nii;
    }
  }
}

TEST_F(RequestBuild, FieldTablePerType) {
  const struct {
    uint8_t type;
    std::vector<int> fields;
  } cases[] = {
      {TRN_BALANCE, {0, 1, 3, 11, 22, 24, 25, 35, 41, 42, 52}},
      {TRN_BILL_PAYMENT, {0, 1, 3, 4, 11, 22, 24, 25, 35, 37, 41, 42, 52, 54, 62, 63}},
      {TRN_BILL_INQUIRY, {0, 1, 3, 11, 22, 24, 25, 35, 41, 42, 63}},
      {TRN_CHARGE, {0, 1, 3, 4, 11, 12, 13, 22, 24, 25, 35, 41, 42, 48, 52, 62, 63}},
      {TRN_LOGON, {0, 1, 3, 11, 22, 24, 25, 41, 42}},
  };
  for (const auto& c : cases) {
    onlineSrvTrnSetRequestFieldFlag(c.type);
    std::vector<int> got;
    for (int f = 0; f < kDL_ISO8583_FIELD_COUNT; ++f)
      if (gs_byaIsoMsgFieldsFlag[f]) got.push_back(f);
    EXPECT_EQ(c.fields, got) << int(c.type);
  }
}

}  // namespace
