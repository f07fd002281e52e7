// Key derivation against independent computations: the published TLS 1.0
// PRF vector, OpenSSL's TLS1-PRF KDF, and SSL 3.0 derivations written out
// with plain MD5 and SHA-1.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "reference_kdf.h"
#include "tls_internal.h"

using swtest::reference_ssl3_derive;
using swtest::reference_tls1_prf;

namespace {
using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
  return b;
}

Bytes random_bytes(size_t n) {
  Bytes b(n);
  RAND_bytes(b.data(), int(n));
  return b;
}

}  // namespace

TEST(TlsPrf, PublishedVector) {
  // 48 bytes 0xab, label "PRF Testvector", 64 bytes 0xcd: the TLS 1.0/1.1
  // PRF vector posted to the TLS working group.
  Bytes secret(48, 0xab), seed(64, 0xcd);
  Bytes expect = hex(
      "d3d4d1e349b5d515044666d51de32bab258cb521b6b053463e354832fd976754443bcf9a296519bc289abcbc"
      "1187e4ebd31e602353776c408aafb74cbc85eff69255f9788faa184cbb957a9819d84a5d7eb006eb459d3ae8"
      "de9810454b8b2d8f1afbc655a8c9a013");
  Bytes out(expect.size());
  ASSERT_EQ(tls1_prf(secret.data(), secret.size(), "PRF Testvector", seed.data(), seed.size(),
                     out.data(), out.size()),
            0);
  EXPECT_EQ(out, expect);
}

TEST(TlsPrf, AgreesWithOpenSslKdfOnRandomInputs) {
  // Odd secret lengths make the two halves share a byte.
  const size_t secret_lens[] = {48, 47, 1, 20};
  const size_t out_lens[] = {12, 48, 104, 136, 7};
  for (size_t sl : secret_lens)
    for (size_t ol : out_lens) {
      Bytes secret = random_bytes(sl), seed = random_bytes(64);
      Bytes out(ol);
      ASSERT_EQ(tls1_prf(secret.data(), sl, "key expansion", seed.data(), seed.size(), out.data(), ol), 0);
      EXPECT_EQ(out, reference_tls1_prf(secret, "key expansion", seed, ol)) << sl << " " << ol;
    }
}

TEST(Ssl3Kdf, MasterSecretAndKeyBlockMatchDefinition) {
  for (int round = 0; round < 4; ++round) {
    Bytes pre = random_bytes(48), cr = random_bytes(32), sr = random_bytes(32);
    uint8_t master[48];
    ASSERT_EQ(ssl3_master_secret(pre.data(), cr.data(), sr.data(), master), 0);
    Bytes m(master, master + 48);
    EXPECT_EQ(m, reference_ssl3_derive(pre, cr, sr, 48));
    // Key block lengths of the suites: 3DES/AES-128 104, AES-256 136, RC4-SHA 72, RC4-MD5 64.
    for (int len : {104, 136, 72, 64}) {
      Bytes kb(static_cast<size_t>(len));
      ASSERT_EQ(ssl3_key_block(master, sr.data(), cr.data(), kb.data(), len), 0);
      EXPECT_EQ(kb, reference_ssl3_derive(m, sr, cr, size_t(len))) << len;
    }
  }
}

TEST(Ssl3Kdf, KeyBlockBeyondSixteenBlocksIsRefused) {
  uint8_t master[48] = {0}, r[32] = {0};
  Bytes kb(16 * 17);
  EXPECT_NE(ssl3_key_block(master, r, r, kb.data(), 16 * 17), 0);
}
