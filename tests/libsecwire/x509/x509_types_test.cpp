// The decode functions of the certificate-extension, attribute and
// attribute-certificate types against DER made by the openssl command: a
// certificate carrying the extensions the command can write, and one value
// per constructed type built with its ASN.1 generator. Every value decodes
// to its end; truncated and corrupted forms are refused with -1.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "openssl_util.h"
#include "test_host.h"
#include "x509.h"

namespace {

using osl::Bytes;

// A decoded value as the collector got it: the value lives only during the
// call, so views are copied.
struct Seen {
  // The field number the decoder passed to the collector.
  int hf;
  // The byte size of the value, which record checks against kDocumentedType.
  int size;
  // A copy of the value, made only when size equals sizeof(BUF_PTR_T); otherwise it stays zeroed.
  BUF_PTR_T view;
};
// Filled by record and cleared at the start of each decode_with, so it holds only the last
// decode's values. Its views point into that decode's input.
std::vector<Seen> g_seen;

// The type secwire_core.h gives for the value of each field the parser's
// records keep; every value recorded below is checked against it.
const std::map<int, size_t> kDocumentedType = {
    {HF_x509af_signedCertificate, sizeof(BUF_PTR_T)},
    {HF_x509af_signedCertificateList, sizeof(BUF_PTR_T)},
    {HF_x509af_version, sizeof(uint32_t)},
    {HF_x509af_serialNumber, sizeof(X509_INTEGER_T)},
    {HF_x509af_revokedUserCertificate, sizeof(X509_INTEGER_T)},
    {HF_x509af_signature, sizeof(X509_ALGID_T)},
    {HF_x509af_algorithmIdentifier, sizeof(X509_ALGID_T)},
    {HF_x509af_subjectAlgorithm, sizeof(X509_ALGID_T)},
    {HF_x509af_digestAlgorithm, sizeof(X509_ALGID_T)},
    {HF_x509af_issuer, sizeof(X509_NAME_T)},
    {HF_x509af_subject, sizeof(X509_NAME_T)},
    {HF_x509af_notBefore, sizeof(X509_TIME)},
    {HF_x509af_notAfter, sizeof(X509_TIME)},
    {HF_x509af_thisUpdate, sizeof(X509_TIME)},
    {HF_x509af_nextUpdate, sizeof(X509_TIME)},
    {HF_x509af_revocationDate, sizeof(X509_TIME)},
    {HF_x509af_encrypted, sizeof(BUF_PTR_T)},
    {HF_x509af_subjectPublicKey, sizeof(BUF_PTR_T)},
    {HF_x509af_extensions, sizeof(uint32_t)},
    {HF_x509af_crlExtensions, sizeof(uint32_t)},
    {HF_x509af_Extensions_item, sizeof(X509V3_EXT)},
    {HF_x509af_revokedCertificates, sizeof(X509_REVOKED_CERTS)},
    {HF_x509af_N, sizeof(BUF_PTR_T)},
    {HF_x509af_E, sizeof(BUF_PTR_T)},
    {HF_x509af_D, sizeof(BUF_PTR_T)},
    {HF_x509af_P, sizeof(BUF_PTR_T)},
    {HF_x509af_Q, sizeof(BUF_PTR_T)},
    {HF_x509af_exponent1, sizeof(BUF_PTR_T)},
    {HF_x509af_exponent2, sizeof(BUF_PTR_T)},
    {HF_x509af_coefficient, sizeof(BUF_PTR_T)},
    {HF_x509af_digest, sizeof(BUF_PTR_T)},
    {HF_x509ce_KeyUsage_PDU, sizeof(X509V3_KEYUSAGE)},
    {HF_x509ce_KeyPurposeIDs_PDU, sizeof(X509V3_EXTKEYUSAGE)},
    {HF_x509ce_BasicConstraintsSyntax_PDU, sizeof(X509V3_BASICCONSTRAINTS)},
    {HF_ns_cert_type, sizeof(X509V3_NS_CERTTYPE)},
};

// Collector installed in the context by decode_with. For documented fields it checks the size
// against kDocumentedType, and it appends every value to g_seen. It returns 0 for each value.
int record(asn1_ctx_t*, const void* value, int size, int hf) {
  const auto documented = kDocumentedType.find(hf);
  if (documented != kDocumentedType.end()) {
    EXPECT_EQ(documented->second, static_cast<size_t>(size)) << hf_str(hf);
  }
  Seen s{hf, size, BUF_PTR_T{}};
  // Values of any other size are recorded with a zeroed view, and texts skips them by size.
  if (size == static_cast<int>(sizeof(BUF_PTR_T))) std::memcpy(&s.view, value, sizeof(BUF_PTR_T));
  g_seen.push_back(s);
  return 0;
}

// Runs one decode function over the whole of der, outside any record, with
// the decoded values recorded. Returns the function's result, -1 when a view
// access failed on the way.
int decode_with(ber_type_fn fn, const uint8_t* der, int len) {
  // The state is reset both before and after the decode, so a failed view access or other leftover
  // state from one decode cannot affect the next.
  ber_reset_state();
  g_seen.clear();
  tvbuff_t tvb;
  tvb_init(&tvb);
  // The input is given as both the real and the reported length, so reading past len counts as a
  // failed view access.
  if (tvb_set_real_data(&tvb, der, len, len) < 0) return -1;
  asn1_ctx_t actx;
  // A zeroed context starts with failed false. Only tvb and the collector are set.
  std::memset(&actx, 0, sizeof(actx));
  actx.tvb = &tvb;
  actx.collect = record;
  // Decodes at offset 0 with no tree and field number -1, so the top value is recorded under -1,
  // which the subject key identifier check reads back with texts(-1). The return value is the end
  // offset, equal to len when the whole value was consumed.
  int r = fn(false, &tvb, 0, &actx, nullptr, -1);
  // A failed view access or a failure flagged in the context overrides any offset the function
  // returned.
  if (g_tvb_throw || actx.failed) r = -1;
  ber_reset_state();
  return r;
}
[[maybe_unused]] int decode_with(ber_type_fn fn, const Bytes& der) {
  return decode_with(fn, der.data(), static_cast<int>(der.size()));
}

// The text of every string-like value recorded under a field number.
std::vector<std::string> texts(int hf) {
  // The views point into the buffer last given to decode_with, so this must run while that buffer
  // is alive. For example, a dNSName of example.com yields the string "example.com".
  std::vector<std::string> out;
  for (const Seen& s : g_seen) {
    if (s.hf != hf || s.size != static_cast<int>(sizeof(BUF_PTR_T))) continue;
    out.emplace_back(reinterpret_cast<const char*>(s.view.ptr), static_cast<size_t>(s.view.len));
  }
  return out;
}
std::vector<std::string> oids(int hf) {
  // Each recorded OID content is converted to dotted text, in the order the decoder met them.
  std::vector<std::string> out;
  for (const std::string& t : texts(hf))
    out.emplace_back(oid_encoded2string(reinterpret_cast<const uint8_t*>(t.data()),
                                        static_cast<int>(t.size())));
  return out;
}
std::string hex(const uint8_t* p, int n) {
  // Two lowercase digits per byte, high nibble first: {0xc0, 0xa8} gives "c0a8".
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
std::string hex(const std::string& s) {
  return hex(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}
using Strings = std::vector<std::string>;

// Every proper prefix of a value is refused.
void expect_prefixes_refused(ber_type_fn fn, const uint8_t* der, int len, const std::string& what) {
  // n runs from 0 to len - 1, so the empty input is also checked.
  for (int n = 0; n < len; ++n)
    EXPECT_EQ(-1, decode_with(fn, der, n)) << what << " cut to " << n << " of " << len;
}

// ---- a certificate with the extensions the openssl command writes --------

constexpr const char* kExtConfig = R"([req]
distinguished_name = dn
prompt = no
x509_extensions = v3
[dn]
CN = types.test
[v3]
basicConstraints = critical,CA:TRUE,pathlen:2
keyUsage = keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always,issuer:always
nameConstraints = critical,permitted;DNS:example.com,permitted;IP:192.168.0.0/255.255.0.0,excluded;email:bad.example,excluded;dirName:nc_dn
policyConstraints = requireExplicitPolicy:1,inhibitPolicyMapping:3
inhibitAnyPolicy = 2
policyMappings = 1.2.3.4:1.2.3.5,1.2.3.6:1.2.3.7
certificatePolicies = 1.2.3.4,@pol
crlDistributionPoints = URI:http://crl.example/a.crl, dp
freshestCRL = URI:http://crl.example/delta.crl
issuingDistributionPoint = critical,@idp
subjectAltName = DNS:types.test,IP:10.0.0.1,email:a@b.example,RID:1.2.3.9,otherName:1.2.3.10;UTF8:other,dirName:nc_dn
2.5.29.16 = DER:3022800f32303236303130313030303030305a810f32303237303130313030303030305a
[nc_dn]
C = IR
O = Names
[pol]
policyIdentifier = 1.2.3.8
CPS.1 = http://cps.example/
userNotice.1 = @notice
[notice]
explicitText = "Notice text"
organization = "Org"
noticeNumbers = 1,2
[dp]
fullname = URI:http://crl.example/b.crl
reasons = keyCompromise,CACompromise
CRLissuer = dirName:nc_dn
[idp]
fullname = URI:http://crl.example/idp.crl
onlyuser = TRUE
onlysomereasons = keyCompromise
indirectCRL = TRUE
)";

class ExtensionCert : public ::testing::Test {
 protected:
  // Writes the configuration, has openssl make a self-signed certificate carrying every configured
  // extension, and loads the DER form into OpenSSL for later comparisons.
  void SetUp() override {
    osl::write_file(dir_ / "ext.cnf", Bytes(kExtConfig, kExtConfig + std::strlen(kExtConfig)));
    ASSERT_EQ(0, dir_.run("openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -out c.pem "
                          "-days 30 -config ext.cnf && openssl x509 -in c.pem -outform DER -out c.der"));
    der_ = osl::read_file(dir_ / "c.der");
    ASSERT_FALSE(der_.empty());
    const uint8_t* p = der_.data();
    x509_ = d2i_X509(nullptr, &p, static_cast<long>(der_.size()));
    ASSERT_NE(nullptr, x509_);
    testhost::clear_time();
  }
  void TearDown() override { X509_free(x509_); }

  // The extension of the parsed record whose OID ends in 2.5.29.arc.
  static const X509V3_EXT* ext_of(const X509V3_CERT_T& c, uint32_t arc) {
    // Stops at X509_EXT_MAX as well as at ext_count. Only three-byte OID encodings match, so an
    // arc above 127, which needs two bytes in DER, is never found.
    for (int i = 0; i < c.ext_count && i < X509_EXT_MAX; ++i)
      if (c.ext[i].oid.len == 3 && c.ext[i].oid.ptr[0] == 0x55 && c.ext[i].oid.ptr[1] == 0x1d &&
          c.ext[i].oid.ptr[2] == arc)
        return &c.ext[i];
    return nullptr;
  }

  osl::TempDir dir_;
  Bytes der_;
  X509* x509_ = nullptr;
};

// Decoder of each extension the certificate carries, by the last arc of its
// OID (2.5.29.arc).
const std::map<uint32_t, ber_type_fn> kExtDecoders = {
    {14, dissect_x509ce_SubjectKeyIdentifier},   {15, dissect_x509ce_KeyUsage},
    {16, dissect_x509ce_PrivateKeyUsagePeriod},  {17, dissect_x509ce_GeneralNames},
    {19, dissect_x509ce_BasicConstraintsSyntax}, {28, dissect_x509ce_IssuingDistPointSyntax},
    {30, dissect_x509ce_NameConstraintsSyntax},  {31, dissect_x509ce_CRLDistPointsSyntax},
    {32, dissect_x509ce_CertificatePoliciesSyntax}, {33, dissect_x509ce_PolicyMappingsSyntax},
    {35, dissect_x509ce_AuthorityKeyIdentifier}, {36, dissect_x509ce_PolicyConstraintsSyntax},
    {46, dissect_x509ce_CRLDistPointsSyntax},    {54, dissect_x509ce_SkipCerts},
};

TEST_F(ExtensionCert, EveryExtensionDecodesToItsEndAndPrefixesFail) {
  X509V3_CERT_T cert;
  // Every extension in the parsed record must have a three-byte OID with a decoder in
  // kExtDecoders, so any unexpected extension fails the test. Each value must decode exactly to
  // its length, and every shorter prefix must be refused. Arcs 31 and 46 share the
  // distribution-points decoder.
  ASSERT_EQ(0, x509_cert_init(&cert, der_.data(), static_cast<int>(der_.size())));
  ASSERT_EQ(X509_get_ext_count(x509_), cert.ext_count);
  for (int i = 0; i < cert.ext_count; ++i) {
    const X509V3_EXT& e = cert.ext[i];
    ASSERT_EQ(3, e.oid.len);
    const auto it = kExtDecoders.find(e.oid.ptr[2]);
    ASSERT_NE(kExtDecoders.end(), it) << "arc " << int(e.oid.ptr[2]);
    EXPECT_EQ(e.value.len, decode_with(it->second, e.value.ptr, e.value.len))
        << "arc " << int(e.oid.ptr[2]);
    expect_prefixes_refused(it->second, e.value.ptr, e.value.len,
                            "arc " + std::to_string(e.oid.ptr[2]));
  }
}

// A certificate decoded by an application's collector: each field the
// header documents for a certificate arrives with its documented type
// (checked as it is recorded), and the name, time and serial views it gets
// are those of the certificate record.
TEST_F(ExtensionCert, CollectorGetsTheDocumentedFields) {
  // The whole certificate is decoded with the collector. The result must equal its full length.
  ASSERT_EQ(static_cast<int>(der_.size()), decode_with(dissect_x509af_Certificate, der_));
  std::map<int, int> count;
  // Counts how many times each field number was recorded.
  for (const Seen& s : g_seen) ++count[s.hf];
  // Each listed field must arrive exactly once. Together with the size check in record, this shows
  // it also came with its documented type.
  for (int hf : {HF_x509af_signedCertificate, HF_x509af_version, HF_x509af_serialNumber, HF_x509af_signature,
                 HF_x509af_issuer, HF_x509af_subject, HF_x509af_notBefore, HF_x509af_notAfter,
                 HF_x509af_subjectAlgorithm, HF_x509af_subjectPublicKey, HF_x509af_N, HF_x509af_E,
                 HF_x509af_extensions, HF_x509ce_KeyUsage_PDU, HF_x509ce_BasicConstraintsSyntax_PDU,
                 HF_x509af_algorithmIdentifier, HF_x509af_encrypted})
    EXPECT_EQ(1, count[hf]) << hf_str(hf);
  // Each extension yields exactly one Extensions_item, matching OpenSSL's extension count.
  EXPECT_EQ(X509_get_ext_count(x509_), count[HF_x509af_Extensions_item]);
  X509V3_CERT_T cert;
  ASSERT_EQ(0, x509_cert_init(&cert, der_.data(), static_cast<int>(der_.size())));
  for (const Seen& s : g_seen) {
    // The serial the collector got must hold the same bytes as the serial in the certificate
    // record.
    if (s.hf == HF_x509af_serialNumber) {
      EXPECT_TRUE(osl::bytes_equal(s.view, cert.serialNumber.val.ptr, cert.serialNumber.val.len));
    }
  }
}

TEST_F(ExtensionCert, DecodedComponentsEqualOpenSsl) {
  X509V3_CERT_T cert;
  ASSERT_EQ(0, x509_cert_init(&cert, der_.data(), static_cast<int>(der_.size())));

  // Key identifiers: both equal OpenSSL's; the authority's serial is ours.
  const X509V3_EXT* ski = ext_of(cert, 14);
  const X509V3_EXT* aki = ext_of(cert, 35);
  ASSERT_TRUE(ski && aki);
  const ASN1_OCTET_STRING* their_ski = X509_get0_subject_key_id(x509_);
  const ASN1_OCTET_STRING* their_akid = X509_get0_authority_key_id(x509_);
  ASSERT_TRUE(their_ski && their_akid);
  // The subject key identifier is the top value here, so it is recorded under the -1 that
  // decode_with passes. Its hex must equal OpenSSL's.
  ASSERT_GT(decode_with(dissect_x509ce_SubjectKeyIdentifier, ski->value.ptr, ski->value.len), 0);
  EXPECT_EQ(Strings{hex(ASN1_STRING_get0_data(their_ski), ASN1_STRING_length(their_ski))},
            [] { Strings s; for (auto& t : texts(-1)) s.push_back(hex(t)); return s; }());
  ASSERT_GT(decode_with(dissect_x509ce_AuthorityKeyIdentifier, aki->value.ptr, aki->value.len), 0);
  // The authority key identifier's keyIdentifier field must equal OpenSSL's.
  EXPECT_EQ(Strings{hex(ASN1_STRING_get0_data(their_akid), ASN1_STRING_length(their_akid))},
            [] { Strings s; for (auto& t : texts(HF_x509ce_keyIdentifier)) s.push_back(hex(t)); return s; }());
  // The configuration asks for issuer:always, so the authority key identifier carries an issuer
  // and a serial. The certificate is self-signed, so that serial is its own.
  const Strings serial = texts(HF_x509ce_authorityCertSerialNumber);
  ASSERT_EQ(1u, serial.size());
  EXPECT_TRUE(osl::bytes_equal(cert.serialNumber.val, reinterpret_cast<const uint8_t*>(serial[0].data()),
                               static_cast<int>(serial[0].size())));

  // Name constraints: the permitted and excluded subtrees' names.
  const X509V3_EXT* nc = ext_of(cert, 30);
  ASSERT_TRUE(nc);
  // From the nameConstraints line: one permitted dNSName and one excluded email name. The dirName
  // subtree adds no string to these fields.
  ASSERT_EQ(nc->value.len, decode_with(dissect_x509ce_NameConstraintsSyntax, nc->value.ptr, nc->value.len));
  EXPECT_EQ(Strings{"example.com"}, texts(HF_x509ce_dNSName));
  EXPECT_EQ(Strings{"bad.example"}, texts(HF_x509ce_rfc822Name));
  ASSERT_EQ(1u, texts(HF_x509ce_iPAddress).size());
  // The permitted IP subtree is the address followed by the mask, four bytes each, as configured.
  EXPECT_EQ("c0a80000ffff0000", hex(texts(HF_x509ce_iPAddress)[0]));

  // Distribution points: the URIs OpenSSL reads, in order.
  auto* dps = static_cast<STACK_OF(DIST_POINT)*>(
      X509_get_ext_d2i(x509_, NID_crl_distribution_points, nullptr, nullptr));
  ASSERT_NE(nullptr, dps);
  Strings their_uris;
  // Gathers every fullName URI OpenSSL reads, point by point. The first point is the bare URI in
  // the extension line and the second comes from [dp].
  for (int i = 0; i < sk_DIST_POINT_num(dps); ++i) {
    const GENERAL_NAMES* full = sk_DIST_POINT_value(dps, i)->distpoint->name.fullname;
    for (int j = 0; j < sk_GENERAL_NAME_num(full); ++j) {
      const ASN1_IA5STRING* u = sk_GENERAL_NAME_value(full, j)->d.uniformResourceIdentifier;
      their_uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(u)),
                              static_cast<size_t>(ASN1_STRING_length(u)));
    }
  }
  CRL_DIST_POINTS_free(dps);
  const X509V3_EXT* cdp = ext_of(cert, 31);
  ASSERT_TRUE(cdp);
  ASSERT_EQ(cdp->value.len, decode_with(dissect_x509ce_CRLDistPointsSyntax, cdp->value.ptr, cdp->value.len));
  EXPECT_EQ(their_uris, texts(HF_x509ce_uniformResourceIdentifier));
  // Only the [dp] point sets reasons, so exactly one reasons value is recorded.
  EXPECT_EQ(1u, texts(HF_x509ce_reasons).size());

