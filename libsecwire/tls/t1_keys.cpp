// Key derivation of TLS 1.0 and SSL 3.0: the PRF, master secret, key block,
// Finished and CertificateVerify digests, record MACs and the cipher set-up.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <array>
#include <cstring>

#include "tls_internal.h"

// Derives the TLS 1.0 and SSL 3.0 secrets, the Finished and CertificateVerify digests and the
// record MACs, all on top of this helper and sw_hmac, which hash or HMAC a list of byte ranges in
// order and return the output length or -1. Each protocol's functions are gathered into an
// SslMethod table, so callers reach the right derivation through s->method. The session is worked
// on in order: the master secret from pre_master and both randoms, then tls1_setup_cipher_suite
// sets cipher, MAC digest and lengths, and tls1_setup_key_block fills key_block once. After that,
// tls1_change_cipherState copies one side's keys out of key_block. The running hs_md5 and hs_sha1
// digests are shared by the Finished and CertificateVerify code, which only finishes copies of
// them.
int sw_digest(const EVP_MD* md, const uint8_t* const* parts, const size_t* lens, int nparts,
              uint8_t* out) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int n = 0;
  bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr);
  for (int i = 0; ok && i < nparts; ++i) ok = EVP_DigestUpdate(ctx, parts[i], lens[i]);
  ok = ok && EVP_DigestFinal_ex(ctx, out, &n);
  EVP_MD_CTX_free(ctx);
  return ok ? int(n) : -1;
}

// The HMAC's digest is chosen by passing its name as a parameter. out must hold EVP_MAX_MD_SIZE
// bytes, and the actual MAC length is returned, or -1 when the context is missing or any step
// fails.
int sw_hmac(const EVP_MD* md, const uint8_t* key, size_t key_len, const uint8_t* const* parts,
            const size_t* lens, int nparts, uint8_t* out) {
  SwCrypto* c = sw_crypto();
  if (!c) return -1;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(c->hmac);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                       const_cast<char*>(EVP_MD_get0_name(md)), 0),
      OSSL_PARAM_construct_end()};
  size_t n = 0;
  bool ok = ctx && EVP_MAC_init(ctx, key, key_len, params);
  for (int i = 0; ok && i < nparts; ++i) ok = EVP_MAC_update(ctx, parts[i], lens[i]);
  ok = ok && EVP_MAC_final(ctx, out, &n, EVP_MAX_MD_SIZE);
  EVP_MAC_CTX_free(ctx);
  return ok ? int(n) : -1;
}

namespace {
// P_hash(secret, label + seed) XORed into out.
int p_hash_xor(const EVP_MD* md, const uint8_t* secret, size_t secret_len, const char* label,
               const uint8_t* seed, size_t seed_len, uint8_t* out, size_t out_len) {
  uint8_t a[EVP_MAX_MD_SIZE];
  uint8_t block[EVP_MAX_MD_SIZE];
  size_t label_len = std::strlen(label);
  // A(1) = HMAC(secret, label + seed)
  const uint8_t* p0[] = {reinterpret_cast<const uint8_t*>(label), seed};
  const size_t l0[] = {label_len, seed_len};
  int alen = sw_hmac(md, secret, secret_len, p0, l0, 2, a);
  if (alen <= 0) return -1;
  size_t done = 0;
  // Each round XORs one HMAC(A(i) + label + seed) block into out. For example, 104 output bytes
  // take 7 rounds with MD5 (16 bytes each) and 6 rounds with SHA-1 (20 bytes each).
  while (done < out_len) {
    const uint8_t* p1[] = {a, reinterpret_cast<const uint8_t*>(label), seed};
    const size_t l1[] = {size_t(alen), label_len, seed_len};
    int blen = sw_hmac(md, secret, secret_len, p1, l1, 3, block);
    if (blen <= 0) return -1;
    // The last block may be only partly used; its remaining bytes are dropped.
    for (int i = 0; i < blen && done < out_len; ++i) out[done++] ^= block[i];
    const uint8_t* p2[] = {a};
    const size_t l2[] = {size_t(alen)};
    // A(i+1) = HMAC(A(i)) is written over a. A length different from the first A means the digest
    // misbehaved, so the call fails.
    if (sw_hmac(md, secret, secret_len, p2, l2, 1, a) != alen) return -1;
  }
  OPENSSL_cleanse(a, sizeof a);
  OPENSSL_cleanse(block, sizeof block);
  return 0;
}
}  // namespace

