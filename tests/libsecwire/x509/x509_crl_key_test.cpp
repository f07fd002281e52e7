// CRLs, RSA private keys and DigestInfo blocks made with the openssl
// command, read by the parser and compared with what OpenSSL reads.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "openssl_util.h"
#include "test_host.h"
#include "x509.h"

namespace {

using osl::Bytes;

// Converts an OID view's content bytes to dotted text, so the tests can compare a parsed OID
// against a literal string.
std::string oid_text(const BUF_PTR_T& v) { return oid_encoded2string(v.ptr, v.len); }

// A CA made by the openssl command and a CRL it issues from an index file.
class CrlFixture : public testing::Test {
 protected:
  // Each test gets a fresh self-signed CA key and certificate, plus the ca.cnf and crlnumber files
  // that `openssl ca -gencrl` needs. The index file is written later by make_crl because its rows
  // differ from test to test.
  void SetUp() override {
    testhost::clear_time();
    ASSERT_EQ(0, dir_.run("openssl req -x509 -newkey rsa:1024 -nodes -keyout ca.key -out ca.pem "
                          "-subj '/C=IR/O=Posvane Test/CN=Test CA' -days 30"));
    osl::write_file(dir_ / "ca.cnf", text(
        "[ca]\ndefault_ca = CA_default\n[CA_default]\ndatabase = index.txt\n"
        "crlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n"));
    // `openssl ca` needs crlnumber to exist and to hold a hex number before it can issue a CRL,
    // and it uses that number for the CRL.
    osl::write_file(dir_ / "crlnumber", text("1000\n"));
  }
  static Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

  // rows: serial (hex) and revocation suffix (",reason" or "").
  Bytes make_crl(const std::vector<std::pair<std::string, std::string>>& revoked) {
    std::string index;
    for (const auto& [serial, reason] : revoked)
      index += "R\t301231235959Z\t240102030405Z" + reason + "\t" + serial + "\tunknown\t/CN=s" + serial + "\n";
    // This valid row keeps serial 0999 out of the CRL, so lookups can show that an issued but
    // unrevoked serial is not found.
    index += "V\t301231235959Z\t\t0999\tunknown\t/CN=valid\n";  // issued, not revoked
    osl::write_file(dir_ / "index.txt", text(index));
    // EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(0, dir_.run("openssl ca -gencrl -config ca.cnf -keyfile ca.key -cert ca.pem -out crl.pem "
                          "&& openssl crl -in crl.pem -outform DER -out crl.der"));
    return osl::read_file(dir_ / "crl.der");
  }

  osl::TempDir dir_;
};

struct Collected {
  std::vector<Bytes> serials;
};
// Scan callback that copies each serial's bytes into the Collected passed as arg, since the view
// it receives points into the parsed CRL. It returns 0 for every entry, and the test checks that
// the count of calls equals OpenSSL's entry count.
int collect_serial(X509_CRL_T*, const X509_INTEGER_T* s, void* arg) {
  static_cast<Collected*>(arg)->serials.emplace_back(s->val.ptr, s->val.ptr + s->val.len);
  return 0;
}

