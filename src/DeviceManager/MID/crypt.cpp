// Random pool, RSA key pairs and thin platform crypto calls.
//
// The pool's state starts from operating-system random bytes enciphered
// under a configured triple-DES key and is stirred with an MD5 whose initial
// state is itself random, so its output serves only this pool. Every buffer
// that held key material or pool state is wiped before it is released.
#include "crypt.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "MIDclock.h"
#include "mid_support.h"
#include "osal.h"
#include "settings.h"

// Generates RSA key pairs from a private random pool and wraps the platform's RSA, SHA, DES and
// random calls. RSAKeyPairGen gets the global pool from InitRandomStruct, which seeds it and stirs
// it until no bytes are needed. R_GeneratePEMKeys then draws both primes through GeneratePrime.
// GeneratePrime filters candidates by trial division over the small-prime table and a base-2
// Fermat test in probableprime, and the results are encoded into the key records. The pool hashes
// through the local MD5, whose MD5Init starts every digest from fresh platform random words.
// RSAKeyPairVerify checks a pair by a private-then-public round trip through RSARecover.
static_assert(sizeof(RsaPublicKey) == 514, "public key record");
static_assert(sizeof(RsaPrivateKey) == 1410, "private key record");

namespace {

// ---- small primes ----------------------------------------------------------
constexpr unsigned kSmallPrimeCount = 1027;

// Sieve over 0 to 8191 at compile time; 2 is skipped, so the table holds odd primes only, followed
// by one extra slot left at 0.
constexpr std::array<uint16_t, kSmallPrimeCount + 1> make_small_primes() {
  std::array<bool, 8192> composite{};
  std::array<uint16_t, kSmallPrimeCount + 1> out{};
  unsigned n = 0;
  for (unsigned i = 2; i < 8192; ++i) {
    if (composite[i]) continue;
    if (i > 2 && n < kSmallPrimeCount) out[n++] = static_cast<uint16_t>(i);
    for (unsigned j = i * i; j < 8192; j += i) composite[j] = true;
  }
  out[kSmallPrimeCount] = 0;
  return out;
}
constexpr auto SMALL_PRIMES = make_small_primes();
static_assert(SMALL_PRIMES[0] == 3 && SMALL_PRIMES[kSmallPrimeCount - 1] == 8191, "odd primes 3 to 8191");

// ---- MD5 of RFC 1321 with a chosen initial state ----------------------------
struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // bits, low word first
  uint8_t buffer[64];
};

// MD5Final takes 1 to 64 bytes from this: a single 0x80 byte, then zeros.
constexpr uint8_t PADDING[64] = {0x80};

// Little-endian bytes from 32-bit words; `len` counts bytes, 4 per word.
void Encode(uint8_t* out, const uint32_t* in, unsigned len) {
  for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
    out[j] = static_cast<uint8_t>(in[i]);
    out[j + 1] = static_cast<uint8_t>(in[i] >> 8);
    out[j + 2] = static_cast<uint8_t>(in[i] >> 16);
    out[j + 3] = static_cast<uint8_t>(in[i] >> 24);
  }
}

// Reverse of Encode: 4 little-endian bytes per word.
void Decode(uint32_t* out, const uint8_t* in, unsigned len) {
  for (unsigned i = 0, j = 0; j < len; ++i, j += 4)
    out[i] = in[j] | (uint32_t(in[j + 1]) << 8) | (uint32_t(in[j + 2]) << 16) | (uint32_t(in[j + 3]) << 24);
}

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Four rounds of 16 steps; `i` picks the round's mixing function and the message word (i, 5i+1,
// 3i+5 or 7i, mod 16), and the final registers are added onto the state.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  static constexpr uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t x[16];
  Decode(x, block, 64);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) f = (b & c) | (~b & d), g = i;
    else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
    else f = c ^ (b | ~d), g = (7 * i) % 16;
    // The registers shift one place per step (a takes the old d), so only b receives the new mix.
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + K[i] + x[g], S[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  OPENSSL_cleanse(x, sizeof x);
}

