/*
 * Computes the TLS 1.0 PRF through OpenSSL's TLS1-PRF KDF and the SSL 3.0 key derivation from
 * plain MD5 and SHA-1, apart from the library under test. Both return exactly len bytes.
 */
#include "reference_kdf.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace swtest {

namespace {

using Bytes = std::vector<uint8_t>;

// Hashes the parts in order as one message, so callers need not join them first. The output is cut
// to the digest's real length.
Bytes digest(const char* name, const std::vector<const Bytes*>& parts) {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  EVP_DigestInit_ex(c, EVP_get_digestbyname(name), nullptr);
  for (const Bytes* p : parts) EVP_DigestUpdate(c, p->data(), p->size());
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  EVP_DigestFinal_ex(c, out.data(), &n);
  EVP_MD_CTX_free(c);
  out.resize(n);
  return out;
}

}  // namespace

Bytes reference_tls1_prf(const Bytes& secret, const std::string& label, const Bytes& seed, size_t len) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The TLS 1.0 seed is label followed by seed. The KDF joins the two SEED parameters in that
  // order, and the MD5-SHA1 digest selects TLS 1.0's MD5/SHA-1 split.
  OSSL_PARAM p[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("MD5-SHA1"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<uint8_t*>(secret.data()),
                                        secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<char*>(label.data()), label.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<uint8_t*>(seed.data()), seed.size()),
      OSSL_PARAM_construct_end()};
  Bytes out(len);
  EXPECT_EQ(EVP_KDF_derive(ctx, out.data(), len, p), 1);
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  return out;
}

Bytes reference_ssl3_derive(const Bytes& secret, const Bytes& r1, const Bytes& r2, size_t len) {
  Bytes out;
  // Block n uses n+1 copies of 'A'+n as salt: "A", then "BB", then "CCC". Each block adds 16 MD5
  // bytes, so 104 bytes take seven blocks, and resize drops the last 8.
  for (int n = 0; out.size() < len; ++n) {
    const Bytes salt(size_t(n + 1), uint8_t('A' + n));
    const Bytes inner = digest("SHA1", {&salt, &secret, &r1, &r2});
    const Bytes block = digest("MD5", {&secret, &inner});
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(len);
  return out;
}

}  // namespace swtest