int tls1_prf(const uint8_t* secret, size_t secret_len, const char* label, const uint8_t* seed,
             size_t seed_len, uint8_t* out, size_t out_len) {
  SwCrypto* c = sw_crypto();
  if (!c) return -1;
  // p_hash_xor XORs into out rather than writing it, so out must start at zero for the MD5 and
  // SHA-1 halves to combine.
  std::memset(out, 0, out_len);
  // With a 48-byte secret, half is 24: MD5 keys on bytes 0..23 and SHA-1 on bytes 24..47. With 47
  // bytes, half is 24 and the SHA-1 half starts at byte 23, which both halves share.
  size_t half = (secret_len + 1) / 2;  // halves overlap by one byte for an odd length
  if (p_hash_xor(c->md5, secret, half, label, seed, seed_len, out, out_len) != 0) return -1;
  if (p_hash_xor(c->sha1, secret + secret_len - half, half, label, seed, seed_len, out, out_len) !=
      0)
    return -1;
  return 0;
}

namespace {
// One SSL 3.0 derivation block: MD5(secret + SHA-1(salt + secret + r1 + r2)).
int ssl3_block(SwCrypto* c, const uint8_t* secret, const uint8_t* salt, size_t salt_len,
               const uint8_t* r1, const uint8_t* r2, uint8_t* out16) {
  uint8_t sha[20];
  const uint8_t* p1[] = {salt, secret, r1, r2};
  const size_t l1[] = {salt_len, 48, 32, 32};
  if (sw_digest(c->sha1, p1, l1, 4, sha) != 20) return -1;
  const uint8_t* p2[] = {secret, sha};
  const size_t l2[] = {48, 20};
  return sw_digest(c->md5, p2, l2, 2, out16) == 16 ? 0 : -1;
}
}  // namespace

int ssl3_master_secret(const uint8_t* pre_master, const uint8_t* client_random,
                       const uint8_t* server_random, uint8_t* out48) {
  SwCrypto* c = sw_crypto();
  if (!c) return -1;
  // Block i is salted with i+1 copies of the letter 'A'+i, giving 3 blocks of 16 bytes for the
  // 48-byte master secret. Here the client random goes first.
  static const char* salts[3] = {"A", "BB", "CCC"};
  for (int i = 0; i < 3; ++i)
    if (ssl3_block(c, pre_master, reinterpret_cast<const uint8_t*>(salts[i]), size_t(i + 1),
                   client_random, server_random, out48 + 16 * i) != 0)
      return -1;
  return 0;
}

int ssl3_key_block(const uint8_t* master, const uint8_t* server_random,
                   const uint8_t* client_random, uint8_t* out, int len) {
  SwCrypto* c = sw_crypto();
  if (!c) return -1;
  // Salts run from "A" up to 16 copies of 'P', so at most 16 blocks, or 256 bytes, can be made.
  if (len < 0 || len > 16 * 16) return -1;
  int blocks = (len + 15) / 16;
  for (int n = 0; n < blocks; ++n) {
    uint8_t salt[16];
    // Block n repeats the letter 'A'+n, n+1 times, for example "CCC" for n = 2.
    std::memset(salt, 'A' + n, size_t(n + 1));
    uint8_t md[16];
    if (ssl3_block(c, master, salt, size_t(n + 1), server_random, client_random, md) != 0)
      return -1;
    // For len 104 there are 7 blocks, and the last one takes 104 - 96 = 8 bytes.
    int take = len - 16 * n < 16 ? len - 16 * n : 16;
    if (take < 16) std::printf("@@@@");
    std::memcpy(out + 16 * n, md, size_t(take));
  }
  return 0;
}

// Both running digests receive the same bytes. A digest that is not yet created is skipped.
void sw_handshake_update(SslSession* s, const uint8_t* data, size_t len) {
  if (s->hs_md5) EVP_DigestUpdate(s->hs_md5, data, len);
  if (s->hs_sha1) EVP_DigestUpdate(s->hs_sha1, data, len);
}