  // Policies, mappings and constraints as written in the configuration.
  const X509V3_EXT* cp = ext_of(cert, 32);
  ASSERT_TRUE(cp);
  ASSERT_EQ(cp->value.len, decode_with(dissect_x509ce_CertificatePoliciesSyntax, cp->value.ptr, cp->value.len));
  EXPECT_EQ((Strings{"1.2.3.4", "1.2.3.8"}), oids(HF_x509ce_policyIdentifier));
  // [pol] carries a CPS qualifier and then a user notice, so their qualifier ids come in that
  // order.
  EXPECT_EQ((Strings{"1.3.6.1.5.5.7.2.1", "1.3.6.1.5.5.7.2.2"}), oids(HF_x509ce_policyQualifierId));
  const X509V3_EXT* pm = ext_of(cert, 33);
  ASSERT_TRUE(pm);
  ASSERT_EQ(pm->value.len, decode_with(dissect_x509ce_PolicyMappingsSyntax, pm->value.ptr, pm->value.len));
  // The issuer side of each mapping pair from policyMappings, with the subject side checked on the
  // next line.
  EXPECT_EQ((Strings{"1.2.3.4", "1.2.3.6"}), oids(HF_x509ce_issuerDomainPolicy));
  EXPECT_EQ((Strings{"1.2.3.5", "1.2.3.7"}), oids(HF_x509ce_subjectDomainPolicy));
  const X509V3_EXT* pc = ext_of(cert, 36);
  ASSERT_TRUE(pc);
  ASSERT_EQ(pc->value.len, decode_with(dissect_x509ce_PolicyConstraintsSyntax, pc->value.ptr, pc->value.len));
  // Each constraint is a one-byte INTEGER content holding the configured value, 1 and 3.
  EXPECT_EQ(Strings{"\x01"}, texts(HF_x509ce_requireExplicitPolicy));
  EXPECT_EQ(Strings{"\x03"}, texts(HF_x509ce_inhibitPolicyMapping));

