// ANSI X9.24-1 TDES DUKPT (10-byte KSN, 21-bit counter) and ANSI X9.24-3 AES
// DUKPT (12-byte KSN, 32-bit counter): key derivation, counter advance, PIN
// blocks, MACs and data encipherment. Every intermediate key is wiped.
#include <cstring>

#include "dukpt_tdes.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace {

using tamrix::one_bits;
using tamrix::set_tdes_counter;
using tamrix::tdes_counter;

// The TDES counter is the low 21 bits of the KSN, as read by tdes_counter.
constexpr uint32_t kTdesCounterMask = 0x1FFFFF;
// Bits 20 down to 11 set: the largest 21-bit counter with no more than 10 one bits. A counter
// above it is exhausted.
constexpr uint32_t kTdesLastCounter = 0x1FF800;
// 0xFFFF0000, bits 31 down to 16 set: the largest 32-bit counter with no more than 16 one bits.
constexpr uint64_t kAesLastCounter = 0x100000000ull - 0x10000ull;

// One TDES variant of a transaction key: mask byte i and i + 8.
void variant(const unsigned char* key, int byte, unsigned char* out) {
  // The copy keeps the transaction key unchanged. byte picks the variant: 7 for PIN, 6 and 4 for
  // request and response MACs, 5 and 3 for request and response data.
  std::memcpy(out, key, 16);
  out[byte] ^= 0xFF;
  out[byte + 8] ^= 0xFF;
}

// Data-encryption key: each 8-byte half of the variant is enciphered with no IV under the whole
// variant, so the result is no longer a plain XOR of the transaction key.
int data_key(const unsigned char* txnKey, int byte, unsigned char* out) {
  unsigned char v[16];
  variant(txnKey, byte, v);
  int rc = dukpt_tdes2_encrypt(v, nullptr, v, 8, out);
  if (rc == 0) rc = dukpt_tdes2_encrypt(v, nullptr, v + 8, 8, out + 8);
  dukpt_cleanse(v, 16);
  return rc;
}

// ---- AES DUKPT -------------------------------------------------------------
constexpr uint16_t kUsageKeyDerivation = 0x8000, kUsageInitialKey = 0x8001, kUsageKeyUpdate = 0x0002;
// Key usages, written big-endian into bytes 2 and 3 of the derivation data.
constexpr uint16_t kUsagePin = 0x1000, kUsageMacReq = 0x2000, kUsageMacResp = 0x2001, kUsageDataReq = 0x3000,
                   kUsageDataResp = 0x3001;

// Key length in bytes of a key type (0 2TDEA .. 7 HMAC-256), 0 when unknown.
int type_length(int keyType) {
  // Types 2, 3 and 4 give 16, 24 and 32 bytes, the same mapping ik_type uses in reverse.
  static constexpr int kLen[8] = {16, 24, 16, 24, 32, 16, 24, 32};
  return keyType >= 0 && keyType < 8 ? kLen[keyType] : 0;
}

// The type of an initial key, and of every intermediate key derived from it, follows from its
// length alone; -1 means no AES key length.
int ik_type(int ikLen) { return ikLen == 16 ? 2 : ikLen == 24 ? 3 : ikLen == 32 ? 4 : -1; }

// Fills 16 bytes of derivation data: two 0x01 bytes, usage, key type, key length in bits, then
// either the 8-byte initial key id or bytes 4 to 7 of the KSN followed by the 32-bit counter.
void derivation_data(unsigned char* d, uint16_t usage, int keyType, const unsigned char* ikId8, uint32_t counter,
                     bool initial) {
  d[0] = 0x01;
  // Block counter; derive overwrites it for every block it enciphers.
  d[1] = 0x01;
  tamrix::put_be16(d + 2, usage);
  tamrix::put_be16(d + 4, static_cast<unsigned>(keyType));
  // For example type 3 (24 bytes) gives 192, stored as 0x00 0xC0.
  tamrix::put_be16(d + 6, static_cast<unsigned>(type_length(keyType) * 8));
  if (initial) {
    std::memcpy(d + 8, ikId8, 8);
  } else {
    // ikId8 here is the KSN itself: its bytes 4 to 7 go in front of the counter.
    std::memcpy(d + 8, ikId8 + 4, 4);
    tamrix::put_be32(d + 12, counter);
  }
}

