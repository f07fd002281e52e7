// DUKPT against the published vectors of ANSI X9.24-1 (TDES) and X9.24-3
// (AES), counter advance and exhaustion, the flash stores across processes,
// and the MAC primitives against NIST SP 800-38B and RFC 4231.
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bitset>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../../../libtamrix/src/flash_block.h"
#include "../../../libtamrix/src/key_store.h"
#include "../../../libtamrix/src/tamrix_internal.h"
#include "../tamrix_fixture.h"
#include "dukpt_oracle.h"
#include "tamrix.h"

namespace {

// ANSI X9.24-1:2009 Annex A test data.
const std::string kBdk = "0123456789ABCDEFFEDCBA9876543210";
const std::string kIksn = "FFFF9876543210E00000";
const std::string kIpek = "6AC292FAA1315B4D858AB3A3D7D5933A";
const char* kPan = "4012345678909";
const char* kPin = "1234";

struct TdesRow {
  uint32_t counter;
  const char* txnKey;  // empty when the table gives only the PIN block
  const char* pinBlock;
};
// Transaction keys and PIN 1234 enciphered for PAN 4012345678909.
const TdesRow kTdes[] = {
    {1, "042666B49184CFA368DE9628D0397BC9", "1B9C1845EB993A7A"},
    {2, "", "10A01C8D02C69107"},
    {3, "0DF3D9422ACA56E547676D07AD6BADFA", "18DC07B94797B466"},
    {4, "", "0BC79509D5645DF7"},
    {5, "", "5BC0AF22AD87B327"},
};

std::vector<unsigned char> ksn_with(uint32_t counter) {
  auto k = unhex(kIksn);
  k[7] = static_cast<unsigned char>((k[7] & 0xE0) | ((counter >> 16) & 0x1F));
  k[8] = static_cast<unsigned char>(counter >> 8);
  k[9] = static_cast<unsigned char>(counter);
  return k;
}

uint32_t counter_of(const unsigned char* ksn) { return (ksn[7] & 0x1Fu) << 16 | ksn[8] << 8 | ksn[9]; }

TEST(TamrixDukptTdes, PublishedVectors) {
  unsigned char ik[16], key[16], out[8];
  ASSERT_EQ(dukpt_tdes_derive_ik(unhex(kBdk).data(), unhex(kIksn).data(), ik), 0);
  EXPECT_EQ(tohex(ik, 16), kIpek);
  const auto clear = unhex("041274EDCBA9876F");  // format 0: PIN 1234, PAN 4012345678909
  for (const auto& r : kTdes) {
    auto ksn = ksn_with(r.counter);
    ASSERT_EQ(dukpt_tdes_derive_txn_key(ik, ksn.data(), key), 0);
    if (*r.txnKey) {
      EXPECT_EQ(tohex(key, 16), r.txnKey) << r.counter;
    }
    ASSERT_EQ(dukpt_tdes_encrypt_pinblock(key, clear.data(), out), 0);
    EXPECT_EQ(tohex(out, 8), r.pinBlock) << r.counter;
    unsigned char back[8];
    ASSERT_EQ(dukpt_tdes_decrypt_pinblock(key, out, back), 0);
    EXPECT_EQ(tohex(back, 8), "041274EDCBA9876F");
  }
}

// The transaction key of a counter from the oracle written out with OpenSSL's DES.
std::string oracle_txn_key(const std::string& ipekHex, uint32_t counter) {
  return tohex(dukpt_oracle::txn_key(unhex(ipekHex), ksn_with(counter)));
}

// Counters with bit 20 set, whose keys the published table does not reach,
// beside two of its rows that check the oracle itself.
TEST(TamrixDukptTdes, HighCounterBitsMatchAnIndependentDerivation) {
  for (const auto& r : kTdes)
    if (*r.txnKey) {
      EXPECT_EQ(oracle_txn_key(kIpek, r.counter), r.txnKey) << r.counter;
    }
  for (uint32_t counter : {0x100000u, 0x100001u, 0x1FF800u, 0x180400u, 0x0FFC00u}) {
    unsigned char key[16];
    ASSERT_EQ(dukpt_tdes_derive_txn_key(unhex(kIpek).data(), ksn_with(counter).data(), key), 0);
    EXPECT_EQ(tohex(key, 16), oracle_txn_key(kIpek, counter)) << std::hex << counter;
  }
}

TEST(TamrixDukptTdes, CounterAdvanceSkipsAndExhausts) {
  struct Row {
    uint32_t from, to;
    int result;
  };
  const Row rows[] = {
      {0x000000, 0x000001, 0},
      {0x0003FE, 0x0003FF, 0},  // nine ones to ten
      {0x0FFC00, 0x100000, 0},  // ten ones (bits 10..19): the next valid counter is 2^20
      {0x0007FE, 0x000800, 0},  // 0x7FF has eleven ones
      {0x1FF7FF, 0x1FF800, 0},  // the last valid counter
      {0x1FF800, 0x1FFFFF, 2},  // just exhausted
      {0x1FFFFF, 0x1FFFFF, 1},  // stays exhausted
  };
  for (const auto& r : rows) {
    auto ksn = ksn_with(r.from);
    EXPECT_EQ(dukpt_tdes_ksn_advance(ksn.data()), r.result) << std::hex << r.from;
    EXPECT_EQ(counter_of(ksn.data()), r.to) << std::hex << r.from;
    EXPECT_EQ(tohex(ksn.data(), 7), kIksn.substr(0, 14));  // the key serial number stays
  }
  EXPECT_TRUE(dukpt_tdes_ksn_is_valid(ksn_with(0x1FF800).data()));
  EXPECT_FALSE(dukpt_tdes_ksn_is_valid(ksn_with(0x0007FF).data()));
  EXPECT_FALSE(dukpt_tdes_ksn_is_valid(ksn_with(0).data()));
  EXPECT_TRUE(dukpt_tdes_ksn_is_exhausted(ksn_with(0x1FF801).data()));
}

TEST(TamrixDukptTdes, MacAndDataVariants) {
  unsigned char key[16], mac[4];
  ASSERT_EQ(dukpt_tdes_derive_txn_key(unhex(kIpek).data(), ksn_with(1).data(), key), 0);
  const unsigned char msg[] = "4012345678909D987";
  ASSERT_EQ(dukpt_tdes_generate_request_mac(key, msg, 17, mac), 0);
  EXPECT_EQ(dukpt_tdes_verify_request_mac(key, msg, 17, mac), 0);
  mac[0] ^= 1;
  EXPECT_EQ(dukpt_tdes_verify_request_mac(key, msg, 17, mac), 1);
  unsigned char rmac[4];
  ASSERT_EQ(dukpt_tdes_generate_response_mac(key, msg, 17, rmac), 0);
  EXPECT_EQ(dukpt_tdes_verify_response_mac(key, msg, 17, rmac), 0);

  // Request data key: the variant (bytes 5 and 13 complemented) enciphered
  // with itself; checked with OpenSSL's triple DES.
  unsigned char v[16], dk[16];
  std::memcpy(v, key, 16);
  v[5] ^= 0xFF;
  v[13] ^= 0xFF;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr, v, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, dk, &n, v, 16);
  unsigned char data[16], enc[16], want[16], iv[8] = {0};
  std::memset(data, 0x5A, sizeof data);
  ASSERT_EQ(dukpt_tdes_encrypt_request(key, iv, data, 16, enc), 0);
  EVP_EncryptInit_ex(ctx, EVP_des_ede_cbc(), nullptr, dk, iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, want, &n, data, 16);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(tohex(enc, 16), tohex(want, 16));
  unsigned char back[16];
  ASSERT_EQ(dukpt_tdes_decrypt_request(key, iv, enc, 16, back), 0);
  EXPECT_EQ(std::memcmp(back, data, 16), 0);
  EXPECT_EQ(dukpt_tdes_encrypt_request(key, iv, data, 15, enc), -1);
}