// The pool's MD5 starts from a random state: two 8-byte draws, each giving
// two words read big-endian.
void MD5Init(Md5Context* ctx) {
  uint8_t r[16];
  SysGetRandom(r);
  SysGetRandom(r + 8);
  for (int i = 0; i < 4; ++i)
    ctx->state[i] = (uint32_t(r[4 * i]) << 24) | (uint32_t(r[4 * i + 1]) << 16) | (uint32_t(r[4 * i + 2]) << 8) |
                    r[4 * i + 3];
  // Only the start state is random, so two digests of the same data differ from call to call.
  ctx->count[0] = ctx->count[1] = 0;
  OPENSSL_cleanse(r, sizeof r);
}

void MD5Update(Md5Context* ctx, const uint8_t* input, unsigned len) {
  // Bytes already waiting in `buffer`. Example from empty with 100 bytes: 64 are copied and
  // transformed, the loop stops because 64 + 63 is not below 100, and 36 bytes wait at index 0.
  unsigned index = (ctx->count[0] >> 3) & 0x3F;
  // The bit count is 64 bits in two words; a wrap of the low word carries 1, and len >> 29 adds
  // the bits that len << 3 shifted out.
  if ((ctx->count[0] += len << 3) < (len << 3)) ctx->count[1]++;
  ctx->count[1] += len >> 29;
  unsigned part = 64 - index, i = 0;
  if (len >= part) {
    std::memcpy(&ctx->buffer[index], input, part);
    MD5Transform(ctx->state, ctx->buffer);
    for (i = part; i + 63 < len; i += 64) MD5Transform(ctx->state, &input[i]);
    index = 0;
  }
  std::memcpy(&ctx->buffer[index], &input[i], len - i);
}

void MD5Final(uint8_t digest[16], Md5Context* ctx) {
  uint8_t bits[8];
  // The length is encoded before padding, because the padding updates raise the count.
  Encode(bits, ctx->count, 8);
  unsigned index = (ctx->count[0] >> 3) & 0x3f;
  // Pads to 56 bytes mod 64 so the 8 length bytes close a block: index 10 takes 46 bytes, index 60
  // takes 60 and spills into a second block.
  unsigned padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(ctx, PADDING, padLen);
  MD5Update(ctx, bits, 8);
  Encode(digest, ctx->state, 16);
  OPENSSL_cleanse(ctx, sizeof *ctx);
}

// The one pool that InitRandomStruct reinitialises and returns; RSAKeyPairGen wipes it after each
// key.
RandomPool randomStruct;
// The single fixed byte fed to the pool in every stirring round.
const uint8_t seedByte = 0;

// Wipes NN numbers on the way out of the key generator.
template <typename... T>
void wipe(T&... items) {
  (OPENSSL_cleanse(&items, sizeof items), ...);
}

}  // namespace

namespace mid {

// A fresh random start state each call, so identical data gives different digests.
void pool_md5(const uint8_t* data, unsigned int len, uint8_t digest[16]) {
  Md5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, data, len);
  MD5Final(digest, &ctx);
}

// MD5 from the caller's state, with the bit counts starting at zero.
void md5_with_state(const uint32_t state[4], const uint8_t* data, unsigned int len, uint8_t digest[16]) {
  Md5Context ctx;
  std::memcpy(ctx.state, state, sizeof ctx.state);
  ctx.count[0] = ctx.count[1] = 0;
  MD5Update(&ctx, data, len);
  MD5Final(digest, &ctx);
}

const uint16_t* small_primes(unsigned int* count) {
  if (count) *count = kSmallPrimeCount;
  return SMALL_PRIMES.data();
}

}  // namespace mid

