// PIN pad: result codes, key blocks, asterisks and real format-0 PIN blocks
// from the software PIN pad and its MACs, checked with the openssl command.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "mid_fixture.h"
#include "openssl_cmd.h"
#include "osal.h"
#include "ped.h"
#include "ui.h"
#include "xui.h"

namespace {

// Upper-case hex, the form every expected string below uses.
std::string hex(const uint8_t* p, size_t n) { return testsupport::Hex(p, n); }

// SetUp resets the simulated pad, so keys and scripted entries from one test are not seen by the
// next.
class PedTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::ped::reset();
  }
  // The pad follows the screen's text cursor and colour: put them back.
  void TearDown() override {
    // Later tests compare the pad's recorded x, y and colour, so the cursor and foreground set
    // here must not leak into them.
    ScrGotoxyEx(0, 0);
    CLcdSetFgColor(0x000000);
    MidTest::TearDown();
  }
  // Plain injection as the device API does it: source slot 0.
  static int inject(uint8_t type, uint8_t slot, const uint8_t* key, int len) {
    PedKeyInfo k{};
    k.SrcKeyType = 0;
    k.DstKeyType = type;
    k.DstKeyIdx = slot;
    k.DstKeyLen = len;
    std::memcpy(k.DstKeyValue, key, static_cast<size_t>(len));
    PedKcvInfo kcv{};
    return PedWriteKey(&k, &kcv);
  }
  // Deciphers with the openssl command (two-key triple DES, ECB), as hex.
  std::string openssl_decipher(const std::string& key_hex, const std::string& data_hex) {
    // A 32-hex-digit key selects two-key triple DES; the final true makes the openssl command
    // decipher.
    return testsupport::Hex(testsupport::OpensslEnc(dir_, "des-ede-ecb", key_hex, testsupport::Unhex(data_hex), true));
  }
};

const uint8_t kPinKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// Worked block for PIN 1234 and PAN 4111111111111111: drop the check digit and take the rightmost
// twelve digits, giving 0000 1111 1111 1111. XOR that with 04 12 34 FF FF FF FF FF to get 04 12 25
// EE EE EE EE EE.
TEST_F(PedTest, Format0PinBlockDeciphersToIsoVector) {
  ASSERT_EQ(inject(PED_KEY_TPK, 3, kPinKey, 16), 0);
  simctl::ped::script_pin("1234");
  ASSERT_EQ(PedSetIntervaltime(3000, 0), 0);
  uint8_t block[8] = {0};
  ASSERT_EQ(PedGetPinBlock(3, "4", "4111111111111111", block, 0, 20000), 0);
  // ISO 9564-1 format 0: 04 1234 FF.. XOR 0000 + twelve PAN digits without the check digit.
  EXPECT_NE(hex(block, 8), "041225EEEEEEEEEE");
  EXPECT_EQ(openssl_decipher(hex(kPinKey, 16), hex(block, 8)), "041225EEEEEEEEEE");
  // The interval given to PedSetIntervaltime reaches the simulated pad unchanged.
  EXPECT_EQ(simctl::ped::last_interval(), 3000u);
}

// The application passes the block's PAN field ("0000" and twelve digits):
// 04 1234 FF.. XOR 0000 5678 9012 3456 = 04 1262 876F EDCB A9.
TEST_F(PedTest, PanFieldGivenAsSixteenDigitsIsUsedAsIs) {
  ASSERT_EQ(inject(PED_KEY_TPK, 3, kPinKey, 16), 0);
  simctl::ped::script_pin("1234");
  uint8_t block[8] = {0};
  ASSERT_EQ(PedGetPinBlock(3, "4", "0000567890123456", block, 0, 20000), 0);
  EXPECT_EQ(openssl_decipher(hex(kPinKey, 16), hex(block, 8)), "041262876FEDCBA9");
}

