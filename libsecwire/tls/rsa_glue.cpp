// RSA glue over the library's own DER parser: keys are built from parsed
// numbers into OpenSSL objects of the library's context.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>

#include "rsa_glue.h"
#include "x509.h"

namespace {
// Leading zero bytes are dropped, since DER INTEGERs add one in front of a high bit. An all-zero
// value ends with length 0, and a null pointer or a negative length gives an empty view.
BUF_PTR_T strip(const BUF_PTR_T& v) {
  BUF_PTR_T r = v;
  if (!r.ptr || r.len < 0) return BUF_PTR_T{nullptr, 0};
  while (r.len > 0 && r.ptr[0] == 0) {
    ++r.ptr;
    --r.len;
  }
  return r;
}

// Fails on an empty or all-zero number. The BIGNUM is handed back through keep even when the push
// fails, so the caller frees it on every path.
bool push_bn(OSSL_PARAM_BLD* bld, const char* key, const BUF_PTR_T& v, BIGNUM** keep) {
  BUF_PTR_T s = strip(v);
  if (s.len <= 0) return false;
  *keep = BN_bin2bn(s.ptr, s.len, nullptr);
  return *keep && OSSL_PARAM_BLD_push_BN(bld, key, *keep);
}

// Builds an RSA key inside the library's own context. selection decides whether only the public
// part or the whole pair is imported. The builder stays owned by the caller.
EVP_PKEY* from_params(OSSL_PARAM_BLD* bld, int selection) {
  SwCrypto* c = sw_crypto();
  if (!c) return nullptr;
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(c->libctx, "RSA", nullptr);
  EVP_PKEY* pkey = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx) <= 0 ||
      EVP_PKEY_fromdata(ctx, &pkey, selection, params) <= 0)
    pkey = nullptr;
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  return pkey;
}
}  // namespace

// Both numbers must be present; if either step fails the result is null and everything built so
// far is freed. The caller owns the returned key, as X509_Verify and ssl_pkeyEncrypt show by
// freeing it.
EVP_PKEY* sw_rsa_public(const BUF_PTR_T& n, const BUF_PTR_T& e) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* bn[2] = {nullptr, nullptr};
  EVP_PKEY* k = nullptr;
  if (bld && push_bn(bld, OSSL_PKEY_PARAM_RSA_N, n, &bn[0]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_E, e, &bn[1]))
    k = from_params(bld, EVP_PKEY_PUBLIC_KEY);
  for (BIGNUM* b : bn) BN_free(b);
  OSSL_PARAM_BLD_free(bld);
  return k;
}

// All eight numbers must be present and non-zero. BN_clear_free wipes the private numbers before
// freeing them.
EVP_PKEY* sw_rsa_private(const X509_PRIVKEY_T& key) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* bn[8] = {};
  EVP_PKEY* k = nullptr;
  if (bld && push_bn(bld, OSSL_PKEY_PARAM_RSA_N, key.N, &bn[0]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_E, key.E, &bn[1]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_D, key.D, &bn[2]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, key.P, &bn[3]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, key.Q, &bn[4]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, key.exponent1, &bn[5]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, key.exponent2, &bn[6]) &&
      push_bn(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, key.coefficient, &bn[7]))
    k = from_params(bld, EVP_PKEY_KEYPAIR);
  for (BIGNUM* b : bn) BN_clear_free(b);
  OSSL_PARAM_BLD_free(bld);
  return k;
}