TEST(TamrixMac, AesCmacNistSp800_38B) {
  const auto key = unhex("2B7E151628AED2A6ABF7158809CF4F3C");
  const auto msg = unhex(
      "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E5130C81C46A35CE411E5FBC1191A0A52EF"
      "F69F2445DF4F9B17AD2B417BE66C3710");
  struct Row {
    int len;
    const char* mac;
  };
  const Row rows[] = {{0, "BB1D6929E95937287FA37D129B756746"},
                      {16, "070A16B46B4D4144F79BDD9DD04A287C"},
                      {40, "DFA66747DE9AE63030CA32611497C827"},
                      {64, "51F0BEBF7E3B9D92FC49741779363CFE"}};
  for (const auto& r : rows) {
    unsigned char mac[16];
    ASSERT_EQ(dukpt_aes_cmac(key.data(), 16, msg.data(), r.len, mac), 0);
    EXPECT_EQ(tohex(mac, 16), r.mac) << r.len;
  }
  unsigned char mac[16];
  EXPECT_EQ(dukpt_aes_cmac(key.data(), 15, msg.data(), 16, mac), -2);
  EXPECT_EQ(dukpt_aes_cmac(key.data(), 16, nullptr, 1, mac), -3);
}

TEST(TamrixMac, HmacSha256Rfc4231) {
  unsigned char mac[32];
  std::vector<unsigned char> k1(20, 0x0b);
  ASSERT_EQ(dukpt_hmac_sha256(k1.data(), 20, (const unsigned char*)"Hi There", 8, mac), 0);
  EXPECT_EQ(tohex(mac, 32), "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7");
  ASSERT_EQ(dukpt_hmac_sha256((const unsigned char*)"Jefe", 4, (const unsigned char*)"what do ya want for nothing?", 28,
                              mac),
            0);
  EXPECT_EQ(tohex(mac, 32), "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
}

// ANSI X9.24-3:2017 AES-128 test data.
const std::string kAesBdk = "FEDCBA9876543210F1F1F1F1F1F1F1F1";
const std::string kIkId = "1234567890123456";
const std::string kAesIk = "1273671EA26AC29AFA4D1084127652A1";

TEST(TamrixDukptAes, PublishedVectors) {
  unsigned char ik[16], txn[16];
  ASSERT_EQ(dukpt_aes_derive_ik(unhex(kAesBdk).data(), 16, unhex(kIkId).data(), ik), 0);
  EXPECT_EQ(tohex(ik, 16), kAesIk);
  auto ksn = unhex(kIkId + "00000001");
  ASSERT_EQ(dukpt_aes_derive_txn_key(ik, 16, ksn.data(), txn), 0);
  EXPECT_EQ(tohex(txn, 16), "4F21B565BAD9835E112B6465635EAE44");
}

TEST(TamrixDukptAes, WorkingKeysAndCounter) {
  auto ik = unhex(kAesIk);
  auto ksn = unhex(kIkId + "00000001");
  unsigned char key[32];
  int len = 0;
  EXPECT_EQ(dukpt_aes_derive_work_key(ik.data(), 16, 0x1000, 4, ksn.data(), key, &len), 3);  // longer than the IK
  EXPECT_EQ(dukpt_aes_derive_work_key(ik.data(), 16, 0x1000, 9, ksn.data(), key, &len), 2);
  EXPECT_EQ(dukpt_aes_derive_work_key(ik.data(), 15, 0x1000, 2, ksn.data(), key, &len), 1);
  ASSERT_EQ(dukpt_aes_derive_work_key(ik.data(), 16, 0x1000, 2, ksn.data(), key, &len), 0);
  EXPECT_EQ(len, 16);

  // Format-4 PIN block under the PIN key, checked by deciphering with OpenSSL.
  auto pinField = unhex("441234AAAAAAAAAA0123456789ABCDEF");
  auto panField = unhex("44321987654321098700000000000000");
  unsigned char out[16], back[16];
  ASSERT_EQ(dukpt_aes_encrypt_pinblock(ik.data(), 16, ksn.data(), 2, pinField.data(), panField.data(), out), 0);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  unsigned char a[16], p[16];
  EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, a, &n, out, 16);
  for (int i = 0; i < 16; i++) a[i] ^= panField[i];
  EVP_DecryptUpdate(ctx, p, &n, a, 16);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(tohex(p, 16), tohex(pinField));
  ASSERT_EQ(dukpt_aes_decrypt_pinblock(ik.data(), 16, ksn.data(), 2, out, panField.data(), back), 0);
  EXPECT_EQ(tohex(back, 16), tohex(pinField));

  unsigned char cmac[16], hmac[32];
  ASSERT_EQ(dukpt_aes_generate_request_cmac(ik.data(), 16, ksn.data(), 2, pinField.data(), 16, cmac), 0);
  EXPECT_EQ(dukpt_aes_verify_request_cmac(ik.data(), 16, ksn.data(), 2, pinField.data(), 16, cmac), 0);
  EXPECT_EQ(dukpt_aes_verify_response_cmac(ik.data(), 16, ksn.data(), 2, pinField.data(), 16, cmac), 1);
  ASSERT_EQ(dukpt_aes_generate_response_hmac_sha256(ik.data(), 16, ksn.data(), 5, pinField.data(), 16, hmac), 0);
  EXPECT_EQ(dukpt_aes_verify_response_hmac_sha256(ik.data(), 16, ksn.data(), 5, pinField.data(), 16, hmac), 0);
  EXPECT_EQ(dukpt_aes_generate_response_hmac_sha256(ik.data(), 16, ksn.data(), 2, pinField.data(), 16, hmac), 2);
  unsigned char enc[32], dec[32];
  ASSERT_EQ(dukpt_aes_encrypt_request(ik.data(), 16, ksn.data(), 2, nullptr, panField.data(), 16, enc), 0);
  ASSERT_EQ(dukpt_aes_decrypt_request(ik.data(), 16, ksn.data(), 2, nullptr, enc, 16, dec), 0);
  EXPECT_EQ(tohex(dec, 16), tohex(panField));

  struct Row {
    uint32_t from, to;
    int result;
  };
  const Row rows[] = {{0, 1, 0},
                      {0x0000FFFE, 0x0000FFFF, 0},
                      {0x00FFFF00, 0x01000000, 0},  // sixteen ones: skip to the next valid counter
                      {0xFFFEFFFF, 0xFFFF0000, 0},
                      {0xFFFF0000, 0xFFFFFFFF, 2},
                      {0xFFFFFFFF, 0xFFFFFFFF, 1}};
  for (const auto& r : rows) {
    auto k = unhex(kIkId + "00000000");
    k[8] = static_cast<unsigned char>(r.from >> 24);
    k[9] = static_cast<unsigned char>(r.from >> 16);
    k[10] = static_cast<unsigned char>(r.from >> 8);
    k[11] = static_cast<unsigned char>(r.from);
    EXPECT_EQ(dukpt_aes_ksn_advance(k.data()), r.result) << std::hex << r.from;
    uint32_t c = static_cast<uint32_t>(k[8]) << 24 | k[9] << 16 | k[10] << 8 | k[11];
    EXPECT_EQ(c, r.to) << std::hex << r.from;
  }
}