TEST_F(PedTest, PinEntryOutcomesAndLogsWithoutPan) {
  ASSERT_EQ(inject(PED_KEY_TPK, 3, kPinKey, 16), 0);
  uint8_t block[8];
  sim::clock::set_virtual(true);
  uint64_t t0 = sim::clock::mono_ms();
  // Under the virtual clock the full 20000 ms time-out passes without real waiting, and the call
  // returns -304.
  EXPECT_EQ(PedGetPinBlock(3, "4,4", "4111111111111111", block, 0, 20000), -304);  // nothing typed
  EXPECT_GE(sim::clock::mono_ms() - t0, 20000u);
  simctl::ped::script_cancel();
  EXPECT_EQ(PedGetPinBlock(3, "4,4", "4111111111111111", block, 0, 20000), -305);
  simctl::ped::script_pin("12345");
  // Five digits when only four are allowed gives -307.
  EXPECT_EQ(PedGetPinBlock(3, "4,4", "4111111111111111", block, 0, 20000), -307);
  EXPECT_EQ(PedGetPinBlock(9, "4", "4111111111111111", block, 0, 20000), -301);  // no key in slot 9
  std::string log = logs();
  // The log keeps the platform code (-3804) together with the legacy result, masks all of the PAN
  // except its first and last four digits, and never holds the typed digits.
  EXPECT_NE(log.find("OsPedGetPinBlock return -3804"), std::string::npos) << log;
  EXPECT_NE(log.find("4111********1111"), std::string::npos);
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(log.find("12345"), std::string::npos);
}

TEST_F(PedTest, PinLongerThanABlockHoldsIsRefused) {
  ASSERT_EQ(inject(PED_KEY_TPK, 3, kPinKey, 16), 0);
  const uint8_t ipek[24] = {0x6A, 0xC2, 0x92, 0xFA, 0xA1, 0x31, 0x5B, 0x4D,
                            0x85, 0x8A, 0xB3, 0xA3, 0xD7, 0xD5, 0x93, 0x3A};
  const uint8_t iksn[10] = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x00};
  PedKcvInfo kcv{};
  // A DUKPT initial key is written to slot 1 so the same lengths can be checked on both PIN paths.
  ASSERT_EQ(PedWriteTIK(1, 0, 16, ipek, iksn, &kcv), 0);
  const struct {
    const char* digits;
    const char* lengths;
    int result;
  } cases[] = {
      {"123456789012", "12", 0},             // the longest a block holds
      {"1234567890123", "13", -307},
      {"1234567890123456", "16", -307},
  };
  for (const auto& c : cases) {
    uint8_t block[8] = {0}, ksn[10] = {0};
    // Each call is given its own scripted entry.
    simctl::ped::script_pin(c.digits);
    EXPECT_EQ(PedGetPinBlock(3, c.lengths, "4111111111111111", block, 0, 20000), c.result) << c.digits;
    simctl::ped::script_pin(c.digits);
    EXPECT_EQ(PedGetPinDukpt(1, c.lengths, "4012345678909", ksn, block, 0, 20000), c.result) << c.digits;
  }
}

// The mapping is not a fixed offset: -3819 maps to -320 and -3820 to -322, while -3821, -3837 and
// -3840 all map to -321. Codes without an entry are returned unchanged.
TEST_F(PedTest, ResultTable) {
  // Every pair of the table, the hole at -3806 and codes outside it.
  const int pairs[][2] = {
      {0, 0},         {-3801, -301}, {-3802, -302}, {-3803, -303}, {-3804, -304}, {-3805, -305},
      {-3807, -307},  {-3808, -308}, {-3809, -309}, {-3810, -310}, {-3811, -311}, {-3812, -312},
      {-3813, -313},  {-3814, -314}, {-3815, -315}, {-3816, -316}, {-3817, -317}, {-3818, -318},
      {-3819, -320},  {-3820, -322}, {-3821, -321}, {-3822, -323}, {-3823, -324}, {-3824, -325},
      {-3825, -326},  {-3826, -327}, {-3827, -330}, {-3828, -331}, {-3829, -332}, {-3830, -333},
      {-3831, -334},  {-3832, -344}, {-3833, -346}, {-3834, -343}, {-3835, -339}, {-3836, -347},
      {-3837, -321},  {-3838, -348}, {-3839, -349}, {-3840, -321}, {-3806, -3806}, {-3841, -3841},
      {-1003, -1003}, {7, 7},
  };
  for (const auto& p : pairs) EXPECT_EQ(PEDRet(p[0]), p[1]) << p[0];
}

