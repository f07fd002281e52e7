// Timing self-test of the RSA blocks on a fixed 2048-bit test key pair
// (exponent 65537). The pair protects nothing; it only exercises the code.
#include <cstring>

#include "osl_pub.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace {

// The test modulus and its two 1024-bit primes in big-endian hex, parsed by from_hex into the key
// records.
constexpr const char* kTestModulus =
    "a1ba579a8a45d20c34195b6190e598f799c155e79d36f460867ab6eff65dd3abcf638013b1c5129f1afae24f1f0af3a4"
    "6fb9ca7f0e2435ebc314853ca32ecc2fff365f7ba7bf4ce056cbf2a7ee9d770ea6e02765a88e909daf21b532af872e00"
    "a9a273724aa2e0749ff76414660b58fd937bff02bf18f37bc1ad1035b1b2c4d5377ade71bbb6f2f610851b7e1a18e854"
    "8b8e2ec3f8d370b67e07477c35ca560526ae38679f264e3f57d420f0cef97c2b27ee120d23a390607e2d04231884bd74"
    "e6cadf253d11fa602b8ef6d35e204b399e9efe1f3c694d6126128e79897aab932ad997ff177d7ec8fc2bcdaaf38ba475"
    "6f5223ee5cd9454b44f2c33fe0af789b";
constexpr const char* kTestPrime1 =
    "d9063209d7cf0da26d308721547959cb524e58639e400c49c17f148c91079263e4005950ff16e4cfb6232a314ba65d98"
    "29fffc689fa10289ddd38a17fd9f05cebca046fe38fd458c49b1178cb990e7a0020d1414dff41c779ef8068af4e4c7cc"
    "17c719373e195a1c876d07a25312320455842d8ee36b3b602044f530abcad7ab";
constexpr const char* kTestPrime2 =
    "bec5de963a653adc5324c6f33eb305b1119085af80698c67ff640208f1588d178ca40cf55981694ef77b30dda3a3b937"
    "463ef928d375d76def22eeec5323a46def47c4cc0fee2898a492b4a68b418229605a9a3ec716e0356222be71a08af075"
    "cd673df1dfee1a040e7be0bcd8df7786148b64aec60d409289a0b349d7e232d1";

// Reads 2n characters with no validation; OR with 0x20 lowercases letters, so both cases parse.
void from_hex(const char* hex, unsigned char* out, size_t n) {
  auto v = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i < n; i++) out[i] = static_cast<unsigned char>(v(hex[2 * i]) << 4 | v(hex[2 * i + 1]));
}

}  // namespace

// Encrypts 256 bytes of 0x11 with the public key and decrypts with the private key, printing both
// results and the tick counts. Returns the first nonzero error, -1 when the round trip does not
// restore the input, else 0.
extern "C" int tamrix_rsa_test1(void) {
  // Static storage keeps the two records, 1926 bytes together, off the stack.
  static RsaPublicKey pub;
  static RsaPrivateKey pri;
  std::memset(&pub, 0, sizeof pub);
  std::memset(&pri, 0, sizeof pri);
  pub.bits = 2048;
  pri.bits = 2048;
  from_hex(kTestModulus, pub.modulus, 256);
  std::memcpy(pri.modulus, pub.modulus, 256);
  // Setting bytes 253 and 255 to 1 gives exponent 0x010001 in both records.
  pub.exponent[253] = pri.publicExponent[253] = 0x01;
  pub.exponent[255] = pri.publicExponent[255] = 0x01;
  from_hex(kTestPrime1, pri.prime[0], 128);
  from_hex(kTestPrime2, pri.prime[1], 128);
  unsigned char in[256], c1[256], c2[256];
  std::memset(in, 0x11, sizeof in);
  int len = 0;
  uint32_t t0 = osl_RunTick();
  int r1 = RSAPublicBlock(c1, &len, in, 256, &pub);
  uint32_t t1 = osl_RunTick();
  DebugPrintBuf("c1:", c1, 256);
  TLOG("RSAPublicBlock:%d\n", static_cast<int>(t1 - t0));
  int r2 = RSAPrivateBlock(c2, nullptr, c1, 256, &pri);
  uint32_t t2 = osl_RunTick();
  DebugPrintBuf("c2:", c2, 256);
  TLOG("RSAPrivateBlock:%d\n", static_cast<int>(t2 - t1));
  if (r1 != 0) return r1;
  if (r2 != 0) return r2;
  return std::memcmp(c2, in, sizeof in) == 0 ? 0 : -1;
}
