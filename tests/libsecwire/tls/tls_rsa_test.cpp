// RSA glue against the openssl command: the CertificateVerify signature is
// byte-equal to `openssl pkeyutl -sign`, and what openssl signs verifies.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <memory>
#include <string>

#include "rsa_glue.h"
#include "test_host.h"

using namespace swtest;

namespace {

// Shared test key: a fresh 2048-bit RSA key written by openssl genrsa into the temporary
// directory, with key holding key_der's bytes of that PEM file for the library under test.
struct Keys {
  TempDir dir;
  std::string key_pem;
  Bytes key;
  Keys() {
    key_pem = dir / "k.pem";
    run("openssl genrsa -out " + key_pem + " 2048");
    key = key_der(key_pem);
  }
};

// A function-local static, so the key is generated once, by the first test that asks, and every
// test in the process signs and verifies with the same key.
Keys& K() {
  static Keys k;
  return k;
}

// Runs openssl pkeyutl with the shared key over in, through in.bin and out.bin, which each call
// overwrites. A failing command is only a non-fatal expectation with its output attached, and
// whatever out.bin then holds is returned.
Bytes pkeyutl(const std::string& args, const Bytes& in) {
  std::string i = K().dir / "in.bin", o = K().dir / "out.bin";
  write_file(i, in.data(), in.size());
  std::string log;
  EXPECT_EQ(run("openssl pkeyutl " + args + " -inkey " + K().key_pem + " -in " + i + " -out " + o, &log), 0) << log;
  return read_file(o);
}

TEST(RsaGlue, CertificateVerifySignatureEqualsPkeyutl) {
  ASSERT_FALSE(K().key.empty());
  auto s = std::make_unique<SslSession>();
  s->privkey = {K().key.data(), int32_t(K().key.size())};
  for (int round = 0; round < 3; ++round) {
    Bytes digest(36);
    RAND_bytes(digest.data(), 36);
    Bytes sig(512);
    int n = ssl_sign(s.get(), digest.data(), 36, sig.data(), int(sig.size()));
    // A 2048-bit modulus gives 2048 / 8 = 256 signature bytes. PKCS#1 type-1 padding has no
    // randomness, so byte equality with openssl is a fair comparison.
    ASSERT_EQ(n, 256);
    sig.resize(size_t(n));
    // PKCS#1 type-1 padding over the 36 bytes as they are.
    EXPECT_EQ(sig, pkeyutl("-sign -pkeyopt rsa_padding_mode:pkcs1", digest));
  }
}

// Each call changes one input from a working call: no key, then bytes that are not a usable key,
// then an output buffer of 100 bytes (below the 256 a signature needs), then no session.
TEST(RsaGlue, SignErrors) {
  auto s = std::make_unique<SslSession>();
  uint8_t d[36] = {0}, out[512];
  EXPECT_EQ(ssl_sign(s.get(), d, 36, out, sizeof out), SSL_ERR_NO_PRIVKEY);
  Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x00};
  s->privkey = {junk.data(), int32_t(junk.size())};
  EXPECT_EQ(ssl_sign(s.get(), d, 36, out, sizeof out), SSL_ERR_BAD_PRIVKEY);
  s->privkey = {K().key.data(), int32_t(K().key.size())};
  EXPECT_EQ(ssl_sign(s.get(), d, 36, out, 100), SSL_ERR_NULL);
  EXPECT_EQ(ssl_sign(nullptr, d, 36, out, sizeof out), SSL_ERR_NULL);
}