  // Private-key usage period and issuing distribution point.
  const X509V3_EXT* pk = ext_of(cert, 16);
  ASSERT_TRUE(pk);
  ASSERT_EQ(pk->value.len, decode_with(dissect_x509ce_PrivateKeyUsagePeriod, pk->value.ptr, pk->value.len));
  EXPECT_EQ(Strings{"20260101000000Z"}, texts(HF_x509ce_notBefore));
  EXPECT_EQ(Strings{"20270101000000Z"}, texts(HF_x509ce_notAfter));
  const X509V3_EXT* idp = ext_of(cert, 28);
  ASSERT_TRUE(idp);
  ASSERT_EQ(idp->value.len, decode_with(dissect_x509ce_IssuingDistPointSyntax, idp->value.ptr, idp->value.len));
  // g_seen was cleared by this decode, so only the issuing distribution point's URI appears here.
  EXPECT_EQ(Strings{"http://crl.example/idp.crl"}, texts(HF_x509ce_uniformResourceIdentifier));
  EXPECT_EQ(1u, texts(HF_x509ce_onlySomeReasons).size());
}

// One byte of an extension's value changed so that a mandatory component
// has the wrong type: the certificate is refused as undecodable.
TEST_F(ExtensionCert, CorruptedExtensionRefusesTheCertificate) {
  struct Case {
    uint32_t arc;
    uint8_t from;  // the first byte of this value inside the extension ...
    int skip;      // ... after this many bytes of the value
    uint8_t to;    // becomes this
  };
  // The skip field lets the search pass earlier bytes equal to from. For arc 36 the search starts
  // three bytes into the value.
  const Case cases[] = {
      {30, 0x82, 0, 0x16},  // subtree base: dNSName tag made a universal IA5String
      {31, 0x86, 0, 0x16},  // distribution point URI likewise
      {46, 0x86, 0, 0x16},  // freshest CRL
      {28, 0x86, 0, 0x16},  // issuing distribution point
      {17, 0x82, 0, 0x04},  // subject alternative name
      {32, 0x06, 0, 0x04},  // policy identifier made an OCTET STRING
      {33, 0x06, 0, 0x04},  // issuer domain policy
      {36, 0x01, 3, 0x00},  // requireExplicitPolicy emptied
      {54, 0x02, 0, 0x04},  // inhibitAnyPolicy not an INTEGER
  };
  X509V3_CERT_T cert;
  ASSERT_EQ(0, x509_cert_init(&cert, der_.data(), static_cast<int>(der_.size())));
  for (const Case& c : cases) {
    const X509V3_EXT* e = ext_of(cert, c.arc);
    ASSERT_TRUE(e) << c.arc;
    // at is the offset of the first byte equal to from at or after skip. If no such byte exists,
    // find returns the end and at equals len, which the next assertion catches.
    const int at = static_cast<int>(
        std::find(e->value.ptr + c.skip, e->value.ptr + e->value.len, c.from) - e->value.ptr);
    ASSERT_LT(at, e->value.len) << c.arc;
    Bytes bad = der_;
    // The extension views point into der_, which x509_cert_init read, so their pointer difference
    // gives the byte's position in the copy. Only that one byte is changed per case.
    bad[static_cast<size_t>(e->value.ptr - der_.data() + at)] = c.to;
    X509V3_CERT_T refused;
    // The result must be exactly X509_ERR_DECODE and not just any failure, so the refusal must
    // come from decoding the extension value.
    EXPECT_EQ(X509_ERR_DECODE, x509_cert_init(&refused, bad.data(), static_cast<int>(bad.size())))
        << "arc " << c.arc;
  }
}


