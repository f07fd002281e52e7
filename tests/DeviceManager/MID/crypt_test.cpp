// Random pool and RSA key generation on the shared NN module, checked with
// OpenSSL (MD5, primality, RSA key checks and the openssl command).
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt.h"
#include "mid_fixture.h"
#include "osal.h"

namespace {

// Lower-case hex, two digits per byte, so buffers compare as readable strings in failure messages.
std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

class CryptTest : public MidTest {};

TEST_F(CryptTest, SmallPrimesAreTheOddPrimesTo8191) {
  unsigned count = 0;
  // The table ends with a 0 entry after the count, which p[count] checks.
  const uint16_t* p = mid::small_primes(&count);
  ASSERT_EQ(count, 1027u);
  EXPECT_EQ(p[count], 0);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* bn = BN_new();
  unsigned i = 0;
  // Every odd value from 3 to 8191 that OpenSSL calls prime must come next in the table, so order,
  // gaps and the count of 1027 are checked together.
  for (unsigned v = 3; v <= 8191; v += 2) {
    BN_set_word(bn, v);
    if (BN_check_prime(bn, ctx, nullptr) == 1) {
      ASSERT_LT(i, count);
      EXPECT_EQ(p[i++], v);
    }
  }
  EXPECT_EQ(i, count);
  BN_free(bn);
  BN_CTX_free(ctx);
}

TEST_F(CryptTest, Md5CoreMatchesOpenSsl) {
  const uint32_t rfc[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  // The lengths straddle the padding limits: 55/56 and 119/120 decide whether the length field
  // needs an extra block, and 63/64/65 sit at block edges.
  for (unsigned len : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    uint8_t mine[16], ref[16];
    unsigned n = 0;
    mid::md5_with_state(rfc, data.data(), len, mine);
    EVP_Digest(data.data(), len, ref, &n, EVP_md5(), nullptr);
    EXPECT_EQ(hex(mine, 16), hex(ref, 16)) << len;
  }
  // The pool's own digest starts from a random state each time.
  uint8_t a[16], b[16];
  mid::pool_md5(data.data(), 10, a);
  mid::pool_md5(data.data(), 10, b);
  // pool_md5 begins from a random state, so the same 10 bytes give different digests.
  EXPECT_NE(hex(a, 16), hex(b, 16));
}

TEST_F(CryptTest, PoolNeedsSeedAndSteps) {
  RandomPool pool;
  // With virtual time frozen at 0, two inits must still differ, so the seed cannot come from the
  // clock alone.
  sim::clock::set_virtual(true, 0);  // a frozen clock must not repeat the seed
  R_RandomInit(&pool);
  RandomPool again;
  R_RandomInit(&again);
  EXPECT_NE(hex(pool.state, 16), hex(again.state, 16));
  EXPECT_EQ(pool.bytesNeeded, 256u);
  std::vector<uint8_t> seed(255, 0x5A);
  // 255 of the 256 needed bytes leave 1 to go, and generating is refused until the count reaches
  // 0.
  R_RandomUpdate(&pool, seed.data(), 255);
  unsigned needed = 0;
  R_GetRandomBytesNeeded(&needed, &pool);
  EXPECT_EQ(needed, 1u);
  uint8_t out[64];
  EXPECT_EQ(R_GenerateBytes(out, 8, &pool), CRYPT_ERR_NEED_SEED);
  // Two more bytes than needed leave the count at 0 rather than below it.
  R_RandomUpdate(&pool, reinterpret_cast<const uint8_t*>("yz"), 2);  // not below 0
  R_GetRandomBytesNeeded(&needed, &pool);
  EXPECT_EQ(needed, 0u);

  // Each new block steps the state; a zero byte carries on to the next one.
  std::memset(pool.state, 0, 16);
  pool.state[0] = 0x80;
  pool.state[13] = 5;
  pool.outputAvailable = 0;
  // State bytes 13..15 are 05 00 00: byte 15 goes 0→1 and, having been zero, carries into byte 14
  // (0→1), which carries into byte 13 (5→6), giving 06 01 01; 5 of the 16 output bytes are used,
  // leaving 11.
  ASSERT_EQ(R_GenerateBytes(out, 5, &pool), 0);
  EXPECT_EQ(hex(pool.state, 16), "80000000000000000000000000060101");
  EXPECT_EQ(pool.outputAvailable, 11u);
  // 20 bytes take the 11 left plus 9 of one new block, leaving 7; byte 15 was 1, so it steps to 2
  // and the carry stops there.
  ASSERT_EQ(R_GenerateBytes(out + 5, 20, &pool), 0);  // 11 left, then one more block
  EXPECT_EQ(pool.outputAvailable, 7u);
  EXPECT_EQ(hex(pool.state, 16), "80000000000000000000000000060102");

  // InitRandomStruct returns a pool that needs no more seed, gives different output on each draw
  // and stores a random_pool_key entry in data/settings.ini.
  RandomPool* s = InitRandomStruct();
  R_GetRandomBytesNeeded(&needed, s);
  EXPECT_EQ(needed, 0u);
  uint8_t x[32], y[32];
  ASSERT_EQ(R_GenerateBytes(x, 32, s), 0);
  ASSERT_EQ(R_GenerateBytes(y, 32, s), 0);
  EXPECT_NE(hex(x, 32), hex(y, 32));
  EXPECT_NE(shell("cat data/settings.ini").find("random_pool_key = 5A3C96E1B40F7D2893C15AE6027FD4B8"),
            std::string::npos);
}

TEST_F(CryptTest, ProbablePrime) {
  auto check = [](uint64_t v) {
    // Loads v into the two lowest digits, least significant first, for probableprime to read as a
    // 2-digit number.
    NN_DIGIT a[NN_MAX_DIGITS] = {static_cast<NN_DIGIT>(v), static_cast<NN_DIGIT>(v >> 32)};
    return probableprime(a, 2);
  };
  EXPECT_EQ(check(3), 1);
  EXPECT_EQ(check(8191), 1);
  EXPECT_EQ(check(9), 0);
  // 341 passes a base-2 Fermat test, so it has to be caught by trial division against the small
  // primes.
  EXPECT_EQ(check(341), 0);   // 11 x 31, found by trial division
  EXPECT_EQ(check(561), 0);   // a Carmichael number, divisible by 3
  EXPECT_EQ(check(4294967291ull), 1);  // largest prime below 2^32
  // The smaller factor is 8191, the last entry in the small-prime table.
  EXPECT_EQ(check(8191ull * 8209ull), 0);
  // A 512-bit prime from OpenSSL and a product of two.
  BIGNUM* p = BN_new();
  BIGNUM* q = BN_new();
  BIGNUM* n = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  ASSERT_EQ(BN_generate_prime_ex(p, 512, 0, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(BN_generate_prime_ex(q, 512, 0, nullptr, nullptr, nullptr), 1);
  BN_mul(n, p, q, ctx);
  uint8_t buf[128];
  NN_DIGIT a[NN_MAX_DIGITS] = {0};
  BN_bn2binpad(p, buf, 64);
  // 64 bytes decode into 16 digits and 128 bytes into 32, which is the digit count probableprime
  // is given.
  NN_Decode(a, 16, buf, 64);
  EXPECT_EQ(probableprime(a, 16), 1);
  BN_bn2binpad(n, buf, 128);
  NN_Decode(a, 32, buf, 128);
  EXPECT_EQ(probableprime(a, 32), 0);
  BN_free(p);
  BN_free(q);
  BN_free(n);
  BN_CTX_free(ctx);
}

// The generated pair as an OpenSSL key; checks it and writes it as PEM.
bool openssl_accepts(const RsaPrivateKey& k, int bits, const std::string& pem_path) {
  // Bytes needed for the modulus, rounded up: 508 bits → 63 + 1 = 64, 1024 → 128.
  int nlen = bits / 8 + (bits % 8 ? 1 : 0);
  auto bn = [](const uint8_t* p, int len) { return BN_bin2bn(p, len, nullptr); };
  // The modulus sits right-aligned in its 256-byte field, so only its last nlen bytes are taken;
  // the other fields are read at full width, where leading zeros do not change the value.
  BIGNUM* n = bn(k.modulus + 256 - nlen, nlen);
  BIGNUM* e = bn(k.publicExponent, 256);
  BIGNUM* d = bn(k.exponent, 256);
  BIGNUM* p = bn(k.prime[0], 128);
  BIGNUM* q = bn(k.prime[1], 128);
  BIGNUM* dp = bn(k.primeExponent[0], 128);
  BIGNUM* dq = bn(k.primeExponent[1], 128);
  BIGNUM* qi = bn(k.coefficient, 128);
  OSSL_PARAM_BLD* b = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_D, d);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_FACTOR1, p);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_FACTOR2, q);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
  OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(b);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* pkey = nullptr;
  bool ok = EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) == 1;
  EVP_PKEY_CTX* chk = ok ? EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr) : nullptr;
  // The key must pass OpenSSL's pair check and report exactly the requested bit count, and only
  // then is the PEM written for the openssl command.
  ok = ok && EVP_PKEY_check(chk) == 1 && EVP_PKEY_get_bits(pkey) == bits;
  if (ok) {
    FILE* f = std::fopen(pem_path.c_str(), "w");
    ok = f && PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (f) std::fclose(f);
  }
  EVP_PKEY_CTX_free(chk);
  EVP_PKEY_free(pkey);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(b);
  // BN_clear_free wipes the private values before freeing them.
  for (BIGNUM* x : {n, e, d, p, q, dp, dq, qi}) BN_clear_free(x);
  return ok;
}