TEST(RsaGlue, VerifiesWhatOpensslSigns) {
  X509_PRIVKEY_T pk;
  ASSERT_EQ(x509_privkey_parse(K().key.data(), int(K().key.size()), &pk), 0);
  EVP_PKEY* pub = sw_rsa_public(pk.N, pk.E);
  ASSERT_NE(pub, nullptr);
  // The raw 36-byte form of TLS.
  Bytes md5sha1(36);
  RAND_bytes(md5sha1.data(), 36);
  Bytes raw = pkeyutl("-sign -pkeyopt rsa_padding_mode:pkcs1", md5sha1);
  EXPECT_EQ(RSA_verify_ravon(114, md5sha1.data(), 36, raw.data(), unsigned(raw.size()), pub), 1);
  // One bit of the digest changes after signing, so the same signature must now fail.
  md5sha1[0] ^= 1;
  EXPECT_EQ(RSA_verify_ravon(114, md5sha1.data(), 36, raw.data(), unsigned(raw.size()), pub), -1);
  // A DigestInfo signature over SHA-1.
  Bytes sha(20);
  RAND_bytes(sha.data(), 20);
  Bytes sig = pkeyutl("-sign -pkeyopt digest:sha1", sha);
  EXPECT_EQ(RSA_verify_ravon(326, sha.data(), 20, sig.data(), unsigned(sig.size()), pub), 1);
  // Another digest type, another digest, another length.
  EXPECT_EQ(RSA_verify_ravon(105, sha.data(), 20, sig.data(), unsigned(sig.size()), pub), -1);
  sha[5] ^= 0x80;
  // A changed digest and a signature one byte short of the 256-byte modulus both give -125, unlike
  // the -1 of the raw form above.
  EXPECT_EQ(RSA_verify_ravon(326, sha.data(), 20, sig.data(), unsigned(sig.size()), pub), -125);
  EXPECT_EQ(RSA_verify_ravon(326, sha.data(), 20, sig.data(), 255, pub), -125);
  EVP_PKEY_free(pub);
}

// A DigestInfo must fill the opened block exactly. Bytes hidden after it or
// in its parameters are what a forged signature for e = 3 relies on, so such
// blocks fail even though openssl signs them as given.
TEST(RsaGlue, DigestInfoMustBeExact) {
  X509_PRIVKEY_T pk;
  ASSERT_EQ(x509_privkey_parse(K().key.data(), int(K().key.size()), &pk), 0);
  EVP_PKEY* pub = sw_rsa_public(pk.N, pk.E);
  ASSERT_NE(pub, nullptr);
  Bytes sha(20);
  RAND_bytes(sha.data(), 20);
  const Bytes sha1_oid = {0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a};
  // Builds SEQUENCE { SEQUENCE { OID, params }, OCTET STRING sha } and appends tail outside it.
  // Every length fits one DER length byte. With NULL params, alg is 2+7+2 = 11 bytes, body is
  // 11+2+20 = 33, and the block is 35.
  auto info = [&](const Bytes& params, const Bytes& tail) {
    Bytes alg = {0x30, uint8_t(sha1_oid.size() + params.size())};
    alg.insert(alg.end(), sha1_oid.begin(), sha1_oid.end());
    alg.insert(alg.end(), params.begin(), params.end());
    Bytes body = alg;
    body.push_back(0x04);
    body.push_back(20);
    body.insert(body.end(), sha.begin(), sha.end());
    Bytes out = {0x30, uint8_t(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  struct Case {
    const char* name;
    Bytes block;
    int want;
  } cases[] = {
      {"NULL parameters", info({0x05, 0x00}, {}), 1},
      {"no parameters", info({}, {}), 1},
      {"bytes after the DigestInfo", info({0x05, 0x00}, Bytes(16, 0xA5)), -125},
      {"bytes in the parameters", info({0x04, 0x06, 1, 2, 3, 4, 5, 6}, {}), -125},
  };
  for (const Case& c : cases) {
    // Signing the block with plain PKCS#1 padding makes the signature open to exactly these bytes,
    // so each case reaches the verifier as built.
    Bytes sig = pkeyutl("-sign -pkeyopt rsa_padding_mode:pkcs1", c.block);
    EXPECT_EQ(RSA_verify_ravon(ALGID_SHA1, sha.data(), 20, sig.data(), unsigned(sig.size()), pub),
              c.want)
        << c.name;
  }
  EVP_PKEY_free(pub);
}

}  // namespace
