// PIN-pad slots of the device API, its triple DES, MAC and PIN blocks,
// checked against the openssl command on the same key and data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "dmg_ped.h"
#include "mid_fixture.h"
#include "openssl_cmd.h"
#include "osal.h"

namespace {

class DmgPedTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::ped::reset();
  }
  void TearDown() override {
    simctl::ped::reset();
    MidTest::TearDown();
  }
  static std::string hex(const uint8_t* p, size_t n) { return testsupport::Hex(p, n); }
  // `openssl enc -des-ede` (two-key triple DES, ECB) over the data, as hex.
  std::string openssl_des_ede(const std::string& key_hex, const uint8_t* data, size_t n, bool decrypt) {
    return testsupport::Hex(testsupport::OpensslEnc(
        dir_, "des-ede-ecb", key_hex, std::string(reinterpret_cast<const char*>(data), n), decrypt));
  }
};

TEST_F(DmgPedTest, KindsSelectTypesAndSlots) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const struct {
    uint8_t kind, index;
    bool enciphered;
    uint8_t dst_type, dst_slot, src_type, src_slot;
  } cases[] = {
      {1, 1, false, 2, 1, 0, 0},  // master key
      {2, 1, false, 3, 3, 2, 0},  // PIN key of index 1: slot 3
      {3, 1, false, 4, 2, 2, 0},  // MAC key
      {4, 1, false, 5, 4, 2, 0},  // data key of index 1: slot 4
      {1, 5, true, 2, 5, 2, 0},
      {2, 5, true, 3, 7, 2, 5},   // enciphered under master key n
      {3, 5, true, 4, 6, 2, 5},
      {4, 5, true, 5, 8, 2, 5},
      {0, 1, false, 0, 0, 0, 0},  // unknown kinds: type and slot 0
      {5, 1, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PedKeyInfo k = dmg::ped_key_info(c.kind, c.index, key, 16, c.enciphered);
    EXPECT_EQ(k.DstKeyType, c.dst_type) << int(c.kind) << "/" << int(c.index);
    EXPECT_EQ(k.DstKeyIdx, c.dst_slot) << int(c.kind) << "/" << int(c.index);
    EXPECT_EQ(k.SrcKeyType, c.src_type) << int(c.kind) << "/" << int(c.index);
    EXPECT_EQ(k.SrcKeyIdx, c.src_slot) << int(c.kind) << "/" << int(c.index);
    EXPECT_EQ(k.DstKeyLen, 16);
    EXPECT_EQ(0, std::memcmp(k.DstKeyValue, key, 16));
  }
}

TEST_F(DmgPedTest, PlainInjectionLandsInTheSlotsTheTransactionsUse) {
  const uint8_t pin_key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  const uint8_t data_key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  uint8_t kcv[8] = {0xEE};
  EXPECT_EQ(dmgPed_Inject3DesPlainKey(2, 1, pin_key, kcv), 0);
  EXPECT_EQ(dmgPed_InjectDesPlainKey(4, 1, data_key, kcv), 0);
  EXPECT_EQ(kcv[0], 0xEE);  // not written
  uint8_t got[24];
  int len = 0;
  ASSERT_TRUE(simctl::ped::peek_key(3, 3, got, &len));
  EXPECT_EQ(len, 16);
  EXPECT_EQ(0, std::memcmp(got, pin_key, 16));
  ASSERT_TRUE(simctl::ped::peek_key(5, 4, got, &len));
  EXPECT_EQ(len, 8);
  EXPECT_EQ(0, std::memcmp(got, data_key, 8));

  // Whatever the pad's reason, a refused write is -13.
  sim::fault::set("OsPedWriteKey", PED_RET_ERR_KEY_IDX, 1);
  EXPECT_EQ(dmgPed_Inject3DesPlainKey(2, 1, pin_key, kcv), DMG_PED_INJECT_FAILED);
  // No key text reaches the logs.
  EXPECT_EQ(logs().find("0123456789"), std::string::npos);
}

