/*
 * Keeps the TLS files of a terminal root usable. stillTogether reads the two trust files, the
 * switch certificate and its key, and checks that they match each other and stay valid long
 * enough. When they do not, PrepareTlsFiles generates two RSA keys, a self-signed CA certificate
 * and a server certificate signed by it, and writes the key, the certificate and the same CA text
 * to both trust files. Readers parse PEM from memory BIOs over file text, and writers render PEM
 * into memory BIOs for WriteFileWhole. Private key text in memory is wiped after use.
 */
#include "tls_files.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>

#include "private_file.h"

namespace {

// Lets unique_ptr release each OpenSSL object with its matching free function, given as a template
// argument.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

constexpr char kSwitchAddress[] = "127.0.0.1";
constexpr long kDay = 24 * 60 * 60;
constexpr long kValidDays = 3650;
// Certificates that expire within this many days are remade, well before the 3650-day lifetime
// runs out.
constexpr long kRenewWithinDays = 30;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file yields an empty string, which the PEM readers turn into a null
  // object.
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// BIO_new_mem_buf reads the string's buffer in place, so the string must outlive the Bio; readCert
// and readKey keep it in scope until parsing ends.
Bio memory(const std::string& text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

Cert readCert(const std::string& path) {
  const std::string text = readFile(path);
  Bio b = memory(text);
  return Cert(b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr);
}

Key readKey(const std::string& path) {
  std::string text = readFile(path);
  Bio b = memory(text);
  Key k(b ? PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr) : nullptr);
  // The parsed key is a separate object, so the PEM text can be wiped before the string is freed.
  OPENSSL_cleanse(text.data(), text.size());
  return k;
}

// Still good `days` from now.
bool goodFor(const X509* c, long days) {
  // For days = 30, then = now + 2,592,000 seconds; the certificate must have started already and
  // must end after that moment.
  std::time_t then = std::time(nullptr) + days * kDay;
  return X509_cmp_time(X509_get0_notBefore(c), nullptr) < 0 && X509_cmp_time(X509_get0_notAfter(c), &then) > 0;
}

bool stillTogether(const std::string& root) {
  const std::string trust = readFile(root + "/" + kTrustFile);
  // Both trust files must be non-empty and byte-identical, and this is checked before any parsing.
  if (trust.empty() || readFile(root + "/" + kChangeTermTrustFile) != trust) return false;
  Cert ca = readCert(root + "/" + kTrustFile), server = readCert(root + "/" + kSwitchCertFile);
  Key key = readKey(root + "/" + kSwitchKeyFile);
  return ca && server && key && X509_check_private_key(server.get(), key.get()) == 1 &&
         X509_verify(server.get(), X509_get0_pubkey(ca.get())) == 1 &&
         X509_check_ip_asc(server.get(), kSwitchAddress, 0) == 1 && goodFor(ca.get(), kRenewWithinDays) &&
         goodFor(server.get(), kRenewWithinDays);
}

// One extension in the configuration syntax of the openssl command.
bool addExtension(X509* c, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer lets the authority key identifier copy its subject key identifier, and the subject
  // is hashed for "hash".
  X509V3_set_ctx(&ctx, issuer, c, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  const bool ok = e && X509_add_ext(c, e, -1) == 1;
  X509_EXTENSION_free(e);
  return ok;
}

// A certificate for `key` named `common_name`, signed by `issuer_key`
// (itself when `issuer` is null).
Cert makeCert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
  Cert c(X509_new());
  // Version value 2 is X.509 v3, which certificate extensions require.
  if (!c || X509_set_version(c.get(), 2) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial) != 1)
    return nullptr;
  X509_NAME* name = X509_get_subject_name(c.get());
  if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("posvane test"),
                                 -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                                 -1, 0) != 1)
    return nullptr;
  // With no issuer the certificate names itself as issuer, which makes it a self-signed root.
  X509* signer = issuer ? issuer : c.get();
  // A day back, for a clock a little behind the one that made it.
  if (X509_set_issuer_name(c.get(), X509_get_subject_name(signer)) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(c.get()), -kDay) ||
      !X509_gmtime_adj(X509_getm_notAfter(c.get()), kValidDays * kDay) || X509_set_pubkey(c.get(), key) != 1)
    return nullptr;
  // The server certificate carries the IP name that stillTogether checks; the CA gets CA:TRUE and
  // certificate signing.
  const bool ok =
      issuer ? addExtension(c.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
                   addExtension(c.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
                   addExtension(c.get(), signer, NID_ext_key_usage, "serverAuth") &&
                   addExtension(c.get(), signer, NID_subject_alt_name, "IP:127.0.0.1") &&
                   addExtension(c.get(), signer, NID_subject_key_identifier, "hash") &&
                   addExtension(c.get(), signer, NID_authority_key_identifier, "keyid")
             : addExtension(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                   addExtension(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                   addExtension(c.get(), signer, NID_subject_key_identifier, "hash");
  // X509_sign returns the signature length, so zero or less is a failure.
  if (!ok || X509_sign(c.get(), issuer_key, EVP_sha256()) <= 0) return nullptr;
  return c;
}

std::string pemOf(const Bio& b) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(b.get(), &data);
  // The memory data is not NUL-terminated, so the string is built from the returned length.
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string certPem(X509* c) {
  Bio b(BIO_new(BIO_s_mem()));
  return b && PEM_write_bio_X509(b.get(), c) == 1 ? pemOf(b) : std::string();
}

bool writeWhole(const std::string& path, const std::string& text) {
  // Empty text counts as failure, so a certPem that failed never leaves an empty file behind.
  return !text.empty() && WriteFileWhole(path.c_str(), text.data(), text.size()) == 0;
}

// The key as unencrypted PKCS#8, written whole and owner-only; the copy in
// memory is wiped.
bool writeKey(const std::string& path, EVP_PKEY* key) {
  // A secure-heap memory BIO holds the key's PEM while it is rendered.
  Bio b(BIO_new(BIO_s_secmem()));
  if (!b || PEM_write_bio_PrivateKey(b.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return false;
  std::string text = pemOf(b);
  const bool ok = writeWhole(path, text);
  OPENSSL_cleanse(text.data(), text.size());
  return ok;
}

std::string opensslError(const char* what) {
  char buf[256] = "";
  // Only the oldest queued OpenSSL error is reported.
  const unsigned long e = ERR_get_error();
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

}  // namespace

bool PrepareTlsFiles(const std::string& root, std::string* err) {
  if (stillTogether(root)) return true;
  // Drops errors queued by the failed reads in stillTogether, so opensslError reports one raised
  // during generation.
  ERR_clear_error();
  Key ca_key(EVP_RSA_gen(2048)), key(EVP_RSA_gen(2048));
  if (!ca_key || !key) return *err = opensslError("no RSA key"), false;
  Cert ca = makeCert(ca_key.get(), "posvane test switch CA", 1, nullptr, ca_key.get());
  // The CA has serial 1 and the server serial 2; the server is made only when the CA was made.
  Cert server = ca ? makeCert(key.get(), "posvane test switch", 2, ca.get(), ca_key.get()) : nullptr;
  if (!server) return *err = opensslError("certificate not made"), false;
  // The switch's pair first, the trust files last: a prepare cut short
  // leaves files that do not belong together, which the next one remakes.
  const std::string trust = certPem(ca.get());
  if (!writeKey(root + "/" + kSwitchKeyFile, key.get()) ||
      !writeWhole(root + "/" + kSwitchCertFile, certPem(server.get())) ||
      !writeWhole(root + "/" + kTrustFile, trust) || !writeWhole(root + "/" + kChangeTermTrustFile, trust))
    return *err = "TLS files not written", false;
  return true;
}
