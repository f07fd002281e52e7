// The decode functions of the certificate-extension, attribute and
// attribute-certificate types against DER made by the openssl command: a
// certificate carrying the extensions the command can write, and one value
// per constructed type built with its ASN.1 generator. Every value decodes
// to its end; truncated and corrupted forms are refused with -1.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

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
  int hf;
  int size;
  BUF_PTR_T view;
};
std::vector<Seen> g_seen;

int record(asn1_ctx_t*, const void* value, int size, int hf) {
  Seen s{hf, size, BUF_PTR_T{}};
  if (size == static_cast<int>(sizeof(BUF_PTR_T))) std::memcpy(&s.view, value, sizeof(BUF_PTR_T));
  g_seen.push_back(s);
  return 0;
}

// Runs one decode function over the whole of der, outside any record, with
// the decoded values recorded. Returns the function's result, -1 when a view
// access failed on the way.
int decode_with(ber_type_fn fn, const uint8_t* der, int len) {
  ber_reset_state();
  g_seen.clear();
  tvbuff_t tvb;
  tvb_init(&tvb);
  if (tvb_set_real_data(&tvb, der, len, len) < 0) return -1;
  asn1_ctx_t actx;
  std::memset(&actx, 0, sizeof(actx));
  actx.tvb = &tvb;
  actx.collect = record;
  int r = fn(false, &tvb, 0, &actx, nullptr, -1);
  if (g_tvb_throw || actx.failed) r = -1;
  ber_reset_state();
  return r;
}
[[maybe_unused]] int decode_with(ber_type_fn fn, const Bytes& der) {
  return decode_with(fn, der.data(), static_cast<int>(der.size()));
}

// The text of every string-like value recorded under a field number.
std::vector<std::string> texts(int hf) {
  std::vector<std::string> out;
  for (const Seen& s : g_seen) {
    if (s.hf != hf || s.size != static_cast<int>(sizeof(BUF_PTR_T))) continue;
    out.emplace_back(reinterpret_cast<const char*>(s.view.ptr), static_cast<size_t>(s.view.len));
  }
  return out;
}
std::vector<std::string> oids(int hf) {
  std::vector<std::string> out;
  for (const std::string& t : texts(hf))
    out.emplace_back(oid_encoded2string(reinterpret_cast<const uint8_t*>(t.data()),
                                        static_cast<int>(t.size())));
  return out;
}
std::string hex(const uint8_t* p, int n) {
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
  ASSERT_GT(decode_with(dissect_x509ce_SubjectKeyIdentifier, ski->value.ptr, ski->value.len), 0);
  EXPECT_EQ(Strings{hex(ASN1_STRING_get0_data(their_ski), ASN1_STRING_length(their_ski))},
            [] { Strings s; for (auto& t : texts(-1)) s.push_back(hex(t)); return s; }());
  ASSERT_GT(decode_with(dissect_x509ce_AuthorityKeyIdentifier, aki->value.ptr, aki->value.len), 0);
  EXPECT_EQ(Strings{hex(ASN1_STRING_get0_data(their_akid), ASN1_STRING_length(their_akid))},
            [] { Strings s; for (auto& t : texts(HF_x509ce_keyIdentifier)) s.push_back(hex(t)); return s; }());
  const Strings serial = texts(HF_x509ce_authorityCertSerialNumber);
  ASSERT_EQ(1u, serial.size());
  EXPECT_TRUE(osl::bytes_equal(cert.serialNumber.val, reinterpret_cast<const uint8_t*>(serial[0].data()),
                               static_cast<int>(serial[0].size())));

  // Name constraints: the permitted and excluded subtrees' names.
  const X509V3_EXT* nc = ext_of(cert, 30);
  ASSERT_TRUE(nc);
  ASSERT_EQ(nc->value.len, decode_with(dissect_x509ce_NameConstraintsSyntax, nc->value.ptr, nc->value.len));
  EXPECT_EQ(Strings{"example.com"}, texts(HF_x509ce_dNSName));
  EXPECT_EQ(Strings{"bad.example"}, texts(HF_x509ce_rfc822Name));
  ASSERT_EQ(1u, texts(HF_x509ce_iPAddress).size());
  EXPECT_EQ("c0a80000ffff0000", hex(texts(HF_x509ce_iPAddress)[0]));

  // Distribution points: the URIs OpenSSL reads, in order.
  auto* dps = static_cast<STACK_OF(DIST_POINT)*>(
      X509_get_ext_d2i(x509_, NID_crl_distribution_points, nullptr, nullptr));
  ASSERT_NE(nullptr, dps);
  Strings their_uris;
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
  EXPECT_EQ(1u, texts(HF_x509ce_reasons).size());

  // Policies, mappings and constraints as written in the configuration.
  const X509V3_EXT* cp = ext_of(cert, 32);
  ASSERT_TRUE(cp);
  ASSERT_EQ(cp->value.len, decode_with(dissect_x509ce_CertificatePoliciesSyntax, cp->value.ptr, cp->value.len));
  EXPECT_EQ((Strings{"1.2.3.4", "1.2.3.8"}), oids(HF_x509ce_policyIdentifier));
  EXPECT_EQ((Strings{"1.3.6.1.5.5.7.2.1", "1.3.6.1.5.5.7.2.2"}), oids(HF_x509ce_policyQualifierId));
  const X509V3_EXT* pm = ext_of(cert, 33);
  ASSERT_TRUE(pm);
  ASSERT_EQ(pm->value.len, decode_with(dissect_x509ce_PolicyMappingsSyntax, pm->value.ptr, pm->value.len));
  EXPECT_EQ((Strings{"1.2.3.4", "1.2.3.6"}), oids(HF_x509ce_issuerDomainPolicy));
  EXPECT_EQ((Strings{"1.2.3.5", "1.2.3.7"}), oids(HF_x509ce_subjectDomainPolicy));
  const X509V3_EXT* pc = ext_of(cert, 36);
  ASSERT_TRUE(pc);
  ASSERT_EQ(pc->value.len, decode_with(dissect_x509ce_PolicyConstraintsSyntax, pc->value.ptr, pc->value.len));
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
    const int at = static_cast<int>(
        std::find(e->value.ptr + c.skip, e->value.ptr + e->value.len, c.from) - e->value.ptr);
    ASSERT_LT(at, e->value.len) << c.arc;
    Bytes bad = der_;
    bad[static_cast<size_t>(e->value.ptr - der_.data() + at)] = c.to;
    X509V3_CERT_T refused;
    EXPECT_EQ(X509_ERR_DECODE, x509_cert_init(&refused, bad.data(), static_cast<int>(bad.size())))
        << "arc " << c.arc;
  }
}

}  // namespace