// Each case starts on a new flash: the library drops what it read of the last one.
class DukptGroups : public TamrixTest {
 protected:
  void SetUp() override {
    TamrixTest::SetUp();
    tamrix::forget_flash_copies();
  }
};

TEST_F(DukptGroups, GroupsGiveThePublishedPinBlocks) {
  // Group 0 lives in the future-key store, group 8 in the X9.24 records.
  for (int group : {0, 8}) {
    ASSERT_EQ(qd_dukpt_load_bdk(group, unhex(kIksn).data(), unhex(kBdk).data()), 0) << group;
    for (const auto& r : kTdes) {
      unsigned char ksn[12], block[8], raw[16];
      ASSERT_EQ(qd_dukpt_get_ksn(group, ksn, sizeof ksn), 0) << group;
      EXPECT_EQ(tohex(ksn, 10), tohex(ksn_with(r.counter))) << group;
      ASSERT_EQ(qds_encrypt_pin_proc(PIN_KEY_DUKPT, 0, 0, kPan, block, kPin), 0);
      EXPECT_EQ(tohex(block, 8), r.pinBlock) << group << " counter " << r.counter;
      ASSERT_EQ(qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW), 0);
      if (*r.txnKey) {
        EXPECT_EQ(tohex(raw, 16), r.txnKey);
      }
      unsigned char pinKey[16];
      ASSERT_EQ(qd_dukpt_get_key(pinKey, DUKPT_VARIANT_PIN), 0);
      for (int i = 0; i < 16; i++) EXPECT_EQ(pinKey[i] ^ raw[i], (i == 7 || i == 15) ? 0xFF : 0) << i;
    }
  }
  EXPECT_EQ(qd_dukpt_get_init_flag(), 0x81);  // group 0 and the default group 7
  // Nothing secret reaches the log.
  std::string log = log_text();
  EXPECT_NE(log.find("ksn:"), std::string::npos);
  EXPECT_EQ(log.find("kvc:"), std::string::npos);  // no check value of a transaction key
  for (const std::string& secret : {kBdk, kIpek, std::string("042666B49184CFA3"), std::string("1B9C1845EB993A7A")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(DukptGroups, FutureKeyStoreFollowsTheCounterRules) {
  ASSERT_EQ(qd_dukpt_load_bdk(1, unhex(kIksn).data(), unhex(kBdk).data()), 0);
  auto ipek = unhex(kIpek);
  uint32_t expect = 0;
  for (int i = 0; i < 2100; i++) {
    do expect++;
    while (std::bitset<21>(expect).count() > 10);
    unsigned char ksn[10], raw[16], want[16];
    ASSERT_EQ(qd_dukpt_get_ksn(1, ksn, sizeof ksn), 0) << i;
    ASSERT_EQ(counter_of(ksn), expect) << i;
    ASSERT_EQ(qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW), 0);
    ASSERT_EQ(dukpt_tdes_derive_txn_key(ipek.data(), ksn, want), 0);
    ASSERT_EQ(tohex(raw, 16), tohex(want, 16)) << std::hex << expect;
  }
}

// The future-key store at the counter's top bit: the register of bit 20,
// made when the group was loaded, gives the key of counter 2^20, and the keys
// it then makes for the bits below give the next one.
TEST_F(DukptGroups, FutureKeyStoreReachesCounterBit20) {
  ASSERT_EQ(qd_dukpt_load_bdk(0, unhex(kIksn).data(), unhex(kBdk).data()), 0);
  unsigned char img[3524];
  ASSERT_EQ(tamrix::flash_block_read(0x7000, img, sizeof img), 0);
  const auto ksn = ksn_with(0x0FFC00);  // ten ones: the next counter is 2^20
  std::memcpy(img + 4, ksn.data(), 10);
  ASSERT_EQ(tamrix::flash_block_write(0x7000, img, sizeof img), 0);
  tamrix::forget_flash_copies();
  unsigned char out[10], raw[16];
  // This call hands out the register of bit 10 as the load left it (not this
  // counter's key, which the calls before would have made); what matters is
  // its advance past the counters with more than ten one-bits to 2^20.
  ASSERT_EQ(qd_dukpt_get_ksn(0, out, sizeof out), 0);
  EXPECT_EQ(counter_of(out), 0x0FFC00u);
  for (uint32_t counter : {0x100000u, 0x100001u, 0x100002u}) {
    ASSERT_EQ(qd_dukpt_get_ksn(0, out, sizeof out), 0);
    EXPECT_EQ(tohex(out, 10), tohex(ksn_with(counter)));
    ASSERT_EQ(qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW), 0);
    EXPECT_EQ(tohex(raw, 16), oracle_txn_key(kIpek, counter)) << std::hex << counter;
  }
}

