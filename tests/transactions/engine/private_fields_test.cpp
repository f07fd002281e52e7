// Private fields 48, 60, 61 and 63: the request texts and blocks byte for
// byte, the charge-voucher field 60 reader (its cipher checked against the
// openssl command) and the change-terminal field 61 reader, which changes
// every setting it names or none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfg_file.h"
#include "trn_fixture.h"
#include "trn_private_fields.h"

namespace {

using trntest::Hex;
using trntest::Set;
using trntest::Unhex;

class PrivateFields : public trntest::TrnTest {
 protected:
  TrnRequest req_{};
};

TEST_F(PrivateFields, Field48OfChangeTerminal) {
  Set(req_.szDate, "20261212");
  Set(req_.szTime, "101112");
  char out[401];
  packDataField48ForChangeTerminal(out, sizeof out, &req_);
  EXPECT_STREQ("8765432120261212101112|SN0042|KESTRA5N1R2|1|12345678|1", out);
}

TEST_F(PrivateFields, Field48OfTopUpEndsInTheOperatorLetter) {
  const struct {
    const char *kind, *product, *want;
  } cases[] = {
      {"01", "919", "09121234567n"},
      {"01", "935", "09121234567n"},
      {"02", "935", "09121234567i"},
      {"02", "920", "09121234567s"},
      {"02", "919", "09121234567"},
      {"", "935", "09121234567"},
  };
  for (const auto& c : cases) {
    Set(req_.szMobile, "09121234567");
    Set(req_.szTopupKind, c.kind);
    Set(req_.szProductCode, c.product);
    char out[401];
    packDataField48ForTopUp(out, sizeof out, &req_);
    EXPECT_STREQ(c.want, out) << c.kind << "/" << c.product;
  }
}

TEST_F(PrivateFields, Field48OfChargeAndField61OfTopUp) {
  Set(req_.szProductCode, "919");
  Set(req_.szChargeKind, "2");
  char out[401];
  packDataField48ForCharge(out, sizeof out, &req_);
  EXPECT_EQ(std::string(16, ' ') + "AT" + "0000000000919" + "0000000000002" + " 01", out);

  Set(req_.szMobile, "09351234567");
  char f61[203];
  packDataField61ForTopUp(f61, sizeof f61, &req_);
  EXPECT_STREQ("POS|KESTRA5N1R2|SN0042|09351234567|12345678", f61);
  // A short buffer gets a cut, terminated text.
  char small[8];
  packDataField61ForTopUp(small, sizeof small, &req_);
  EXPECT_STREQ("POS|KES", small);
}

// The terminal block: "KH06", the serial padded to 12, the model code.
const std::string kTerminalBlock = "KH06" + std::string("000000SN0042") + "N4X8";

TEST_F(PrivateFields, Field63Blocks) {
  uint8_t b200[FIELD63_ZARV200_LEN];
  SetField63Zarv200(b200);
  EXPECT_EQ(Hex(Unhex("0033") + "99" + Unhex("0020") + kTerminalBlock + Unhex("0007") + "KH10037"),
            Hex(b200, sizeof b200));
  uint8_t b220[FIELD63_ZARV220_LEN];
  SetField63Zarv220(b220);
  EXPECT_EQ(Hex(Unhex("0036") + "99" + Unhex("0020") + kTerminalBlock + Unhex("0004") + "KH09" + Unhex("0004") +
                "KH10"),
            Hex(b220, sizeof b220));

  // Bill inquiry with 13-digit ids: n = 54, 91 bytes.
  Set(req_.szBillId, "1234567890123");
  Set(req_.szPaymentId, "0000012345678");
  uint8_t bill[251];
  unsigned int len = 0;
  SetField63Zarv100Bill(bill, sizeof bill, &len, &req_);
  const std::string text = "KH010000000000000004IC01" "13" "1234567890123" "13" "0000012345678";
  ASSERT_EQ(54u, text.size());
  EXPECT_EQ(91u, len);
  EXPECT_EQ(Hex(Unhex("0089") + "99" + Unhex("0054") + text + Unhex("0020") + kTerminalBlock + Unhex("0007") +
                "KH10037"),
            Hex(bill, len));
  // A buffer too small for it gets nothing.
  SetField63Zarv100Bill(bill, 90, &len, &req_);
  EXPECT_EQ(0u, len);
}

TEST_F(PrivateFields, Field60OfChargeVoucher) {
  // Serial 12 digits in clear; PIN 16 digits, enciphered in one block.
  const std::string pinBcd = Unhex("1234567890123456");
  const std::string pinEnc = OpensslDesEde(pinBcd, false);
  ASSERT_EQ(8u, pinEnc.size());
  const std::string good = Unhex("00" "12" "16" "987654321098") + pinEnc;
  TrnResponse resp{};
  ASSERT_EQ(1, UnpackField60ForCharge(reinterpret_cast<const uint8_t*>(good.data()),
                                      static_cast<unsigned>(good.size()), &resp));
  EXPECT_EQ(12, +resp.wChargeLen1);
  EXPECT_EQ(16, +resp.wChargeLen2);
  EXPECT_STREQ("987654321098", resp.szChargeText1);
  EXPECT_STREQ("1234567890123456", resp.szChargeText2);

  // An odd count takes the first digits of its last byte.
  const std::string odd = Unhex("00" "05" "16" "12345F") + pinEnc;
  TrnResponse r2{};
  ASSERT_EQ(1, UnpackField60ForCharge(reinterpret_cast<const uint8_t*>(odd.data()),
                                      static_cast<unsigned>(odd.size()), &r2));
  EXPECT_STREQ("12345", r2.szChargeText1);

  // Counts that run past the field, are not BCD, do not fill cipher
  // blocks or do not fit the texts leave the response untouched.
  const std::vector<std::string> bad = {
      "",
      Unhex("0012"),
      Unhex("00" "12" "16" "987654321098") + pinEnc.substr(0, 7),
      Unhex("00" "1A" "16" "987654321098") + pinEnc,
      Unhex("00" "12" "10" "987654321098") + pinEnc,
      Unhex("00" "99" "00") + std::string(50, '\0'),
      Unhex("00" "12" "16" "98765432109A") + pinEnc,
  };
  for (const std::string& b : bad) {
    TrnResponse r{};
    EXPECT_EQ(0, UnpackField60ForCharge(reinterpret_cast<const uint8_t*>(b.data()), static_cast<unsigned>(b.size()),
                                        &r))
        << Hex(b);
    EXPECT_EQ(0, +r.wChargeLen1);
    EXPECT_STREQ("", r.szChargeText1);
  }
}

// ---- field 61 of a change-terminal reply ---------------------------------

const std::vector<std::pair<int, std::string>> kFullReply = {
    {6, "999888777666555"},
    {7, "11223344|CR-77|"},
    {8, "a0f2b1"},
    {9, "02112345678 \xe1\xed"},  // code-page letters pass
    {11, "111222333444555"},
    {12, "55667788"},
    {13, "10.0.2.15"},
    {14, "8583"},
    {18, "xx0013|yy|zz0014"},
    {19, "xx0015|zz0016"},
    {20, "1011"},
    {34, "a|b|80808080808085"},  // "0000005" reversed: 5,000,000
};

// Tokens 1 to 34 joined by '': those of kFullReply with `set` over them,
// the unused ones filler.
std::string Reply(const std::vector<std::pair<int, std::string>>& set = {}) {
  std::vector<std::string> tok(34);
  for (int i = 0; i < 34; ++i) tok[i] = "t" + std::to_string(i + 1);
  for (const auto& [n, v] : kFullReply) tok[n - 1] = v;
  for (const auto& [n, v] : set) tok[n - 1] = v;
  std::string s;
  for (const std::string& t : tok) s += (s.empty() ? "" : "\\") + t;
  return s;
}

class ChangeTerminalReply : public PrivateFields {
 protected:
  int Apply(const std::string& text, uint8_t rc = 0, uint8_t keep = 0) {
    TrnResponse resp{};
    resp.byResponseCode = rc;
    req_.byKeepIdentity = keep;
    return unPackDataField61ForChangeTerminal(text.c_str(), &resp, &req_, static_cast<unsigned>(text.size()));
  }
  void ExpectNothingChanged(const GlobalVars& before) {
    EXPECT_EQ(0, std::memcmp(&before, &sGVar, sizeof before));
    for (const char* f : {"MERCHANTCFG.DAT", "CONNCONFIG.TXT", "CARDMENUE.DAT", "LIMITAMOUNT.DAT"})
      EXPECT_FALSE(trntest::Exists(std::string("data/") + f)) << f;
  }
};

TEST_F(ChangeTerminalReply, AppliesEveryToken) {
  ASSERT_EQ(1, Apply(Reply()));
  const MerchantSpec& m = sGVar.merchant;
  EXPECT_STREQ("999888777666555", m.szMerchantId);
  EXPECT_STREQ("11223344", m.szTerminalId);
  EXPECT_STREQ("CR-77", m.szCardReaderCode);
  EXPECT_STREQ("a090f1b1", m.szShopNameHex);
  EXPECT_STREQ("02112345678 \xe1\xed", m.szMerchantLine2);
  EXPECT_STREQ("111222333444555", m.szTopupMerchantId);
  EXPECT_STREQ("55667788", m.szTopupTerminalId);
  const LinkHead& link = sGVar.tranConn.link.head;
  EXPECT_STREQ("010.000.002.015", link.szIp);
  EXPECT_EQ(8583u, +link.dwPort);
  EXPECT_STREQ("0013", link.szNiiText[0]);
  EXPECT_STREQ("0014", link.szNiiText[1]);
  EXPECT_STREQ("0015", link.szNiiText[2]);
  EXPECT_STREQ("0016", link.szNiiText[3]);
  EXPECT_STREQ("5000000", sGVar.limitAmount.szAmount);
  // The files hold what memory holds.
  MerchantSpec onDisk{};
  ASSERT_EQ(1, cfgFile_ReadMerchantSpec(&onDisk));
  EXPECT_EQ(0, std::memcmp(&onDisk, &m, sizeof m));
  TranConnConfig conn{};
  ASSERT_EQ(1, cfgFile_ReadTranConnConfig(&conn));
  EXPECT_EQ(0, std::memcmp(&conn, &sGVar.tranConn, sizeof conn));
  // "1011": groups one, three and four off, the second offered.
  EXPECT_EQ(Hex(Unhex("0100010100")), Hex(trntest::ReadFile("data/CARDMENUE.DAT")));
  LimitAmount limit{};
  ASSERT_EQ(1, cfgFile_ReadLimitAmount(&limit));
  EXPECT_STREQ("5000000", limit.szAmount);
}

TEST_F(ChangeTerminalReply, KeptIdentityChangesTheRestOnly) {
  ASSERT_EQ(1, Apply(Reply(), 0, 1));
  EXPECT_STREQ("12345678", sGVar.merchant.szTerminalId);
  EXPECT_STREQ("123456789012345", sGVar.merchant.szMerchantId);
  EXPECT_STREQ("CR-77", sGVar.merchant.szCardReaderCode);
  EXPECT_STREQ("a090f1b1", sGVar.merchant.szShopNameHex);
  EXPECT_STREQ("010.000.002.015", sGVar.tranConn.link.head.szIp);
}

TEST_F(ChangeTerminalReply, ShortReplyStillWritesBothSettings) {
  // Consecutive separators give no empty token: this is token 6.
  ASSERT_EQ(1, Apply("a\\b\\\\c\\d\\e\\777"));
  EXPECT_STREQ("777", sGVar.merchant.szMerchantId);
  EXPECT_STREQ("127.000.000.001", sGVar.tranConn.link.head.szIp);
  EXPECT_TRUE(trntest::Exists("data/MERCHANTCFG.DAT"));
  EXPECT_TRUE(trntest::Exists("data/CONNCONFIG.TXT"));
  EXPECT_FALSE(trntest::Exists("data/CARDMENUE.DAT"));
  EXPECT_FALSE(trntest::Exists("data/LIMITAMOUNT.DAT"));
}

TEST_F(ChangeTerminalReply, ShopNameReplacesWholeBytesAndKeepsTheEndOfALongName) {
  const struct {
    const char *in, *want;
  } cases[] = {
      {"f2", "90f1"},
      {"af2b", "af2b"},        // f2 across two bytes is not byte F2
      {"0af2f2", "0a90f190f1"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(1, Apply(Reply({{8, c.in}}))) << c.in;
    EXPECT_STREQ(c.want, sGVar.merchant.szShopNameHex) << c.in;
  }
  std::string longName;
  for (int i = 0; i < 40; ++i) longName += i % 2 ? "a1" : "b2";  // 80 digits
  ASSERT_EQ(1, Apply(Reply({{8, longName}})));
  EXPECT_EQ("2E2E2E" + longName.substr(10), sGVar.merchant.szShopNameHex);
}

TEST_F(ChangeTerminalReply, AnyBadTokenOrADeclineChangesNothing) {
  const std::vector<std::pair<int, std::string>> bad = {
      {6, "1234567890123456"},             // merchant id longer than 15
      {7, "123456789|x|"},                 // terminal id longer than 8
      {7, "12345678"},                     // no card-reader part
      {8, "a0f"},                          // odd hex
      {8, "zz"},                           // not hex
      {9, std::string(60, '1')},
      {12, "1234\x01" "5"},                // control character
      {9, "021\x7f"},
      {13, "10.0.2.256"},
      {13, "10.0.2"},
      {13, "10.0.2.1.5"},
      {13, "10.0.x.1"},
      {14, "70000"},
      {14, "0"},
      {14, "85a3"},
      {18, "xx0013|yy"},                   // third part missing
      {18, "xx00g3|yy|zz0014"},            // NII not hex
      {19, "xx01|zz0016"},                 // too short for four digits
      {20, "10x1"},
      {20, "101"},
      {34, "a|8081x"},
      {34, "a|79"},
  };
  const GlobalVars before = sGVar;
  for (const auto& [n, v] : bad) {
    EXPECT_EQ(0, Apply(Reply({{n, v}}))) << "token " << n << ": " << v;
    ExpectNothingChanged(before);
  }
  // A valid reply that declines changes nothing either.
  EXPECT_EQ(0, Apply(Reply(), 12));
  EXPECT_EQ(0, Apply(Reply(), TRN_RC_NO_REPLY));
  ExpectNothingChanged(before);
}

TEST_F(ChangeTerminalReply, AFileThatCannotBeWrittenUndoesTheOthers) {
  // A folder where the writer puts its temporary file makes that write fail.
  for (const char* blocked : {"data/CONNCONFIG.TXT.tmp", "data/LIMITAMOUNT.DAT.tmp"}) {
    SCOPED_TRACE(blocked);
    const GlobalVars before = sGVar;
    ASSERT_EQ(0, mkdir(blocked, 0700));
    EXPECT_EQ(0, Apply(Reply()));
    EXPECT_EQ(0, std::memcmp(&before, &sGVar, sizeof before));
    MerchantSpec onDisk{};
    ASSERT_EQ(1, cfgFile_ReadMerchantSpec(&onDisk));
    EXPECT_EQ(0, std::memcmp(&onDisk, &before.merchant, sizeof onDisk));
    EXPECT_FALSE(trntest::Exists("data/CARDMENUE.DAT"));
    ASSERT_EQ(0, rmdir(blocked));
  }
}

TEST_F(ChangeTerminalReply, EmptyLimitChangesNoLimit) {
  Set(sGVar.limitAmount.szAmount, "100");
  ASSERT_EQ(1, Apply(Reply({{34, "a|b|"}})));
  EXPECT_STREQ("100", sGVar.limitAmount.szAmount);
  EXPECT_FALSE(trntest::Exists("data/LIMITAMOUNT.DAT"));
}

TEST_F(PrivateFields, CardMenuSwitches) {
  EXPECT_EQ(0, setActDisactCardMenue("0110"));
  EXPECT_EQ(Hex(Unhex("0001010000")), Hex(trntest::ReadFile("data/CARDMENUE.DAT")));
  EXPECT_EQ(0, setActDisactCardMenue("1x"));
  EXPECT_EQ(Hex(Unhex("0100000000")), Hex(trntest::ReadFile("data/CARDMENUE.DAT")));
}

}  // namespace