TEST_F(CrlFixture, FieldsEqualOpenSsl) {
  // The serials are chosen for their DER forms. 0123 takes two bytes. 80 has its top bit set, so
  // DER stores it with a leading zero byte. The last one is eleven bytes, too long for any 64-bit
  // integer.
  const Bytes der = make_crl({{"0123", ",keyCompromise"}, {"80", ""}, {"7FFFFFFFFFFFFFFFFFFF01", ""}});
  const unsigned char* p = der.data();
  X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(nullptr, crl);

  X509_CRL_T mine;
  // The parser reads the same DER that OpenSSL read, so each field below can be compared as raw
  // bytes.
  ASSERT_EQ(0, x509_crl_init(&mine, der.data(), static_cast<int>(der.size())));
  EXPECT_EQ(0, mine.status);
  EXPECT_EQ(static_cast<long>(mine.version), X509_CRL_get_version(crl));
  EXPECT_TRUE(osl::bytes_equal(mine.issuer.der, osl::der_of_name(X509_CRL_get_issuer(crl))));
  const ASN1_TIME* last = X509_CRL_get0_lastUpdate(crl);
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl);
  // The times are compared as the raw content of the encoded time strings, not as converted
  // values, so the record must keep the encoded text as is.
  EXPECT_TRUE(osl::bytes_equal(mine.thisUpdate.time, ASN1_STRING_get0_data(last), ASN1_STRING_length(last)));
  EXPECT_TRUE(osl::bytes_equal(mine.nextUpdate.time, ASN1_STRING_get0_data(next), ASN1_STRING_length(next)));
  EXPECT_EQ(ASN1_STRING_type(last), mine.thisUpdate.type);
  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* alg = nullptr;
  X509_CRL_get0_signature(crl, &sig, &alg);
  EXPECT_TRUE(osl::bytes_equal(mine.encrypted, sig->data, sig->length));
  EXPECT_EQ(ALGID_sha256WithRSA, mine.sigAlgorithm.id);
  EXPECT_EQ("1.2.840.113549.1.1.11", oid_text(mine.sigAlgorithm.oid));

  // The signed part is exactly what the CA signed.
  FILE* f = std::fopen((dir_ / "ca.pem").c_str(), "r");
  X509* ca = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EXPECT_EQ(1, EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(ca)));
  EXPECT_EQ(1, EVP_DigestVerify(ctx, mine.encrypted.ptr, static_cast<size_t>(mine.encrypted.len),
                                mine.signedPart.ptr, static_cast<size_t>(mine.signedPart.len)));
  EVP_MD_CTX_free(ctx);
  // The CRL names the CA as its issuer, byte for byte.
  const Bytes ca_der = osl::der_of(ca);
  X509V3_CERT_T ca_rec;
  ASSERT_EQ(0, x509_cert_init(&ca_rec, ca_der.data(), static_cast<int>(ca_der.size())));
  // The parsed issuer must match the CA certificate's parsed subject under x509_name_equal, and
  // not just against OpenSSL's DER.
  EXPECT_TRUE(x509_name_equal(&ca_rec.subject, &mine.issuer));
  X509_free(ca);

  // Revoked serial numbers, in order, as OpenSSL lists them.
  Collected got;
  // n is the scan's count. It must equal both OpenSSL's revoked-entry count and the number of
  // callback calls, so no entry is skipped or visited twice.
  const int n = x509_crl_scan(&mine, collect_serial, &got);
  STACK_OF(X509_REVOKED)* rev = X509_CRL_get_REVOKED(crl);
  ASSERT_EQ(sk_X509_REVOKED_num(rev), n);
  ASSERT_EQ(static_cast<size_t>(n), got.serials.size());
  for (int i = 0; i < n; ++i) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(rev, i)), nullptr);
    const Bytes& s = got.serials[static_cast<size_t>(i)];
    // Entry i is compared with OpenSSL's entry i through osl::bn_equal_view, so the scan must keep
    // the CRL's order.
    EXPECT_TRUE(osl::bn_equal_view(bn, BUF_PTR_T{const_cast<unsigned char*>(s.data()), static_cast<int32_t>(s.size())}))
        << i;
    BN_free(bn);
  }
  X509_CRL_free(crl);

  // Lookup ignores leading zero bytes on both sides.
  struct Case {
    Bytes serial;
    int found;
  };
  // Leading zeros are ignored on both sides. {0x80} and {0x00, 0x80} both find the entry
  // DER-encoded as 00 80. {0x01, 0x24} differs from 0123 only in its last byte and is absent.
  // {0x09, 0x99} is the valid, unrevoked row.
  const Case cases[] = {
      {{0x01, 0x23}, 1},         {{0x00, 0x01, 0x23}, 1}, {{0x80}, 1},
      {{0x00, 0x80}, 1},         {{0x01, 0x24}, 0},       {{0x09, 0x99}, 0},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 1},
  };
  for (const Case& c : cases) {
    BUF_PTR_T v{const_cast<unsigned char*>(c.serial.data()), static_cast<int32_t>(c.serial.size())};
    EXPECT_EQ(c.found, x509_crl_find(&mine, &v)) << c.serial.size();
  }
  // An empty view with a null pointer must give "not found" rather than match anything.
  BUF_PTR_T empty{nullptr, 0};
  EXPECT_EQ(0, x509_crl_find(&mine, &empty));
}