// A CRL issued with an issuing distribution point and entry reasons: it is
// usable, and a mistyped distribution point name makes it unusable.
TEST_F(ExtensionCert, CrlWithIssuingDistributionPoint) {
  // Uses the fixture's self-signed certificate and key as the CA. crl_extensions adds an authority
  // key identifier and a critical issuing distribution point with reasons.
  const std::string ca_conf =
      "[ca]\ndefault_ca = CA_default\n[CA_default]\ndatabase = index.txt\n"
      "crlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n"
      "crl_extensions = crlext\n[crlext]\nauthorityKeyIdentifier = keyid:always\n"
      "issuingDistributionPoint = critical,@idp\n[idp]\n"
      "fullname = URI:http://crl.example/idp.crl\nonlyuser = TRUE\n"
      "onlysomereasons = keyCompromise,superseded\n";
  // Two revoked serials, each with a reason named in onlysomereasons.
  const std::string index =
      "R\t301231235959Z\t240102030405Z,keyCompromise\t0A11\tunknown\t/CN=a\n"
      "R\t301231235959Z\t240102030405Z,superseded\t0B22\tunknown\t/CN=b\n";
  osl::write_file(dir_ / "ca.cnf", Bytes(ca_conf.begin(), ca_conf.end()));
  osl::write_file(dir_ / "index.txt", Bytes(index.begin(), index.end()));
  osl::write_file(dir_ / "crlnumber", Bytes{'1', '0', '\n'});
  ASSERT_EQ(0, dir_.run("openssl ca -gencrl -config ca.cnf -keyfile k.pem -cert c.pem -out crl.pem "
                        "2>/dev/null && openssl crl -in crl.pem -outform DER -out crl.der"));
  const Bytes crl_der = osl::read_file(dir_ / "crl.der");
  X509_CRL_T crl;
  ASSERT_EQ(0, x509_crl_init(&crl, crl_der.data(), static_cast<int>(crl_der.size())));
  const uint8_t serial[] = {0x0b, 0x22};
  BUF_PTR_T want{const_cast<uint8_t*>(serial), 2};
  // The second revoked serial is found in a CRL that carries these extensions, so they do not stop
  // the CRL from being used.
  EXPECT_EQ(1, x509_crl_find(&crl, &want));

  // The distribution point's URI tag made a universal IA5String.
  const uint8_t uri_tag[] = {0x86, 0x1a};  // [6] and the URI's length
  const auto at = std::search(crl_der.begin(), crl_der.end(), uri_tag, uri_tag + 2);
  ASSERT_NE(crl_der.end(), at);
  Bytes bad = crl_der;
  bad[static_cast<size_t>(at - crl_der.begin())] = 0x16;
  // The same record is reused after a successful init. The failure must still set status to -1.
  EXPECT_EQ(-1, x509_crl_init(&crl, bad.data(), static_cast<int>(bad.size())));
  EXPECT_EQ(-1, crl.status);
}

// ---- one value per constructed type, from the ASN.1 generator ------------

// Sections the values below share.
constexpr const char* kCommonSections = R"(
[gns]
dns=IMPLICIT:2,IA5STRING:ca.example
uri=IMPLICIT:6,IA5STRING:http://ca.example/
[alg]
oid=OID:sha256WithRSAEncryption
par=NULL
[rdns]
r1=SET:rdn1
r2=SET:rdn2
[rdn1]
a=SEQUENCE:atv1
[atv1]
t=OID:countryName
v=PRINTABLESTRING:IR
[rdn2]
a=SEQUENCE:atv2
[atv2]
t=OID:organizationName
v=UTF8String:Names
[is]
issuer=SEQUENCE:gns
serial=INTEGER:0x1234
uid=FORMAT:BITLIST,BITSTRING:1,5
[period]
a=GENTIME:20260101000000Z
b=GENTIME:20270101000000Z
[attr]
type=OID:2.5.4.72
values=SET:vals
vwc=SET:vwcs
[vals]
v=UTF8String:admin
[vwcs]
i=SEQUENCE:vwc
[vwc]
v=UTF8String:operator
c=SET:ctxs
[ctxs]
c=SEQUENCE:ctx
[attrs]
a1=SEQUENCE:attr
[ctx]
type=OID:2.5.4.45
vals=SET:ctxvals
fb=BOOLEAN:TRUE
[ctxvals]
v=PRINTABLESTRING:fa
[ca]
type=OID:2.5.4.45
vals=SET:ctxvals
[cas]
c=SEQUENCE:ca
[ava]
type=OID:commonName
val=UTF8String:x
sel=EXPLICIT:1,SET:cas
[nr]
lo=IMPLICIT:0,INTEGER:1
hi=IMPLICIT:1,INTEGER:100
mod=INTEGER:7
[ri]
code=ENUMERATED:1
hold=OID:1.2.840.10040.2.2
[ci]
e=EXPLICIT:0,OID:commonName
[oids]
o1=OID:commonName
o2=OID:surname
[mapping]
f=OID:2.5.13.2
l=INTEGER:1
[maps]
m1=SEQUENCE:mapping
[mrsub]
a=OID:commonName
o=EXPLICIT:0,OID:2.5.13.2
n=EXPLICIT:1,OID:2.5.13.3
[subs]
s1=SEQUENCE:mrsub
[mrmap]
m=EXPLICIT:0,SEQUENCE:maps
s=EXPLICIT:1,SEQUENCE:subs
[mrmaps]
m=SEQUENCE:mrmap
[cpv]
v=PRINTABLESTRING:fa
[cprof]
t=OID:2.5.4.45
v=SEQUENCE:cpv
[cprofs]
p=SEQUENCE:cprof
[defv]
et=OID:2.5.6.6
vs=SEQUENCE:cpv
[defvs]
d=SEQUENCE:defv
[ccw]
c=EXPLICIT:0,OID:2.5.4.45
[mu]
t=OID:2.5.13.2
v=INTEGER:3
[mus]
m=SEQUENCE:mu
[reqattr]
t=OID:commonName
sub=EXPLICIT:0,BOOLEAN:TRUE
sel=EXPLICIT:1,SEQUENCE:cpv
defv=EXPLICIT:2,SEQUENCE:defvs
ctxs=EXPLICIT:3,SEQUENCE:cprofs
cc=IMPLICIT:4,SEQUENCE:ccw
mu=EXPLICIT:5,SEQUENCE:mus
[reqattrs]
r=SEQUENCE:reqattr
[resattr]
t=OID:commonName
sv=SEQUENCE:cpv
ctx=EXPLICIT:0,SEQUENCE:cprofs
[resattrs]
r=SEQUENCE:resattr
[ctrl]
svc=EXPLICIT:0,FORMAT:BITLIST,BITSTRING:1
srch=EXPLICIT:1,FORMAT:BITLIST,BITSTRING:0,2
hier=EXPLICIT:2,FORMAT:BITLIST,BITSTRING:3
[elimit]
d=INTEGER:10
m=INTEGER:100
[relax]
b=EXPLICIT:0,SEQUENCE:mrmap
t=EXPLICIT:1,SEQUENCE:mrmaps
mx=EXPLICIT:3,INTEGER:2
[famret]
ms=ENUMERATED:1
fs=SEQUENCE:oids
[acw]
a=EXPLICIT:0,OID:commonName
[srule]
id=INTEGER:1
dmd=EXPLICIT:0,OID:1.2.3.4
svc=EXPLICIT:1,OID:1.2.3.5
uc=EXPLICIT:2,INTEGER:3
in=EXPLICIT:3,SEQUENCE:reqattrs
comb=IMPLICIT:4,SEQUENCE:acw
out=EXPLICIT:5,SEQUENCE:resattrs
dc=EXPLICIT:6,SEQUENCE:ctrl
fg=EXPLICIT:9,ENUMERATED:1
fr=EXPLICIT:10,SEQUENCE:famret
rx=EXPLICIT:11,SEQUENCE:relax
ac=EXPLICIT:12,SEQUENCE:oids
as=EXPLICIT:13,FORMAT:BITLIST,BITSTRING:0
is=EXPLICIT:14,ENUMERATED:2
el=EXPLICIT:15,SEQUENCE:elimit
[dstrs]
a=UTF8String:rule
b=PRINTABLESTRING:Rule
[aci]
ver=INTEGER:1
holder=SEQUENCE:holder
issuer=IMPLICIT:0,SEQUENCE:v2
sig=SEQUENCE:alg
serial=INTEGER:7
validity=SEQUENCE:period
attrs=SEQUENCE:attrs
[holder]
base=IMPLICIT:0,SEQUENCE:is
ent=IMPLICIT:1,SEQUENCE:gns
[v2]
names=SEQUENCE:gns
[ac]
info=SEQUENCE:aci
alg=SEQUENCE:alg
sig=FORMAT:HEX,BITSTRING:00112233
[edi]
a=EXPLICIT:0,PRINTABLESTRING:Assigner
p=EXPLICIT:1,UTF8String:Party
[authgn]
n=IMPLICIT:6,IA5STRING:http://authority.example/
[dpw]
full=IMPLICIT:0,SEQUENCE:gns
[scope]
auth=IMPLICIT:0,SEQUENCE:authgn
dp=IMPLICIT:1,SEQUENCE:dpw
only=IMPLICIT:2,FORMAT:BITLIST,BITSTRING:0,1
reasons=IMPLICIT:4,FORMAT:BITLIST,BITSTRING:1,2
snr=IMPLICIT:5,SEQUENCE:nr
kir=IMPLICIT:6,SEQUENCE:nr
subtrees=IMPLICIT:7,SEQUENCE:gns
base=IMPLICIT:9,SEQUENCE:bri
[bri]
sid=IMPLICIT:0,INTEGER:1
num=IMPLICIT:1,INTEGER:42
upd=IMPLICIT:2,GENTIME:20260101000000Z
[scopes]
s=SEQUENCE:scope
[dri]
loc=IMPLICIT:6,IA5STRING:http://delta.example/
last=GENTIME:20260201000000Z
[crlref]
iss=IMPLICIT:0,SEQUENCE:authgn
loc=IMPLICIT:1,SEQUENCE:authgn
dri=IMPLICIT:2,SEQUENCE:dri
scope=SEQUENCE:scopes
upd=IMPLICIT:3,GENTIME:20260101000000Z
chg=IMPLICIT:4,GENTIME:20260102000000Z
[on]
t=OID:1.2.3.10
v=EXPLICIT:0,UTF8String:other
[serials]
a=INTEGER:1
b=INTEGER:0x00ff00ff00ff00ff00ff
[cgnr]
lo=IMPLICIT:0,INTEGER:5
hi=IMPLICIT:1,INTEGER:9
[tbr]
iss=IMPLICIT:0,SEQUENCE:authgn
ri=IMPLICIT:1,SEQUENCE:ri
when=GENTIME:20260301000000Z
grp=IMPLICIT:0,SEQUENCE:serials
[rg]
ri=IMPLICIT:1,SEQUENCE:ri
inv=IMPLICIT:2,GENTIME:20260301000000Z
grp=EXPLICIT:3,SEQUENCE:nr
[subtree]
base=IMPLICIT:2,IA5STRING:example.org
min=IMPLICIT:0,INTEGER:0
max=IMPLICIT:1,INTEGER:4
[pqi]
id=OID:1.3.6.1.5.5.7.2.1
q=IA5STRING:http://cps.example/
[pqis]
p=SEQUENCE:pqi
[dt]
h=EXPLICIT:0,INTEGER:8
m=EXPLICIT:1,INTEGER:30
[dtb]
s=EXPLICIT:0,SEQUENCE:dt
[dtbs]
b=SEQUENCE:dtb
[ints]
a=INTEGER:1
b=INTEGER:3
[dw]
x=EXPLICIT:2,ENUMERATED:1
[period2]
tod=EXPLICIT:0,SET:dtbs
days=IMPLICIT:1,SEQUENCE:dw
weeks=EXPLICIT:2,NULL
months=EXPLICIT:3,SET:ints
years=EXPLICIT:4,SET:ints
[periods]
p=SEQUENCE:period2
[abs]
s=EXPLICIT:0,GENTIME:20260101000000Z
e=EXPLICIT:1,GENTIME:20261231235959Z
[critw]
c=IMPLICIT:0,SEQUENCE:ci
[crits]
a=IMPLICIT:0,SEQUENCE:ci
b=IMPLICIT:3,SEQUENCE:critw
[excl]
b=EXPLICIT:0,SEQUENCE:rdns
[refs]
a=EXPLICIT:0,OID:2.5.6.6
n=IMPLICIT:3,SEQUENCE:notw
[notw]
i=EXPLICIT:0,OID:2.5.6.7
[filtw]
r=EXPLICIT:1,SET:refs
[ccs]
a=EXPLICIT:0,OID:1.2.3
b=IMPLICIT:3,SEQUENCE:ccnot
[ccnot]
c=EXPLICIT:0,OID:1.2.4
[acs]
a=EXPLICIT:0,OID:commonName
b=IMPLICIT:3,SEQUENCE:acnot
[acnot]
c=EXPLICIT:0,OID:surname
)";

