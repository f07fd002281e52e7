// Zero-padded address texts and the merchant record's file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstring>
#include <fstream>
#include <string>

#include "cfg_services.h"
#include "config_fixture.h"
#include "mid_fixture.h"

namespace {

TEST(FormatIPAddress, PadsEachGroupToThreeDigits) {
  const struct {
    const char* in;
    const char* out;
    int result;
  } cases[] = {
      {"10.0.0.1", "010.000.000.001", 0},
      {"192.168.1.100", "192.168.001.100", 0},
      {"010.000.000.001", "010.000.000.001", 0},  // already padded
      {"", "", -1},                               // empty stays empty
      {"256.1.1.1", "256.1.1.1", -1},             // not an octet
      {"1.2.3.999", "1.2.3.999", -1},
      {"1.2.3", "1.2.3", -1},                     // not an address: left alone
      {"1.2.3.4.5", "1.2.3.4.5", -1},
      {"1..3.4", "1..3.4", -1},
      {"1234.1.1.1", "1234.1.1.1", -1},
      {"a.b.c.d", "a.b.c.d", -1},
  };
  for (const auto& c : cases) {
    char buf[CFG_IP_TEXT_SIZE] = {0};
    std::strncpy(buf, c.in, sizeof buf - 1);
    EXPECT_EQ(FormatIPAddress(buf), c.result) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

class MerchantFileTest : public MidTest {};

TEST_F(MerchantFileTest, WritesTheWholeRecordThenTakesItLive) {
  // mkdir must succeed, so each test starts without a data folder. The merchant record is stored
  // as data/MERCHANTCFG.DAT.
  ASSERT_EQ(mkdir("data", 0700), 0);
  MerchantSpec m{};
  std::strcpy(m.szTerminalId, "12345678");
  std::strcpy(m.szMerchantId, "000000000123456");
  // A save that returns 1 also copies the record into sGVar.merchant. The file holds exactly
  // sizeof(MerchantSpec) bytes, equal to the record.
  ASSERT_EQ(cfgFile_UpdateMerchantSpec(&m), 1);
  EXPECT_STREQ(sGVar.merchant.szTerminalId, "12345678");
  std::ifstream f("data/MERCHANTCFG.DAT", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(f), {});
  ASSERT_EQ(bytes.size(), sizeof(MerchantSpec));
  EXPECT_EQ(0, std::memcmp(bytes.data(), &m, sizeof m));

  // Updating the live record with itself rewrites the file from its start.
  std::strcpy(sGVar.merchant.szTerminalId, "87654321");
  // Here the source is the live record itself. The file must still hold a single record with the
  // new terminal id at its start, not a grown or appended one.
  ASSERT_EQ(cfgFile_UpdateMerchantSpec(&sGVar.merchant), 1);
  std::ifstream g("data/MERCHANTCFG.DAT", std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(g), {});
  ASSERT_EQ(bytes.size(), sizeof(MerchantSpec));
  EXPECT_EQ(bytes.substr(0, 8), "87654321");
}

TEST_F(MerchantFileTest, WriteCutShortKeepsTheStoredRecord) {
  ASSERT_EQ(mkdir("data", 0700), 0);
  MerchantSpec a{};
  std::strcpy(a.szTerminalId, "11111111");
  std::memset(a.szAddressHex, 'A', sizeof a.szAddressHex - 1);
  ASSERT_EQ(cfgFile_UpdateMerchantSpec(&a), 1);
  MerchantSpec b{};
  std::strcpy(b.szTerminalId, "22222222");
  std::memset(b.szAddressHex, 'B', sizeof b.szAddressHex - 1);
  // with_file_limit lets only 100 bytes reach a file while the save runs. The save returns 0, and
  // both the live copy and the file keep record a. The .tmp check shows no partial copy survives
  // the failure.
  EXPECT_EQ(with_file_limit(100, [&] { return cfgFile_UpdateMerchantSpec(&b); }), 0);
  EXPECT_STREQ(sGVar.merchant.szTerminalId, "11111111");
  std::ifstream f("data/MERCHANTCFG.DAT", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(f), {});
  ASSERT_EQ(bytes.size(), sizeof(MerchantSpec));
  EXPECT_EQ(0, std::memcmp(bytes.data(), &a, sizeof a));
  EXPECT_NE(access("data/MERCHANTCFG.DAT.tmp", F_OK), 0);  // no partial copy left behind
}

TEST_F(MerchantFileTest, UnwritableFileLeavesTheLiveRecord) {
  // No data folder: the file cannot be made.
  std::memset(&sGVar.merchant, 0, sizeof sGVar.merchant);
  MerchantSpec m{};
  std::strcpy(m.szTerminalId, "12345678");
  // With no data folder the save returns 0. sGVar.merchant was cleared beforehand and stays empty,
  // so the live copy changes only after a successful write.
  EXPECT_EQ(cfgFile_UpdateMerchantSpec(&m), 0);
  EXPECT_EQ(sGVar.merchant.szTerminalId[0], '\0');
}

}  // namespace