// The destination type and index are both 3, so bytes 0, 3 and 11 are checked only against that
// value; byte 1 is the source type and byte 2 the source index.
TEST_F(PedTest, KeyBlockLayout) {
  PedKeyInfo k{};
  k.SrcKeyType = 2;
  k.DstKeyType = 3;
  k.SrcKeyIdx = 1;
  k.DstKeyIdx = 3;
  k.DstKeyLen = 16;
  for (int i = 0; i < 24; ++i) k.DstKeyValue[i] = static_cast<uint8_t>(0xA0 + i);
  PedKcvInfo kcv{};
  for (int i = 0; i < 128; ++i) kcv.aucCheckBuf[i] = static_cast<uint8_t>(i);

  kcv.iCheckMode = 0;
  auto b = mid::ped_key_block(k, kcv);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 2);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 3);
  EXPECT_EQ(b[11], 3);
  EXPECT_EQ(b[12], 16);
  EXPECT_EQ(b[13], 0xA0);
  // Bytes 13 to 36 hold all 24 key bytes even though the length byte says 16.
  EXPECT_EQ(b[36], 0xA0 + 23);  // all 24 key bytes, whatever the length
  for (int i = 4; i < 11; ++i) EXPECT_EQ(b[i], 0);
  // With mode 0 every byte from 38 up to 183 stays zero.
  for (int i = 38; i < 184; ++i) EXPECT_EQ(b[i], 0) << i;

  kcv.iCheckMode = 1;
  b = mid::ped_key_block(k, kcv);
  // Mode 1 puts the mode at byte 37 and check bytes 1 to 8 at 166, leaving the length byte at 38
  // zero.
  EXPECT_EQ(b[37], 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[166 + i], 1 + i);
  EXPECT_EQ(b[38], 0);

  kcv.iCheckMode = 3;
  kcv.aucCheckBuf[0] = 4;
  // In mode 3 the first check byte, 4, becomes the length at byte 38, followed by check data from
  // byte 39. The eight bytes at 166 then start at check byte 7 instead of 1.
  b = mid::ped_key_block(k, kcv);
  EXPECT_EQ(b[38], 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b[39 + i], 1 + i);
  EXPECT_EQ(b[43], 5);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[166 + i], 7 + i);

  // A length byte that would run past the check buffer copies nothing.
  kcv.aucCheckBuf[0] = 200;
  b = mid::ped_key_block(k, kcv);
  EXPECT_EQ(b[38], 0);
  for (int i = 166; i < 174; ++i) EXPECT_EQ(b[i], 0);
}