// The initial key comes from the serial number with the counter cleared, as
// the host derives it: a KSN handed over with counter bits set loads the
// same keys.
TEST_F(DukptGroups, LoadingFromTheBaseKeyIgnoresTheCounter) {
  for (int group : {0, 8}) {
    ASSERT_EQ(qd_dukpt_load_bdk(group, ksn_with(0x1F0005).data(), unhex(kBdk).data()), 0) << group;
    unsigned char out[12], raw[16];
    ASSERT_EQ(qd_dukpt_get_ksn(group, out, sizeof out), 0);
    EXPECT_EQ(tohex(out, 10), tohex(ksn_with(1))) << group;
    ASSERT_EQ(qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW), 0);
    EXPECT_EQ(tohex(raw, 16), kTdes[0].txnKey) << group;
  }
}

TEST_F(DukptGroups, ExhaustedGroupFails) {
  // A stored image whose group 0 sits at the last valid counter 0x1FF800.
  std::vector<unsigned char> flash(128 * 1024, 0xFF);
  unsigned char* img = flash.data() + 0x7000;
  std::memset(img, 0, 3524);
  const uint32_t magic = 0x55aa3344;
  std::memcpy(img, &magic, 4);
  auto ksn = ksn_with(0x1FF800);
  std::memcpy(img + 4, ksn.data(), 10);
  const auto key = unhex("00112233445566778899AABBCCDDEEFF");
  std::memcpy(img + 4 + 20 + 20 * 9, key.data(), 16);  // register of bit 2^11
  ASSERT_EQ(system(("mkdir -p " + host("flash")).c_str()), 0);
  std::ofstream(host("flash/onchip.bin"), std::ios::binary).write((const char*)flash.data(), flash.size());

  unsigned char out[10], raw[16];
  EXPECT_EQ(qd_dukpt_get_ksn(0, out, sizeof out), -2);
  EXPECT_EQ(tohex(out, 10), "FFFFFFFFFFFFFFFFFFFF");
  ASSERT_EQ(qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW), 0);
  EXPECT_EQ(tohex(raw, 16), tohex(key));  // the last key stays current
  EXPECT_EQ(qd_dukpt_get_ksn(0, out, sizeof out), -2);
}