TEST_F(CryptTest, GeneratedKeysPassOpenSslChecks) {
  const struct {
    int bits, choice;
    const char* e_hex;
  } cases[] = {{1024, 1, "010001"}, {512, 0, "03"}};
  for (const auto& c : cases) {
    RsaPublicKey pub;
    RsaPrivateKey priv;
    ASSERT_EQ(RSAKeyPairGen(&pub, &priv, c.bits, c.choice), 0) << c.bits;
    EXPECT_EQ(pub.bits, c.bits);
    EXPECT_EQ(hex(pub.exponent + 256 - std::strlen(c.e_hex) / 2, std::strlen(c.e_hex) / 2), c.e_hex);
    // The big-endian compare puts the larger prime in prime[0].
    EXPECT_GT(std::memcmp(priv.prime[0], priv.prime[1], 128), 0);  // p is the larger prime
    std::string pem = dir_ + "/key" + std::to_string(c.bits) + ".pem";
    EXPECT_TRUE(openssl_accepts(priv, c.bits, pem)) << c.bits;
    EXPECT_NE(shell("openssl rsa -check -noout -in " + pem + " 2>&1").find("RSA key ok"), std::string::npos);
    EXPECT_EQ(RSAKeyPairVerify(pub, priv), 0);
    // Flipping one bit of the private exponent makes the pair check fail with -7.
    priv.exponent[255] ^= 0x02;
    EXPECT_EQ(RSAKeyPairVerify(pub, priv), -7);
  }
  // No step of key generation writes the stored pool key's name to the log.
  EXPECT_EQ(logs().find("random_pool_key"), std::string::npos);
}