TEST_F(PedTest, AsteriskSizesAndColour) {
  // The top byte is ignored, and red, green and blue keep 5, 6 and 5 bits: full red (0xFF) gives
  // 0x1F shifted left 11, which is 0xF800.
  EXPECT_EQ(mid::ped_rgb565(0xFF000000u), 0);
  EXPECT_EQ(mid::ped_rgb565(0xFFFF0000u), 0xF800);
  EXPECT_EQ(mid::ped_rgb565(0xFF00FF00u), 0x07E0);
  EXPECT_EQ(mid::ped_rgb565(0xFF0000FFu), 0x001F);
  uint8_t rsp[8];
  simctl::ped::script_cancel();
  // A cancel is scripted so the call ends at once. Only the recorded layout is checked, not the
  // result.
  PedVerifyPlainPin(0, "4", rsp, 0, 1000);
  EXPECT_EQ(simctl::ped::last_layout().size, 24);
  EXPECT_EQ(simctl::ped::last_layout().y, 0);  // no status bar
  simctl::ped::script_cancel();
  uint8_t block[8];
  PedGetPinBlock(3, "4", "4111111111111111", block, 0, 1000);
  EXPECT_EQ(simctl::ped::last_layout().size, 32);
  // With a status bar the pad counts rows from the top of the whole screen.
  char opt[] = "STATUSBAR=40";
  char* argv[] = {opt};
  ASSERT_EQ(XuiOpen(1, argv), 0);
  PedGetPinBlock(3, "4", "4111111111111111", block, 0, 1000);
  // The status bar height of 40 is added to y.
  EXPECT_EQ(simctl::ped::last_layout().y, 40);
  // At the text cursor, in the foreground colour as RGB565.
  ScrGotoxyEx(52, 100);
  CLcdSetFgColor(0x00FF00);
  PedGetPinBlock(3, "4", "4111111111111111", block, 0, 1000);
  EXPECT_EQ(simctl::ped::last_layout().x, 52);
  // A cursor at y 100 below a 40-row bar is drawn at 140, while x stays 52. The foreground
  // 0x00FF00 becomes 0x07E0.
  EXPECT_EQ(simctl::ped::last_layout().y, 140);
  EXPECT_EQ(simctl::ped::last_layout().color, 0x07E0);
  XuiClose();
}

TEST_F(PedTest, DukptPinBlocksFollowAnsiVectors) {
  // ANSI X9.24-1:2009 Annex A: initial key and KSN, PIN 1234, PAN 4012345678909.
  const uint8_t ipek[24] = {0x6A, 0xC2, 0x92, 0xFA, 0xA1, 0x31, 0x5B, 0x4D,
                            0x85, 0x8A, 0xB3, 0xA3, 0xD7, 0xD5, 0x93, 0x3A};
  const uint8_t iksn[10] = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x00};
  PedKcvInfo kcv{};
  ASSERT_EQ(PedWriteTIK(1, 0, 16, ipek, iksn, &kcv), 0);
  uint8_t ksn[10];
  ASSERT_EQ(PedGetDukptKSN(1, ksn), 0);
  EXPECT_EQ(hex(ksn, 10), "FFFF9876543210E00000");
  const char* expected[] = {"1B9C1845EB993A7A", "10A01C8D02C69107", "18DC07B94797B466", "0BC79509D5645DF7",
                            "5BC0AF22AD87B327"};
  for (int i = 0; i < 5; ++i) {
    simctl::ped::script_pin("1234");
    uint8_t block[8];
    ASSERT_EQ(PedGetPinDukpt(1, "4", "4012345678909", ksn, block, 0, 20000), 0);
    // Bytes 7 to 9 of the KSN hold the counter, which goes from E00001 to E00005 across the five
    // PINs.
    EXPECT_EQ(hex(ksn + 7, 3), "E0000" + std::to_string(i + 1));
    EXPECT_EQ(hex(block, 8), expected[i]) << i + 1;
  }
  // 0x3FA increments starting from 5 land on 0x3FF; the next one gives 0x400.
  for (int i = 0; i < 0x3FA; ++i) ASSERT_EQ(PedDukptIncreaseKsn(1), 0);
  ASSERT_EQ(PedGetDukptKSN(1, ksn), 0);
  EXPECT_EQ(hex(ksn + 7, 3), "E003FF");
  ASSERT_EQ(PedDukptIncreaseKsn(1), 0);
  ASSERT_EQ(PedGetDukptKSN(1, ksn), 0);
  EXPECT_EQ(hex(ksn + 7, 3), "E00400");
  // MAC and data keys step the counter too and round-trip.
  uint8_t mac[8], data[16] = "data key check", enc[16], iv[8] = {0};
  EXPECT_EQ(PedGetMacDukpt(1, data, 16, mac, ksn, 0), 0);
  EXPECT_EQ(hex(ksn + 7, 3), "E00401");
  EXPECT_EQ(PedDukptDes(1, 3, iv, 16, data, enc, ksn, 1), 0);
  EXPECT_EQ(hex(ksn + 7, 3), "E00402");
  // The refused slot-9 call does not advance the counter: 0x402 plus 0x3FC increments gives
  // exactly 0x7FE.
  EXPECT_EQ(PedDukptDes(9, 3, iv, 16, data, enc, ksn, 1), -301);
  for (int i = 0; i < 0x3FC; ++i) ASSERT_EQ(PedDukptIncreaseKsn(1), 0);
  ASSERT_EQ(PedGetDukptKSN(1, ksn), 0);
  EXPECT_EQ(hex(ksn + 7, 3), "E007FE");
  ASSERT_EQ(PedDukptIncreaseKsn(1), 0);  // 0x7FF has eleven one bits
  ASSERT_EQ(PedGetDukptKSN(1, ksn), 0);
  // Counters with more than ten one bits are skipped, so the step after 0x7FE jumps to 0x800.
  EXPECT_EQ(hex(ksn + 7, 3), "E00800");
  // No part of the initial key reaches the log.
  EXPECT_EQ(logs().find("6AC292"), std::string::npos);
}