// A key is current only after a successful qd_dukpt_get_ksn: before the first
// one, and after one that failed, no key is handed out and no PIN block is
// made (a key of zeros, or the last transaction's key again, would be).
TEST_F(DukptGroups, NoKeyWithoutACurrentKsn) {
  const std::vector<unsigned char> untouched(16, 0xA5);
  auto key = untouched;
  EXPECT_EQ(qd_dukpt_get_key(key.data(), DUKPT_VARIANT_PIN), -1);
  EXPECT_EQ(qd_dukpt_get_key(key.data(), DUKPT_VARIANT_RAW), -1);
  EXPECT_EQ(key, untouched);
  auto block = untouched;
  EXPECT_EQ(qds_encrypt_pin_proc(PIN_KEY_DUKPT, 0, 0, kPan, block.data(), kPin), -3);
  EXPECT_EQ(block, untouched);

  ASSERT_EQ(qd_dukpt_load_bdk(0, unhex(kIksn).data(), unhex(kBdk).data()), 0);
  unsigned char ksn[10];
  ASSERT_EQ(qd_dukpt_get_ksn(0, ksn, sizeof ksn), 0);
  EXPECT_EQ(qd_dukpt_get_key(key.data(), DUKPT_VARIANT_PIN), 0);
  EXPECT_EQ(qds_encrypt_pin_proc(PIN_KEY_DUKPT, 0, 0, kPan, block.data(), kPin), 0);

  // A group that is not loaded: the first transaction's key is not current any more.
  EXPECT_EQ(qd_dukpt_get_ksn(2, ksn, sizeof ksn), -1);
  key = untouched;
  EXPECT_EQ(qd_dukpt_get_key(key.data(), DUKPT_VARIANT_PIN), -1);
  EXPECT_EQ(key, untouched);
  EXPECT_EQ(qds_encrypt_pin_proc(PIN_KEY_DUKPT, 0, 0, kPan, block.data(), kPin), -3);
}

