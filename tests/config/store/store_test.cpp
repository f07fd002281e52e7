// Configuration files: whole records at their exact sizes, readers that clear
// or keep the caller's record, atomic saves and the serial number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfg_file.h"
#include "config_fixture.h"

namespace {

class StoreTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // Several savers copy into sGVar, and tests compare its fields. Clearing it keeps a live copy
    // from one test out of the next.
    std::memset(&sGVar, 0, sizeof sGVar);
  }
};

// One configuration file: its name, record size, reader, writer and whether
// the reader clears the caller's record.
struct FileCase {
  const char* name;
  size_t size;
  int (*read)(void*);
  int (*write)(const void*);
  // True when a reader that finds no file zeroes the caller's whole record; false when it leaves
  // the record as it was.
  bool clears;
};

// These adapters give every typed reader and writer the same void* signature so one table can hold
// them all. The function is a template argument, so each instantiation is an ordinary function
// pointer.
template <class T, int (*R)(T*)>
int read_as(void* p) { return R(static_cast<T*>(p)); }
template <class T, int (*W)(const T*)>
int write_as(const void* p) { return W(static_cast<const T*>(p)); }

// The record size comes from sizeof the struct, so every check compares against the byte count the
// type really has.
#define CASE(file, T, R, W, clears) {file, sizeof(T), read_as<T, R>, write_as<T, W>, clears}
const FileCase kFiles[] = {
    CASE("MERCHANTCFG.DAT", MerchantSpec, cfgFile_ReadMerchantSpec, cfgFile_UpdateMerchantSpec, false),
    CASE("TERMCONFIG.DAT", TermConfig, cfgFile_ReadTerminalConfig, cfgFile_UpdateTerminalConfig, false),
    CASE("CONNCONFIG.TXT", TranConnConfig, cfgFile_ReadTranConnConfig, cfgFile_UpdateTranConnConfig, true),
    CASE("TMSCONNCONFIG.TXT", TmsConnConfig, cfgFile_ReadTmsConnConfig, cfgFile_UpdateTmsConnConfig, true),
    CASE("CHANGETERMCONNCONFIG.TXT", ChangeTermConnConfig, cfgFile_ReadChangeTerminalConnConfig,
         cfgFile_UpdateChangeTerminalConnConfig, true),
    CASE("CASHCONNCONFIG.TXT", CashConnConfig, cfgFile_ReadCashConnConfig, cfgFile_UpdateCashConnConfig, true),
    CASE("TERMPIN.TXT", PinInfo, cfgFile_ReadTerminalPinInfo, cfgFile_UpdateTerminalPinInfo, true),
    CASE("SWSVPIN.DAT", PinInfo, cfgFile_ReadSuperVisorPin, cfgFile_UpdateSuperVisorPin, true),
    CASE("AUTOSCHODULE.DAT", AutoSchedule, cfgFile_ReadAutoSchedule, cfgFile_UpdateAutoSchedule, false),
    CASE("LIMITAMOUNT.DAT", LimitAmount, cfgFile_ReadLimitAmount, cfgFile_UpdateLimitAmount, false),
    CASE("PURCHASEINFO.DAT", PurchaseInfo, cfgFile_ReadPurchaseInfoSpec, cfgFile_UpdatePurchaseInfoSpec, false),
};
#undef CASE

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Byte i is seed + 31*i modulo 256; seed 1 gives 1, 32, 63, 94 and so on. Two different seeds
  // differ at every position, so bytes from one save cannot pass for another.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31);
  return v;
}

TEST_F(StoreTest, EveryRecordRoundTripsWholeAtItsSize) {
  for (const auto& c : kFiles) {
    const auto rec = pattern(c.size, 1);
    ASSERT_EQ(c.write(rec.data()), 1) << c.name;
    const std::string bytes = file_bytes(c.name);
    ASSERT_EQ(bytes.size(), c.size) << c.name;
    EXPECT_EQ(0, std::memcmp(bytes.data(), rec.data(), c.size)) << c.name;
    struct stat st{};
    ASSERT_EQ(stat(("data/" + std::string(c.name)).c_str(), &st), 0);
    // Every saved file must end up readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;

    // A second save replaces the whole record.
    const auto rec2 = pattern(c.size, 77);
    ASSERT_EQ(c.write(rec2.data()), 1) << c.name;
    // got is filled with a third pattern first, so a reader that returns 1 without copying would
    // fail the comparison.
    auto got = pattern(c.size, 200);
    ASSERT_EQ(c.read(got.data()), 1) << c.name;
    EXPECT_EQ(got, rec2) << c.name;
  }
}

