// TDES DUKPT (ANSI X9.24-1) written out from the standard's description,
// every DES block from OpenSSL: an oracle independent of the library's keys.
#pragma once
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace dukpt_oracle {

using Bytes = std::vector<uint8_t>;

// Single DES as two-key triple DES with both halves equal.
inline void des_ecb(const uint8_t key8[8], const uint8_t in[8], uint8_t out[8], bool enc) {
  uint8_t k[16];
  std::memcpy(k, key8, 8);
  std::memcpy(k + 8, key8, 8);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, k, nullptr, enc ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out, &n, in, 8);
  EVP_CIPHER_CTX_free(ctx);
}

// Two-key triple DES, one block, from three single-DES steps.
inline void tdes_ecb(const Bytes& key16, const uint8_t in[8], uint8_t out[8], bool enc) {
  uint8_t a[8], b[8];
  des_ecb(&key16[0], in, a, enc);
  des_ecb(&key16[8], a, b, !enc);
  des_ecb(&key16[0], b, out, enc);
}

inline Bytes key_mask(Bytes k) {
  static const uint8_t c0[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
  for (int i = 0; i < 16; i++) k[i] ^= c0[i];
  return k;
}

// Non-reversible key generation of a key over the 8-byte register r8.
inline Bytes nrkgp(const Bytes& key, const uint8_t r8[8]) {
  auto half = [r8](const Bytes& k) {
    uint8_t x[8], y[8];
    for (int i = 0; i < 8; i++) x[i] = r8[i] ^ k[8 + i];
    des_ecb(&k[0], x, y, true);
    for (int i = 0; i < 8; i++) y[i] ^= k[8 + i];
    return Bytes(y, y + 8);
  };
  Bytes right = half(key);
  Bytes left = half(key_mask(key));
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// The initial key of a base derivation key and a 10-byte KSN (its counter
// cleared first).
inline Bytes ipek(const Bytes& bdk16, const Bytes& ksn10) {
  Bytes base = ksn10;
  base[7] &= 0xE0;
  base[8] = base[9] = 0;
  uint8_t l[8], r[8];
  tdes_ecb(bdk16, &base[0], l, true);
  tdes_ecb(key_mask(bdk16), &base[0], r, true);
  Bytes key(l, l + 8);
  key.insert(key.end(), r, r + 8);
  return key;
}

// The transaction key of a KSN: one key generation for every counter bit
// set, from bit 20 down, over the register with the bits so far.
inline Bytes txn_key(const Bytes& ipek16, const Bytes& ksn10) {
  Bytes key = ipek16;
  const uint32_t counter = static_cast<uint32_t>((ksn10[7] & 0x1F) << 16 | ksn10[8] << 8 | ksn10[9]);
  uint8_t reg[8];
  std::memcpy(reg, &ksn10[2], 8);
  reg[5] &= 0xE0;
  reg[6] = reg[7] = 0;
  for (uint32_t bit = 0x100000; bit; bit >>= 1) {
    if (!(counter & bit)) continue;
    reg[5] |= static_cast<uint8_t>(bit >> 16);
    reg[6] |= static_cast<uint8_t>(bit >> 8);
    reg[7] |= static_cast<uint8_t>(bit);
    key = nrkgp(key, reg);
  }
  return key;
}

}  // namespace dukpt_oracle