TEST_F(CryptTest, KeyGenerationArguments) {
  RsaPublicKey pub;
  RsaPrivateKey priv;
  std::memset(&pub, 0xAB, sizeof pub);
  // A size of 768 is refused with -1 before anything is written, so the 0xAB fill stays.
  EXPECT_EQ(RSAKeyPairGen(&pub, &priv, 768, 1), -1);
  EXPECT_EQ(pub.bits, 0xABAB);  // untouched
  EXPECT_EQ(RSAKeyPairGen(nullptr, &priv, 1024, 1), -5);
  EXPECT_EQ(RSAKeyPairGen(&pub, &priv, 1024, 2), -2);
  RsaKeyRequest req{507, 1};
  // In this range the request sizes 507 and 2049 are refused and 508 is accepted, and the 508-bit
  // key still passes OpenSSL.
  EXPECT_EQ(R_GeneratePEMKeys(&pub, &priv, &req, InitRandomStruct()), CRYPT_ERR_MODULUS_LEN);
  req.bits = 2049;
  EXPECT_EQ(R_GeneratePEMKeys(&pub, &priv, &req, InitRandomStruct()), CRYPT_ERR_MODULUS_LEN);
  req.bits = 508;
  ASSERT_EQ(R_GeneratePEMKeys(&pub, &priv, &req, InitRandomStruct()), 0);
  EXPECT_TRUE(openssl_accepts(priv, 508, dir_ + "/k508.pem"));
  RandomPool unseeded;
  R_RandomInit(&unseeded);
  // A fresh pool that was never updated cannot supply the random bytes, so generation stops with
  // CRYPT_ERR_NEED_SEED.
  EXPECT_EQ(R_GeneratePEMKeys(&pub, &priv, &req, &unseeded), CRYPT_ERR_NEED_SEED);
  NN_DIGIT e[1] = {3}, a[2] = {7, 0};
  // The candidate passes only if a - 1 and e share no factor: 7 - 1 = 6 shares 3 and gives 0,
  // while 11 - 1 = 10 does not and gives 1.
  EXPECT_EQ(RSAFilter(a, 1, e, 1), 0);  // gcd(6, 3) = 3
  a[0] = 11;
  EXPECT_EQ(RSAFilter(a, 1, e, 1), 1);
}

TEST_F(CryptTest, PlatformPrimitives) {
  // FIPS 46 worked example.
  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  uint8_t out[8], back[8];
  ASSERT_EQ(des(out, plain, key, 1), 0);
  EXPECT_EQ(hex(out, 8), "85e813540f0ab405");
  ASSERT_EQ(des(back, out, key, 0), 0);
  EXPECT_EQ(hex(back, 8), hex(plain, 8));
  uint8_t digest[20];
  ASSERT_EQ(Hash(reinterpret_cast<const uint8_t*>("abc"), 3, digest), 0);
  // The standard SHA-1 digest of "abc".
  EXPECT_EQ(hex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // 5^3 mod 33 = 26; an input not below the modulus is refused.
  const uint8_t m[1] = {33}, x[1] = {3}, in[1] = {5};
  uint8_t r[1];
  // 5^3 = 125 = 3 × 33 + 26.
  ASSERT_EQ(RSARecover(m, 1, x, 1, in, r), 0);
  EXPECT_EQ(r[0], 26);
  const uint8_t big[1] = {40};
  // 40 is not below the modulus 33, so the platform call fails and its result is logged.
  EXPECT_NE(RSARecover(m, 1, x, 1, big, r), 0);
  EXPECT_NE(logs().find("OsRSA return"), std::string::npos);
}

}  // namespace