extern "C" {

// Always asks for 8 bytes, so `buf` must hold at least 8.
void SysGetRandom(uint8_t* buf) { OsGetRandom(buf, 8); }

int R_RandomInit(RandomPool* pool) {
  // Seed from the operating system, enciphered under the configured key
  // (two-key triple DES as E(K1) D(K2) E(K1) on each half).
  uint8_t seed[16];
  OsGetRandom(seed, sizeof seed);
  uint8_t key[16];
  // The key is used only when the setting gives exactly 16 bytes; otherwise the seed goes in
  // unenciphered and only an error is logged.
  if (SettingsGetHex("crypt:random_pool_key", key, sizeof key) == 16) {
    for (int half = 0; half < 2; ++half) {
      uint8_t* b = seed + 8 * half;
      des(b, b, key, 1);
      des(b, b, key + 8, 0);
      des(b, b, key, 1);
    }
  } else {
    MIDLOG(MID_ERR, "random pool key setting is not 16 bytes");
  }
  OPENSSL_cleanse(key, sizeof key);
  std::memcpy(pool->state, seed, 16);
  OPENSSL_cleanse(seed, sizeof seed);
  // R_GenerateBytes refuses output until 256 bytes of updates have been counted; with no output
  // held, the first draw hashes the state.
  pool->bytesNeeded = 256;
  pool->outputAvailable = 0;
  std::memset(pool->output, 0, sizeof pool->output);
  return 0;
}

int R_RandomUpdate(RandomPool* pool, const uint8_t* data, unsigned int len) {
  uint8_t digest[16];
  mid::pool_md5(data, len, digest);
  unsigned carry = 0;
  // Adds the digest to the state as a 16-byte big-endian number, dropping the carry out of byte 0.
  // Example: last bytes 0xF0 + 0x20 give 0x10 and carry 1.
  for (int i = 15; i >= 0; --i) {
    unsigned sum = pool->state[i] + digest[i] + carry;
    pool->state[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  // Clamped at 0 so that a long update cannot wrap the unsigned count.
  pool->bytesNeeded = pool->bytesNeeded < len ? 0 : pool->bytesNeeded - len;
  OPENSSL_cleanse(digest, sizeof digest);
  return 0;
}

int R_GetRandomBytesNeeded(unsigned int* needed, const RandomPool* pool) {
  *needed = pool->bytesNeeded;
  return 0;
}

int R_GenerateBytes(uint8_t* out, unsigned int len, RandomPool* pool) {
  // Unseeded: nothing is written.
  if (pool->bytesNeeded) return CRYPT_ERR_NEED_SEED;
  // Unused output is the tail of the 16-byte block: with 5 available, bytes 11 to 15 remain.
  unsigned available = pool->outputAvailable;
  while (len > available) {
    std::memcpy(out, &pool->output[16 - available], available);
    out += available;
    len -= available;
    // Refill: a new block is the MD5 of the state, then the state is incremented from its last
    // byte, so the next block hashes different input.
    mid::pool_md5(pool->state, 16, pool->output);
    available = 16;
    for (int i = 15; i >= 0; --i)
      if (pool->state[i]++ != 0) break;
  }
  std::memcpy(out, &pool->output[16 - available], len);
  // Example: 20 bytes asked with 5 available gives 5, a refill, then 15 more, leaving 1.
  pool->outputAvailable = available - len;
  return 0;
}

// Each call reseeds the global pool; with one byte per update and 256 needed, the stirring loop
// runs 256 times.
RandomPool* InitRandomStruct(void) {
  R_RandomInit(&randomStruct);
  unsigned needed;
  for (;;) {
    R_GetRandomBytesNeeded(&needed, &randomStruct);
    if (needed == 0) break;
    R_RandomUpdate(&randomStruct, &seedByte, 1);
  }
  return &randomStruct;
}

// 1 when `a` survives trial division and the Fermat test, else 0. A single-digit `a` equal to a
// table prime ends the division early and goes on to the Fermat test.
int probableprime(const NN_DIGIT* a, unsigned int digits) {
  unsigned aDigits = NN_Digits(a, digits);
  NN_DIGIT t[NN_MAX_DIGITS];
  NN_AssignZero(t, NN_MAX_DIGITS);
  for (unsigned i = 0; i < kSmallPrimeCount; ++i) {
    t[0] = SMALL_PRIMES[i];
    if (aDigits == 1 && NN_Cmp(a, t, 1) == 0) break;
    NN_DIGIT r[1];
    NN_Mod(r, a, aDigits, t, 1);
    if (r[0] == 0) return 0;
  }
  // Fermat test with base 2: 2^a mod a = 2.
  NN_AssignZero(t, NN_MAX_DIGITS);
  t[0] = 2;
  NN_DIGIT r[NN_MAX_DIGITS];
  // r = 2^a mod a, which equals 2 for every odd prime `a`.
  NN_ModExp(r, t, a, aDigits, a, aDigits);
  bool pass = NN_Cmp(r, t, aDigits) == 0;
  wipe(r);
  return pass ? 1 : 0;
}

// Picks a random `a` in [b, c] with a ≡ 1 mod d, then steps by d until probableprime passes.
// Example with d = 2: a − (a mod 2) + 1 turns 100 into 101 and keeps 101.
int GeneratePrime(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, unsigned int digits,
                  RandomPool* pool) {
  uint8_t bytes[4 * NN_MAX_DIGITS];
  int status = R_GenerateBytes(bytes, 4 * digits, pool);
  if (status) return status;
  NN_Decode(a, digits, bytes, 4 * digits);
  OPENSSL_cleanse(bytes, sizeof bytes);
  NN_DIGIT t[NN_MAX_DIGITS], u[NN_MAX_DIGITS], v[NN_MAX_DIGITS];
  NN_AssignZero(v, digits);
  v[0] = 1;
  NN_Sub(t, c, b, digits);
  NN_Add(t, t, v, digits);  // c - b + 1
  NN_Mod(u, a, digits, t, digits);
  NN_Add(a, u, b, digits);
  NN_Mod(t, a, digits, d, digits);
  NN_Sub(a, a, t, digits);
  NN_Add(a, a, v, digits);  // a - (a mod d) + 1
  // The rounding can leave a one step outside [b, c]; a single d brings it back.
  if (NN_Cmp(a, b, digits) < 0) NN_Add(a, a, d, digits);
  if (NN_Cmp(a, c, digits) > 0) NN_Sub(a, a, d, digits);
  NN_Sub(t, c, d, digits);
  int result = 0;
  while (!probableprime(a, digits)) {
    // Gives CRYPT_ERR_NO_PRIME instead of stepping past c.
    if (NN_Cmp(a, t, digits) > 0) {
      result = CRYPT_ERR_NO_PRIME;
      break;
    }
    NN_Add(a, a, d, digits);
  }
  wipe(t, u, v);
  return result;
}

// 1 when gcd(a − 1, e) = 1; with both primes passing, e is then invertible modulo (p − 1)(q − 1).
int RSAFilter(const NN_DIGIT* a, unsigned int digits, const NN_DIGIT* e, unsigned int eDigits) {
  NN_DIGIT aMinus1[NN_MAX_DIGITS], t[NN_MAX_DIGITS], g[NN_MAX_DIGITS];
  NN_AssignZero(t, digits);
  t[0] = 1;
  NN_Sub(aMinus1, a, t, digits);
  NN_AssignZero(t, digits);
  NN_Assign(t, e, eDigits);
  NN_Gcd(g, aMinus1, t, digits);
  NN_AssignZero(t, digits);
  t[0] = 1;
  int ok = NN_Cmp(g, t, digits) == 0;
  wipe(aMinus1, t, g);
  return ok ? 1 : 0;
}

int R_GeneratePEMKeys(RsaPublicKey* pub, RsaPrivateKey* priv, const RsaKeyRequest* proto, RandomPool* pool) {
  // Digits count 32-bit words, as the / 32 takes them. Example: 1024 bits gives nDigits 32,
  // pDigits 16, and 512 bits each for p and q; with 1023 bits p gets 512 and q 511.
  if (proto->bits < 508 || proto->bits > 2048) return CRYPT_ERR_MODULUS_LEN;
  unsigned nDigits = (proto->bits + 31) / 32;
  unsigned pDigits = (nDigits + 1) / 2;
  unsigned pBits = (proto->bits + 1) / 2;
  unsigned qBits = proto->bits - pBits;

  NN_DIGIT d[NN_MAX_DIGITS], dP[NN_MAX_DIGITS], dQ[NN_MAX_DIGITS], e[NN_MAX_DIGITS], n[NN_MAX_DIGITS],
      p[NN_MAX_DIGITS], phiN[NN_MAX_DIGITS], pMinus1[NN_MAX_DIGITS], q[NN_MAX_DIGITS], qInv[NN_MAX_DIGITS],
      qMinus1[NN_MAX_DIGITS], t[NN_MAX_DIGITS], u[NN_MAX_DIGITS], v[NN_MAX_DIGITS];
  NN_AssignZero(e, NN_MAX_DIGITS);
  // A nonzero exponentChoice gives 65537, zero gives 3.
  e[0] = proto->exponentChoice ? 65537 : 3;

  int status = 0;
  // p and q in [2^(bits-1) + 2^(bits-2), 2^bits - 1], odd.
  auto make_prime = [&](NN_DIGIT* x, unsigned bits) {
    // With the top two bits set in both primes, the product is at least 2.25 · 2^(bits − 2), so n
    // has exactly `bits` bits; the step v of 2 keeps candidates odd.
    NN_Assign2Exp(t, bits - 1, pDigits);
    NN_Assign2Exp(u, bits - 2, pDigits);
    NN_Add(t, t, u, pDigits);
    NN_AssignZero(v, pDigits);
    v[0] = 1;
    NN_Assign2Exp(u, bits, pDigits);
    NN_Sub(u, u, v, pDigits);
    NN_Add(v, v, v, pDigits);  // step 2
    do {
      status = GeneratePrime(x, t, u, v, pDigits, pool);
      // Leaves `status` set, which stops the q draw and the encoding.
      if (status) return;
    } while (!RSAFilter(x, pDigits, e, 1));
  };
  make_prime(p, pBits);
  if (!status) make_prime(q, qBits);
  if (!status) {
    // The larger prime goes into p, because qInv is computed as q's inverse modulo p.
    if (NN_Cmp(p, q, pDigits) < 0) {
      NN_Assign(t, p, pDigits);
      NN_Assign(p, q, pDigits);
      NN_Assign(q, t, pDigits);
    }
    NN_Mult(n, p, q, pDigits);
    NN_ModInv(qInv, q, p, pDigits);
    NN_AssignZero(t, pDigits);
    t[0] = 1;
    NN_Sub(pMinus1, p, t, pDigits);
    NN_Sub(qMinus1, q, t, pDigits);
    NN_Mult(phiN, pMinus1, qMinus1, pDigits);
    // d = e⁻¹ mod φ(n); dP and dQ reduce it modulo p − 1 and q − 1.
    NN_ModInv(d, e, phiN, nDigits);
    NN_Mod(dP, d, nDigits, pMinus1, pDigits);
    NN_Mod(dQ, d, nDigits, qMinus1, pDigits);

    pub->bits = priv->bits = static_cast<uint16_t>(proto->bits);
    // RSAKeyPairVerify reads these fields from their last bits/8 bytes.
    NN_Encode(pub->modulus, sizeof pub->modulus, n, nDigits);
    NN_Encode(pub->exponent, sizeof pub->exponent, e, 1);
    std::memcpy(priv->modulus, pub->modulus, sizeof priv->modulus);
    std::memcpy(priv->publicExponent, pub->exponent, sizeof priv->publicExponent);
    NN_Encode(priv->exponent, sizeof priv->exponent, d, nDigits);
    NN_Encode(priv->prime[0], sizeof priv->prime[0], p, pDigits);
    NN_Encode(priv->prime[1], sizeof priv->prime[1], q, pDigits);
    NN_Encode(priv->primeExponent[0], sizeof priv->primeExponent[0], dP, pDigits);
    NN_Encode(priv->primeExponent[1], sizeof priv->primeExponent[1], dQ, pDigits);
    NN_Encode(priv->coefficient, sizeof priv->coefficient, qInv, pDigits);
  }
  wipe(d, dP, dQ, p, phiN, pMinus1, q, qInv, qMinus1, t, u, v);
  return status;
}

// −5 for a null record, −1 for bits other than 512, 1024 or 2048, −2 for an exponent choice other
// than 0 or 1, −3 when no prime was found, −4 for an unseeded pool; other codes pass through.
int RSAKeyPairGen(RsaPublicKey* pub, RsaPrivateKey* priv, int bits, int exponent_choice) {
  if (!pub || !priv) {
    MIDLOG(MID_ERR, "P1 or P2 is NULL");
    return -5;
  }
  if (bits != 512 && bits != 1024 && bits != 2048) {
    MIDLOG(MID_ERR, "KeyBit is invalid [%d]", bits);
    return -1;
  }
  if (exponent_choice != 0 && exponent_choice != 1) {
    MIDLOG(MID_ERR, "iPubEType is invalid[%d]", exponent_choice);
    return -2;
  }
  RsaKeyRequest req{static_cast<uint32_t>(bits), static_cast<uint32_t>(exponent_choice)};
  RandomPool* pool = InitRandomStruct();
  int r = R_GeneratePEMKeys(pub, priv, &req, pool);
  OPENSSL_cleanse(pool, sizeof *pool);  // the pool served this key only
  if (r != 0) {
    MIDLOG(MID_ERR, "R_GeneratePEMKeys return %d", r);
    return r == CRYPT_ERR_NO_PRIME ? -3 : r == CRYPT_ERR_NEED_SEED ? -4 : r;
  }
  return 0;
}

// The records come by value. Example: 1024 bits gives len 128, read from offset 128 of each
// 256-byte field. The first message byte is 0 so that the value stays below the modulus. Codes: −5
// for a bad length or private step, −6 for the public step, −7 on a mismatch.
int RSAKeyPairVerify(RsaPublicKey pub, RsaPrivateKey priv) {
  int len = pub.bits / 8;
  if (len <= 0 || len > 256) return -5;
  uint8_t msg[256], sig[256], back[256];
  OsGetRandom(msg, len);
  msg[0] = 0;
  int r = RSARecover(priv.modulus + 256 - len, len, priv.exponent + 256 - len, len, msg, sig);
  // The private copy is wiped as soon as it has signed.
  OPENSSL_cleanse(&priv, sizeof priv);
  if (r != 0) {
    MIDLOG(MID_ERR, "RSARecover return %d", r);
    return -5;
  }
  // The public exponent is taken from the last 4 bytes of its field.
  r = RSARecover(pub.modulus + 256 - len, len, pub.exponent + 252, 4, sig, back);
  if (r != 0) {
    MIDLOG(MID_ERR, "RSARecover return %d", r);
    return -6;
  }
  if (std::memcmp(msg, back, static_cast<size_t>(len)) != 0) {
    MIDLOG(MID_ERR, "data error");
    return -7;
  }
  return 0;
}

int RSARecover(const uint8_t* modulus, int modulus_len, const uint8_t* exp, int exp_len, const uint8_t* in,
               uint8_t* out) {
  int r = OsRSA(modulus, modulus_len, exp, exp_len, in, out);
  if (r != 0) MIDLOG(MID_ERR, "OsRSA return %d", r);
  return r;
}

// Mode 1 of OsSHA; `len` is a byte, so at most 255 bytes.
int Hash(const uint8_t* data, uint8_t len, uint8_t* digest) { return OsSHA(1, data, len, digest); }

// A single 8-byte block; the arguments reach OsDES with `in` first and `mode` unchanged.
int des(uint8_t* out, const uint8_t* in, const uint8_t* key, int mode) { return OsDES(in, out, key, 8, mode); }

}  // extern "C"