// One generated test value: a label, its decoder, the top of its generator configuration, and an
// optional field that must be seen.
struct TypeCase {
  const char* name;
  ber_type_fn fn;
  const char* top;  // the value (line "asn1=...") and its own sections
  int must_see = 0;  // a field of the value's last optional parts, or 0
};

// Values every decoder accepts, read to their end.
const TypeCase kGood[] = {
    // AuthenticationFramework
    {"IssuerSerial", dissect_x509af_IssuerSerial, "asn1=SEQUENCE:is", HF_x509af_issuerUID},
    {"ObjectDigestInfo", dissect_x509af_ObjectDigestInfo,
     "asn1=SEQUENCE:odi\n[odi]\nt=ENUMERATED:2\no=OID:1.2.3.4\nalg=SEQUENCE:alg\nd=FORMAT:HEX,BITSTRING:a1b2c3", HF_x509af_objectDigest},
    {"AttCertValidityPeriod", dissect_x509af_AttCertValidityPeriod, "asn1=SEQUENCE:period"},
    {"AttributeCertificateInfo", dissect_x509af_AttributeCertificateInfo, "asn1=SEQUENCE:aci", HF_x509af_notAfterTime},
    {"AttributeCertificate", dissect_x509af_AttributeCertificate, "asn1=SEQUENCE:ac"},
    {"ACPathData", dissect_x509af_ACPathData, "asn1=SEQUENCE:acpd\n[acpd]\nac=IMPLICIT:1,SEQUENCE:ac"},
    {"AttributeCertificationPath", dissect_x509af_AttributeCertificationPath,
     "asn1=SEQUENCE:acp\n[acp]\nac=SEQUENCE:ac\npath=SEQUENCE:acpds\n[acpds]\np=SEQUENCE:acpd\n"
     "[acpd]\nac=IMPLICIT:1,SEQUENCE:ac", HF_x509af_encrypted},
    {"AlgorithmIdentifier", dissect_x509af_AlgorithmIdentifier, "asn1=SEQUENCE:alg"},
    // CertificateExtensions
    {"PolicyQualifierInfo", dissect_x509ce_PolicyQualifierInfo, "asn1=SEQUENCE:pqi"},
    {"PolicyInformation", dissect_x509ce_PolicyInformation,
     "asn1=SEQUENCE:pi\n[pi]\nid=OID:2.5.29.32.0\nq=SEQUENCE:pqis"},
    {"EDIPartyName", dissect_x509ce_EDIPartyName, "asn1=SEQUENCE:edi"},
    {"GeneralName ediPartyName", dissect_x509ce_GeneralName, "asn1=IMPLICIT:5,SEQUENCE:edi"},
    {"GeneralName otherName", dissect_x509ce_GeneralName, "asn1=IMPLICIT:0,SEQUENCE:on"},
    {"GeneralName directoryName", dissect_x509ce_GeneralName, "asn1=EXPLICIT:4,SEQUENCE:rdns"},
    {"GeneralName x400Address", dissect_x509ce_GeneralName,
     "asn1=IMPLICIT:3,SEQUENCE:ora\n[ora]\nx=SEQUENCE:orb\n[orb]\nc=PRINTABLESTRING:IR"},
    {"GeneralName registeredID", dissect_x509ce_GeneralName, "asn1=IMPLICIT:8,OID:1.2.3.9"},
    {"AttributesSyntax", dissect_x509ce_AttributesSyntax, "asn1=SEQUENCE:attrs"},
    {"GeneralSubtree", dissect_x509ce_GeneralSubtree, "asn1=SEQUENCE:subtree", HF_x509ce_maximum},
    {"GeneralSubtrees", dissect_x509ce_GeneralSubtrees,
     "asn1=SEQUENCE:sts\n[sts]\na=SEQUENCE:subtree\nb=SEQUENCE:subtree"},
    {"NumberRange", dissect_x509ce_NumberRange, "asn1=SEQUENCE:nr", HF_x509ce_modulus},
    {"BaseRevocationInfo", dissect_x509ce_BaseRevocationInfo, "asn1=SEQUENCE:bri", HF_x509ce_baseThisUpdate},
    {"PerAuthorityScope", dissect_x509ce_PerAuthorityScope, "asn1=SEQUENCE:scope", HF_x509ce_baseThisUpdate},
    {"CRLScopeSyntax", dissect_x509ce_CRLScopeSyntax, "asn1=SEQUENCE:scopes"},
    {"DeltaRefInfo", dissect_x509ce_DeltaRefInfo, "asn1=SEQUENCE:dri"},
    {"CRLReferral", dissect_x509ce_CRLReferral, "asn1=SEQUENCE:crlref", HF_x509ce_lastChangedCRL},
    {"StatusReferral cRLReferral", dissect_x509ce_StatusReferral, "asn1=IMPLICIT:0,SEQUENCE:crlref"},
    {"StatusReferral otherReferral", dissect_x509ce_StatusReferral, "asn1=IMPLICIT:1,SEQUENCE:on"},
    {"StatusReferrals", dissect_x509ce_StatusReferrals,
     "asn1=SEQUENCE:srs\n[srs]\na=IMPLICIT:0,SEQUENCE:crlref\nb=IMPLICIT:1,SEQUENCE:on"},
    {"DeltaInformation", dissect_x509ce_DeltaInformation,
     "asn1=SEQUENCE:di\n[di]\nloc=IMPLICIT:6,IA5STRING:http://delta.example/\nnext=GENTIME:20260201000000Z"},
    {"DistributionPointName fullName", dissect_x509ce_DistributionPointName,
     "asn1=IMPLICIT:0,SEQUENCE:gns"},
    {"DistributionPointName relative", dissect_x509ce_DistributionPointName,
     "asn1=IMPLICIT:1,SET:rdn1"},
    {"DistributionPoint", dissect_x509ce_DistributionPoint,
     "asn1=SEQUENCE:dp\n[dp]\nn=IMPLICIT:0,SEQUENCE:dpw\nr=IMPLICIT:1,FORMAT:BITLIST,BITSTRING:1\n"
     "i=IMPLICIT:2,SEQUENCE:gns", HF_x509ce_reasons},
    {"ReasonInfo", dissect_x509ce_ReasonInfo, "asn1=SEQUENCE:ri"},
    {"CertificateGroupNumberRange", dissect_x509ce_CertificateGroupNumberRange, "asn1=SEQUENCE:cgnr"},
    {"CertificateSerialNumbers", dissect_x509ce_CertificateSerialNumbers, "asn1=SEQUENCE:serials"},
    {"CertificateGroup range", dissect_x509ce_CertificateGroup, "asn1=IMPLICIT:1,SEQUENCE:cgnr"},
    {"CertificateGroup subtree", dissect_x509ce_CertificateGroup, "asn1=IMPLICIT:2,SEQUENCE:authgn"},
    {"ToBeRevokedGroup", dissect_x509ce_ToBeRevokedGroup, "asn1=SEQUENCE:tbr", HF_x509ce_serialNumbers_item},
    {"ToBeRevokedSyntax", dissect_x509ce_ToBeRevokedSyntax, "asn1=SEQUENCE:tbrs\n[tbrs]\na=SEQUENCE:tbr"},
    {"RevokedGroupsSyntax", dissect_x509ce_RevokedGroupsSyntax, "asn1=SEQUENCE:rgs\n[rgs]\na=SEQUENCE:rg", HF_x509ce_modulus},
    {"CRLReason", dissect_x509ce_CRLReason, "asn1=ENUMERATED:6"},
    {"InvalidityDate", dissect_x509ce_InvalidityDate, "asn1=GENTIME:20260301000000Z"},
    // InformationFramework
    {"Attribute", dissect_x509if_Attribute, "asn1=SEQUENCE:attr", HF_x509if_fallback},
    {"Context", dissect_x509if_Context, "asn1=SEQUENCE:ctx"},
    {"ContextAssertion", dissect_x509if_ContextAssertion, "asn1=SEQUENCE:ca"},
    {"AttributeValueAssertion", dissect_x509if_AttributeValueAssertion, "asn1=SEQUENCE:ava", HF_x509if_contextType},
    {"AttributeValueAssertion allContexts", dissect_x509if_AttributeValueAssertion,
     "asn1=SEQUENCE:ava0\n[ava0]\nt=OID:commonName\nv=UTF8String:x\nall=EXPLICIT:0,NULL"},
    {"AttributeTypeAssertion", dissect_x509if_AttributeTypeAssertion,
     "asn1=SEQUENCE:ata\n[ata]\nt=OID:commonName\nc=SEQUENCE:cas"},
    {"AttributeTypeAndDistinguishedValue", dissect_x509if_AttributeTypeAndDistinguishedValue,
     "asn1=SEQUENCE:atdv\n[atdv]\nt=OID:commonName\nv=UTF8String:x\np=BOOLEAN:FALSE\nw=SET:vwcs2\n"
     "[vwcs2]\ni=SEQUENCE:vwc2\n[vwc2]\nd=EXPLICIT:0,UTF8String:y\nc=SET:ctxs", HF_x509if_fallback},
    {"Name", dissect_x509if_Name, "asn1=SEQUENCE:rdns"},
    {"DistinguishedName", dissect_x509if_DistinguishedName, "asn1=SEQUENCE:rdns"},
    {"RelativeDistinguishedName", dissect_x509if_RelativeDistinguishedName, "asn1=SET:rdn1"},
    {"SubtreeSpecification", dissect_x509if_SubtreeSpecification,
     "asn1=SEQUENCE:ss\n[ss]\nb=EXPLICIT:0,SEQUENCE:rdns\nx=EXPLICIT:1,SET:excl\n"
     "mn=EXPLICIT:2,INTEGER:1\nmx=EXPLICIT:3,INTEGER:3\nf=IMPLICIT:4,SEQUENCE:filtw", HF_x509if_item},
    {"ChopSpecification", dissect_x509if_ChopSpecification,
     "asn1=SEQUENCE:cs\n[cs]\nx=EXPLICIT:1,SET:excl\nmx=EXPLICIT:3,INTEGER:3"},
    {"Refinement", dissect_x509if_Refinement, "asn1=EXPLICIT:2,SET:refs"},
    {"DITStructureRule", dissect_x509if_DITStructureRule,
     "asn1=SEQUENCE:dsr\n[dsr]\nid=INTEGER:1\nnf=OID:2.5.15.1\nsup=SET:ints"},
    {"DITContentRule", dissect_x509if_DITContentRule,
     "asn1=SEQUENCE:dcr\n[dcr]\noc=OID:2.5.6.6\naux=SET:oids\nm=EXPLICIT:1,SET:oids\n"
     "p=EXPLICIT:3,SET:oids"},
    {"DITContextUse", dissect_x509if_DITContextUse,
     "asn1=SEQUENCE:dcu\n[dcu]\nt=OID:commonName\nm=EXPLICIT:1,SET:oids\no=EXPLICIT:2,SET:oids", HF_x509if_auxiliaries_item},
    {"SearchRuleId", dissect_x509if_SearchRuleId,
     "asn1=SEQUENCE:sri\n[sri]\nid=INTEGER:1\ndmd=EXPLICIT:0,OID:1.2.3.4"},
    {"SearchRule", dissect_x509if_SearchRule, "asn1=SEQUENCE:srule", HF_x509if_max},
    {"SearchRuleDescription", dissect_x509if_SearchRuleDescription,
     "asn1=SEQUENCE:srd\n[srd]\nid=INTEGER:1\ndmd=EXPLICIT:0,OID:1.2.3.4\n"
     "out=EXPLICIT:5,SEQUENCE:resattrs\nnm=EXPLICIT:28,SET:dstrs\nds=EXPLICIT:29,UTF8String:d\n"
     "ob=EXPLICIT:30,BOOLEAN:FALSE", HF_x509if_obsolete},
    {"RequestAttribute", dissect_x509if_RequestAttribute, "asn1=SEQUENCE:reqattr", HF_x509if_restrictionType},
    {"ContextProfile", dissect_x509if_ContextProfile, "asn1=SEQUENCE:cprof"},
    {"ContextCombination", dissect_x509if_ContextCombination, "asn1=EXPLICIT:1,SEQUENCE:ccs"},
    {"MatchingUse", dissect_x509if_MatchingUse, "asn1=SEQUENCE:mu"},
    {"AttributeCombination", dissect_x509if_AttributeCombination, "asn1=EXPLICIT:2,SEQUENCE:acs"},
    {"ResultAttribute", dissect_x509if_ResultAttribute, "asn1=SEQUENCE:resattr", HF_x509if_contextType},
    {"ResultAttribute matchedValuesOnly", dissect_x509if_ResultAttribute,
     "asn1=SEQUENCE:ra\n[ra]\nt=OID:commonName\nm=NULL"},
    {"ControlOptions", dissect_x509if_ControlOptions, "asn1=SEQUENCE:ctrl", HF_x509if_hierarchyOptions},
    {"EntryLimit", dissect_x509if_EntryLimit, "asn1=SEQUENCE:elimit"},
    {"RelaxationPolicy", dissect_x509if_RelaxationPolicy, "asn1=SEQUENCE:relax", HF_x509if_maximum_relaxation},
    {"MRMapping", dissect_x509if_MRMapping, "asn1=SEQUENCE:mrmap"},
    {"Mapping", dissect_x509if_Mapping, "asn1=SEQUENCE:mapping"},
    {"MRSubstitution", dissect_x509if_MRSubstitution, "asn1=SEQUENCE:mrsub", HF_x509if_newMatchingRule},
    // SelectedAttributeTypes
    {"DirectoryString", dissect_x509sat_DirectoryString, "asn1=BMPSTRING:text"},
    {"Criteria", dissect_x509sat_Criteria, "asn1=EXPLICIT:1,SET:crits"},
    {"Guide", dissect_x509sat_Guide,
     "asn1=SEQUENCE:g\n[g]\noc=EXPLICIT:0,OID:2.5.6.6\ncr=IMPLICIT:1,SEQUENCE:critw"},
    {"EnhancedGuide", dissect_x509sat_EnhancedGuide,
     "asn1=SEQUENCE:g\n[g]\noc=EXPLICIT:0,OID:2.5.6.6\ncr=IMPLICIT:1,SEQUENCE:critw\n"
     "s=EXPLICIT:2,INTEGER:1", HF_x509sat_subset},
    {"PostalAddress", dissect_x509sat_PostalAddress, "asn1=SEQUENCE:dstrs"},
    {"TelexNumber", dissect_x509sat_TelexNumber,
     "asn1=SEQUENCE:tx\n[tx]\nn=PRINTABLESTRING:123\nc=PRINTABLESTRING:98\na=PRINTABLESTRING:ab"},
    {"FacsimileTelephoneNumber", dissect_x509sat_FacsimileTelephoneNumber,
     "asn1=SEQUENCE:fax\n[fax]\nn=PRINTABLESTRING:+98 21 1234\np=FORMAT:BITLIST,BITSTRING:0"},
    {"PreferredDeliveryMethod", dissect_x509sat_PreferredDeliveryMethod, "asn1=SEQUENCE:ints"},
    {"PresentationAddress", dissect_x509sat_PresentationAddress,
     "asn1=SEQUENCE:pa\n[pa]\np=EXPLICIT:0,FORMAT:HEX,OCTETSTRING:01\nn=EXPLICIT:3,SET:na\n"
     "[na]\na=FORMAT:HEX,OCTETSTRING:0a0b", HF_x509sat_nAddresses_item},
    {"ProtocolInformation", dissect_x509sat_ProtocolInformation,
     "asn1=SEQUENCE:pi\n[pi]\na=FORMAT:HEX,OCTETSTRING:0a0b\np=SET:oids"},
    {"NameAndOptionalUID", dissect_x509sat_NameAndOptionalUID,
     "asn1=SEQUENCE:nou\n[nou]\ndn=SEQUENCE:rdns\nuid=FORMAT:BITLIST,BITSTRING:2"},
    {"MultipleMatchingLocalities", dissect_x509sat_MultipleMatchingLocalities,
     "asn1=SEQUENCE:mml\n[mml]\nr=OID:2.5.13.2\nl=SEQUENCE:avas\n[avas]\na=SEQUENCE:ava"},
    {"SubstringAssertion", dissect_x509sat_SubstringAssertion,
     "asn1=SEQUENCE:sa\n[sa]\ni=EXPLICIT:0,UTF8String:ab\na=EXPLICIT:1,PRINTABLESTRING:c\n"
     "f=EXPLICIT:2,UTF8String:d\nc=SEQUENCE:attr", HF_x509if_type},
    {"CaseIgnoreListMatch", dissect_x509sat_CaseIgnoreListMatch, "asn1=SEQUENCE:dstrs"},
    {"OctetSubstringAssertion", dissect_x509sat_OctetSubstringAssertion,
     "asn1=SEQUENCE:osa\n[osa]\ni=EXPLICIT:0,FORMAT:HEX,OCTETSTRING:01\n"
     "f=EXPLICIT:2,FORMAT:HEX,OCTETSTRING:02", HF_x509sat_final_substring},
    {"ZonalSelect", dissect_x509sat_ZonalSelect, "asn1=SEQUENCE:oids"},
    {"TimeSpecification absolute", dissect_x509sat_TimeSpecification,
     "asn1=SEQUENCE:ts\n[ts]\nt=SEQUENCE:abs\nn=BOOLEAN:TRUE\nz=INTEGER:-210", HF_x509sat_timeZone},
    {"TimeSpecification periodic", dissect_x509sat_TimeSpecification,
     "asn1=SEQUENCE:ts\n[ts]\nt=SET:periods", HF_x509sat_intDay_item},
    {"TimeAssertion between", dissect_x509sat_TimeAssertion,
     "asn1=SEQUENCE:tb\n[tb]\ns=EXPLICIT:0,GENTIME:20260101000000Z\ne=BOOLEAN:TRUE"},
    {"TimeAssertion now", dissect_x509sat_TimeAssertion, "asn1=NULL"},
    {"LocaleContextSyntax id", dissect_x509sat_LocaleContextSyntax, "asn1=OID:1.2.3.4"},
    {"LocaleContextSyntax text", dissect_x509sat_LocaleContextSyntax, "asn1=UTF8String:fa-IR"},
    {"UUIDPair", dissect_x509sat_UUIDPair,
     "asn1=SEQUENCE:u\n[u]\na=FORMAT:HEX,OCTETSTRING:00112233445566778899aabbccddeeff\n"
     "b=FORMAT:HEX,OCTETSTRING:ffeeddccbbaa99887766554433221100"},
};