TEST_F(CrlFixture, EmptyListAndBadInput) {
  const Bytes der = make_crl({});
  X509_CRL_T mine;
  ASSERT_EQ(0, x509_crl_init(&mine, der.data(), static_cast<int>(der.size())));
  // With no revoked entries the scan returns 0. Passing a null callback relies on no entry being
  // visited.
  EXPECT_EQ(0, x509_crl_scan(&mine, nullptr, nullptr));
  const uint8_t one[] = {0x01};
  BUF_PTR_T v{const_cast<uint8_t*>(one), 1};
  EXPECT_EQ(0, x509_crl_find(&mine, &v));
  // For a well-formed CRL the test function gives a positive result.
  EXPECT_GT(X509_CRL_test(der.data(), static_cast<int>(der.size())), 0);

  // Length 0 and the prefixes of length 1, 8, 15 and so on must all fail. Each failure must leave
  // status at -1, even though the previous init on this record succeeded.
  EXPECT_EQ(-1, x509_crl_init(&mine, der.data(), 0));
  EXPECT_EQ(-1, mine.status);
  for (size_t n = 1; n < der.size(); n += 7) {
    EXPECT_EQ(-1, x509_crl_init(&mine, der.data(), static_cast<int>(n))) << n;
    EXPECT_EQ(-1, mine.status);
  }
  // A certificate is not a CRL.
  const Bytes cert = osl::read_file(dir_ / "ca.pem");
  // A valid DER certificate, given to the CRL parser, must be refused.
  ASSERT_EQ(0, dir_.run("openssl x509 -in ca.pem -outform DER -out ca.der"));
  const Bytes ca_der = osl::read_file(dir_ / "ca.der");
  EXPECT_EQ(-1, x509_crl_init(&mine, ca_der.data(), static_cast<int>(ca_der.size())));
}