// Derives a key of keyType: AES-ECB of the derivation data under the
// derivation key, one block per 16 bytes with the block counter raised.
int derive(const unsigned char* dk, int dkLen, int keyType, unsigned char* data, unsigned char* out) {
  // One block per 16 bytes, rounded up: 16 bytes take one block, while 24 and 32 take two, and
  // only the first 24 bytes of two blocks are kept.
  int len = type_length(keyType);
  unsigned char block[32];
  int rc = 0;
  // Every block enciphers the same data; only byte 1 changes, to 1, 2, and so on.
  for (int i = 0; i * 16 < len && rc == 0; i++) {
    data[1] = static_cast<unsigned char>(i + 1);
    rc = dukpt_aes_encrypt(dk, dkLen, nullptr, data, 16, block + 16 * i);
  }
  // out may be the same buffer as dk, as in the transaction-key loop; the result is copied only
  // after every block is enciphered, so dk stays intact for the second block. On failure out is
  // left untouched.
  if (rc == 0) std::memcpy(out, block, static_cast<size_t>(len));
  dukpt_cleanse(block, sizeof block);
  return rc;
}

// Counter: KSN bytes 8 to 11, big-endian.
uint32_t aes_counter(const unsigned char* ksn) { return tamrix::get_be32(ksn + 8); }

int ik_ok(const unsigned char* ik, int ikLen) { return ik && ik_type(ikLen) >= 0; }

int aes_cbc(bool encrypt, const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType, uint16_t usage,
            const unsigned char* iv, const unsigned char* data, int len, unsigned char* out) {
  unsigned char key[32];
  int keyLen = 0;
  // Usage and key type choose the working key; a missing IV becomes a zero block.
  int rc = dukpt_aes_derive_work_key(ik, ikLen, usage, keyType, ksn, key, &keyLen);
  if (rc == 0) {
    static const unsigned char zero[16] = {0};
    rc = encrypt ? dukpt_aes_encrypt(key, keyLen, iv ? iv : zero, data, len, out)
                 : dukpt_aes_decrypt(key, keyLen, iv ? iv : zero, data, len, out);
  }
  dukpt_cleanse(key, sizeof key);
  return rc;
}

int aes_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType, uint16_t usage,
             const unsigned char* data, int len, unsigned char* mac16) {
  unsigned char key[32];
  int keyLen = 0;
  int rc = dukpt_aes_derive_work_key(ik, ikLen, usage, keyType, ksn, key, &keyLen);
  if (rc == 0) rc = dukpt_aes_cmac(key, keyLen, data, len, mac16);
  dukpt_cleanse(key, sizeof key);
  return rc;
}

int aes_hmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType, uint16_t usage,
             const unsigned char* data, int len, unsigned char* mac32) {
  // Only key types 5 to 7 are allowed here; any other gives 2, the same code
  // dukpt_aes_derive_work_key returns for an unknown type.
  if (keyType < 5 || keyType > 7) return 2;
  unsigned char key[32];
  int keyLen = 0;
  int rc = dukpt_aes_derive_work_key(ik, ikLen, usage, keyType, ksn, key, &keyLen);
  if (rc == 0) rc = dukpt_hmac_sha256(key, keyLen, data, len, mac32);
  dukpt_cleanse(key, sizeof key);
  return rc;
}

}  // namespace