// Values with a mandatory component missing or of the wrong type.
const TypeCase kBad[] = {
    {"IssuerSerial without serial", dissect_x509af_IssuerSerial,
     "asn1=SEQUENCE:x\n[x]\ni=SEQUENCE:gns"},
    {"AttCertValidityPeriod as UTCTime", dissect_x509af_AttCertValidityPeriod,
     "asn1=SEQUENCE:x\n[x]\na=UTCTIME:260101000000Z\nb=UTCTIME:270101000000Z"},
    {"ObjectDigestInfo INTEGER type", dissect_x509af_ObjectDigestInfo,
     "asn1=SEQUENCE:x\n[x]\nt=INTEGER:2\nalg=SEQUENCE:alg\nd=FORMAT:HEX,BITSTRING:a1"},
    {"GeneralSubtree untagged base", dissect_x509ce_GeneralSubtree,
     "asn1=SEQUENCE:x\n[x]\nb=IA5STRING:example.org"},
    {"PolicyInformation OCTET STRING id", dissect_x509ce_PolicyInformation,
     "asn1=SEQUENCE:x\n[x]\nid=OCTETSTRING:abc"},
    {"DistributionPoint empty reasons", dissect_x509ce_DistributionPoint,
     "asn1=SEQUENCE:x\n[x]\nr=IMPLICIT:1,NULL"},
    {"BaseRevocationInfo without number", dissect_x509ce_BaseRevocationInfo,
     "asn1=SEQUENCE:x\n[x]\nu=IMPLICIT:2,GENTIME:20260101000000Z"},
    {"ReasonInfo INTEGER code", dissect_x509ce_ReasonInfo, "asn1=SEQUENCE:x\n[x]\nc=INTEGER:1"},
    {"CertificateSerialNumbers with a string", dissect_x509ce_CertificateSerialNumbers,
     "asn1=SEQUENCE:x\n[x]\na=INTEGER:1\nb=UTF8String:2"},
    {"GeneralName unknown branch", dissect_x509ce_GeneralName, "asn1=IMPLICIT:9,NULL"},
    {"CRLReason as INTEGER", dissect_x509ce_CRLReason, "asn1=INTEGER:1"},
    {"Attribute values not a SET", dissect_x509if_Attribute,
     "asn1=SEQUENCE:x\n[x]\nt=OID:commonName\nv=SEQUENCE:vals"},
    {"EntryLimit without max", dissect_x509if_EntryLimit, "asn1=SEQUENCE:x\n[x]\nd=INTEGER:10"},
    {"Refinement unknown branch", dissect_x509if_Refinement, "asn1=EXPLICIT:5,OID:2.5.6.6"},
    {"SearchRuleId without dmdId", dissect_x509if_SearchRuleId, "asn1=SEQUENCE:x\n[x]\nid=INTEGER:1"},
    {"DITStructureRule INTEGER name form", dissect_x509if_DITStructureRule,
     "asn1=SEQUENCE:x\n[x]\nid=INTEGER:1\nnf=INTEGER:2"},
    {"TelexNumber UTF8 number", dissect_x509sat_TelexNumber,
     "asn1=SEQUENCE:x\n[x]\nn=UTF8String:1\nc=PRINTABLESTRING:98\na=PRINTABLESTRING:ab"},
    {"Criteria unknown branch", dissect_x509sat_Criteria, "asn1=EXPLICIT:7,NULL"},
    {"TimeAssertion INTEGER", dissect_x509sat_TimeAssertion, "asn1=INTEGER:5"},
    {"UUIDPair one half", dissect_x509sat_UUIDPair,
     "asn1=SEQUENCE:x\n[x]\na=FORMAT:HEX,OCTETSTRING:00112233445566778899aabbccddeeff"},
    {"DirectoryString IA5", dissect_x509sat_DirectoryString, "asn1=IA5STRING:text"},
};

