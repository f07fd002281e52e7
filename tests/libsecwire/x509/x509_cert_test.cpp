// Certificates read by the parser compared with what OpenSSL reads from the
// same DER: every certificate of the system store, and certificates built
// here to reach the version, key and validity checks.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "openssl_util.h"
#include "test_host.h"
#include "x509.h"

namespace {

using osl::Bytes;

// Deleters so unique_ptr releases OpenSSL objects with their own free functions.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The parser's own OID-to-text conversion, compared against obj_text's.
std::string oid_text(const BUF_PTR_T& v) { return oid_encoded2string(v.ptr, v.len); }
std::string obj_text(const ASN1_OBJECT* o) {
  char buf[128];
  // The final 1 forces dotted numbers instead of short names, matching oid_text's form; text
  // longer than the 128-byte buffer is cut.
  OBJ_obj2txt(buf, sizeof(buf), o, 1);
  return buf;
}

// Compares a parsed name with OpenSSL's entry by entry; returns what differs.
std::string compare_name(const X509_NAME_T& mine, const X509_NAME* theirs) {
  const Bytes der = osl::der_of_name(theirs);
  // DER is compared first, so the entry checks below only run on names with identical encodings.
  if (!osl::bytes_equal(mine.der, der)) return "DER differs";
  const int n = X509_NAME_entry_count(theirs);
  if (mine.attr_count != n) return "entry count " + std::to_string(mine.attr_count) + " vs " + std::to_string(n);
  // Only entries the record holds are compared; past X509_NAME_MAX_ATTR only the count above is
  // checked.
  for (int i = 0; i < n && i < X509_NAME_MAX_ATTR; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(theirs, i);
    const X509_NAME_ATTR_T& a = mine.attr[i];
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(e);
    if (!osl::bytes_equal(a.type, OBJ_get0_data(obj), static_cast<int>(OBJ_length(obj))))
      return "type of entry " + std::to_string(i);
    if (!osl::bytes_equal(a.value, ASN1_STRING_get0_data(data), ASN1_STRING_length(data)))
      return "value of entry " + std::to_string(i);
    // The parser's value_tag must equal OpenSSL's string type, which for these strings is the
    // universal tag number.
    if (a.value_tag != ASN1_STRING_type(data)) return "string type of entry " + std::to_string(i);
    // X509_NAME_ENTRY_set gives the index of the RDN holding the entry, so attributes of one
    // multi-valued RDN share an rdn_index.
    if (a.rdn_index != X509_NAME_ENTRY_set(e)) return "RDN of entry " + std::to_string(i);
  }
  return "";
}

std::string compare_time(const X509_TIME& mine, const ASN1_TIME* theirs) {
  // This only matches if the parser's time type codes equal OpenSSL's V_ASN1 string types.
  if (mine.type != ASN1_STRING_type(theirs)) return "time type";
  if (!osl::bytes_equal(mine.time, ASN1_STRING_get0_data(theirs), ASN1_STRING_length(theirs)))
    return "time text";
  return "";
}

// OpenSSL's key-usage bits by our bit number.
constexpr uint32_t kOsslKu[] = {KU_DIGITAL_SIGNATURE, KU_NON_REPUDIATION, KU_KEY_ENCIPHERMENT,
                                KU_DATA_ENCIPHERMENT, KU_KEY_AGREEMENT,   KU_KEY_CERT_SIGN,
                                KU_CRL_SIGN,          KU_ENCIPHER_ONLY,   KU_DECIPHER_ONLY};

// Every field the parser keeps, against OpenSSL's reading of the same DER.
std::string compare_cert(const X509V3_CERT_T& c, X509* x) {
  // Checks run in a fixed order and stop at the first difference, whose name is returned; an empty
  // string means every field matched.
  std::string d;
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
  BIGNUM* sbn = ASN1_INTEGER_to_BN(serial, nullptr);
  // The serial is compared as a signed value, so a leading 00 sign byte in the DER does not
  // matter.
  const bool serial_ok = osl::bn_equal_view(sbn, c.serialNumber.val);
  BN_free(sbn);
  if (!serial_ok) return "serial";
  if (!(d = compare_name(c.issuer, X509_get_issuer_name(x))).empty()) return "issuer: " + d;
  if (!(d = compare_name(c.subject, X509_get_subject_name(x))).empty()) return "subject: " + d;
  if (!(d = compare_time(c.validity.notBefore, X509_get0_notBefore(x))).empty()) return "notBefore: " + d;
  if (!(d = compare_time(c.validity.notAfter, X509_get0_notAfter(x))).empty()) return "notAfter: " + d;
  // A refused certificate has its version set to all ones.
  if (c.version != 0xFFFFFFFFu && static_cast<long>(c.version) != X509_get_version(x)) return "version";
  // Public key: the raw key bits for every key type, modulus and exponent for RSA.
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x);
  if (!osl::bytes_equal(c.pubkey.key, bits->data, bits->length)) return "public key bits";
  X509_PUBKEY* xpk = X509_get_X509_PUBKEY(x);
  ASN1_OBJECT* key_alg = nullptr;
  X509_PUBKEY_get0_param(&key_alg, nullptr, nullptr, nullptr, xpk);
  if (oid_text(c.pubkey.algorithm.oid) != obj_text(key_alg)) return "key algorithm";
  EVP_PKEY* pk = X509_get0_pubkey(x);
  // Modulus and exponent are compared only for RSA keys; other key types stop at the raw bits and
  // algorithm OID.
  if (pk != nullptr && EVP_PKEY_get_base_id(pk) == EVP_PKEY_RSA) {
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(pk, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pk, OSSL_PKEY_PARAM_RSA_E, &e);
    const bool ok = osl::bn_equal_view(n, c.pubkey.N) && osl::bn_equal_view(e, c.pubkey.E);
    BN_free(n);
    BN_free(e);
    if (!ok) return "RSA modulus or exponent";
    if (c.pubkey.algorithm.id != ALGID_rsaEncryption) return "RSA key id";
  }
  // Signature.
  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* alg = nullptr;
  X509_get0_signature(&sig, &alg, x);
  if (!osl::bytes_equal(c.encrypted, sig->data, sig->length)) return "signature value";
  const ASN1_OBJECT* sig_obj = nullptr;
  X509_ALGOR_get0(&sig_obj, nullptr, nullptr, alg);
  if (oid_text(c.sigAlgorithm.oid) != obj_text(sig_obj)) return "signature algorithm";
  // Extensions.
  if (c.ext_count != X509_get_ext_count(x)) return "extension count";
  const uint32_t flags = X509_get_extension_flags(x);
  // basicConstraints is 0 exactly when the extension is present, the reverse of OpenSSL's
  // EXFLAG_BCONS bit.
  if ((c.basicConstraints == 0) != ((flags & EXFLAG_BCONS) != 0)) return "basicConstraints presence";
  // The CA flag is compared only when the extension is present; bc.ca is 1 for a CA.
  if (c.basicConstraints == 0 && (c.bc.ca == 1) != ((flags & EXFLAG_CA) != 0)) return "CA flag";
  const uint32_t ku = X509_get_key_usage(x);
  if ((c.keyUsage.present != 0) != ((flags & EXFLAG_KUSAGE) != 0)) return "keyUsage presence";
  // Each parser bit i is mapped through kOsslKu, and the result must equal OpenSSL's usage mask;
  // nine bits are covered, one per table entry.
  if (c.keyUsage.present) {
    uint32_t mapped = 0;
    for (int i = 0; i < 9; ++i)
      if (c.keyUsage.bits & (1u << i)) mapped |= kOsslKu[i];
    if (mapped != ku) return "keyUsage bits";
  }
  return "";
}