int sw_handshake_digests(SslSession* s, uint8_t* md5_out, uint8_t* sha1_out) {
  EVP_MD_CTX* a = EVP_MD_CTX_new();
  EVP_MD_CTX* b = EVP_MD_CTX_new();
  unsigned n1 = 0, n2 = 0;
  // The running contexts are copied before finishing, so they keep accumulating for later Finished
  // and CertificateVerify digests. Output is 16 MD5 bytes and 20 SHA-1 bytes.
  bool ok = a && b && s->hs_md5 && s->hs_sha1 && EVP_MD_CTX_copy_ex(a, s->hs_md5) &&
            EVP_MD_CTX_copy_ex(b, s->hs_sha1) && EVP_DigestFinal_ex(a, md5_out, &n1) &&
            EVP_DigestFinal_ex(b, sha1_out, &n2);
  EVP_MD_CTX_free(a);
  EVP_MD_CTX_free(b);
  return ok && n1 == 16 && n2 == 20 ? 0 : -1;
}

namespace {
const uint8_t kPad1[48] = {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36};
const uint8_t kPad2[48] = {0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                           0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                           0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                           0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c};

// A 16-byte digest (MD5) takes 48 pad bytes, and any other size takes 40, as used for SHA-1.
size_t ssl3_pad_len(const EVP_MD* md) { return EVP_MD_get_size(md) == 16 ? 48 : 40; }

// SSL 3.0 Finished half: hash(master + pad2 + hash(handshake + sender + master + pad1)).
int ssl3_final_half(EVP_MD_CTX* running, const EVP_MD* md, const char* sender,
                    const uint8_t* master, uint8_t* out) {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  uint8_t inner[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  size_t pad = ssl3_pad_len(md);
  bool ok = c && EVP_MD_CTX_copy_ex(c, running);
  // A null sender leaves out the 4-byte sender, which is how ssl3_cv_digest gets the
  // CertificateVerify hash.
  if (ok && sender) ok = EVP_DigestUpdate(c, sender, 4);
  ok = ok && EVP_DigestUpdate(c, master, 48) && EVP_DigestUpdate(c, kPad1, pad) &&
       EVP_DigestFinal_ex(c, inner, &n);
  EVP_MD_CTX_free(c);
  if (!ok) return -1;
  const uint8_t* parts[] = {master, kPad2, inner};
  const size_t lens[] = {48, pad, n};
  return sw_digest(md, parts, lens, 3, out);
}

int tls1_finished(SslSession* s, const char* label, uint8_t* out) {
  // The seed is MD5(16) followed by SHA-1(20) of the handshake so far. The PRF turns it into 12
  // bytes of verify data.
  uint8_t seed[36];
  if (sw_handshake_digests(s, seed, seed + 16) != 0) return -1;
  if (tls1_prf(s->master, 48, label, seed, 36, out, 12) != 0) return -1;
  return 12;
}

int ssl3_finished(SslSession* s, const char* label, uint8_t* out) {
  if (!s->hs_md5 || !s->hs_sha1) return -1;
  // The result is the MD5 half in bytes 0..15 and the SHA-1 half in 16..35, both over the same
  // copies of the running digests.
  if (ssl3_final_half(s->hs_md5, s->md5, label, s->master, out) != 16) return -1;
  if (ssl3_final_half(s->hs_sha1, s->sha1, label, s->master, out + 16) != 20) return -1;
  return 36;
}

int tls1_master(SslSession* s) {
  uint8_t seed[64];
  std::memcpy(seed, s->client_random, 32);
  std::memcpy(seed + 32, s->server_random, 32);
  // For the master secret the seed is the client random followed by the server random.
  return tls1_prf(s->pre_master, 48, "master secret", seed, 64, s->master, 48);
}

int ssl3_master(SslSession* s) {
  return ssl3_master_secret(s->pre_master, s->client_random, s->server_random, s->master);
}

int tls1_kb(SslSession* s, uint8_t* out, int len) {
  uint8_t seed[64];
  // For key expansion the order is reversed: the server random comes first.
  std::memcpy(seed, s->server_random, 32);
  std::memcpy(seed + 32, s->client_random, 32);
  return tls1_prf(s->master, 48, "key expansion", seed, 64, out, size_t(len));
}

int ssl3_kb(SslSession* s, uint8_t* out, int len) {
  return ssl3_key_block(s->master, s->server_random, s->client_random, out, len);
}

int tls1_mac(SslSession* s, int write_side, uint8_t type, const uint8_t* data, int len,
             uint8_t* out) {
  const EVP_MD* md = write_side ? s->write_md : s->read_md;
  const uint8_t* secret = write_side ? s->write_mac_secret : s->read_mac_secret;
  const uint8_t* seq = write_side ? s->write_seq : s->read_seq;
  // The MAC input is the 8-byte sequence number, then type, protocol version and 16-bit length,
  // then the data.
  uint8_t hdr[5] = {type, s->method->major, s->method->minor, uint8_t(len >> 8), uint8_t(len)};
  const uint8_t* parts[] = {seq, hdr, data};
  const size_t lens[] = {8, 5, size_t(len)};
  // The HMAC key length equals the digest size, matching the MAC secret length copied in
  // tls1_change_cipherState.
  return sw_hmac(md, secret, size_t(EVP_MD_get_size(md)), parts, lens, 3, out);
}

int ssl3_mac(SslSession* s, int write_side, uint8_t type, const uint8_t* data, int len,
             uint8_t* out) {
  const EVP_MD* md = write_side ? s->write_md : s->read_md;
  const uint8_t* secret = write_side ? s->write_mac_secret : s->read_mac_secret;
  const uint8_t* seq = write_side ? s->write_seq : s->read_seq;
  size_t mlen = size_t(EVP_MD_get_size(md));
  size_t pad = ssl3_pad_len(md);
  // The SSL 3.0 header carries only type and length, with no version bytes.
  uint8_t hdr[3] = {type, uint8_t(len >> 8), uint8_t(len)};
  uint8_t inner[EVP_MAX_MD_SIZE];
  const uint8_t* p1[] = {secret, kPad1, seq, hdr, data};
  const size_t l1[] = {mlen, pad, 8, 3, size_t(len)};
  if (sw_digest(md, p1, l1, 5, inner) != int(mlen)) return -1;
  const uint8_t* p2[] = {secret, kPad2, inner};
  const size_t l2[] = {mlen, pad, mlen};
  return sw_digest(md, p2, l2, 3, out);
}

int tls1_cv_digest(SslSession* s, uint8_t* out) {
  return sw_handshake_digests(s, out, out + 16);
}

int ssl3_cv_digest(SslSession* s, uint8_t* out) { return ssl3_finished(s, nullptr, out) == 36 ? 0 : -1; }
}  // namespace

const SslMethod kTls1Method = {3,           1,         "client finished", "server finished",
                               tls1_finished, tls1_master, tls1_kb,        tls1_mac,
                               tls1_cv_digest};
const SslMethod kSsl3Method = {3,           0,         "CLNT",  "SRVR",  ssl3_finished,
                               ssl3_master, ssl3_kb,   ssl3_mac, ssl3_cv_digest};

// ---- Cipher suites ----------------------------------------------------------

namespace {
// The cipher field is a pointer to a SwCrypto member, so the row names which fetched cipher to use
// and the crypto context supplies it at run time.
struct SuiteRow {
  uint16_t id;
  EVP_CIPHER* SwCrypto::*cipher;
  bool mac_md5;
  int key_len;
  int iv_len;
};
// Only suite 0x0004 uses MD5 for its MACs; the other rows use SHA-1. An iv_len of 0 marks the RC4
// stream suites.
constexpr std::array<SuiteRow, 5> kSuites = {{
    {0x000A, &SwCrypto::des3_cbc, false, 24, 8},
    {0x002F, &SwCrypto::aes128_cbc, false, 16, 16},
    {0x0035, &SwCrypto::aes256_cbc, false, 32, 16},
    {0x0005, &SwCrypto::rc4, false, 16, 0},
    {0x0004, &SwCrypto::rc4, true, 16, 0},
}};
}  // namespace

extern "C" int tls1_setup_cipher_suite(SslSession* s) {
  SwCrypto* c = sw_crypto();
  if (!s || !c) return -1;
  for (const SuiteRow& r : kSuites) {
    if (r.id != s->cipher_suite) continue;
    // The session fields are set before the null check, so a cipher missing from the context still
    // leaves mac_md and the lengths written.
    s->cipher = c->*r.cipher;
    s->mac_md = r.mac_md5 ? c->md5 : c->sha1;
    s->key_len = r.key_len;
    s->iv_len = r.iv_len;
    return s->cipher ? 0 : -1;
  }
  return -1;
}

extern "C" int tls1_setup_key_block(SslSession* s) {
  // A key block that is already built is kept and 1 is returned, so a repeated call does not
  // derive it again.
  if (s->key_block_len > 0) return 1;
  int mac_len = EVP_MD_get_size(s->mac_md);
  // For 0x002F with SHA-1: 2 * (20 + 16 + 16) = 104 bytes, which must fit in the 512-byte
  // key_block.
  int len = 2 * (mac_len + s->key_len + s->iv_len);
  SW_CHECK(len > 0 && len <= int(sizeof s->key_block), -1);
  if (s->method->key_block(s, s->key_block, len) != 0) return -1;
  s->key_block_len = len;
  return 0;
}

// Loads the client (write side) or server (read side) keys from the key block.
extern "C" int tls1_change_cipherState(SslSession* s, int which) {
  SW_CHECK(s && s->key_block_len > 0 && s->cipher && s->mac_md, -1);
  SW_CHECK(which == SSL_READ_SIDE || which == SSL_WRITE_SIDE, -1);
  int m = EVP_MD_get_size(s->mac_md), k = s->key_len, v = s->iv_len;
  bool client = which == SSL_WRITE_SIDE;
  const uint8_t* kb = s->key_block;
  // The key block holds, in order, client MAC, server MAC, client key, server key, client IV and
  // server IV. For m=20, k=16, v=16 the server key starts at 56 and the server IV at 88.
  const uint8_t* mac = kb + (client ? 0 : m);
  const uint8_t* key = kb + 2 * m + (client ? 0 : k);
  const uint8_t* iv = kb + 2 * m + 2 * k + (client ? 0 : v);
  EVP_CIPHER_CTX*& ctx = client ? s->write_ctx : s->read_ctx;
  // An existing context is reused and re-initialised, not replaced.
  if (!ctx) ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return -1;
  if (!EVP_CipherInit_ex2(ctx, s->cipher, key, v ? iv : nullptr, client ? 1 : 0, nullptr))
    return -1;
  // Cipher padding is off, so the record layer supplies whole blocks and adds its own padding.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  if (client) {
    std::memcpy(s->write_mac_secret, mac, size_t(m));
    // A fresh key state starts its sequence number at zero.
    std::memset(s->write_seq, 0, 8);
    s->write_md = s->mac_md;
    s->flags |= FLAG_WRITE_PROTECTED;
  } else {
    std::memcpy(s->read_mac_secret, mac, size_t(m));
    std::memset(s->read_seq, 0, 8);
    s->read_md = s->mac_md;
    s->flags |= FLAG_READ_PROTECTED;
  }
  return 0;
}

extern "C" int tls1_change_peerCipherState(SslSession* s) {
  // The server's expected Finished is computed from the handshake digests before the read side is
  // switched. It is stored for comparison with the message received next.
  int n = s->method->finished(s, s->method->server_label, s->expected_fin);
  if (n <= 0) return -1;
  s->expected_fin_len = uint32_t(n);
  return tls1_change_cipherState(s, SSL_READ_SIDE);
}

void sw_free_ciphers(SslSession* s) {
  EVP_CIPHER_CTX_free(s->write_ctx);
  EVP_CIPHER_CTX_free(s->read_ctx);
  // The pointers are reset to null, so a second call frees nothing more.
  s->write_ctx = s->read_ctx = nullptr;
  EVP_MD_CTX_free(s->hs_md5);
  EVP_MD_CTX_free(s->hs_sha1);
  s->hs_md5 = s->hs_sha1 = nullptr;
}