TEST_F(DmgPedTest, Run3desMatchesOpensslDesEde) {
  const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                           0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(4, 1, key, nullptr), 0);
  uint8_t data[24];
  for (int i = 0; i < 24; ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
  uint8_t enc[24], dec[24];
  ASSERT_EQ(dmgPed_Run3des(1, 1, data, sizeof data, enc), 0);
  EXPECT_EQ(hex(enc, sizeof enc), openssl_des_ede(hex(key, 16), data, sizeof data, false));
  ASSERT_EQ(dmgPed_Run3des(1, 0, enc, sizeof enc, dec), 0);
  EXPECT_EQ(0, std::memcmp(dec, data, sizeof data));
  EXPECT_EQ(hex(dec, sizeof dec), openssl_des_ede(hex(key, 16), enc, sizeof enc, true));

  // A single-length data key acts as triple DES with K1 = K2.
  const uint8_t single[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  ASSERT_EQ(dmgPed_InjectDesPlainKey(4, 1, single, nullptr), 0);
  ASSERT_EQ(dmgPed_Run3des(1, 1, data, 16, enc), 0);
  EXPECT_EQ(hex(enc, 16), openssl_des_ede(hex(single, 8) + hex(single, 8), data, 16, false));

  // Index 2 is slot 5, where no data key was put.
  EXPECT_NE(dmgPed_Run3des(2, 1, data, 16, enc), 0);
}

TEST_F(DmgPedTest, EncipheredInjectionUsesTheMasterKey) {
  const uint8_t master[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                              0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  const uint8_t data_key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(1, 1, master, nullptr), 0);
  // The data key enciphered under the master key, by openssl.
  std::string wrapped = openssl_des_ede(hex(master, 16), data_key, 16, false);
  ASSERT_EQ(wrapped.size(), 32u);
  uint8_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = static_cast<uint8_t>(std::stoi(wrapped.substr(2 * i, 2), nullptr, 16));
  EXPECT_EQ(dmgPed_Inject3DesEncryptedKey(4, 1, w), 0);
  uint8_t got[24];
  int len = 0;
  ASSERT_TRUE(simctl::ped::peek_key(5, 4, got, &len));
  EXPECT_EQ(0, std::memcmp(got, data_key, 16));
}

TEST_F(DmgPedTest, GenerateMacIsTheRetailMacOfTheIndexSlot) {
  // MAC key kind 3: index n is slot n + 1, the one the MAC call reads.
  const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                           0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(3, 1, key, nullptr), 0);
  const std::string now = "Now is the time for all ";
  const auto* now_bytes = reinterpret_cast<const uint8_t*>(now.data());
  const struct {
    const char* what;
    uint8_t index;
    std::string data;
    int result;
    const char* mac;  // published ANSI X9.19 vector, or null for the openssl one
  } cases[] = {
      {"published X9.19 vector", 1, now, 0, "A1C72E74EA3FA9B6"},
      {"one block", 1, "12345678", 0, nullptr},
      {"zero padding", 1, "0200 purchase", 0, nullptr},
      {"no key at index 2", 2, now, -301, nullptr},
      {"index past the last slot", 99, now, -302, nullptr},
      {"no data", 1, "", -308, nullptr},
  };
  for (const auto& c : cases) {
    uint8_t mac[8] = {0};
    const uint8_t* data = c.data.empty() ? now_bytes : reinterpret_cast<const uint8_t*>(c.data.data());
    ASSERT_EQ(dmgPed_GenerateMac(data, c.index, static_cast<uint16_t>(c.data.size()), mac), c.result) << c.what;
    if (c.result != 0) continue;
    std::string want = c.mac ? c.mac : "";
    if (!c.mac) {
      // X9.19 of one padded block is the triple-DES encipherment of it;
      // longer data chains single DES under the left half first.
      std::string padded = c.data;
      padded.resize((padded.size() + 7) / 8 * 8, '\0');
      std::string iv(16, '0');
      if (padded.size() == 16) {
        iv = openssl_des_ede(hex(key, 8) + hex(key, 8), reinterpret_cast<const uint8_t*>(padded.data()), 8, false);
        padded = padded.substr(8);
      }
      want = testsupport::Hex(testsupport::OpensslEnc(dir_, "des-ede-cbc", hex(key, 16), padded, false, iv));
    }
    EXPECT_EQ(hex(mac, 8), want) << c.what;
  }
  EXPECT_EQ(logs().find("0123456789"), std::string::npos);
}

TEST_F(DmgPedTest, PinBlockIsFormat0OfThePinTyped) {
  const uint8_t pin_key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  const std::string key_hex = hex(pin_key, 16);
  const struct {
    const char* pin;
    const char* pan;
  } cases[] = {
      {"1234", "4111111111111111"},
      {"0000", "6037991234567890123"},  // 19 digits
      {"9876", "5022291000000005"},
      {"4321", "4012345678909"},  // 13 digits, the shortest
  };
  // Before any PIN key is there the pad refuses.
  uint8_t block[8];
  simctl::ped::script_pin("1234");
  EXPECT_EQ(dmgPed_GetPinBlock("4111111111111111", block), -301);
  simctl::ped::reset();
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(2, 1, pin_key, nullptr), 0);
  for (const auto& c : cases) {
    simctl::ped::script_pin(c.pin);
    ASSERT_EQ(dmgPed_GetPinBlock(c.pan, block), 0) << c.pan;
    EXPECT_EQ(simctl::ped::last_interval(), 3000u);
    // The block deciphered by openssl is the clear ISO format-0 block, and
    // openssl enciphers that block to the same bytes.
    EXPECT_EQ(openssl_des_ede(key_hex, block, 8, true), testsupport::Hex(testsupport::Format0Clear(c.pin, c.pan)))
        << c.pan;
    EXPECT_EQ(hex(block, 8), testsupport::Hex(testsupport::OpensslPinBlock(dir_, key_hex, c.pin, c.pan))) << c.pan;
  }
  // The published example: PIN 1234 and card 4111111111111111.
  EXPECT_EQ(testsupport::Hex(testsupport::Format0Clear("1234", "4111111111111111")), "041225EEEEEEEEEE");

  // The device API asks for exactly four digits and waits 44 s.
  simctl::ped::script_pin("12345");
  EXPECT_EQ(dmgPed_GetPinBlock("4111111111111111", block), -307);
  simctl::ped::script_pin("123");
  EXPECT_EQ(dmgPed_GetPinBlock("4111111111111111", block), -307);
  simctl::ped::script_cancel();
  EXPECT_EQ(dmgPed_GetPinBlock("4111111111111111", block), -305);
  simctl::ped::script_pin("1234");
  EXPECT_EQ(dmgPed_GetPinBlock("411111111111", block), -308);  // too short for a PAN field
  simctl::ped::reset();
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(2, 1, pin_key, nullptr), 0);
  sim::clock::set_virtual(true);
  const uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(dmgPed_GetPinBlock("4111111111111111", block), -304);  // nothing typed
  EXPECT_GE(sim::clock::mono_ms() - t0, 44000u);
  EXPECT_LT(sim::clock::mono_ms() - t0, 45000u);
  const std::string log = logs();
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(log.find("0123456789"), std::string::npos);
}

}  // namespace