// Verifies a self-signed RSA certificate's signature over the parser's view
// of the signed part, so the view must be exactly the signed bytes.
bool signed_part_verifies(const X509V3_CERT_T& c, X509* x) {
  int md_nid = 0, pk_nid = 0;
  // A signature NID that OpenSSL cannot split into digest and key is treated the same as a non-RSA
  // one.
  if (!OBJ_find_sigid_algs(X509_get_signature_nid(x), &md_nid, &pk_nid) || pk_nid != NID_rsaEncryption)
    return true;  // not an RSA signature: nothing to check here
  EVP_PKEY* pk = X509_get0_pubkey(x);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The signature is verified over c.signedPart rather than OpenSSL's own encoding, so a view off
  // by one byte at either end fails.
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_get_digestbynid(md_nid), nullptr, pk) == 1 &&
            EVP_DigestVerify(ctx, c.encrypted.ptr, static_cast<size_t>(c.encrypted.len),
                             c.signedPart.ptr, static_cast<size_t>(c.signedPart.len)) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

TEST(X509SystemStore, EveryCertificateParsesAsOpenSslReadsIt) {
  // With no host time the parser skips validity, so expired store certificates are not refused for
  // their dates.
  testhost::clear_time();
  const std::filesystem::path dir = "/etc/ssl/certs";
  ASSERT_TRUE(std::filesystem::exists(dir)) << "package ca-certificates";
  int total = 0, accepted = 0, self_signed_checked = 0;
  std::map<std::string, std::string> refused;  // reason -> certificates
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pem") continue;
    FILE* f = std::fopen(entry.path().c_str(), "r");
    ASSERT_NE(nullptr, f) << entry.path();
    X509Ptr x(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    ASSERT_TRUE(x) << entry.path();
    // The parser reads the DER re-encoded by OpenSSL, the same bytes compare_cert checks against.
    const Bytes der = osl::der_of(x.get());
    ++total;
    X509V3_CERT_T* c = x509_cert_new();
    ASSERT_NE(nullptr, c);
    const int r = x509_cert_init(c, der.data(), static_cast<int>(der.size()));
    const std::string name = entry.path().filename().string();
    if (r == 0) {
      ++accepted;
    } else {
      // The only refusal expected from the store: a key that is not RSA.
      EXPECT_EQ(X509_ERR_KEY_ALG, r) << name;
      EXPECT_NE(EVP_PKEY_RSA, EVP_PKEY_get_base_id(X509_get0_pubkey(x.get()))) << name;
      // Refused certificates are grouped by code and key OID, with their file stems appended for
      // the summary.
      const std::string reason = std::to_string(r) + " key algorithm " + oid_text(c->pubkey.algorithm.oid);
      refused[reason] += " " + entry.path().stem().string();
    }
    // Fields are compared whether or not the key type is accepted.
    EXPECT_EQ("", compare_cert(*c, x.get())) << name;
    // X509_check_issued with the certificate as its own issuer picks self-issued ones, whose own
    // public key can verify the signature.
    if (X509_check_issued(x.get(), x.get()) == X509_V_OK) {
      EXPECT_TRUE(signed_part_verifies(*c, x.get())) << name;
      ++self_signed_checked;
    }
    x509_cert_free(c);
  }
  // More than 100 files shows the store was actually read.
  EXPECT_GT(total, 100);
  std::printf("system store: %d certificates, %d accepted, %d self-signed checked\n", total,
              accepted, self_signed_checked);
  for (const auto& [reason, names] : refused)
    std::printf("  refused with %s:%s\n", reason.c_str(), names.c_str());
}