extern "C" {

// ---- TDES --------------------------------------------------------------------
int dukpt_tdes_derive_ik(const unsigned char* bdk16, const unsigned char* iksn10, unsigned char* ikOut16) {
  // Initial key from a base derivation key: the left half enciphers the KSN's first 8 bytes with
  // the counter bits cleared under the BDK, and the right half enciphers them under the BDK XOR
  // the key mask.
  if (!bdk16 || !iksn10 || !ikOut16) return -1;
  unsigned char ksn8[8], bdk2[16];
  std::memcpy(ksn8, iksn10, 8);
  // Clears the top part of the counter, so every KSN of one device gives the same initial key.
  ksn8[7] &= 0xE0;
  dukpt_xor(bdk2, bdk16, tamrix::kDukptKeyMask, 16);
  int rc = dukpt_tdes2_encrypt(bdk16, nullptr, ksn8, 8, ikOut16);
  if (rc == 0) rc = dukpt_tdes2_encrypt(bdk2, nullptr, ksn8, 8, ikOut16 + 8);
  // A failed half leaves no partial key behind.
  if (rc != 0) dukpt_cleanse(ikOut16, 16);
  dukpt_cleanse(bdk2, 16);
  return rc;
}

// Runs one key step for each set counter bit, from bit 20 down, and adds each bit to the working
// counter first. For example counter 0x000005 steps with 0x000004, then 0x000005. A valid KSN
// therefore needs at most 10 steps.
int dukpt_tdes_derive_txn_key(const unsigned char* ik16, const unsigned char* ksn10, unsigned char* keyOut16) {
  if (!ik16 || !ksn10 || !keyOut16) return -1;
  tamrix::TdesKeySteps w(ik16, ksn10);
  const uint32_t counter = tdes_counter(ksn10);
  uint32_t working = 0;
  int rc = 0;
  {
    // The cipher object lives only for the loop.
    tamrix::DesBlockCipher des;
    auto encrypt = [&des](const unsigned char* k, const unsigned char* in, unsigned char* out) {
      return des.encrypt(k, in, out);
    };
    for (uint32_t bit = 1u << 20; bit && rc == 0; bit >>= 1) {
      if (!(counter & bit)) continue;
      working |= bit;
      set_tdes_counter(w.ksn, working);
      rc = w.step(encrypt);
    }
  }
  if (rc == 0) std::memcpy(keyOut16, w.key, 16);
  else dukpt_cleanse(keyOut16, 16);
  return rc;
}

int dukpt_tdes_ksn_is_exhausted(const unsigned char* ksn) { return tdes_counter(ksn) > kTdesLastCounter; }

int dukpt_tdes_ksn_is_valid(const unsigned char* ksn) {
  uint32_t c = tdes_counter(ksn);
  // Valid: a nonzero counter with no more than 10 one bits.
  return c != 0 && one_bits(c) <= 10;
}

// Returns 0 when the counter advanced, 2 when this advance ran past the last counter, and 1 when
// it was already past it.
int dukpt_tdes_ksn_advance(unsigned char* ksn) {
  uint32_t c = tdes_counter(ksn);
  if (c > kTdesLastCounter) return 1;
  // Counters with more than 10 one bits are skipped by adding their lowest set bit. For example
  // 0x0007FE goes to 0x0007FF (11 bits) and then to 0x000800.
  c++;
  while (one_bits(c & kTdesCounterMask) > 10) c += c & (0u - c);
  // Past the last valid counter the register keeps the overflow out of the
  // 21 bits and reports exhaustion from then on.
  set_tdes_counter(ksn, c > kTdesCounterMask ? kTdesCounterMask : c);
  // From 0x1FF800 the skips reach 0x200000, which is stored as 0x1FFFFF and returns 2; the next
  // call then sees 0x1FFFFF and returns 1.
  return c > kTdesLastCounter ? 2 : 0;
}

// A single 8-byte block under the PIN variant (byte 7) of the transaction key.
int dukpt_tdes_encrypt_pinblock(const unsigned char* txnKey, const unsigned char* pinBlock8, unsigned char* out8) {
  unsigned char k[16];
  variant(txnKey, 7, k);
  int rc = dukpt_tdes2_encrypt(k, nullptr, pinBlock8, 8, out8);
  dukpt_cleanse(k, 16);
  return rc;
}

int dukpt_tdes_decrypt_pinblock(const unsigned char* txnKey, const unsigned char* in8, unsigned char* pinBlock8) {
  unsigned char k[16];
  variant(txnKey, 7, k);
  int rc = dukpt_tdes2_decrypt(k, nullptr, in8, 8, pinBlock8);
  dukpt_cleanse(k, 16);
  return rc;
}

// Retail MAC under the chosen variant; only the left 4 of its 8 bytes are returned.
static int tdes_mac(const unsigned char* txnKey, int byte, const unsigned char* data, int len, unsigned char* mac4) {
  unsigned char k[16], mac[8];
  variant(txnKey, byte, k);
  int rc = dukpt_tdes2_retail_mac(k, data, len, mac);
  if (rc == 0) std::memcpy(mac4, mac, 4);
  dukpt_cleanse(k, 16);
  return rc;
}

static int tdes_verify(const unsigned char* txnKey, int byte, const unsigned char* data, int len,
                       const unsigned char* mac4) {
  unsigned char mac[4];
  // Returns 1 both when no MAC could be computed and when it differs, so a caller cannot tell the
  // two apart, and 0 only on a match.
  if (tdes_mac(txnKey, byte, data, len, mac) != 0) return 1;
  return dukpt_memcmp_s(mac, mac4, 4) ? 1 : 0;
}

// Request MACs use variant byte 6 and response MACs use byte 4.
int dukpt_tdes_generate_request_mac(const unsigned char* k, const unsigned char* d, int len, unsigned char* mac4) {
  return tdes_mac(k, 6, d, len, mac4);
}
int dukpt_tdes_generate_response_mac(const unsigned char* k, const unsigned char* d, int len, unsigned char* mac4) {
  return tdes_mac(k, 4, d, len, mac4);
}
int dukpt_tdes_verify_request_mac(const unsigned char* k, const unsigned char* d, int len, const unsigned char* mac4) {
  return tdes_verify(k, 6, d, len, mac4);
}
int dukpt_tdes_verify_response_mac(const unsigned char* k, const unsigned char* d, int len, const unsigned char* mac4) {
  return tdes_verify(k, 4, d, len, mac4);
}

// Request data uses byte 5 and response data uses byte 3, through the derived data key; a missing
// IV becomes zero.
static int tdes_data(bool encrypt, const unsigned char* txnKey, int byte, const unsigned char* iv,
                     const unsigned char* data, int len, unsigned char* out) {
  unsigned char k[16];
  static const unsigned char zero[8] = {0};
  int rc = data_key(txnKey, byte, k);
  if (rc == 0)
    rc = encrypt ? dukpt_tdes2_encrypt(k, iv ? iv : zero, data, len, out)
                 : dukpt_tdes2_decrypt(k, iv ? iv : zero, data, len, out);
  dukpt_cleanse(k, 16);
  return rc;
}

int dukpt_tdes_encrypt_request(const unsigned char* k, const unsigned char* iv, const unsigned char* d, int len,
                               unsigned char* out) {
  return tdes_data(true, k, 5, iv, d, len, out);
}
int dukpt_tdes_decrypt_request(const unsigned char* k, const unsigned char* iv, const unsigned char* d, int len,
                               unsigned char* out) {
  return tdes_data(false, k, 5, iv, d, len, out);
}
int dukpt_tdes_encrypt_response(const unsigned char* k, const unsigned char* iv, const unsigned char* d, int len,
                                unsigned char* out) {
  return tdes_data(true, k, 3, iv, d, len, out);
}
int dukpt_tdes_decrypt_response(const unsigned char* k, const unsigned char* iv, const unsigned char* d, int len,
                                unsigned char* out) {
  return tdes_data(false, k, 3, iv, d, len, out);
}

// ---- AES -----------------------------------------------------------------------
int dukpt_aes_derive_ik(const unsigned char* bdk, int bdkLen, const unsigned char* ikId8, unsigned char* ikOut) {
  int type = ik_type(bdkLen);
  if (!bdk || type < 0) return 1;
  if (!ikId8 || !ikOut) return -1;
  unsigned char d[16];
  derivation_data(d, kUsageInitialKey, type, ikId8, 0, true);
  int rc = derive(bdk, bdkLen, type, d, ikOut);
  // On failure the whole BDK length of output is wiped.
  if (rc != 0) dukpt_cleanse(ikOut, bdkLen);
  return rc;
}

// Like the TDES walk, but over 32 bits: for each set bit, from bit 31 down, the current key
// derives the next one with the working counter. For example counter 3 derives with 2, then 3. The
// key type and length stay those of the initial key.
int dukpt_aes_derive_txn_key(const unsigned char* ik, int ikLen, const unsigned char* ksn12, unsigned char* keyOut) {
  if (!ik_ok(ik, ikLen)) return 1;
  if (!ksn12 || !keyOut) return -1;
  int type = ik_type(ikLen);
  unsigned char key[32], d[16];
  std::memcpy(key, ik, static_cast<size_t>(ikLen));
  uint32_t counter = aes_counter(ksn12), working = 0;
  int rc = 0;
  for (uint32_t bit = 0x80000000u; bit && rc == 0; bit >>= 1) {
    if (!(counter & bit)) continue;
    working |= bit;
    derivation_data(d, kUsageKeyDerivation, type, ksn12, working, false);
    // The key is both the derivation key and the output; derive copies only at the end.
    rc = derive(key, ikLen, type, d, key);
  }
  if (rc == 0) std::memcpy(keyOut, key, static_cast<size_t>(ikLen));
  else dukpt_cleanse(keyOut, ikLen);
  dukpt_cleanse(key, sizeof key);
  return rc;
}

// Exhausted above 0xFFFF0000.
int dukpt_aes_ksn_is_exhausted(const unsigned char* ksn) { return aes_counter(ksn) > kAesLastCounter; }

int dukpt_aes_ksn_is_valid(const unsigned char* ksn) {
  uint32_t c = aes_counter(ksn);
  // Valid: nonzero with at most 16 one bits.
  return c != 0 && one_bits(c) <= 16;
}

int dukpt_aes_ksn_advance(unsigned char* ksn) {
  // The counter is held in 64 bits so that stepping past 0xFFFFFFFF is seen, not wrapped to a
  // small counter.
  uint64_t c = aes_counter(ksn);
  if (c > kAesLastCounter) return 1;
  c++;
  while (c <= 0xFFFFFFFFull && one_bits(static_cast<uint32_t>(c)) > 16) c += c & (0 - c);
  uint32_t stored = c > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
  tamrix::put_be32(ksn + 8, stored);
  return c > kAesLastCounter ? 2 : 0;
}

// Returns 1 for a bad initial key, 2 for an unknown key type, 3 when the working key would be
// longer than the initial key (type 4 from a 16-byte key, for example), and -1 for missing
// pointers.
int dukpt_aes_derive_work_key(const unsigned char* ik, int ikLen, int usage, int keyType, const unsigned char* ksn,
                              unsigned char* out, int* outLen) {
  if (!ik_ok(ik, ikLen)) return 1;
  int len = type_length(keyType);
  if (len == 0) return 2;
  if (len > ikLen) return 3;
  if (!ksn || !out) return -1;
  unsigned char txn[32], d[16];
  // Transaction key first, then one more derivation with the usage and the current counter; the
  // transaction key has the initial key's length, so ikLen serves as its length.
  int rc = dukpt_aes_derive_txn_key(ik, ikLen, ksn, txn);
  if (rc == 0) {
    derivation_data(d, static_cast<uint16_t>(usage), keyType, ksn, aes_counter(ksn), false);
    rc = derive(txn, ikLen, keyType, d, out);
  }
  if (rc == 0 && outLen) *outLen = len;
  if (rc != 0) dukpt_cleanse(out, len);
  dukpt_cleanse(txn, sizeof txn);
  return rc;
}

int dukpt_aes_derive_update_key(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                unsigned char* out) {
  if (!ksn) return -1;
  unsigned char k[12];
  std::memcpy(k, ksn, 8);
  // The update key keeps the first 8 KSN bytes and fixes the counter at 0xFFFFFFFF, so it does not
  // depend on the current transaction.
  tamrix::put_be32(k + 8, 0xFFFFFFFFu);
  int len = 0;
  return dukpt_aes_derive_work_key(ik, ikLen, kUsageKeyUpdate, keyType, k, out, &len);
}

// AES only (types 2 to 4, otherwise 2): the PIN field is enciphered, XORed with the PAN field, and
// enciphered again.
int dukpt_aes_encrypt_pinblock(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                               const unsigned char* pinField16, const unsigned char* panField16, unsigned char* out16) {
  if (!pinField16 || !panField16 || !out16) return -1;
  if (keyType < 2 || keyType > 4) return 2;
  unsigned char key[32], a[16];
  int keyLen = 0;
  int rc = dukpt_aes_derive_work_key(ik, ikLen, kUsagePin, keyType, ksn, key, &keyLen);
  if (rc == 0) rc = dukpt_aes_encrypt(key, keyLen, nullptr, pinField16, 16, a);
  if (rc == 0) {
    dukpt_xor(a, a, panField16, 16);
    rc = dukpt_aes_encrypt(key, keyLen, nullptr, a, 16, out16);
  }
  dukpt_cleanse(key, sizeof key);
  dukpt_cleanse(a, sizeof a);
  return rc;
}

// The reverse of encipherment: decipher, XOR with the PAN field, decipher again.
int dukpt_aes_decrypt_pinblock(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                               const unsigned char* in16, const unsigned char* panField16, unsigned char* pinField16) {
  if (!in16 || !panField16 || !pinField16) return -1;
  if (keyType < 2 || keyType > 4) return 2;
  unsigned char key[32], a[16];
  int keyLen = 0;
  int rc = dukpt_aes_derive_work_key(ik, ikLen, kUsagePin, keyType, ksn, key, &keyLen);
  if (rc == 0) rc = dukpt_aes_decrypt(key, keyLen, nullptr, in16, 16, a);
  if (rc == 0) {
    dukpt_xor(a, a, panField16, 16);
    rc = dukpt_aes_decrypt(key, keyLen, nullptr, a, 16, pinField16);
  }
  dukpt_cleanse(key, sizeof key);
  dukpt_cleanse(a, sizeof a);
  return rc;
}

// Request and response CMACs differ only in usage, so each side's MAC comes from its own working
// key.
int dukpt_aes_generate_request_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                    const unsigned char* data, int len, unsigned char* mac16) {
  return aes_cmac(ik, ikLen, ksn, keyType, kUsageMacReq, data, len, mac16);
}
int dukpt_aes_generate_response_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                     const unsigned char* data, int len, unsigned char* mac16) {
  return aes_cmac(ik, ikLen, ksn, keyType, kUsageMacResp, data, len, mac16);
}
int dukpt_aes_verify_request_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                  const unsigned char* data, int len, const unsigned char* mac16) {
  unsigned char mac[16];
  // 1 both for a failed computation and for a mismatch; 0 only when all 16 bytes match.
  if (aes_cmac(ik, ikLen, ksn, keyType, kUsageMacReq, data, len, mac) != 0) return 1;
  return dukpt_memcmp_s(mac, mac16, 16) ? 1 : 0;
}
int dukpt_aes_verify_response_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                   const unsigned char* data, int len, const unsigned char* mac16) {
  unsigned char mac[16];
  if (aes_cmac(ik, ikLen, ksn, keyType, kUsageMacResp, data, len, mac) != 0) return 1;
  return dukpt_memcmp_s(mac, mac16, 16) ? 1 : 0;
}