TEST_F(StoreTest, FieldsLieWhereTheFilesHaveThem) {
  TranConnConfig t{};
  std::strcpy(t.szSimPin, "1234");
  t.link.head.byTls = 1;
  t.link.head.dwPort = 0x01020304;
  t.link.head.byMedium = CONN_WIFI;
  std::strcpy(t.link.netIf.szIp, "010.001.002.003");
  ASSERT_EQ(cfgFile_UpdateTranConnConfig(&t), 1);
  const std::string b = file_bytes("CONNCONFIG.TXT");
  // The expected offsets are the file layout: SIM PIN at 51, TLS flag at 172, port at 176 to 179
  // in little-endian order, medium at 200, and the padded IP text at 241.
  EXPECT_EQ(b.substr(51, 4), "1234");
  EXPECT_EQ(b[172], 1);
  EXPECT_EQ(b.substr(176, 4), std::string("\x04\x03\x02\x01", 4));  // little-endian
  EXPECT_EQ(b[200], CONN_WIFI);
  EXPECT_EQ(b.substr(241, 15), "010.001.002.003");

  TermConfig tc{};
  tc.dwTrnSerial = 999999;
  tc.wSleepMinutes = 0x0102;
  tc.byDigitalReceipt = 1;
  ASSERT_EQ(cfgFile_UpdateTerminalConfig(&tc), 1);
  // 999999 is 0x000F423F, stored low byte first at 0 to 3. The flag set to 1 is at 10, and 0x0102
  // is at 12 as 02 01. The whole record is 16 bytes.
  EXPECT_EQ(file_bytes("TERMCONFIG.DAT"), std::string("\x3f\x42\x0f\x00\0\0\0\0\0\0\x01\0\x02\x01\0\0", 16));
}

TEST_F(StoreTest, ReadersOfAnEmptyFolderClearOrKeepTheRecord) {
  for (const auto& c : kFiles) {
    auto rec = pattern(c.size, 5);
    EXPECT_EQ(c.read(rec.data()), 0) << c.name;
    EXPECT_EQ(rec, c.clears ? std::vector<uint8_t>(c.size, 0) : pattern(c.size, 5)) << c.name;
    // A reader that finds no file returns 0 and does not create one.
    EXPECT_FALSE(exists(c.name)) << c.name;
  }
  EXPECT_EQ(cfgFile_ChckTranConnConfig(), 0);
  EXPECT_EQ(cfgFile_ChckTmsConnConfig(), 0);
  EXPECT_EQ(cfgFile_ChckChangeTerminalConnConfig(), 0);
  EXPECT_EQ(cfgFile_ChckCashConnConfig(), 0);
  // An empty cash file counts as absent; one byte is enough for the check to return 1.
  put_file("CASHCONNCONFIG.TXT", "");
  EXPECT_EQ(cfgFile_ChckCashConnConfig(), 0);
  put_file("CASHCONNCONFIG.TXT", "x");
  EXPECT_EQ(cfgFile_ChckCashConnConfig(), 1);
}

TEST_F(StoreTest, ShortFileReadsWithTheRestOfTheRecordUntouched) {
  // A file shorter than the record still reads with result 1. Only the bytes the file holds are
  // copied, so "5000" fills four of the six checked bytes and the 'z' fill remains.
  put_file("LIMITAMOUNT.DAT", "5000");
  LimitAmount l;
  std::memset(&l, 'z', sizeof l);
  ASSERT_EQ(cfgFile_ReadLimitAmount(&l), 1);
  EXPECT_EQ(std::string(l.szAmount, 6), "5000zz");
}

TEST_F(StoreTest, LiveCopiesFollowOnlyTheMerchantAndTerminalFiles) {
  TermConfig tc{};
  tc.dwTrnSerial = 42;
  ASSERT_EQ(cfgFile_UpdateTerminalConfig(&tc), 1);
  EXPECT_EQ(uint32_t{sGVar.terminal.dwTrnSerial}, 42u);
  sGVar.terminal.dwTrnSerial = 7;
  TermConfig read{};
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&read), 1);
  // The terminal reader overwrites sGVar.terminal from the file, undoing the in-memory 7. Saving
  // the transaction connection, by contrast, leaves sGVar.tranConn unchanged.
  EXPECT_EQ(uint32_t{sGVar.terminal.dwTrnSerial}, 42u);  // the reader refreshes it

  TranConnConfig t{};
  std::strcpy(t.szApn, "mcinet");
  ASSERT_EQ(cfgFile_UpdateTranConnConfig(&t), 1);
  EXPECT_EQ(sGVar.tranConn.szApn[0], '\0');
}