TEST_F(DukptGroups, GroupBoundsAndWriteFlag) {
  unsigned char ksn[12];
  for (int group : {-1, 2, 108, 1000}) {
    EXPECT_EQ(qd_dukpt_get_ksn(group, ksn, sizeof ksn), -1) << group;
    EXPECT_EQ(ksn[0], 0xFF);
  }
  EXPECT_EQ(qd_dukpt_load_bdk(108, unhex(kIksn).data(), unhex(kBdk).data()), -1);
  EXPECT_EQ(qd_dukpt_load_bdk(-1, unhex(kIksn).data(), unhex(kBdk).data()), -1);
  EXPECT_EQ(qd_dukpt_load_bdk(7, unhex(kIksn).data(), unhex(kBdk).data()), -1);  // no write flag
  dukpt_set_write_flag(0x4b7e2c19);
  EXPECT_EQ(qd_dukpt_load_bdk(7, unhex(kIksn).data(), unhex(kBdk).data()), 0);
  dukpt_set_write_flag(0);
  EXPECT_EQ(qd_dukpt_get_ksn(7, ksn, 9), -1);  // buffer too small

  // The default group 7 comes from the settings file, created with its values.
  std::ifstream ini(host("data/sysCfg.ini"));
  std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("dukpt_group7_bdk=97b2e05c4a13df6881fa3c7e25d0b94e"), std::string::npos);
  EXPECT_NE(text.find("dukpt_group7_ksn="), std::string::npos);

  // An AES group gives a 12-byte KSN.
  ASSERT_EQ(dukpt_func_load_bdk(9, 2, unhex(kAesBdk).data(), unhex(kIkId + "00000000").data()), 0);
  EXPECT_EQ(qd_dukpt_get_ksn(9, ksn, 10), -1);
  ASSERT_EQ(qd_dukpt_get_ksn(9, ksn, 12), 0);
  EXPECT_EQ(tohex(ksn, 12), kIkId + "00000001");
  unsigned char key[32];
  int len = 0;
  ASSERT_EQ(dukpt_func_get_key(9, 2, 0x1000, key, sizeof key, &len), 0);
  unsigned char want[32];
  int wlen = 0;
  ASSERT_EQ(dukpt_aes_derive_work_key(unhex(kAesIk).data(), 16, 0x1000, 2, ksn, want, &wlen), 0);
  EXPECT_EQ(tohex(key, len), tohex(want, wlen));
  EXPECT_EQ(dukpt_func_load_ipek(9, 5, key, ksn), -1);  // unknown key type
}