// Finds the first [0] EXPLICIT wrapper around a one-byte INTEGER, the encoded version field, and
// rewrites its value byte it[4] in a copy; a DER without the pattern comes back unchanged with a
// test failure.
Bytes patch_version(Bytes der, uint8_t version) {
  const uint8_t pat[] = {0xa0, 0x03, 0x02, 0x01};
  auto it = std::search(der.begin(), der.end(), std::begin(pat), std::end(pat));
  EXPECT_NE(der.end(), it);
  if (it != der.end()) it[4] = version;
  return der;
}

class X509Built : public testing::Test {
 protected:
  // Each test gets a new 1024-bit RSA key and no host time, so validity is only checked where a
  // test sets the clock.
  void SetUp() override {
    key_.reset(osl::rsa_key(1024));
    ASSERT_TRUE(key_);
    testhost::clear_time();
  }
  Bytes build(long version, const char* nb, const char* na, bool ext) {
    X509Ptr x(osl::make_cert(key_.get(), version, nb, na, ext));
    return osl::der_of(x.get());
  }
  // Every parse writes into the same cert_, so tests can check what a record keeps between parses.
  int parse(const Bytes& der) { return x509_cert_init(&cert_, der.data(), static_cast<int>(der.size())); }
  PkeyPtr key_;
  X509V3_CERT_T cert_{};
};