TEST(PrivateKey, FieldsEqualOpenSsl) {
  osl::TempDir dir;
  // -traditional keeps the PKCS#1 RSAPrivateKey form that x509_privkey_parse reads. The PKCS#8
  // copy is made only to check that it is refused.
  ASSERT_EQ(0, dir.run("openssl genrsa -traditional -out k.pem 1024 && "
                       "openssl rsa -in k.pem -traditional -outform DER -out k.der && "
                       "openssl pkcs8 -topk8 -nocrypt -in k.pem -outform DER -out k8.der"));
  const Bytes der = osl::read_file(dir / "k.der");
  const unsigned char* p = der.data();
  EVP_PKEY* pk = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(nullptr, pk);

  X509_PRIVKEY_T key;
  ASSERT_EQ(0, x509_privkey_parse(der.data(), static_cast<int>(der.size()), &key));
  EXPECT_EQ(0u, key.version);
  // Pairs each OpenSSL RSA parameter name with the view the parser filled, so the modulus, the
  // exponents, both primes, the CRT exponents and the coefficient are all checked in one loop.
  const std::pair<const char*, BUF_PTR_T*> fields[] = {
      {OSSL_PKEY_PARAM_RSA_N, &key.N},
      {OSSL_PKEY_PARAM_RSA_E, &key.E},
      {OSSL_PKEY_PARAM_RSA_D, &key.D},
      {OSSL_PKEY_PARAM_RSA_FACTOR1, &key.P},
      {OSSL_PKEY_PARAM_RSA_FACTOR2, &key.Q},
      {OSSL_PKEY_PARAM_RSA_EXPONENT1, &key.exponent1},
      {OSSL_PKEY_PARAM_RSA_EXPONENT2, &key.exponent2},
      {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &key.coefficient},
  };
  for (const auto& [param, view] : fields) {
    BIGNUM* bn = nullptr;
    ASSERT_EQ(1, EVP_PKEY_get_bn_param(pk, param, &bn)) << param;
    EXPECT_TRUE(osl::bn_equal_view(bn, *view)) << param;
    BN_free(bn);
  }
  // A 1024-bit modulus has its top bit set, so DER gives it a leading zero
  // byte, which the view keeps.
  EXPECT_EQ(129, key.N.len);
  EXPECT_EQ(0, key.N.ptr[0]);
  // The bit count does not include the leading zero byte: 129 bytes, the first of them zero, give
  // 1024 and not 1032.
  EXPECT_EQ(1024, x509_pkey_bits(&key.N));
  EVP_PKEY_free(pk);

  // For a complete key, the test function returns the whole DER length.
  EXPECT_EQ(static_cast<int>(der.size()), X509_PrivKey_test(der.data(), static_cast<int>(der.size())));
  // PKCS#8 wrapping, truncation and a certificate are not RSAPrivateKey.
  const Bytes k8 = osl::read_file(dir / "k8.der");
  EXPECT_EQ(-1, x509_privkey_parse(k8.data(), static_cast<int>(k8.size()), &key));
  // Prefixes of length 0, 5, 10 and so on are all refused.
  for (size_t n = 0; n < der.size(); n += 5)
    EXPECT_EQ(-1, x509_privkey_parse(der.data(), static_cast<int>(n), &key)) << n;
  EXPECT_EQ(-1, x509_privkey_parse(nullptr, 0, &key));
  EXPECT_EQ(-1, key.N.len);  // fields the key lacks stay at -1
}

TEST(DigestInfo, RecoveredFromOpenSslSignatures) {
  osl::TempDir dir;
  // printf writes the data with no trailing newline, so the hash covers exactly the bytes given.
  ASSERT_EQ(0, dir.run("openssl genrsa -out k.pem 1024 && printf 'posvane' > data"));
  struct Case {
    const char* md;
    int id;
    int len;
  };
  // Each case gives the digest name, the algorithm id the parser must report, and the digest size
  // in bytes: 20 for SHA-1, 16 for MD5 and 32 for SHA-256.
  const Case cases[] = {{"sha1", ALGID_SHA1, 20}, {"md5", ALGID_MD5, 16}, {"sha256", ALGID_SHA256, 32}};
  for (const Case& c : cases) {
    const std::string md = c.md;
    // With a digest option, pkeyutl -sign wraps the hash in a DigestInfo before the PKCS#1 v1.5
    // signing. -verifyrecover then returns that DigestInfo, which is the input X509_digest_ravon
    // parses.
    ASSERT_EQ(0, dir.run("openssl dgst -" + md + " -binary -out h data && "
                         "openssl pkeyutl -sign -in h -inkey k.pem -pkeyopt digest:" + md + " -out sig && "
                         "openssl pkeyutl -verifyrecover -in sig -inkey k.pem -out di"));
    const Bytes di = osl::read_file(dir / "di");
    const Bytes h = osl::read_file(dir / "h");
    X509_DIGEST_T d;
    ASSERT_EQ(0, X509_digest_ravon(&d, di.data(), static_cast<int>(di.size()))) << md;
    EXPECT_EQ(c.id, d.digestAlgorithm.id) << md;
    EXPECT_EQ(c.len, d.digest.len) << md;
    // The digest view must equal the hash openssl dgst wrote, byte for byte.
    EXPECT_TRUE(osl::bytes_equal(d.digest, h)) << md;
  }
  const uint8_t bad[] = {0x30, 0x05, 0x30, 0x03, 0x06, 0x01, 0x2a};  // no digest
  X509_DIGEST_T d;
  EXPECT_EQ(-1, X509_digest_ravon(&d, bad, sizeof(bad)));
}

}  // namespace