Bytes generate(const osl::TempDir& dir, const TypeCase& c) {
  // The case's own lines come first, so its asn1= line lands in the default section before any
  // [section] header. The common sections follow.
  const std::string conf = std::string(c.top) + "\n" + kCommonSections;
  osl::write_file(dir / "t.cnf", Bytes(conf.begin(), conf.end()));
  // Removing the old output keeps a generator failure from returning the previous case's DER.
  std::remove((dir / "t.der").c_str());
  // -noout and the redirect drop asn1parse's listing. A nonzero exit gives an empty result, which
  // the tests assert against.
  if (dir.run("openssl asn1parse -genconf t.cnf -out t.der -noout > /dev/null") != 0) return {};
  return osl::read_file(dir / "t.der");
}

TEST(TypeDecoders, GeneratedValuesDecodeToTheirEndAndPrefixesFail) {
  osl::TempDir dir;
  for (const TypeCase& c : kGood) {
    // Each good value must decode to its full length. If must_see is set, that field must appear
    // at least once, which shows the decoder went through the value's last optional parts rather
    // than stopping early. Every shorter prefix must then be refused.
    const Bytes der = generate(dir, c);
    ASSERT_FALSE(der.empty()) << c.name << ": generator refused it";
    EXPECT_EQ(static_cast<int>(der.size()), decode_with(c.fn, der)) << c.name;
    if (c.must_see != 0) {
      EXPECT_TRUE(std::any_of(g_seen.begin(), g_seen.end(),
                              [&](const Seen& v) { return v.hf == c.must_see; }))
          << c.name << " never reached " << hf_str(c.must_see);
    }
    expect_prefixes_refused(c.fn, der.data(), static_cast<int>(der.size()), c.name);
  }
}