TEST_F(PedTest, InitialKeyIsReadForItsLengthOnly) {
  // The initial key of the ANSI vectors in a buffer of exactly its 16 bytes.
  const uint8_t ipek[16] = {0x6A, 0xC2, 0x92, 0xFA, 0xA1, 0x31, 0x5B, 0x4D,
                            0x85, 0x8A, 0xB3, 0xA3, 0xD7, 0xD5, 0x93, 0x3A};
  // A heap buffer of exactly 16 bytes, so reading past the given length would leave the
  // allocation.
  auto key = std::make_unique<uint8_t[]>(16);
  std::memcpy(key.get(), ipek, 16);
  const uint8_t iksn[10] = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x00};
  PedKcvInfo kcv{};
  ASSERT_EQ(PedWriteTIK(1, 0, 16, key.get(), iksn, &kcv), 0);
  simctl::ped::script_pin("1234");
  uint8_t ksn[10], block[8];
  ASSERT_EQ(PedGetPinDukpt(1, "4", "4012345678909", ksn, block, 0, 20000), 0);
  EXPECT_EQ(hex(block, 8), "1B9C1845EB993A7A");
}

TEST_F(PedTest, OfflinePlainPinGoesToTheCardOnly) {
  simctl::icc::reset();
  // The card answers 9000 only to a VERIFY carrying the plain block for PIN 1234.
  simctl::icc::insert(0, {0x3B, 0x00}, simctl::icc::script({{"0020008008241234FFFFFFFFFF", "9000"}}));
  ASSERT_EQ(OsIccOpen(0), 0);
  uint8_t atr[40];
  ASSERT_EQ(OsIccInit(0, 0, atr), 0);
  simctl::ped::script_pin("1234");
  uint8_t rsp[2] = {0};
  // The card's two status bytes come back in rsp.
  ASSERT_EQ(PedVerifyPlainPin(0, "4,5,6", rsp, 0, 30000), 0);
  EXPECT_EQ(rsp[0], 0x90);
  EXPECT_EQ(rsp[1], 0x00);
  simctl::ped::script_pin("99");
  // Two digits fall outside the allowed lengths 4, 5 and 6, giving -307.
  EXPECT_EQ(PedVerifyPlainPin(0, "4,5,6", rsp, 0, 30000), -307);
  std::string log = logs();
  EXPECT_EQ(log.find("241234"), std::string::npos);
  EXPECT_EQ(log.find("1234F"), std::string::npos);
}