TEST_F(X509Built, VersionsAndExtensions) {
  // OpenSSL numbers versions from 0, so 0 builds a v1 certificate and 2 a v3 one; cert_.version
  // uses the same numbering.
  const Bytes v1 = build(0, "200101000000Z", "300101000000Z", false);
  EXPECT_EQ(0, parse(v1));
  EXPECT_EQ(0u, cert_.version);
  EXPECT_EQ(1, x509_cert_getCAEx(&cert_));  // no basicConstraints counts as CA
  // The parsed modulus gives the 1024 bits the key was made with.
  EXPECT_EQ(1024, x509_pkey_bits(&cert_.pubkey.N));

  const Bytes v3 = build(2, "200101000000Z", "300101000000Z", true);
  ASSERT_EQ(0, parse(v3));
  EXPECT_EQ(2u, cert_.version);
  EXPECT_EQ(0, cert_.basicConstraints);
  EXPECT_EQ(1, x509_cert_getCAEx(&cert_));
  EXPECT_EQ(1, cert_.ext_count);
  EXPECT_EQ(1, cert_.ext[0].critical);
  EXPECT_EQ("2.5.29.19", oid_text(cert_.ext[0].oid));
  EXPECT_EQ(ALGID_sha256WithRSA, cert_.sigAlgorithm.id);
  EXPECT_EQ(ALGID_sha256WithRSA, cert_.signature.id);
  EXPECT_TRUE(x509_name_equal(&cert_.issuer, &cert_.subject));
  // Views point into the caller's bytes.
  EXPECT_GE(cert_.signedPart.ptr, v3.data());
  EXPECT_LE(cert_.signedPart.ptr + cert_.signedPart.len, v3.data() + v3.size());

  EXPECT_EQ(-117, parse(patch_version(v3, 0)));  // v1 with an extensions field
  // The refused parse overwrites the version left by the earlier good one with all ones.
  EXPECT_EQ(0xFFFFFFFFu, cert_.version);
  EXPECT_EQ(-117, parse(patch_version(v3, 1)));  // v2 with an extensions field
  EXPECT_EQ(-117, parse(patch_version(v3, 3)));  // "v4"
}

// A name with more attributes than the record holds keeps its first ones;
// a record parsed again holds nothing of the longer name it held before.
TEST_F(X509Built, NamesLongerThanTheRecordAndRecordsReused) {
  X509Ptr x(osl::make_cert(key_.get(), 2, "200101000000Z", "300101000000Z", false));
  X509_NAME* subject = X509_get_subject_name(x.get());
  // The subject gets X509_NAME_MAX_ATTR + 6 OU entries on top of C and CN, X509_NAME_MAX_ATTR + 8
  // in all, while the issuer, copied when the certificate was made, keeps 2.
  for (int i = 0; i < X509_NAME_MAX_ATTR + 6; ++i) {
    const std::string unit = "unit " + std::to_string(i);
    X509_NAME_add_entry_by_txt(subject, "OU", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(unit.c_str()), -1, -1, 0);
  }
  // Changing the subject invalidates the signature, so the certificate is signed again.
  X509_sign(x.get(), key_.get(), EVP_sha256());
  const Bytes long_der = osl::der_of(x.get());
  ASSERT_EQ(0, parse(long_der));
  // attr_count reports every attribute in the name, not just those the record can store.
  EXPECT_EQ(X509_NAME_MAX_ATTR + 8, cert_.subject.attr_count);
  EXPECT_EQ("", compare_name(cert_.subject, X509_get_subject_name(x.get())));
  EXPECT_EQ("", compare_name(cert_.issuer, X509_get_issuer_name(x.get())));
  EXPECT_EQ(2, cert_.issuer.attr_count);
  // Rows past the issuer's two attributes must be all zero bytes.
  const X509_NAME_ATTR_T zero{};
  for (int i = 2; i < X509_NAME_MAX_ATTR; ++i)
    EXPECT_EQ(0, std::memcmp(&zero, &cert_.issuer.attr[i], sizeof(zero))) << i;

  // Parsing a two-attribute subject into the record that held the long one must clear every row
  // past the second.
  ASSERT_EQ(0, parse(build(2, "200101000000Z", "300101000000Z", false)));
  EXPECT_EQ(2, cert_.subject.attr_count);
  for (int i = 2; i < X509_NAME_MAX_ATTR; ++i)
    EXPECT_EQ(0, std::memcmp(&zero, &cert_.subject.attr[i], sizeof(zero))) << i;
}

