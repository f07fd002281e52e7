// Helpers for tests that use OpenSSL as the independent reader: DER of
// OpenSSL objects, big-number comparison and scratch folders.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

#include "x509.h"

namespace osl {

using Bytes = std::vector<uint8_t>;

Bytes der_of(X509* x);
Bytes der_of_name(const X509_NAME* n);
Bytes der_of_crl(X509_CRL* c);
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& b);

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Runs a shell command inside the folder; returns its exit status.
  int run(const std::string& cmd) const;

 private:
  std::string path_;
};

// Signed big-endian two's-complement bytes as a BIGNUM (caller frees).
BIGNUM* bn_from_twos(const uint8_t* p, int n);
bool bn_equal_view(const BIGNUM* bn, const BUF_PTR_T& v);
bool bytes_equal(const BUF_PTR_T& v, const uint8_t* p, int n);
inline bool bytes_equal(const BUF_PTR_T& v, const Bytes& b) {
  return bytes_equal(v, b.data(), static_cast<int>(b.size()));
}

// A freshly generated RSA key (bits) for building test certificates.
EVP_PKEY* rsa_key(int bits);
// A certificate signed by its own key with the given validity texts
// (UTCTime, or GeneralizedTime when prefixed "G:", written as given).
X509* make_cert(EVP_PKEY* key, long version, const char* not_before, const char* not_after,
                bool with_extension);

}  // namespace osl