TEST_F(StoreTest, SerialNumberAdvancesAndWrapsToOne) {
  const struct {
    uint32_t before, after;
  } cases[] = {
      {0, 1}, {1, 2}, {999998, 999999}, {999999, 1}, {1000000, 1}, {0xFFFFFFFF, 1},
  };
  for (const auto& c : cases) {
    sGVar.terminal.dwTrnSerial = c.before;
    ASSERT_EQ(cfgFile_IncTrnserial(0), 1) << c.before;
    EXPECT_EQ(uint32_t{sGVar.terminal.dwTrnSerial}, c.after) << c.before;
    TermConfig onDisk{};
    ASSERT_EQ(cfgFile_ReadTerminalConfig(&onDisk), 1);
    EXPECT_EQ(uint32_t{onDisk.dwTrnSerial}, c.after) << c.before;
  }
}

TEST_F(StoreTest, FailedSaveReturnsZeroAndKeepsFileAndLiveCopy) {
  for (const auto& c : kFiles) {
    const auto old = pattern(c.size, 9);
    ASSERT_EQ(c.write(old.data()), 1) << c.name;
    const auto fresh = pattern(c.size, 99);
    // Only a few bytes may reach the disk: the save is cut off part-way.
    EXPECT_EQ(with_file_limit(3, [&] { return c.write(fresh.data()); }), 0) << c.name;
    const std::string bytes = file_bytes(c.name);
    ASSERT_EQ(bytes.size(), c.size) << c.name;
    EXPECT_EQ(0, std::memcmp(bytes.data(), old.data(), c.size)) << c.name;
    EXPECT_FALSE(exists(std::string(c.name) + ".tmp")) << c.name;
  }
  // The failed terminal save left sGVar.terminal as the earlier successful save set it.
  EXPECT_EQ(0, std::memcmp(&sGVar.terminal, pattern(sizeof(TermConfig), 9).data(), sizeof(TermConfig)));

  // The serial number has moved on in memory even when its save failed.
  sGVar.terminal.dwTrnSerial = 10;
  // The save fails with result 0, yet the serial in memory has still advanced from 10 to 11.
  EXPECT_EQ(with_file_limit(3, [] { return cfgFile_IncTrnserial(0); }), 0);
  EXPECT_EQ(uint32_t{sGVar.terminal.dwTrnSerial}, 11u);
}

TEST_F(StoreTest, AccountListEntryBecomesTheActiveAccount) {
  std::string list;
  for (int i = 0; i < 3; ++i) {
    MultiAccInfo a{};
    // Entries sit back to back, sizeof(MultiAccInfo) bytes each, so index 2 reads the third, whose
    // IBAN ends in 3.
    std::snprintf(a.szIban, sizeof a.szIban, "IR%024d", i + 1);
    list.append(reinterpret_cast<const char*>(&a), sizeof a);
  }
  put_file("MLTACCINFO.DAT", list);
  MultiAccInfo a;
  ASSERT_EQ(cfgFile_ReadMltAccFile(2, &a), 1);
  EXPECT_STREQ(a.szIban, "IR000000000000000000000003");
  // Index 1 makes the second entry the one the active-account reader returns.
  ASSERT_EQ(cfgFile_UpdateActiveMltAccFile(1), 1);
  ASSERT_EQ(cfgFile_ReadActiveMultiAccInfo(&a), 1);
  EXPECT_STREQ(a.szIban, "IR000000000000000000000002");
  // Past the list, or a negative index: nothing changes.
  EXPECT_EQ(cfgFile_UpdateActiveMltAccFile(3), 0);
  EXPECT_EQ(cfgFile_UpdateActiveMltAccFile(-1), 0);
  EXPECT_EQ(cfgFile_ReadMltAccFile(-1, &a), 0);
  ASSERT_EQ(cfgFile_ReadActiveMultiAccInfo(&a), 1);
  EXPECT_STREQ(a.szIban, "IR000000000000000000000002");
}

TEST_F(StoreTest, ConnectionParameterText) {
  char text[CFG_CONN_PARAM_SIZE];
  int len = -1;
  // This test saves no configuration, and the call returns 0 with the text shown. len is set to
  // the length of the text without its terminator.
  EXPECT_EQ(cfg_GetConnParam(text, &len), 0);
  EXPECT_EQ(std::string(text), "IPDst = 127.0.0.1, PortDst = 7057, ConType = 6, APN = mtnirancell");
  EXPECT_EQ(len, static_cast<int>(std::strlen(text)));
}

}  // namespace