TEST_F(X509Built, Md2SignatureAlgorithmIsNamedNotRefusedByTheParser) {
  // OpenSSL cannot sign with MD2 any more: the signature algorithm of a
  // sha256WithRSAEncryption certificate is rewritten to md2WithRSAEncryption.
  Bytes der = build(2, "200101000000Z", "300101000000Z", false);
  const uint8_t sha256_rsa[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0b};
  int patched = 0;
  // The loop never advances it itself: once the last byte of a match is rewritten the pattern no
  // longer matches there, so the next search moves on.
  for (auto it = der.begin(); (it = std::search(it, der.end(), std::begin(sha256_rsa), std::end(sha256_rsa))) != der.end(); ++patched)
    it[8] = 0x02;
  ASSERT_EQ(2, patched);  // inner and outer algorithm
  // The rewritten certificate still parses, so the signature algorithm is only identified, and
  // AlgID2Str gives its name.
  ASSERT_EQ(0, parse(der));
  EXPECT_EQ(ALGID_md2WithRSA, cert_.signature.id);
  EXPECT_EQ(ALGID_md2WithRSA, cert_.sigAlgorithm.id);
  EXPECT_STREQ("md2WithRSAEncryption", AlgID2Str(cert_.sigAlgorithm.id));
}

TEST(X509Extensions, CollectedAsOpenSslReadsThem) {
  testhost::clear_time();
  // The openssl command-line tool builds the certificate inside the scratch folder from a config
  // written there first.
  osl::TempDir dir;
  const std::string cnf =
      "[req]\ndistinguished_name = dn\n[dn]\n[v3]\n"
      "basicConstraints = critical,CA:TRUE,pathlen:2\n"
      "keyUsage = digitalSignature,keyCertSign,cRLSign,decipherOnly\n"
      "extendedKeyUsage = serverAuth,clientAuth,codeSigning\n"
      "subjectAltName = DNS:a.example,IP:127.0.0.1,email:x@example.org,URI:http://a/,"
      "dirName:dn_sect,otherName:1.2.3.4;UTF8:x\n"
      "crlDistributionPoints = URI:http://a/c.crl\n"
      "certificatePolicies = 1.2.3.4\n"
      "nsCertType = server,client\n"
      "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n"
      "[dn_sect]\nCN = dir\nO = nested\n";
  osl::write_file(dir / "ext.cnf", Bytes(cnf.begin(), cnf.end()));
  // The subject's third RDN joins CN and serialNumber with +, making a multi-valued RDN; the DER
  // file is what both readers parse.
  ASSERT_EQ(0, dir.run("openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -out c.pem -days 2 "
                       "-subj '/C=IR/O=Ext/CN=ext+serialNumber=7' -config ext.cnf -extensions v3 && "
                       "openssl x509 -in c.pem -outform DER -out c.der"));
  const Bytes der = osl::read_file(dir / "c.der");
  const unsigned char* p = der.data();
  // d2i_X509 advances p; der itself stays as written for the parser.
  X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_TRUE(x);
  X509V3_CERT_T c;
  ASSERT_EQ(0, x509_cert_init(&c, der.data(), static_cast<int>(der.size())));
  EXPECT_EQ("", compare_cert(c, x.get()));
  EXPECT_EQ(8, c.ext_count);  // no authority key id on a self-signed certificate
  EXPECT_EQ(2, c.bc.pathlen);
  EXPECT_EQ(X509_get_pathlen(x.get()), c.bc.pathlen);
  EXPECT_EQ(1, x509_cert_getCAEx(&c));
  EXPECT_EQ(static_cast<uint32_t>(X509V3_KU_DIGITAL_SIGNATURE | X509V3_KU_KEY_CERT_SIGN |
                                  X509V3_KU_CRL_SIGN | X509V3_KU_DECIPHER_ONLY),
            c.keyUsage.bits);
  // Extended key usage purposes, in order, as OpenSSL decodes them.
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x.get(), NID_ext_key_usage, nullptr, nullptr));
  ASSERT_NE(nullptr, eku);
  // Counts must match before the purposes are compared pairwise in order.
  ASSERT_EQ(sk_ASN1_OBJECT_num(eku), c.extKeyUsage.count);
  for (int i = 0; i < c.extKeyUsage.count; ++i)
    EXPECT_EQ(obj_text(sk_ASN1_OBJECT_value(eku, i)), oid_text(c.extKeyUsage.purpose[i])) << i;
  EXTENDED_KEY_USAGE_free(eku);
  // Netscape certificate type: SSL client (bit 0) and SSL server (bit 1).
  EXPECT_EQ(1, c.nsCertType.present);
  EXPECT_EQ(0x3u, c.nsCertType.bits);
  EXPECT_NE(0u, X509_get_extension_flags(x.get()) & EXFLAG_NSCERT);
  // Multi-valued RDN: two attributes in the subject's third RDN.
  EXPECT_EQ(3, c.subject.rdn_count);
  EXPECT_EQ(4, c.subject.attr_count);
  EXPECT_EQ(2, c.subject.attr[3].rdn_index);
  // Every extension OID as OpenSSL lists it.
  for (int i = 0; i < c.ext_count; ++i) {
    // Extensions are compared by position, so the parser must keep the DER order; value is the
    // content of the extension's OCTET STRING.
    X509_EXTENSION* e = X509_get_ext(x.get(), i);
    EXPECT_EQ(obj_text(X509_EXTENSION_get_object(e)), oid_text(c.ext[i].oid)) << i;
    EXPECT_EQ(X509_EXTENSION_get_critical(e), c.ext[i].critical) << i;
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(e);
    EXPECT_TRUE(osl::bytes_equal(c.ext[i].value, ASN1_STRING_get0_data(v), ASN1_STRING_length(v))) << i;
  }
}

