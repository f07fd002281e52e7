// The library's crypto context (an OpenSSL library context of its own, so a
// host that also uses OpenSSL keeps its global state), the OS random source,
// the work buffers and the random method.
#include <openssl/provider.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "tls_internal.h"

// Kept apart from its caller so that a host defining its own ssl_ver
// supplies the value SslCreate checks.
extern "C" int ssl_ver(void) { return kLibVersion; }

// Prints the failed condition and where it failed, then returns -1 for the caller to pass on.
int sw_assert_fail(const char* what, const char* file, int line) {
  std::printf("ASSERTION FAILED (%s) at: %s:%d\n", what, file, line);
  return -1;
}

// Writes v big-endian in two bytes; only the low 16 bits are kept.
void put16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
// Writes v big-endian in three bytes, so 0x012345 becomes 01 23 45; bits above 24 are dropped.
void put24(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
// These read back what put16 and put24 wrote; get24 of 01 23 45 gives 0x012345.
unsigned get16(const uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned get24(const uint8_t* p) { return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]; }

namespace {
// One crypto context for the process, filled by the first successful sw_crypto call.
SwCrypto g_crypto;
bool g_crypto_ready = false;

// Only the default provider and MD5, SHA1 and HMAC are required to succeed. Any other fetch may
// leave its member null, which getMD reports as no digest.
bool load_crypto() {
  SwCrypto& c = g_crypto;
  c.libctx = OSSL_LIB_CTX_new();
  if (!c.libctx) return false;
  if (!OSSL_PROVIDER_load(c.libctx, "default")) return false;
  // RC4 lives in the legacy provider; without it the RC4 suites fail at set-up.
  OSSL_PROVIDER_load(c.libctx, "legacy");
  c.md5 = EVP_MD_fetch(c.libctx, "MD5", nullptr);
  c.sha1 = EVP_MD_fetch(c.libctx, "SHA1", nullptr);
  c.sha224 = EVP_MD_fetch(c.libctx, "SHA224", nullptr);
  c.sha256 = EVP_MD_fetch(c.libctx, "SHA256", nullptr);
  c.sha384 = EVP_MD_fetch(c.libctx, "SHA384", nullptr);
  c.sha512 = EVP_MD_fetch(c.libctx, "SHA512", nullptr);
  c.hmac = EVP_MAC_fetch(c.libctx, "HMAC", nullptr);
  c.des3_cbc = EVP_CIPHER_fetch(c.libctx, "DES-EDE3-CBC", nullptr);
  c.aes128_cbc = EVP_CIPHER_fetch(c.libctx, "AES-128-CBC", nullptr);
  c.aes256_cbc = EVP_CIPHER_fetch(c.libctx, "AES-256-CBC", nullptr);
  c.rc4 = EVP_CIPHER_fetch(c.libctx, "RC4", nullptr);
  return c.md5 && c.sha1 && c.hmac;
}
}  // namespace

// The context is loaded at most once on success. After a failure g_crypto_ready stays false, so
// the next call runs load_crypto again.
SwCrypto* sw_crypto() {
  if (!g_crypto_ready) {
    if (!load_crypto()) {
      std::printf("Fail to malloc mem for %s\n", "crypto");
      return nullptr;
    }
    g_crypto_ready = true;
  }
  return &g_crypto;
}

// getrandom may return fewer bytes than asked, so the loop moves past each partial read. An
// interrupted call is retried, and any other error gives -1.
int sw_os_random(uint8_t* buf, size_t len) {
  while (len > 0) {
    ssize_t n = getrandom(buf, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    buf += n;
    len -= size_t(n);
  }
  return 0;
}

// ---- Work buffers of the crypto core -------------------------------------

namespace {
struct WorkBuf {
  void* p;
  unsigned size;
  const char* name;
};
// Sizes are in bytes; each name is passed to the allocator together with the size.
WorkBuf g_work[3] = {{nullptr, 66224, "crypto/bn/bn_ctx"},
                     {nullptr, 131072, "crypto/bn/bn_exp"},
                     {nullptr, 32768, "crypto/bn/bn_gf2m"}};

// Each buffer is allocated at most once but zeroed on every call, so calling init again clears it.
// Returns 1 on success and 0 when allocation fails.
int init_work(WorkBuf& w) {
  if (!w.p) w.p = uai_malloc_imp(w.size, w.name, __LINE__);
  if (!w.p) return 0;
  std::memset(w.p, 0, w.size);
  return 1;
}
}  // namespace

extern "C" {
int ssl_init_bn_ctx(void) { return init_work(g_work[0]); }
int ssl_init_bn_exp(void) { return init_work(g_work[1]); }
int ssl_init_bn_gf2m(void) { return init_work(g_work[2]); }
}

// ---- Random method ----------------------------------------------------------
// A pool that callers may stir; the bytes themselves always come from the
// operating system's generator.

namespace {
constexpr int kPoolSize = 1023;
struct RandPool {
  uint8_t pool[kPoolSize];
  uint8_t state[16];
  int index;
  uint64_t counter;
  double entropy;
  bool polled;
} g_rand;

// Input is mixed in 16-byte chunks. Each round hashes the state, the 16 pool bytes at index
// (wrapping at 1023), the chunk and the round counter with MD5. The digest is XORed into both that
// window and the state, and index then moves on by 16. For 40 bytes there are three rounds (16, 16
// and 8 bytes) and index moves by 48.
int rand_add_impl(const void* buf, int num, double entropy) {
  SwCrypto* c = sw_crypto();
  if (!c || !buf || num < 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  for (int off = 0; off < num; off += 16) {
    int chunk = num - off < 16 ? num - off : 16;
    uint8_t window[16];
    for (int i = 0; i < 16; ++i) window[i] = g_rand.pool[(g_rand.index + i) % kPoolSize];
    uint8_t ctr[8];
    for (int i = 0; i < 8; ++i) ctr[i] = uint8_t(g_rand.counter >> (8 * i));
    const uint8_t* parts[] = {g_rand.state, window, in + off, ctr};
    const size_t lens[] = {16, 16, size_t(chunk), 8};
    uint8_t md[16];
    if (sw_digest(c->md5, parts, lens, 4, md) != 16) return 0;
    for (int i = 0; i < 16; ++i) {
      g_rand.pool[(g_rand.index + i) % kPoolSize] ^= md[i];
      g_rand.state[i] ^= md[i];
    }
    g_rand.index = (g_rand.index + 16) % kPoolSize;
    ++g_rand.counter;
  }
  // Entropy is added only while it is below 32, so it stops growing once rand_status_impl would
  // report 1.
  if (g_rand.entropy < 32) g_rand.entropy += entropy;
  return 1;
}
// Every seeded byte counts as one unit of entropy.
int rand_seed_impl(const void* buf, int num) { return rand_add_impl(buf, num, num); }
int rand_bytes_impl(unsigned char* buf, int num) {
  if (num < 0) return 0;
  return sw_os_random(buf, size_t(num)) == 0 ? 1 : 0;
}
// Pool and state bytes are kept and polled stays set, so after this rand_status_impl reports 0
// until 32 more units are added.
int rand_cleanup_impl() {
  g_rand.index = 0;
  g_rand.counter = 0;
  g_rand.entropy = 0;
  return 1;
}
// The first call stirs in 32 bytes from the OS, worth 32 units, and that alone makes the status 1.
int rand_status_impl() {
  if (!g_rand.polled) {
    g_rand.polled = true;
    uint8_t seed[32];
    if (sw_os_random(seed, sizeof seed) == 0) rand_add_impl(seed, sizeof seed, sizeof seed);
  }
  return g_rand.entropy >= 32 ? 1 : 0;
}
}  // namespace

extern "C" {
// The extern declaration gives this const table external linkage, which a namespace-scope const
// would otherwise lack in C++.
extern const SwRandMethod rand_ssleay_meth;
// rand_bytes_impl fills two slots, so both byte functions of the method read the OS generator.
const SwRandMethod rand_ssleay_meth = {rand_seed_impl,    rand_bytes_impl, rand_cleanup_impl,
                                       rand_add_impl,     rand_bytes_impl, rand_status_impl};
const SwRandMethod* RAND_SSLeay(void) { return &rand_ssleay_meth; }
}