// HMAC-SHA-256 needs key types 5 to 7; aes_hmac rejects the others with 2.
int dukpt_aes_generate_request_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                           const unsigned char* data, int len, unsigned char* mac32) {
  return aes_hmac(ik, ikLen, ksn, keyType, kUsageMacReq, data, len, mac32);
}
int dukpt_aes_generate_response_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                            const unsigned char* data, int len, unsigned char* mac32) {
  return aes_hmac(ik, ikLen, ksn, keyType, kUsageMacResp, data, len, mac32);
}
int dukpt_aes_verify_request_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                         const unsigned char* data, int len, const unsigned char* mac32) {
  unsigned char mac[32];
  // As with the CMAC, a failed computation and a mismatch both return 1.
  if (aes_hmac(ik, ikLen, ksn, keyType, kUsageMacReq, data, len, mac) != 0) return 1;
  return dukpt_memcmp_s(mac, mac32, 32) ? 1 : 0;
}
int dukpt_aes_verify_response_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                          const unsigned char* data, int len, const unsigned char* mac32) {
  unsigned char mac[32];
  if (aes_hmac(ik, ikLen, ksn, keyType, kUsageMacResp, data, len, mac) != 0) return 1;
  return dukpt_memcmp_s(mac, mac32, 32) ? 1 : 0;
}

// Data encipherment with the request or response data usage; the key type sets the AES key length
// of the working key.
int dukpt_aes_encrypt_request(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                              const unsigned char* iv, const unsigned char* data, int len, unsigned char* out) {
  return aes_cbc(true, ik, ikLen, ksn, keyType, kUsageDataReq, iv, data, len, out);
}
int dukpt_aes_decrypt_request(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                              const unsigned char* iv, const unsigned char* data, int len, unsigned char* out) {
  return aes_cbc(false, ik, ikLen, ksn, keyType, kUsageDataReq, iv, data, len, out);
}
int dukpt_aes_encrypt_response(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                               const unsigned char* iv, const unsigned char* data, int len, unsigned char* out) {
  return aes_cbc(true, ik, ikLen, ksn, keyType, kUsageDataResp, iv, data, len, out);
}
int dukpt_aes_decrypt_response(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                               const unsigned char* iv, const unsigned char* data, int len, unsigned char* out) {
  return aes_cbc(false, ik, ikLen, ksn, keyType, kUsageDataResp, iv, data, len, out);
}

}  // extern "C"