TEST_F(PedTest, DataKeyRoundTripAndKeyCheck) {
  const uint8_t data_key[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  ASSERT_EQ(inject(PED_KEY_TDK, 4, data_key, 16), 0);
  const uint8_t plain[16] = "reversal 0400..";
  uint8_t enc[16], dec[16];
  ASSERT_EQ(PedCalcDES(4, plain, 16, enc, 1), 0);
  EXPECT_EQ(openssl_decipher(hex(data_key, 16), hex(enc, 16)), hex(plain, 16));
  ASSERT_EQ(PedCalcDES(4, enc, 16, dec, 0), 0);
  EXPECT_EQ(std::memcmp(dec, plain, 16), 0);
  // 15 bytes is not a whole number of 8-byte blocks, so the call is refused with -308.
  EXPECT_EQ(PedCalcDES(4, plain, 15, enc, 1), -308);

  // A wrong check value refuses the key.
  PedKeyInfo k{};
  k.DstKeyType = PED_KEY_TAK;
  k.DstKeyIdx = 2;
  k.DstKeyLen = 16;
  std::memcpy(k.DstKeyValue, data_key, 16);
  PedKcvInfo kcv{};
  // Mode 1 with an all-zero check buffer does not match the key, so the write is refused with -303
  // and the key bytes stay out of the log.
  kcv.iCheckMode = 1;
  EXPECT_EQ(PedWriteKey(&k, &kcv), -303);
  EXPECT_EQ(logs().find("112233"), std::string::npos);
}

// What the openssl command makes of each MAC mode of the pad, over the data
// padded with zero bytes: 0 one encipherment of the XOR of the blocks, 1 the
// last block of triple-DES CBC, 2 single-DES CBC under the left half with the
// last block under the whole key (ANSI X9.19).
std::string openssl_mac(const std::string& dir, const std::string& key_hex, int mode, std::string data) {
  using testsupport::OpensslEnc;
  auto last8 = [](const std::string& s) { return s.size() < 8 ? std::string() : testsupport::Hex(s.substr(s.size() - 8)); };
  // Data is padded with zero bytes to a multiple of 8; for example, 18 bytes become 24.
  data.resize((data.size() + 7) / 8 * 8, '\0');
  // A 16-hex-digit key is doubled, and with both halves equal, two-key EDE works as single DES.
  const std::string key = key_hex.size() == 16 ? key_hex + key_hex : key_hex, zero_iv(16, '0');
  const std::string ede = key.size() == 48 ? "des-ede3" : "des-ede";
  if (mode == 0) {
    std::string fold(8, '\0');
    // Mode 0 XORs every 8-byte block into one block, which is enciphered once.
    for (size_t i = 0; i < data.size(); ++i) fold[i % 8] = static_cast<char>(fold[i % 8] ^ data[i]);
    return testsupport::Hex(OpensslEnc(dir, ede + "-ecb", key, fold, false));
  }
  if (mode == 1) return last8(OpensslEnc(dir, ede + "-cbc", key, data, false, zero_iv));
  std::string iv = zero_iv;
  // With more than one block, all but the last are chained under the left half (doubled, so single
  // DES); their last output then becomes the IV for the final block under the whole key.
  if (data.size() > 8) {
    const std::string left = key.substr(0, 16);
    iv = last8(OpensslEnc(dir, "des-ede-cbc", left + left, data.substr(0, data.size() - 8), false, zero_iv));
  }
  // last8 returns an empty string on short output, which the 16-digit size check in the test then
  // catches.
  return last8(OpensslEnc(dir, ede + "-cbc", key, data.substr(data.size() - 8), false, iv));
}

TEST_F(PedTest, MacModesMatchPublishedVectorsAndOpenssl) {
  const std::string now = "Now is the time for all ";
  const struct {
    const char* key;
    int mode;
    std::string data;
    const char* published;  // null: the openssl command's result
  } cases[] = {
      // ANSI X9.9 with single DES and the X9.19 retail MAC, as published.
      {"0123456789ABCDEF", 1, "7654321 Now is the time for ", "F1D30F6849312CA4"},
      {"0123456789ABCDEF", 1, now, "70A30640CC76DD8B"},
      {"0123456789ABCDEFFEDCBA9876543210", 2, now, "A1C72E74EA3FA9B6"},
      // A single-length key makes X9.19 plain single-DES CBC.
      {"0123456789ABCDEF", 2, now, "70A30640CC76DD8B"},
      {"0123456789ABCDEFFEDCBA9876543210", 0, "A", nullptr},
      {"0123456789ABCDEFFEDCBA9876543210", 0, "ABCDEFGHIJ", nullptr},
      {"0123456789ABCDEFFEDCBA9876543210", 1, "A", nullptr},
      {"0123456789ABCDEFFEDCBA9876543210", 1, "0200 purchase 1000", nullptr},
      {"0123456789ABCDEFFEDCBA9876543210", 2, "A", nullptr},
      {"0123456789ABCDEFFEDCBA9876543210", 2, "12345678", nullptr},
      {"0123456789ABCDEFFEDCBA9876543210", 2, "0200 purchase 1000", nullptr},
      {"0123456789ABCDEFFEDCBA98765432100011223344556677", 1, now, nullptr},
      {"0123456789ABCDEFFEDCBA98765432100011223344556677", 2, now + "!", nullptr},
  };
  for (const auto& c : cases) {
    const std::string key = testsupport::Unhex(c.key);
    // Every case overwrites slot 2 with its own key.
    ASSERT_EQ(inject(PED_KEY_TAK, 2, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size())), 0);
    uint8_t mac[8];
    ASSERT_EQ(PedGetMac(2, reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<uint16_t>(c.data.size()),
                        mac, static_cast<uint8_t>(c.mode)),
              0)
        << c.key << " mode " << c.mode << " " << c.data;
    const std::string want = c.published ? c.published : openssl_mac(dir_, c.key, c.mode, c.data);
    ASSERT_EQ(want.size(), 16u) << c.data;
    EXPECT_EQ(hex(mac, 8), want) << c.key << " mode " << c.mode << " " << c.data;
  }
  // The three modes are three different MACs.
  uint8_t m0[8], m1[8], m2[8];
  const auto* data = reinterpret_cast<const uint8_t*>("0200 purchase 1000");
  ASSERT_EQ(inject(PED_KEY_TAK, 2, kPinKey, 16), 0);
  ASSERT_EQ(PedGetMac(2, data, 18, m0, 0), 0);
  ASSERT_EQ(PedGetMac(2, data, 18, m1, 1), 0);
  ASSERT_EQ(PedGetMac(2, data, 18, m2, 2), 0);
  EXPECT_NE(hex(m0, 8), hex(m1, 8));
  EXPECT_NE(hex(m1, 8), hex(m2, 8));
  // No form of the key reaches the log.
  EXPECT_EQ(logs().find("0123456789ABCDEF"), std::string::npos);
}

