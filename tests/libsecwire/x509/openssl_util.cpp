/*
 * Helpers that turn OpenSSL objects into DER bytes, read and write whole files, run shell commands
 * in a scratch folder removed with its owner, compare the parser's byte views with OpenSSL big
 * numbers, and build self-signed test certificates. Certificates come from make_cert, their bytes
 * from der_of, and the parser's results are checked with bn_equal_view and bytes_equal.
 */
#include "openssl_util.h"

#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "temp_root.h"

namespace osl {

// With a null output pointer i2d_X509 allocates the buffer itself; a failed encoding (n <= 0)
// gives an empty vector.
Bytes der_of(X509* x) {
  unsigned char* p = nullptr;
  const int n = i2d_X509(x, &p);
  Bytes b(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return b;
}

Bytes der_of_name(const X509_NAME* name) {
  unsigned char* p = nullptr;
  const int n = i2d_X509_NAME(name, &p);
  Bytes b(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return b;
}

Bytes der_of_crl(X509_CRL* c) {
  unsigned char* p = nullptr;
  const int n = i2d_X509_CRL(c, &p);
  Bytes b(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return b;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TempDir::TempDir() {
  path_ = testsupport::make_temp_dir("secwire-x509");
  if (path_.empty()) throw std::runtime_error("mkdtemp");
}

TempDir::~TempDir() { testsupport::remove_temp_dir(path_); }

int TempDir::run(const std::string& cmd) const {
  // The command runs in a subshell after cd into the folder, with all output discarded; the result
  // is std::system's raw status, so only 0 means success.
  const std::string full = "cd '" + path_ + "' && ( " + cmd + " ) >/dev/null 2>&1";
  return std::system(full.c_str());
}

BIGNUM* bn_from_twos(const uint8_t* p, int n) {
  if (n <= 0) return BN_new();
  if (!(p[0] & 0x80)) return BN_bin2bn(p, n, nullptr);
  // Negative: magnitude is the two's complement.
  Bytes mag(p, p + n);
  // Invert, then add one carrying from the last byte: FF 00 inverts to 00 FF, the +1 wraps FF to
  // 00 and carries into 00, giving 01 00 = 256, so the result is -256.
  for (auto& b : mag) b = static_cast<uint8_t>(~b);
  for (int i = n - 1; i >= 0; --i)
    if (++mag[static_cast<size_t>(i)] != 0) break;
  BIGNUM* bn = BN_bin2bn(mag.data(), n, nullptr);
  BN_set_negative(bn, 1);
  return bn;
}

bool bn_equal_view(const BIGNUM* bn, const BUF_PTR_T& v) {
  // Null or empty views never compare equal, even against zero.
  if (bn == nullptr || v.ptr == nullptr || v.len <= 0) return false;
  BIGNUM* mine = bn_from_twos(v.ptr, v.len);
  const bool eq = BN_cmp(mine, bn) == 0;
  BN_free(mine);
  return eq;
}

bool bytes_equal(const BUF_PTR_T& v, const uint8_t* p, int n) {
  if (v.len != n) return false;
  // Two zero-length views are equal whatever their pointers.
  return n == 0 || (v.ptr != nullptr && std::memcmp(v.ptr, p, static_cast<size_t>(n)) == 0);
}

EVP_PKEY* rsa_key(int bits) { return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)); }

namespace {
void set_time_text(ASN1_TIME* t, const char* text) {
  // "G:" marks a GeneralizedTime; the text is written as given, malformed or not.
  const bool generalized = std::strncmp(text, "G:", 2) == 0;
  if (generalized) text += 2;
  ASN1_STRING_set(t, text, static_cast<int>(std::strlen(text)));
  t->type = generalized ? V_ASN1_GENERALIZEDTIME : V_ASN1_UTCTIME;
}
}  // namespace

X509* make_cert(EVP_PKEY* key, long version, const char* not_before, const char* not_after,
                bool with_extension) {
  X509* x = X509_new();
  X509_set_version(x, version);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1234);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("IR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
  // The issuer is copied from the subject here, so it keeps just C and CN even if the subject is
  // extended later.
  X509_set_issuer_name(x, name);
  set_time_text(X509_getm_notBefore(x), not_before);
  set_time_text(X509_getm_notAfter(x), not_after);
  X509_set_pubkey(x, key);
  if (with_extension) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last so the signature covers times, key and extension; any later change needs a
  // new X509_sign.
  X509_sign(x, key, EVP_sha256());
  return x;
}

}  // namespace osl
