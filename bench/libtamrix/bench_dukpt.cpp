// DUKPT key derivation: libtamrix beside the same key steps done with
// OpenSSL's DES and AES.
#define OPENSSL_SUPPRESS_DEPRECATED  // the low-level DES and AES calls are the fair peers
#include <benchmark/benchmark.h>
#include <openssl/aes.h>
#include <openssl/des.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "ratio.h"
#include "tamrix.h"

namespace {

const unsigned char kIpek[16] = {0x6A, 0xC2, 0x92, 0xFA, 0xA1, 0x31, 0x5B, 0x4D,
                                 0x85, 0x8A, 0xB3, 0xA3, 0xD7, 0xD5, 0x93, 0x3A};
// Counter 0x0FFC00 (ten bits set): ten key generation steps.
const unsigned char kKsn[10] = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xEF, 0xFC, 0x00};

const unsigned char kPinBlock[8] = {0x04, 0x12, 0x74, 0xED, 0xCB, 0xA9, 0x87, 0x6F};

// The transaction key of a PIN entry and its enciphered PIN block.
void BM_TamrixTdesTxnKeyPinBlock(benchmark::State& state) {
  unsigned char key[16], out[8];
  for (auto _ : state) {
    dukpt_tdes_derive_txn_key(kIpek, kKsn, key);
    dukpt_tdes_encrypt_pinblock(key, kPinBlock, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TamrixTdesTxnKeyPinBlock);

// The same steps with OpenSSL's low-level DES, doing what the library does:
// a key schedule set up for every key used (one schedule reused across the
// key steps), and the schedules and intermediate keys wiped at the end.
void des_block(DES_key_schedule* ks, const unsigned char* key8, const unsigned char* in, unsigned char* out) {
  DES_cblock k;
  std::memcpy(k, key8, 8);
  DES_set_key_unchecked(&k, ks);
  DES_cblock blk;
  std::memcpy(blk, in, 8);
  DES_ecb_encrypt(&blk, reinterpret_cast<DES_cblock*>(out), ks, DES_ENCRYPT);
}

void tdes2_block(const unsigned char* key16, const unsigned char* in, unsigned char* out) {
  DES_key_schedule k1, k2;
  DES_cblock a, b;
  std::memcpy(a, key16, 8);
  std::memcpy(b, key16 + 8, 8);
  DES_set_key_unchecked(&a, &k1);
  DES_set_key_unchecked(&b, &k2);
  DES_cblock blk;
  std::memcpy(blk, in, 8);
  DES_ecb3_encrypt(&blk, reinterpret_cast<DES_cblock*>(out), &k1, &k2, &k1, DES_ENCRYPT);
  OPENSSL_cleanse(&k1, sizeof k1);
  OPENSSL_cleanse(&k2, sizeof k2);
}

void BM_OpenSslTdesTxnKeyPinBlock(benchmark::State& state) {
  static const unsigned char mask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
  for (auto _ : state) {
    unsigned char key[16], reg[8], out[8];
    std::memcpy(key, kIpek, 16);
    std::memcpy(reg, kKsn + 2, 8);
    reg[5] &= 0xE0;
    reg[6] = reg[7] = 0;
    uint32_t counter = 0x0FFC00, working = 0;
    DES_key_schedule ks;
    unsigned char cr1[8], cr2[8], k2[16];
    for (uint32_t bit = 1u << 20; bit; bit >>= 1) {
      if (!(counter & bit)) continue;
      working |= bit;
      reg[5] = static_cast<unsigned char>((reg[5] & 0xE0) | (working >> 16));
      reg[6] = static_cast<unsigned char>(working >> 8);
      reg[7] = static_cast<unsigned char>(working);
      for (int i = 0; i < 8; i++) cr2[i] = reg[i] ^ key[8 + i];
      des_block(&ks, key, cr2, cr2);
      for (int i = 0; i < 8; i++) cr2[i] ^= key[8 + i];
      for (int i = 0; i < 16; i++) k2[i] = key[i] ^ mask[i];
      for (int i = 0; i < 8; i++) cr1[i] = reg[i] ^ k2[8 + i];
      des_block(&ks, k2, cr1, cr1);
      for (int i = 0; i < 8; i++) key[i] = cr1[i] ^ k2[8 + i];
      std::memcpy(key + 8, cr2, 8);
    }
    OPENSSL_cleanse(&ks, sizeof ks);
    OPENSSL_cleanse(cr1, sizeof cr1);
    OPENSSL_cleanse(cr2, sizeof cr2);
    OPENSSL_cleanse(k2, sizeof k2);
    key[7] ^= 0xFF;  // PIN variant
    key[15] ^= 0xFF;
    tdes2_block(key, kPinBlock, out);
    OPENSSL_cleanse(key, sizeof key);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OpenSslTdesTxnKeyPinBlock);
// A figure without a goal: mbed TLS's DES key set-up, not our code, sets it.
POSVANE_BENCH_RATIO("TDES DUKPT key + PIN block / OpenSSL DES", "BM_TamrixTdesTxnKeyPinBlock",
                    "BM_OpenSslTdesTxnKeyPinBlock", 0);

const unsigned char kAesIk[16] = {0x12, 0x73, 0x67, 0x1E, 0xA2, 0x6A, 0xC2, 0x9A,
                                  0xFA, 0x4D, 0x10, 0x84, 0x12, 0x76, 0x52, 0xA1};
// Initial key ID 1234567890123456, counter 0x0000FFFF (sixteen steps).
const unsigned char kAesKsn[12] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x00, 0x00, 0xFF, 0xFF};

void BM_TamrixAesTxnKey(benchmark::State& state) {
  unsigned char key[16];
  for (auto _ : state) {
    dukpt_aes_derive_txn_key(kAesIk, 16, kAesKsn, key);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_TamrixAesTxnKey);

// The derivation data of one AES key step.
void aesStepData(uint32_t working, unsigned char d[16]) {
  const unsigned char head[8] = {1, 1, 0x80, 0x00, 0x00, 0x02, 0x00, 0x80};
  std::memcpy(d, head, 8);
  std::memcpy(d + 8, kAesKsn + 4, 4);
  d[12] = 0;
  d[13] = 0;
  d[14] = static_cast<unsigned char>(working >> 8);
  d[15] = static_cast<unsigned char>(working);
}

// EVP with the cipher fetched once, outside the loop (a cipher named by
// EVP_aes_128_ecb() is looked up again at every initialisation).
void BM_OpenSslAesTxnKey(benchmark::State& state) {
  EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!aes || !ctx) {
    state.SkipWithError("no AES-128-ECB in OpenSSL");
  } else {
    for (auto _ : state) {
      unsigned char key[16], d[16];
      std::memcpy(key, kAesIk, 16);
      uint32_t working = 0;
      for (uint32_t bit = 0x8000; bit; bit >>= 1) {
        working |= bit;
        aesStepData(working, d);
        int n = 0;
        EVP_EncryptInit_ex(ctx, aes, nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, key, &n, d, 16);
      }
      benchmark::DoNotOptimize(key);
    }
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(aes);
}
BENCHMARK(BM_OpenSslAesTxnKey);
POSVANE_BENCH_RATIO("AES DUKPT transaction key / OpenSSL EVP AES", "BM_TamrixAesTxnKey", "BM_OpenSslAesTxnKey", 2.0);

// OpenSSL's low-level AES: a key schedule and one block a step, nothing else.
void BM_OpenSslLowLevelAesTxnKey(benchmark::State& state) {
  for (auto _ : state) {
    unsigned char key[16], d[16];
    std::memcpy(key, kAesIk, 16);
    uint32_t working = 0;
    AES_KEY schedule;
    for (uint32_t bit = 0x8000; bit; bit >>= 1) {
      working |= bit;
      aesStepData(working, d);
      AES_set_encrypt_key(key, 128, &schedule);
      AES_encrypt(d, key, &schedule);
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_OpenSslLowLevelAesTxnKey);
POSVANE_BENCH_RATIO("AES DUKPT transaction key / OpenSSL low-level AES", "BM_TamrixAesTxnKey",
                    "BM_OpenSslLowLevelAesTxnKey", 0);

}  // namespace

