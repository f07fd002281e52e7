// Cipher back-end of the DUKPT library over mbed TLS, and its helpers.
#include <mbedtls/aes.h>
#include <mbedtls/des.h>
#include <mbedtls/md.h>

#include <cstring>

#include "tamrix.h"
#include "tamrix_internal.h"

namespace {

// Returns -1 for a length not a multiple of 8, -2 for more than one block without an iv, -3 for
// missing pointers or a refused key, -4 when the cipher fails, else 0. A length of 0 does no work
// and returns 0.
int des_run(bool encrypt, const unsigned char* key, int keyLen, const unsigned char* iv, const unsigned char* in,
            int len, unsigned char* out) {
  if (len < 0 || len % 8) return -1;
  // Without an iv a single block is run in ECB, which handles only 8 bytes.
  if (!iv && len > 8) return -2;
  if (!key || (!in && len) || (!out && len)) return -3;
  unsigned char ivc[8];
  // The caller's iv is copied because CBC updates the iv buffer; the caller's stays unchanged.
  if (iv) std::memcpy(ivc, iv, 8);
  int rc = 0;
  // An 8-byte key gives single DES; any other length is taken as a 16-byte two-key triple DES key.
  if (keyLen == 8) {
    mbedtls_des_context ctx;
    mbedtls_des_init(&ctx);
    if ((encrypt ? mbedtls_des_setkey_enc(&ctx, key) : mbedtls_des_setkey_dec(&ctx, key)) != 0) {
      mbedtls_des_free(&ctx);
      return -3;
    }
    if (len) rc = iv ? mbedtls_des_crypt_cbc(&ctx, encrypt ? MBEDTLS_DES_ENCRYPT : MBEDTLS_DES_DECRYPT, len, ivc, in, out)
                     : mbedtls_des_crypt_ecb(&ctx, in, out);
    mbedtls_des_free(&ctx);
  } else {
    mbedtls_des3_context ctx;
    mbedtls_des3_init(&ctx);
    if ((encrypt ? mbedtls_des3_set2key_enc(&ctx, key) : mbedtls_des3_set2key_dec(&ctx, key)) != 0) {
      mbedtls_des3_free(&ctx);
      return -3;
    }
    if (len) rc = iv ? mbedtls_des3_crypt_cbc(&ctx, encrypt ? MBEDTLS_DES_ENCRYPT : MBEDTLS_DES_DECRYPT, len, ivc, in, out)
                     : mbedtls_des3_crypt_ecb(&ctx, in, out);
    mbedtls_des3_free(&ctx);
  }
  if (iv) tamrix::cleanse(ivc, sizeof ivc);
  return rc == 0 ? 0 : -4;
}

int aes_run(bool encrypt, const unsigned char* key, int keyLen, const unsigned char* iv, const unsigned char* in,
            int len, unsigned char* out) {
  // Same pattern as des_run with 16-byte blocks: -1 bad length, -2 several blocks without an iv,
  // -3 bad key length, -4 missing pointers or refused key, -5 cipher failure.
  if (len < 0 || len % 16) return -1;
  if (!iv && len > 16) return -2;
  if (keyLen != 16 && keyLen != 24 && keyLen != 32) return -3;
  if (!key || (len && (!in || !out))) return -4;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  // Key length in bytes becomes bits: 16, 24 or 32 give 128, 192 or 256.
  int rc = encrypt ? mbedtls_aes_setkey_enc(&ctx, key, static_cast<unsigned>(keyLen) * 8)
                   : mbedtls_aes_setkey_dec(&ctx, key, static_cast<unsigned>(keyLen) * 8);
  if (rc != 0) {
    mbedtls_aes_free(&ctx);
    return -4;
  }
  unsigned char ivc[16];
  if (iv) std::memcpy(ivc, iv, 16);
  if (len)
    rc = iv ? mbedtls_aes_crypt_cbc(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, static_cast<size_t>(len),
                                    ivc, in, out)
            : mbedtls_aes_crypt_ecb(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, in, out);
  mbedtls_aes_free(&ctx);
  if (iv) tamrix::cleanse(ivc, sizeof ivc);
  return rc == 0 ? 0 : -5;
}

}  // namespace

namespace tamrix {

DesBlockCipher::DesBlockCipher() { mbedtls_des_init(&ctx_); }
DesBlockCipher::~DesBlockCipher() { mbedtls_des_free(&ctx_); }

int DesBlockCipher::encrypt(const unsigned char* key8, const unsigned char* in8, unsigned char* out8) {
  // The key is set on every call, so one object can serve different keys in turn.
  if (mbedtls_des_setkey_enc(&ctx_, key8) != 0) return -1;
  return mbedtls_des_crypt_ecb(&ctx_, in8, out8) == 0 ? 0 : -1;
}

}  // namespace tamrix