namespace {
// Opens a PKCS#1 type 1 block with the public key; the length or -1.
int public_open(EVP_PKEY* key, const uint8_t* sig, size_t sig_len, uint8_t* out, size_t room) {
  SwCrypto* c = sw_crypto();
  EVP_PKEY_CTX* ctx = c ? EVP_PKEY_CTX_new_from_pkey(c->libctx, key, nullptr) : nullptr;
  // n goes in as the room in out and comes back as the recovered length.
  size_t n = room;
  bool ok = ctx && EVP_PKEY_verify_recover_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_verify_recover(ctx, out, &n, sig, sig_len) > 0;
  EVP_PKEY_CTX_free(ctx);
  return ok ? int(n) : -1;
}

// A digest id matches either itself or its with-RSA id, for MD5, MD2 and SHA. So a DigestInfo
// naming one form matches a type given as the other.
bool alg_matches(int type, int id) {
  if (type == id) return true;
  static const int pairs[][2] = {{ALGID_MD5, ALGID_md5WithRSA},
                                 {ALGID_MD2, ALGID_md2WithRSA},
                                 {ALGID_sha, ALGID_sha1WithRSA}};
  for (const auto& p : pairs)
    if ((type == p[0] && id == p[1]) || (type == p[1] && id == p[0])) return true;
  return false;
}

// Whether `der` is exactly the DigestInfo of `oid` and `digest`, with NULL or
// absent parameters. Nothing may sit in the parameters or after the end:
// such room lets a signature be forged for a small public exponent.
bool digest_info_exact(const uint8_t* der, int len, const BUF_PTR_T& oid, const uint8_t* digest,
                       unsigned dlen) {
  // These bounds keep every DER length in one short-form byte and the whole encoding inside want:
  // at most 2+2+2+32+2+2+64 = 106 bytes.
  if (!der || !oid.ptr || oid.len <= 0 || oid.len > 32 || dlen > 64) return false;
  // The form with NULL parameters is tried first, then the form without. For a nine-byte OID and a
  // 32-byte digest with NULL, alg_len is 13, the outer length is 2+13+2+32 = 49 and n is 51, so
  // der must be exactly 51 bytes.
  for (int with_null = 1; with_null >= 0; --with_null) {
    uint8_t want[128];
    int n = 0;
    int alg_len = 2 + oid.len + (with_null ? 2 : 0);
    want[n++] = 0x30;
    want[n++] = uint8_t(2 + alg_len + 2 + int(dlen));
    want[n++] = 0x30;
    want[n++] = uint8_t(alg_len);
    want[n++] = 0x06;
    want[n++] = uint8_t(oid.len);
    std::memcpy(want + n, oid.ptr, size_t(oid.len));
    n += oid.len;
    if (with_null) {
      want[n++] = 0x05;
      want[n++] = 0x00;
    }
    want[n++] = 0x04;
    want[n++] = uint8_t(dlen);
    std::memcpy(want + n, digest, dlen);
    n += int(dlen);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (n == len && CRYPTO_memcmp(want, der, size_t(n)) == 0) return true;
  }
  return false;
}
}  // namespace

extern "C" {

int RSA_sign_ravon(int type, const unsigned char* m, unsigned int m_len, unsigned char* sigret,
                   unsigned int* siglen, EVP_PKEY* key) {
  SwCrypto* c = sw_crypto();
  EVP_PKEY_CTX* ctx = (c && key) ? EVP_PKEY_CTX_new_from_pkey(c->libctx, key, nullptr) : nullptr;
  // n starts as the key's size, which is the room the signature may use, so sigret must hold that
  // many bytes.
  size_t n = size_t(EVP_PKEY_get_size(key));
  // Type-1 padding over the data as it is, whatever the type: no DigestInfo.
  bool ok = ctx && EVP_PKEY_sign_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_sign(ctx, sigret, &n, m, m_len) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    std::printf("RSA_sign_ravon: RSA_private_encrypt_ravon fail err=%d\n", -1);
    return -1;
  }
  if (siglen) *siglen = unsigned(n);
  return 1;
}

// Returns 1 on a match and a negative code on a mismatch. For kTypeMd5Sha1 the recovered block is
// compared with the 36 bytes directly, and 0 comes back when m_len is not 36 or recovery fails.
int RSA_verify_ravon(int type, const unsigned char* m, unsigned int m_len,
                     const unsigned char* sigbuf, unsigned int siglen, EVP_PKEY* key) {
  if (!key || !sigbuf) return SSL_ERR_CERT_SIGNATURE;
  int mod_len = EVP_PKEY_get_size(key);
  // siglen must equal the modulus size, and the 2048 bound keeps the recovered block within
  // opened.
  if (int(siglen) != mod_len) return SSL_ERR_CERT_SIGNATURE;
  if (mod_len > 2048) {
    std::printf("RSA_verify_ravon: SigLen %d > %d\n", mod_len, 2048);
    return SSL_ERR_NO_RESOURCE;
  }
  uint8_t opened[2048];
  int n = public_open(key, sigbuf, siglen, opened, sizeof opened);
  if (type == kTypeMd5Sha1) {
    if (m_len != 36) return 0;
    if (n < 0) return 0;
    return n == 36 && CRYPTO_memcmp(opened, m, 36) == 0 ? 1 : -1;
  }
  if (n < 0) return SSL_ERR_CERT_SIGNATURE;
  X509_DIGEST_T dig;
  std::memset(&dig, 0, sizeof dig);
  // The recovered bytes are parsed first, then the algorithm is checked, then the digest, and last
  // that the bytes are exactly the expected DigestInfo.
  if (X509_digest_ravon(&dig, opened, n) != 0) return -1;
  if (!alg_matches(type, dig.digestAlgorithm.id)) return -1;
  if (dig.digest.len != int(m_len) || !dig.digest.ptr ||
      CRYPTO_memcmp(dig.digest.ptr, m, m_len) != 0)
    return SSL_ERR_CERT_SIGNATURE;
  // A DigestInfo that parses and holds the right digest may still carry extra bytes; rebuilding it
  // and comparing rejects those.
  if (!digest_info_exact(opened, n, dig.digestAlgorithm.oid, m, m_len)) return SSL_ERR_CERT_SIGNATURE;
  return 1;
}