TEST_F(X509Built, NonRsaKeysAreRefused) {
  // EC uses the P-256 curve; DSA needs 1024-bit parameters generated first, then a key made from
  // them.
  for (const char* type : {"EC", "DSA"}) {
    PkeyPtr k;
    if (std::string(type) == "EC") {
      k.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    } else {
      EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
      EVP_PKEY* params = nullptr;
      EVP_PKEY_paramgen_init(pctx);
      EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 1024);
      EVP_PKEY_paramgen(pctx, &params);
      EVP_PKEY_CTX_free(pctx);
      EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new(params, nullptr);
      EVP_PKEY* key = nullptr;
      EVP_PKEY_keygen_init(kctx);
      EVP_PKEY_keygen(kctx, &key);
      EVP_PKEY_CTX_free(kctx);
      EVP_PKEY_free(params);
      k.reset(key);
    }
    ASSERT_TRUE(k) << type;
    X509Ptr x(osl::make_cert(k.get(), 2, "200101000000Z", "300101000000Z", false));
    const Bytes der = osl::der_of(x.get());
    // Both key types are refused, yet compare_cert still finds every field matching OpenSSL's
    // reading, so the record is filled before the refusal.
    EXPECT_EQ(-119, parse(der)) << type;
    EXPECT_EQ("", compare_cert(cert_, x.get())) << type;
  }
}