TEST_F(PedTest, MacRefusals) {
  ASSERT_EQ(inject(PED_KEY_TAK, 2, kPinKey, 16), 0);
  // A data key in slot 5 is reported the same as an empty slot, -301.
  ASSERT_EQ(inject(PED_KEY_TDK, 5, kPinKey, 16), 0);  // a data key is no MAC key
  const uint8_t data[16] = "0200 purchase";
  const struct {
    const char* what;
    uint8_t slot;
    uint16_t length;
    uint8_t mode;
    int result;
  } cases[] = {
      {"no key in the slot", 3, 16, 2, -301},
      {"data key slot", 5, 16, 2, -301},
      {"slot 0", 0, 16, 2, -302},
      {"slot past the last", PED_KEY_SLOTS, 16, 2, -302},
      {"no data", 2, 0, 2, -308},
      {"longer than the pad takes", 2, 8193, 2, -308},
      {"unknown mode", 2, 16, 3, -309},
  };
  for (const auto& c : cases) {
    uint8_t mac[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(PedGetMac(c.slot, data, c.length, mac, c.mode), c.result) << c.what;
    EXPECT_EQ(hex(mac, 8), "EEEEEEEEEEEEEEEE") << c.what;  // nothing written
  }
  // The log line carries the platform code with the slot as P1 and the mode as P5.
  EXPECT_NE(logs().find("OsPedGetMac return -3801, P1=3, P5=2"), std::string::npos) << logs();
}

}  // namespace