// Encrypts the 48-byte pre_master under the server key that sw_verify_cert_views copied into the
// session. out must hold the modulus size, otherwise the result is SSL_ERR_NO_RESOURCE.
int ssl_pkeyEncrypt(SslSession* s, uint8_t* out, int room) {
  if (!s || !out) return SSL_ERR_NULL;
  BUF_PTR_T n{s->server_n, s->server_n_len}, e{s->server_e, s->server_e_len};
  EVP_PKEY* key = sw_rsa_public(n, e);
  if (!key) return SSL_ERR_NO_RESOURCE;
  SwCrypto* c = sw_crypto();
  EVP_PKEY_CTX* ctx = c ? EVP_PKEY_CTX_new_from_pkey(c->libctx, key, nullptr) : nullptr;
  size_t len = size_t(room);
  bool ok = ctx && EVP_PKEY_get_size(key) <= room && EVP_PKEY_encrypt_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_encrypt(ctx, out, &len, s->pre_master, 48) > 0;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok ? int(len) : SSL_ERR_NO_RESOURCE;
}

// Signs the len bytes as they stand, with no DigestInfo, and parses the stored private key on each
// call. Room smaller than the modulus size gives SSL_ERR_NULL, a failed sign gives -1, and success
// gives the signature length.
int ssl_sign(SslSession* s, const uint8_t* data, int len, uint8_t* out, int room) {
  if (!s || !data || !out || room <= 0) return SSL_ERR_NULL;
  if (!s->privkey.ptr || s->privkey.len <= 0) return SSL_ERR_NO_PRIVKEY;
  X509_PRIVKEY_T pk;
  if (x509_privkey_parse(s->privkey.ptr, s->privkey.len, &pk) != 0) return SSL_ERR_BAD_PRIVKEY;
  EVP_PKEY* key = sw_rsa_private(pk);
  if (!key) return SSL_ERR_BAD_PRIVKEY;
  int r;
  if (EVP_PKEY_get_size(key) > room) {
    r = SSL_ERR_NULL;
  } else {
    unsigned sl = 0;
    r = RSA_sign_ravon(kTypeMd5Sha1, data, unsigned(len), out, &sl, key) == 1 ? int(sl) : -1;
  }
  EVP_PKEY_free(key);
  return r;
}

namespace {
// out->len is the room on entry and the stripped length on return; a value of only zero bytes
// leaves length 0.
int copy_out(const BUF_PTR_T& v, BUF_PTR_T* out) {
  BUF_PTR_T s = strip(v);
  if (s.len > out->len) return SSL_ERR_NO_RESOURCE;
  if (s.len > 0) std::memcpy(out->ptr, s.ptr, size_t(s.len));
  out->len = s.len;
  return 0;
}
bool usable_out(const BUF_PTR_T* v) { return v && v->ptr && v->len > 0; }
}  // namespace

// The certificate is parsed into a record of its own, which is freed before returning. For that
// reason the modulus and exponent are copied out, with leading zeros stripped.
int SslDecodeCertPubkey(BUF_PTR_T* cert, BUF_PTR_T* modulus, BUF_PTR_T* exponent) {
  if (!usable_out(cert) || !usable_out(modulus) || !usable_out(exponent))
    return SSL_ERR_NO_RESOURCE;
  X509V3_CERT_T* rec = x509_cert_new();
  if (!rec) return SSL_ERR_NO_RESOURCE;
  int r = x509_cert_init(rec, cert->ptr, cert->len);
  if (r == 0) {
    r = copy_out(rec->pubkey.N, modulus);
    if (r == 0) r = copy_out(rec->pubkey.E, exponent);
  }
  x509_cert_free(rec);
  return r;
}

// Only N and E are copied out; the other private numbers stay in the local record.
int SslDecodePrivKey(BUF_PTR_T* key, BUF_PTR_T* modulus, BUF_PTR_T* exponent) {
  if (!usable_out(key) || !usable_out(modulus) || !usable_out(exponent))
    return SSL_ERR_NO_RESOURCE;
  X509_PRIVKEY_T pk;
  if (x509_privkey_parse(key->ptr, key->len, &pk) != 0 || pk.N.len <= 0 || pk.E.len <= 0)
    return SSL_ERR_BAD_PRIVKEY;
  int r = copy_out(pk.N, modulus);
  if (r == 0) r = copy_out(pk.E, exponent);
  return r;
}

}  // extern "C"