TEST_F(X509Built, ValidityAgainstTheHostClock) {
  struct Case {
    const char* not_before;
    const char* not_after;
    int year, month, day, hour, minute, second;
    int expect;
  };
  // The notBefore second itself counts as valid; every UTCTime here lacking the trailing Z or with
  // month 13 fails once checked, while GeneralizedTime accepts a fraction or an offset and refuses
  // a stray letter.
  const Case cases[] = {
      // Year 49 is 2049: valid through its last second, not a second later.
      {"200101000000Z", "491231235959Z", 2049, 12, 31, 23, 59, 59, 0},
      {"200101000000Z", "491231235959Z", 2050, 1, 1, 0, 0, 0, -120},
      // Year 50 is 1950: expired long ago.
      {"200101000000Z", "500101000000Z", 2026, 6, 1, 0, 0, 0, -120},
      {"490101000000Z", "990101000000Z", 1998, 1, 1, 0, 0, 0, -120},  // not yet valid (2049)
      {"200101000000Z", "300101000000Z", 2020, 1, 1, 0, 0, 0, 0},      // notBefore included
      {"200101000000Z", "49123123595", 2026, 6, 1, 0, 0, 0, -120},     // 11 characters
      {"200101000000Z", "491231235959", 2026, 6, 1, 0, 0, 0, -120},    // 12, no Z
      {"200101000000Z", "4912312359+0100", 2026, 6, 1, 0, 0, 0, -120},  // offset, no Z
      {"200101000000Z", "201301000000Z", 2026, 6, 1, 0, 0, 0, -120},    // month 13
      {"G:20200101000000Z", "G:20991231235959.5Z", 2098, 1, 1, 0, 0, 0, 0},  // GeneralizedTime
      {"G:20200101000000Z", "G:20991231235959Z", 2100, 1, 1, 0, 0, 0, -120},
      {"G:20200101000000Z", "G:2099123123+05", 2099, 12, 31, 22, 0, 0, 0},
      {"G:20200101000000Z", "G:209912312x", 2026, 6, 1, 0, 0, 0, -120},
  };
  // Each case is parsed twice: against the host time, then without it, when even the malformed
  // times pass.
  for (const Case& c : cases) {
    const Bytes der = build(2, c.not_before, c.not_after, false);
    testhost::set_time(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(c.expect, parse(der)) << c.not_after << " at " << c.year;
    // Without a host clock the validity is not checked.
    testhost::clear_time();
    EXPECT_EQ(0, parse(der)) << c.not_after;
  }
}

TEST(X509Time, ConversionRules) {
  struct Case {
    int type;
    const char* text;
    int ok;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  };
  // Minute and second 60 pass while hour 24 and month 00 fail; GeneralizedTime may stop after the
  // hour or minute, needs seconds before a fraction, and takes an offset of sign and two digits
  // that is not applied: -03 leaves hour 3.
  const Case cases[] = {
      {X509_TIME_UTC, "490101000000Z", 0, 2049, 1, 1, 0, 0, 0},
      {X509_TIME_UTC, "500101000000Z", 0, 1950, 1, 1, 0, 0, 0},
      {X509_TIME_UTC, "991231236060Z", 0, 1999, 12, 31, 23, 60, 60},
      {X509_TIME_UTC, "991231246060Z", -1},
      {X509_TIME_UTC, "990001000000Z", -1},
      {X509_TIME_GENERALIZED, "2011010203", 0, 2011, 1, 2, 3, 0, 0},
      {X509_TIME_GENERALIZED, "201101020304", 0, 2011, 1, 2, 3, 4, 0},
      {X509_TIME_GENERALIZED, "20110102030405,123-0330", -1},  // sign then two digits only
      {X509_TIME_GENERALIZED, "20110102030405,123-03", 0, 2011, 1, 2, 3, 4, 5},
      {X509_TIME_GENERALIZED, "2011010203.5", -1},  // fraction without seconds
      {X509_TIME_GENERALIZED, "201101020", -1},
      {X509_TIME_GENERALIZED, "2011010203Z1", -1},
      {0, "20110102030405Z", -1},
  };
  for (const Case& c : cases) {
    // The view covers the text's characters without the terminator.
    X509_TIME t{c.type, BUF_PTR_T{reinterpret_cast<unsigned char*>(const_cast<char*>(c.text)),
                                  static_cast<int32_t>(std::strlen(c.text))}};
    X509_SYSTIME s{};
    // ASSERT stops the test at the first row whose result differs, before any fields are read.
    ASSERT_EQ(c.ok, TimeOID2SysTime(&t, &s)) << c.text;
    if (c.ok == 0) {
      EXPECT_EQ(c.year, s.year) << c.text;
      EXPECT_EQ(c.month, s.month) << c.text;
      EXPECT_EQ(c.day, s.day) << c.text;
      EXPECT_EQ(c.hour, s.hour) << c.text;
      EXPECT_EQ(c.minute, s.minute) << c.text;
      EXPECT_EQ(c.second, s.second) << c.text;
    }
  }
}

TEST(X509Cert, RefusesWhatIsNotACertificate) {
  testhost::clear_time();
  X509V3_CERT_T c;
  // An empty input, an empty SEQUENCE, a bare INTEGER and a SEQUENCE holding one INTEGER are all
  // refused with the same code.
  const Bytes cases[] = {
      {},
      {0x30, 0x00},
      {0x02, 0x01, 0x00},            // an INTEGER, not a SEQUENCE
      {0x30, 0x03, 0x02, 0x01, 0x00},  // a SEQUENCE of the wrong shape
  };
  for (const Bytes& b : cases)
    EXPECT_EQ(-117, x509_cert_init(&c, b.data(), static_cast<int>(b.size())));
  // A null record with null data is refused with that code too.
  EXPECT_EQ(-117, x509_cert_init(nullptr, nullptr, 0));
  // Every truncation of a real certificate fails cleanly.
  PkeyPtr k(osl::rsa_key(1024));
  X509Ptr x(osl::make_cert(k.get(), 2, "200101000000Z", "300101000000Z", true));
  const Bytes der = osl::der_of(x.get());
  // Every prefix from 0 bytes to one short of the whole DER is refused; the full length then
  // parses into the same record.
  for (size_t n = 0; n < der.size(); ++n) EXPECT_EQ(-117, x509_cert_init(&c, der.data(), static_cast<int>(n))) << n;
  EXPECT_EQ(0, x509_cert_init(&c, der.data(), static_cast<int>(der.size())));
}

}  // namespace
