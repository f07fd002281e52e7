// DES, triple DES and AES engines of the second platform's OS layer.
#include <mbedtls/aes.h>
#include <mbedtls/des.h>

#include <cstring>

#include "osl_pub.h"

namespace {

// Shared by RunDes and RunDes2. A null iv0 keeps the all-zero initial vector. keyLen chooses the
// engine: 8 gives single DES, 16 gives two-key triple DES and 24 gives three-key triple DES.
int des_run(int mode, int chaining, const unsigned char* in, const unsigned char* iv0, unsigned char* out, int len,
            const unsigned char* key, int keyLen) {
  // Arguments are checked before any context is created. A len of 0 passes every check and returns
  // 0 without writing anything.
  if (!in || !out || !key || len < 0 || len % 8 || (mode != 0 && mode != 1)) return -1;
  // mbedtls updates the IV in place during CBC. Working on this local copy leaves the caller's
  // vector unchanged.
  unsigned char iv[8] = {0};
  if (iv0) std::memcpy(iv, iv0, 8);
  int rc = 0;
  if (keyLen == 8) {
    mbedtls_des_context ctx;
    mbedtls_des_init(&ctx);
    rc = mode == 0 ? mbedtls_des_setkey_enc(&ctx, key) : mbedtls_des_setkey_dec(&ctx, key);
    // The ECB path runs only when chaining is 0. It processes one 8-byte block per call and stops
    // at the first failure. For example, len 24 makes three calls, at offsets 0, 8 and 16.
    for (int off = 0; rc == 0 && chaining == 0 && off < len; off += 8)
      rc = mbedtls_des_crypt_ecb(&ctx, in + off, out + off);
    // Any nonzero chaining value selects CBC. The len test skips the call when there is no data.
    if (rc == 0 && chaining != 0 && len)
      rc = mbedtls_des_crypt_cbc(&ctx, mode == 0 ? MBEDTLS_DES_ENCRYPT : MBEDTLS_DES_DECRYPT, len, iv, in, out);
    mbedtls_des_free(&ctx);
  } else if (keyLen == 16 || keyLen == 24) {
    mbedtls_des3_context ctx;
    mbedtls_des3_init(&ctx);
    if (keyLen == 16)
      rc = mode == 0 ? mbedtls_des3_set2key_enc(&ctx, key) : mbedtls_des3_set2key_dec(&ctx, key);
    else
      rc = mode == 0 ? mbedtls_des3_set3key_enc(&ctx, key) : mbedtls_des3_set3key_dec(&ctx, key);
    for (int off = 0; rc == 0 && chaining == 0 && off < len; off += 8)
      rc = mbedtls_des3_crypt_ecb(&ctx, in + off, out + off);
    if (rc == 0 && chaining != 0 && len)
      rc = mbedtls_des3_crypt_cbc(&ctx, mode == 0 ? MBEDTLS_DES_ENCRYPT : MBEDTLS_DES_DECRYPT, len, iv, in, out);
    mbedtls_des3_free(&ctx);
  } else {
    // Any other key length is refused before a context is created, so there is nothing to free.
    return -1;
  }
  return rc == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

int RunDes(int mode, int chaining, const unsigned char* in, unsigned char* out, int len, const unsigned char* key,
           int keyLen) {
  return des_run(mode, chaining, in, nullptr, out, len, key, keyLen);
}

int RunDes2(int mode, int chaining, const unsigned char* in, const unsigned char* iv, unsigned char* out, int len,
            const unsigned char* key, int keyLen) {
  return des_run(mode, chaining, in, iv, out, len, key, keyLen);
}

int pub_aes_crypt_ecb(int mode, const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out,
                      int len) {
  // Same argument rules as the DES path, with 16-byte blocks. A len of 0 returns 0 without output.
  if (!key || !in || !out || len < 0 || len % 16 || (mode != 0 && mode != 1)) return -1;
  if (keyLen != 16 && keyLen != 24 && keyLen != 32) return -1;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  // mbedtls takes the key size in bits, so a 16-byte key is passed as 128.
  int rc = mode == 0 ? mbedtls_aes_setkey_enc(&ctx, key, static_cast<unsigned>(keyLen) * 8)
                     : mbedtls_aes_setkey_dec(&ctx, key, static_cast<unsigned>(keyLen) * 8);
  // ECB runs one 16-byte block per call and stops at the first error.
  for (int off = 0; rc == 0 && off < len; off += 16)
    rc = mbedtls_aes_crypt_ecb(&ctx, mode == 0 ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, in + off, out + off);
  mbedtls_aes_free(&ctx);
  return rc == 0 ? 0 : -1;
}

}  // extern "C"