extern "C" {

void dukpt_cleanse(void* p, int n) {
  if (p && n > 0) tamrix::cleanse(p, static_cast<size_t>(n));
}

// Reads all n bytes whatever the first difference, and returns 1 when any byte differs, else 0; n
// of 0 or less returns 0.
int dukpt_memcmp_s(const void* a, const void* b, int n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  unsigned char diff = 0;
  for (int i = 0; i < n; i++) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  return diff != 0;
}

// Shifts a big-endian buffer one bit left and returns the bit pushed out of byte 0. Example:
// {0x80, 0x01} becomes {0x00, 0x02} and returns 1.
int dukpt_lshift(unsigned char* buf, int n) {
  int carry = 0;
  for (int i = n - 1; i >= 0; i--) {
    int next = buf[i] >> 7;
    buf[i] = static_cast<unsigned char>(buf[i] << 1 | carry);
    carry = next;
  }
  return carry;
}

void dukpt_xor(unsigned char* out, const unsigned char* a, const unsigned char* b, int n) {
  for (int i = 0; i < n; i++) out[i] = a[i] ^ b[i];
}

int dukpt_des_encrypt(const unsigned char* key8, const unsigned char* iv, const unsigned char* in, int len,
                      unsigned char* out) {
  return des_run(true, key8, 8, iv, in, len, out);
}

int dukpt_tdes2_encrypt(const unsigned char* key16, const unsigned char* iv, const unsigned char* in, int len,
                        unsigned char* out) {
  return des_run(true, key16, 16, iv, in, len, out);
}

int dukpt_tdes2_decrypt(const unsigned char* key16, const unsigned char* iv, const unsigned char* in, int len,
                        unsigned char* out) {
  return des_run(false, key16, 16, iv, in, len, out);
}

int dukpt_aes_encrypt(const unsigned char* key, int keyLen, const unsigned char* iv, const unsigned char* in, int len,
                      unsigned char* out) {
  return aes_run(true, key, keyLen, iv, in, len, out);
}

int dukpt_aes_decrypt(const unsigned char* key, int keyLen, const unsigned char* iv, const unsigned char* in, int len,
                      unsigned char* out) {
  return aes_run(false, key, keyLen, iv, in, len, out);
}

// AES-CMAC: subkeys from E(0) doubled in GF(2^128) with Rb = 0x87.
int dukpt_aes_cmac(const unsigned char* key, int keyLen, const unsigned char* data, int len, unsigned char* out16) {
  if (!key || !out16) return -1;
  if (keyLen != 16 && keyLen != 24 && keyLen != 32) return -2;
  if (!data && len != 0) return -3;
  if (len < 0) return -3;
  unsigned char l[16] = {0}, k1[16], k2[16], x[16] = {0}, last[16];
  // Encrypts the zero block in place to get L.
  int rc = aes_run(true, key, keyLen, nullptr, l, 16, l);
  if (rc) return rc;
  std::memcpy(k1, l, 16);
  // K1 is L shifted left, with 0x87 folded into the last byte when the top bit fell out; K2 is K1
  // treated the same way.
  if (dukpt_lshift(k1, 16)) k1[15] ^= 0x87;
  std::memcpy(k2, k1, 16);
  if (dukpt_lshift(k2, 16)) k2[15] ^= 0x87;
  // An empty message still takes one block. Example: 20 bytes give 2 blocks, the last starting at
  // byte 16 with 4 data bytes.
  int blocks = len == 0 ? 1 : (len + 15) / 16;
  bool complete = len != 0 && len % 16 == 0;
  int lastOff = (blocks - 1) * 16;
  if (complete) {
    // A final block of a full 16 bytes is masked with K1.
    dukpt_xor(last, data + lastOff, k1, 16);
  } else {
    int rest = len - lastOff;
    std::memset(last, 0, 16);
    if (rest > 0) std::memcpy(last, data + lastOff, static_cast<size_t>(rest));
    // Shorter final blocks get 0x80 after the data, zeros after that, and K2; an empty message
    // becomes 0x80 then zeros.
    last[rest] = 0x80;
    dukpt_xor(last, last, k2, 16);
  }
  // CBC over every block but the last, starting from a zero chain value.
  for (int b = 0; b < blocks - 1 && rc == 0; b++) {
    dukpt_xor(x, x, data + 16 * b, 16);
    rc = aes_run(true, key, keyLen, nullptr, x, 16, x);
  }
  dukpt_xor(x, x, last, 16);
  if (rc == 0) rc = aes_run(true, key, keyLen, nullptr, x, 16, out16);
  tamrix::cleanse(l, 16);
  tamrix::cleanse(k1, 16);
  tamrix::cleanse(k2, 16);
  tamrix::cleanse(x, 16);
  tamrix::cleanse(last, 16);
  return rc;
}

int dukpt_hmac_sha256(const unsigned char* key, int keyLen, const unsigned char* data, int len, unsigned char* out32) {
  if (!key || !out32 || keyLen < 0 || len < 0 || (!data && len)) return -1;
  // Keyed SHA-256 through mbed TLS; any failure is returned as -1.
  const mbedtls_md_info_t* md = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
  return mbedtls_md_hmac(md, key, static_cast<size_t>(keyLen), data, static_cast<size_t>(len), out32) == 0 ? 0 : -1;
}

// ISO/IEC 9797-1 MAC algorithm 3, padding method 1; 8-byte result.
int dukpt_tdes2_retail_mac(const unsigned char* key16, const unsigned char* data, int len, unsigned char* out8) {
  if (!key16 || !out8 || len < 0 || (!data && len)) return -1;
  unsigned char x[8] = {0}, block[8];
  int rc = 0;
  // Each 8-byte block, the last zero-padded, is chained in CBC with single DES under the first
  // half of the key.
  for (int off = 0; off < len && rc == 0; off += 8) {
    int n = len - off < 8 ? len - off : 8;
    std::memset(block, 0, 8);
    std::memcpy(block, data + off, static_cast<size_t>(n));
    dukpt_xor(x, x, block, 8);
    rc = des_run(true, key16, 8, nullptr, x, 8, x);
  }
  // The result is decrypted with the second key half and encrypted again with the first. With len
  // 0 the chain stays zero and only these two steps run.
  if (rc == 0) rc = des_run(false, key16 + 8, 8, nullptr, x, 8, x);
  if (rc == 0) rc = des_run(true, key16, 8, nullptr, x, 8, x);
  if (rc == 0) std::memcpy(out8, x, 8);
  tamrix::cleanse(x, 8);
  tamrix::cleanse(block, 8);
  return rc;
}

}  // extern "C"