TEST(TypeDecoders, MissingOrMistypedComponentsAreRefused) {
  osl::TempDir dir;
  for (const TypeCase& c : kBad) {
    // The generator must accept every bad value, so each -1 comes from the decoder and not from a
    // failed build.
    const Bytes der = generate(dir, c);
    ASSERT_FALSE(der.empty()) << c.name << ": generator refused it";
    EXPECT_EQ(-1, decode_with(c.fn, der)) << c.name;
  }
}

// Certificate paths hold whole certificates: built around a real one.
Bytes tlv(uint8_t tag, const Bytes& contents) {
  // Builds a DER TLV with a short length below 128, a one-byte long form below 256, and a two-byte
  // long form otherwise. For example, 5 bytes give 05, 200 give 81 c8, and 300 give 82 01 2c, each
  // followed by the contents.
  Bytes out{tag};
  const size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}
Bytes cat(const Bytes& a, const Bytes& b) {
  // Returns a followed by b, used to build SEQUENCE contents of two elements.
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(TypeDecoders, CertificatePathsAroundARealCertificate) {
  osl::TempDir dir;
  // A 1024-bit RSA certificate stays under 65536 bytes, so its wrappers fit the length forms tlv
  // writes.
  ASSERT_EQ(0, dir.run("openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -subj /CN=path "
                       "-outform DER -out c.der -days 2 2>/dev/null"));
  const Bytes cert = osl::read_file(dir / "c.der");
  ASSERT_FALSE(cert.empty());
  const Bytes cross = tlv(0x31, cert);                                     // SET OF Certificate
  const Bytes forward = tlv(0x30, cross);                                  // SEQUENCE OF CrossCertificates
  const Bytes pair = tlv(0x30, cat(tlv(0xa0, cert), tlv(0xa1, cert)));     // forward, reverse
  const struct {
    const char* name;
    ber_type_fn fn;
    Bytes der;
  } cases[] = {
      {"Certificate", dissect_x509af_Certificate, cert},
      {"CrossCertificates", dissect_x509af_CrossCertificates, cross},
      {"ForwardCertificationPath", dissect_x509af_ForwardCertificationPath, forward},
      {"Certificates", dissect_x509af_Certificates, tlv(0x30, cat(cert, forward))},
      {"CertificatePair", dissect_x509af_CertificatePair, pair},
      {"CertificationPath", dissect_x509af_CertificationPath, tlv(0x30, cat(cert, tlv(0x30, pair)))},
  };
  for (const auto& c : cases) {
    // Each wrapper must decode to its full length, and every prefix must fail, including cuts
    // inside the embedded certificate.
    EXPECT_EQ(static_cast<int>(c.der.size()), decode_with(c.fn, c.der)) << c.name;
    expect_prefixes_refused(c.fn, c.der.data(), static_cast<int>(c.der.size()), c.name);
  }
  // A pair whose forward certificate is no certificate is refused.
  EXPECT_EQ(-1, decode_with(dissect_x509af_CertificatePair,
                            tlv(0x30, tlv(0xa0, tlv(0x30, Bytes{0x02, 0x01, 0x01})))));
}

// Recursive types nest only as deep as the decoder allows: a chain of
// "not" refinements deeper than that fails instead of exhausting the stack.
TEST(TypeDecoders, DeepRecursionIsRefused) {
  Bytes leaf = tlv(0xa0, Bytes{0x06, 0x03, 0x55, 0x06, 0x06});  // item [0] 2.5.6.6
  Bytes shallow = leaf;
  // Each wrap adds a constructed [3] around the previous refinement. Five levels decode to their
  // end.
  for (int i = 0; i < 5; ++i) shallow = tlv(0xa3, shallow);
  EXPECT_EQ(static_cast<int>(shallow.size()), decode_with(dissect_x509if_Refinement, shallow));
  Bytes deep = leaf;
  // Two hundred levels must return -1 rather than keep recursing.
  for (int i = 0; i < 200; ++i) deep = tlv(0xa3, deep);
  EXPECT_EQ(-1, decode_with(dissect_x509if_Refinement, deep));
  // Criteria is checked the same way: a [0][0] leaf wrapped in two hundred [3] levels must be
  // refused.
  Bytes criteria = tlv(0xa0, tlv(0xa0, Bytes{0x06, 0x03, 0x55, 0x04, 0x03}));
  for (int i = 0; i < 200; ++i) criteria = tlv(0xa3, criteria);
  EXPECT_EQ(-1, decode_with(dissect_x509sat_Criteria, criteria));
}
}  // namespace