TEST_F(DukptGroups, KeysSurviveReopeningTheFlash) {
  // A child process loads the keys; this process, whose library holds no
  // copy of the flash, reads them back from the flash file.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int rc = qd_dukpt_load_bdk(3, unhex(kIksn).data(), unhex(kBdk).data());
    rc |= dukpt_func_load_bdk(20, 1, unhex(kBdk).data(), unhex(kIksn).data());
    unsigned char kcv[4];
    qds_security_init();
    rc |= qdsdk_save_plaintext_key(1, 42, unhex("0123456789ABCDEFFEDCBA9876543210").data(), kcv);
    _exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int group : {3, 20}) {
    unsigned char ksn[10], block[8];
    ASSERT_EQ(qd_dukpt_get_ksn(group, ksn, sizeof ksn), 0) << group;
    EXPECT_EQ(tohex(ksn, 10), tohex(ksn_with(1)));
    ASSERT_EQ(qds_encrypt_pin_proc(PIN_KEY_DUKPT, 0, 0, kPan, block, kPin), 0);
    EXPECT_EQ(tohex(block, 8), kTdes[0].pinBlock);
  }
  EXPECT_EQ(tohex(GetPinEnc(42), 16), "0123456789ABCDEFFEDCBA9876543210");
}

// A flash block keeps two copies, each ending in a trailer (tag "TRL1",
// sequence number, length, CRC-32). Flips `len` data bytes from `at` in the
// copy of the flash file with the newer sequence number, leaving its trailer
// as it was.
void damage_newer_copy(const std::string& flashFile, uint32_t home, uint32_t spare, uint32_t span, uint32_t at,
                       uint32_t len) {
  std::vector<unsigned char> flash;
  {
    std::ifstream in(flashFile, std::ios::binary);
    flash.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(flash.size(), spare + span);
  auto trailer = [&](uint32_t copy) { return flash.data() + copy + span - 16; };
  auto seq = [&](uint32_t copy) { return tamrix::get_be32(trailer(copy) + 4); };
  for (uint32_t copy : {home, spare}) ASSERT_EQ(std::string(reinterpret_cast<char*>(trailer(copy)), 4), "TRL1");
  const uint32_t newer = static_cast<int32_t>(seq(spare) - seq(home)) > 0 ? spare : home;
  for (uint32_t i = 0; i < len; ++i) flash[newer + at + i] ^= 0xFF;
  std::ofstream(flashFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
}

// The newer copy damaged under an intact trailer fails its CRC, and the older
// copy, the one before the last write, is read instead.
TEST_F(DukptGroups, OlderCopyWinsOverADamagedNewerOne) {
  unsigned char kcv[4];
  qds_security_init();
  qds_set_key_size(16);
  const auto older = unhex("0123456789ABCDEFFEDCBA9876543210"), newer = unhex("00112233445566778899AABBCCDDEEFF");
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 5, older.data(), kcv), 0);
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 5, newer.data(), kcv), 0);
  damage_newer_copy(host("flash/onchip.bin"), 0x6000, 0x14000, 4096, 52 + 96 * 5, 16);  // the PIN key of index 5
  EXPECT_EQ(tohex(GetPinEnc(5), 16), tohex(older));

  // A group loaded (counter 1 stored), then one KSN issued (counter 2
  // stored): with the newer copy's KSN damaged, the group reads as loaded.
  const struct {
    int group;
    uint32_t home, spare, span, ksnAt, ksnLen;
  } groups[] = {
      {0, 0x7000, 0x19000, 4096, 4, 10},         // the future-key image: group 0's KSN register
      {8, 0x12000, 0x1B000, 8192, 52 * 8 + 44, 12},  // the X9.24 records: group 8's KSN
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    unsigned char ksn[10], raw[16];
    ASSERT_EQ(qd_dukpt_load_bdk(g.group, unhex(kIksn).data(), unhex(kBdk).data()), 0);
    ASSERT_EQ(qd_dukpt_get_ksn(g.group, ksn, sizeof ksn), 0);
    damage_newer_copy(host("flash/onchip.bin"), g.home, g.spare, g.span, g.ksnAt, g.ksnLen);
    tamrix::forget_flash_copies();
    ASSERT_EQ(qd_dukpt_get_ksn(g.group, ksn, sizeof ksn), 0);
    EXPECT_EQ(tohex(ksn, 10), tohex(ksn_with(1)));
    ASSERT_EQ(qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW), 0);
    EXPECT_EQ(tohex(raw, 16), kTdes[0].txnKey);
  }
}

}  // namespace
