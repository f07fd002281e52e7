// Server certificate policy with certificates made by the openssl command:
// the chain walk, CRLs, the reasons put to the host and the alert sent when
// the host refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "scripted_server.h"
#include "test_host.h"

using namespace swtest;

namespace {

// One PKI for the whole program: keys are slow to make.
struct PolicyPki {
  Pki pki;
  std::string log;
  bool ok = false;
  PolicyPki() {
    ok = pki.make(&log) &&
         // intermediate CA and a server under it
         pki.issue("inter", "/CN=Test Intermediate", "ca", "-extensions v3_ca -days 30", &log) &&
         pki.issue("srv_inter", "/CN=127.0.0.1", "inter", "-extensions v3_srv -days 30", &log,
                   "srv") &&
         // expired server, expired intermediate
         pki.issue("srv_expired", "/CN=127.0.0.1", "ca",
                   "-extensions v3_srv -startdate 20200101000000Z -enddate 20210101000000Z", &log,
                   "srv") &&
         pki.issue("inter_expired", "/CN=Test Intermediate", "ca",
                   "-extensions v3_ca -startdate 20200101000000Z -enddate 20210101000000Z", &log,
                   "inter") &&
         // SHA-2 signatures, self-signed server, wrong name
         pki.issue("srv_sha224", "/CN=127.0.0.1", "ca", "-extensions v3_srv -days 30 -md sha224",
                   &log, "srv") &&
         pki.issue("srv_sha256", "/CN=127.0.0.1", "ca", "-extensions v3_srv -days 30 -md sha256",
                   &log, "srv") &&
         pki.issue("srv_sha384", "/CN=127.0.0.1", "ca", "-extensions v3_srv -days 30 -md sha384",
                   &log, "srv") &&
         pki.issue("srv_sha512", "/CN=127.0.0.1", "ca", "-extensions v3_srv -days 30 -md sha512",
                   &log, "srv") &&
         pki.issue("inter_sha256", "/CN=Test Intermediate", "ca",
                   "-extensions v3_ca -days 30 -md sha256", &log, "inter") &&
         pki.issue("srv_self", "/CN=127.0.0.1", "", "-extensions v3_ca -days 30", &log, "srv") &&
         pki.issue("srv_other", "/CN=other.example", "ca", "-extensions v3_other -days 30", &log,
                   "srv") &&
         // a root with the same name but another key: its signatures do not verify
         pki.issue("ca_twin", "/CN=Test Root CA", "", "-extensions v3_ca -days 30", &log) &&
         pki.issue("srv_twin", "/CN=127.0.0.1", "ca_twin", "-extensions v3_srv -days 30", &log,
                   "srv") &&
         // another root that issues a CRL
         pki.issue("other", "/CN=Other Root", "", "-extensions v3_ca -days 30", &log) &&
         // Intermediates that may not sign: a version-3 end-entity certificate
         // without basicConstraints, and a CA whose key usage leaves out
         // certificate signing. A version-1 intermediate has no extensions.
         pki.issue("leaf_as_ca", "/CN=Leaf As CA", "ca", "-extensions v3_leaf -days 30", &log) &&
         pki.issue("srv_leaf_as_ca", "/CN=127.0.0.1", "leaf_as_ca", "-extensions v3_srv -days 30",
                   &log, "srv") &&
         pki.issue("leaf_as_ca_ok", "/CN=Leaf As CA", "ca", "-extensions v3_ca -days 30", &log,
                   "leaf_as_ca") &&
         pki.issue("inter_nokcs", "/CN=No CertSign CA", "ca", "-extensions v3_ca_nokcs -days 30",
                   &log) &&
         pki.issue("srv_nokcs", "/CN=127.0.0.1", "inter_nokcs", "-extensions v3_srv -days 30",
                   &log, "srv") &&
         pki.issue("inter_v1", "/CN=Version One CA", "ca", "-days 30", &log) &&
         pki.issue("srv_v1", "/CN=127.0.0.1", "inter_v1", "-extensions v3_srv -days 30", &log,
                   "srv") &&
         // two CAs that certify each other
         pki.issue("A", "/CN=Loop A", "", "-extensions v3_ca -days 30", &log) &&
         pki.issue("B", "/CN=Loop B", "", "-extensions v3_ca -days 30", &log) &&
         pki.issue("A2", "/CN=Loop A", "B", "-extensions v3_ca -days 30", &log, "A") &&
         pki.issue("B2", "/CN=Loop B", "A", "-extensions v3_ca -days 30", &log, "B") &&
         pki.issue("srv_loop", "/CN=127.0.0.1", "A", "-extensions v3_srv -days 30", &log, "srv");
    if (ok) {
      crl_other = crl("other", "");
      crl_clean = crl("ca", "");
      crl_revoked = crl("ca", "srv");
      crl_revoked_sha256 = crl("ca", "", "-md sha256");
      ok = !crl_other.empty() && !crl_clean.empty() && !crl_revoked.empty() &&
           !crl_revoked_sha256.empty();
    }
  }
  Bytes crl_other, crl_clean, crl_revoked, crl_revoked_sha256;
  Bytes der(const std::string& name) { return cert_der(pki.dir / (name + ".pem")); }
  // A CRL of the issuer's database after revoking `revoke` (when given).
  Bytes crl(const std::string& issuer, const std::string& revoke, const std::string& opts = "") {
    std::string d = pki.dir.path;
    std::string base = "openssl ca -batch -config " + d + "/" + issuer + ".db/ca.cnf -cert " + d +
                       "/" + issuer + ".pem -keyfile " + d + "/" + issuer + ".key";
    if (!revoke.empty() && run(base + " -revoke " + d + "/" + revoke + ".pem", &log) != 0) return {};
    std::string out = d + "/" + issuer + "_" + revoke + std::to_string(opts.size()) + ".crl.pem";
    if (run(base + " -gencrl " + opts + " -out " + out, &log) != 0) return {};
    return crl_der(out);
  }
};

PolicyPki& P() {
  static PolicyPki p;
  return p;
}

BUF_PTR_T view(Bytes& b) { return {b.data(), int32_t(b.size())}; }

class CertPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(P().ok) << P().log;
    install_host();
    g_ack_reasons.clear();
    g_ack_answer = 1;
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) SslClose(i);
    SslSetSysOps(test_sysops());
  }
  // Connects to a scripted server that presents `chain`; returns SslConnect's
  // result and the alerts the server received.
  int connect_with(std::vector<Bytes> chain, std::vector<Bytes> cas, Bytes crl,
                   std::vector<std::pair<int, int>>* alerts) {
    Script s;
    s.chain = std::move(chain);
    s.key_pem = P().pki.srv_key;
    ScriptedServer srv(s);
    SslSetNetOps(scripted_netops(&srv));
    int idx = SslCreate();
    EXPECT_GE(idx, 0);
    std::vector<BUF_PTR_T> ca_views;
    for (Bytes& c : cas) ca_views.push_back(view(c));
    BUF_PTR_T crl_view = view(crl);
    EXPECT_EQ(SslCertsSet(idx, ca_views.data(), int(ca_views.size()), &crl_view, nullptr, 0, nullptr), 0);
    int r = SslConnect(idx, "127.0.0.1", 4433, 0);
    SslClose(idx);
    *alerts = srv.finish().alerts;
    SslSetNetOps(tcp_netops());
    return r;
  }
  int verify(Bytes cert, std::vector<Bytes> cas) {
    std::vector<BUF_PTR_T> v;
    for (Bytes& c : cas) v.push_back(view(c));
    BUF_PTR_T cv = view(cert);
    return SslVerifyCert(&cv, v.data(), int(v.size()));
  }
};

TEST_F(CertPolicy, DirectAndIntermediateChainsVerify) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(verify(P().der("srv"), {P().der("ca")}), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // The server certificate, then the self-signed root.
  size_t first = out.find("Verify OK!");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("Verify OK!", first + 1), std::string::npos);
  EXPECT_NE(out.find("ssl_crlCheck: CRL bad, Ignore!"), std::string::npos);

  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv_inter"), P().der("inter")}, {P().der("ca")}, {}, &alerts), 0);
  EXPECT_TRUE(g_ack_reasons.empty());
  // Intermediate found in the CA list rather than the received chain.
  EXPECT_EQ(verify(P().der("srv_inter"), {P().der("inter"), P().der("ca")}), 0);
  // A version-1 intermediate carries no CA flag and is still taken as a CA.
  EXPECT_EQ(connect_with({P().der("srv_v1"), P().der("inter_v1")}, {P().der("ca")}, {}, &alerts), 0);
  EXPECT_TRUE(g_ack_reasons.empty());
}

TEST_F(CertPolicy, IntermediatesThatMayNotSign) {
  // Without a host decision the chain is refused.
  SslSysOps no_ack = *test_sysops();
  no_ack.certAck = nullptr;
  SslSetSysOps(&no_ack);
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv_leaf_as_ca"), P().der("leaf_as_ca")}, {P().der("ca")}, {},
                         &alerts),
            -126);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), std::make_pair(2, 48));
  SslSetSysOps(test_sysops());
  // The same certificates handed in by the host are trust anchors.
  EXPECT_EQ(verify(P().der("srv_leaf_as_ca"), {P().der("leaf_as_ca"), P().der("ca")}), 0);
  EXPECT_EQ(verify(P().der("srv_nokcs"), {P().der("inter_nokcs"), P().der("ca")}), 0);
  // A proper CA of the same name and key further down the chain is the issuer.
  EXPECT_EQ(connect_with({P().der("srv_leaf_as_ca"), P().der("leaf_as_ca"), P().der("leaf_as_ca_ok")},
                         {P().der("ca")}, {}, &alerts),
            0);
}

struct RefusalCase {
  const char* name;
  const char* server;
  const char* intermediate;  // sent after the server certificate, or ""
  int code;
  int reason;
  int alert;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public CertPolicy, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ReasonAlertAndAcceptance) {
  const RefusalCase& c = GetParam();
  std::vector<Bytes> chain = {P().der(c.server)};
  if (*c.intermediate) chain.push_back(P().der(c.intermediate));
  // Refused by the host: the code comes back and the alert goes out.
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with(chain, {P().der("ca")}, {}, &alerts), c.code);
  ASSERT_EQ(g_ack_reasons, std::vector<int>{c.reason});
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), std::make_pair(2, c.alert));
  // Accepted by the host: the handshake completes.
  g_ack_reasons.clear();
  g_ack_answer = 0;
  EXPECT_EQ(connect_with(chain, {P().der("ca")}, {}, &alerts), 0);
  EXPECT_EQ(g_ack_reasons, std::vector<int>{c.reason});
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(RefusalCase{"ExpiredServer", "srv_expired", "", -120, 2, 45},
                      RefusalCase{"ExpiredIntermediate", "srv_inter", "inter_expired", -120, 5, 45},
                      RefusalCase{"SelfSignedNotTrusted", "srv_self", "", -126, 10, 48},
                      RefusalCase{"BadSignature", "srv_twin", "", -125, 4, 42},
                      RefusalCase{"NameMismatch", "srv_other", "", -131, 11, 46},
                      RefusalCase{"EndEntityAsIntermediate", "srv_leaf_as_ca", "leaf_as_ca", -126,
                                  10, 48},
                      RefusalCase{"IntermediateWithoutCertSign", "srv_nokcs", "inter_nokcs", -126,
                                  10, 48}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(CertPolicy, OnlyTheFirstFiveServerCertificatesCount) {
  // The last two entries cannot be decoded: were they kept, the chain would fail.
  const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x00};
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv_inter"), P().der("inter"), P().der("ca"), P().der("other"),
                          P().der("A"), junk, junk},
                         {P().der("ca")}, {}, &alerts),
            0);
  EXPECT_TRUE(g_ack_reasons.empty());
  // The fifth entry is still kept: a bad one there fails the chain.
  EXPECT_EQ(connect_with({P().der("srv_inter"), P().der("inter"), P().der("ca"), P().der("other"),
                          junk, P().der("A")},
                         {P().der("ca")}, {}, &alerts),
            -117);
}

TEST_F(CertPolicy, NoCaCertificatesFailWhateverTheHostSays) {
  g_ack_answer = 0;
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv")}, {}, {}, &alerts), -117);
  EXPECT_TRUE(g_ack_reasons.empty());
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), std::make_pair(2, 42));
}

TEST_F(CertPolicy, SelfSignedServerInCaListIsTrusted) {
  EXPECT_EQ(verify(P().der("srv_self"), {P().der("srv_self")}), 0);
}

TEST_F(CertPolicy, RevokedServerCertificate) {
  Bytes crl = P().crl_revoked;
  testing::internal::CaptureStdout();
  std::vector<std::pair<int, int>> alerts;
  int r = connect_with({P().der("srv")}, {P().der("ca")}, crl, &alerts);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -124);
  EXPECT_NE(out.find("ssl_crlCheck: found cert!"), std::string::npos) << out;
  EXPECT_EQ(g_ack_reasons, std::vector<int>{3});
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), std::make_pair(2, 44));
}

TEST_F(CertPolicy, CrlOfAnotherIssuerIsIgnored) {
  Bytes crl = P().crl_other;
  testing::internal::CaptureStdout();
  std::vector<std::pair<int, int>> alerts;
  int r = connect_with({P().der("srv")}, {P().der("ca")}, crl, &alerts);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 0);
  EXPECT_NE(out.find("The CRL is not for Server Cert!"), std::string::npos) << out;
  EXPECT_NE(out.find("ssl_crlCheck: CRL bad, Ignore!"), std::string::npos);
}

TEST_F(CertPolicy, CrlWithoutTheServerSerialPasses) {
  Bytes crl = P().crl_clean;
  std::vector<std::pair<int, int>> alerts;
  testing::internal::CaptureStdout();
  int r = connect_with({P().der("srv")}, {P().der("ca")}, crl, &alerts);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 0);
  EXPECT_NE(out.find("ssl_crlCheck: not found cert!"), std::string::npos) << out;
}

TEST_F(CertPolicy, MutuallyCertifyingCasDoNotLoop) {
  EXPECT_EQ(verify(P().der("srv_loop"), {P().der("A2"), P().der("B2")}), -126);
}

// Rewrites the last sha1/sha256WithRSAEncryption OID (the outer signature
// algorithm) to the PKCS#1 algorithm with the given last arc.
Bytes with_sig_alg(Bytes der, uint8_t arc) {
  for (uint8_t from : {0x05, 0x0B}) {
    const Bytes oid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, from};
    auto it = std::find_end(der.begin(), der.end(), oid.begin(), oid.end());
    if (it != der.end()) {
      *(it + 8) = arc;
      return der;
    }
  }
  return {};
}

TEST_F(CertPolicy, Md2AndMd4SignaturesAreUnsupported) {
  for (uint8_t arc : {0x02, 0x03}) {
    Bytes cert = with_sig_alg(P().der("srv"), arc);
    ASSERT_FALSE(cert.empty());
    EXPECT_EQ(verify(cert, {P().der("ca")}), -118) << int(arc);
  }
}

TEST_F(CertPolicy, Sha2SignaturesVerify) {
  for (const char* srv : {"srv_sha224", "srv_sha256", "srv_sha384", "srv_sha512"})
    EXPECT_EQ(verify(P().der(srv), {P().der("ca")}), 0) << srv;
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv_sha256"), P().der("inter_sha256")}, {P().der("ca")}, {}, &alerts), 0);
  EXPECT_TRUE(g_ack_reasons.empty());
  // A SHA-256 signature made by another key with the same name still fails.
  EXPECT_EQ(verify(P().der("srv_sha256"), {P().der("ca_twin")}), -125);
}

TEST_F(CertPolicy, Sha256CrlRevokes) {
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv")}, {P().der("ca")}, P().crl_revoked_sha256, &alerts), -124);
  EXPECT_EQ(g_ack_reasons, std::vector<int>{3});
}

struct UncheckedCrlCase {
  const char* name;
  uint8_t arc;      // signature algorithm written into the CRL, 0: as made
  bool flipSig;     // last signature byte changed
  int code, reason, alert;
};
void PrintTo(const UncheckedCrlCase& c, std::ostream* os) { *os << c.name; }

class UncheckedCrl : public CertPolicy, public ::testing::WithParamInterface<UncheckedCrlCase> {};

// A CRL of the right issuer whose signature cannot be checked goes to the
// host, which may refuse (the alert goes out) or go on.
TEST_P(UncheckedCrl, GoesToTheHost) {
  const UncheckedCrlCase& c = GetParam();
  Bytes crl = P().crl_revoked;
  if (c.arc) crl = with_sig_alg(crl, c.arc);
  ASSERT_FALSE(crl.empty());
  if (c.flipSig) crl.back() ^= 0x01;
  std::vector<std::pair<int, int>> alerts;
  EXPECT_EQ(connect_with({P().der("srv")}, {P().der("ca")}, crl, &alerts), c.code);
  EXPECT_EQ(g_ack_reasons, std::vector<int>{c.reason});
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), std::make_pair(2, c.alert));
  g_ack_reasons.clear();
  g_ack_answer = 0;
  EXPECT_EQ(connect_with({P().der("srv")}, {P().der("ca")}, crl, &alerts), 0);
  EXPECT_EQ(g_ack_reasons, std::vector<int>{c.reason});
}

INSTANTIATE_TEST_SUITE_P(Table, UncheckedCrl,
                         ::testing::Values(UncheckedCrlCase{"Md2", 0x02, false, -118, 8, 43},
                                           UncheckedCrlCase{"Md4", 0x03, false, -118, 8, 43},
                                           UncheckedCrlCase{"BadSignature", 0, true, -125, 7, 42}),
                         [](const ::testing::TestParamInfo<UncheckedCrlCase>& i) { return std::string(i.param.name); });

TEST_F(CertPolicy, ExpiredPassesWithoutHostClock) {
  SslSysOps no_clock = *test_sysops();
  no_clock.readTime = nullptr;
  SslSetSysOps(&no_clock);
  EXPECT_EQ(verify(P().der("srv_expired"), {P().der("ca")}), 0);
  SslSetSysOps(test_sysops());
  EXPECT_EQ(verify(P().der("srv_expired"), {P().der("ca")}), -120);
}

TEST_F(CertPolicy, TooManyCaViews) {
  std::vector<Bytes> cas(11, P().der("ca"));
  EXPECT_EQ(verify(P().der("srv"), cas), -122);
}

TEST_F(CertPolicy, PublicKeyAndPrivateKeyDecoding) {
  Bytes cert = P().der("srv");
  Bytes key = key_der(P().pki.srv_key);
  uint8_t n1[600], e1[16], n2[600], e2[16];
  BUF_PTR_T cv = view(cert), kv = view(key);
  BUF_PTR_T mod1{n1, sizeof n1}, exp1{e1, sizeof e1}, mod2{n2, sizeof n2}, exp2{e2, sizeof e2};
  ASSERT_EQ(SslDecodeCertPubkey(&cv, &mod1, &exp1), 0);
  ASSERT_EQ(SslDecodePrivKey(&kv, &mod2, &exp2), 0);
  EXPECT_EQ(mod1.len, 256);
  EXPECT_EQ(Bytes(n1, n1 + mod1.len), Bytes(n2, n2 + mod2.len));
  EXPECT_EQ(Bytes(e1, e1 + exp1.len), (Bytes{0x01, 0x00, 0x01}));
  // The modulus printed by openssl, leading zero removed.
  std::string text;
  ASSERT_EQ(run("openssl x509 -noout -modulus -in " + P().pki.srv_cert, &text), 0);
  std::string hex;
  for (int i = 0; i < mod1.len; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", n1[i]);
    hex += b;
  }
  EXPECT_NE(text.find("Modulus=" + hex), std::string::npos);
  BUF_PTR_T small{n1, 10};
  EXPECT_EQ(SslDecodeCertPubkey(&cv, &small, &exp1), -107);
  Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x00};
  BUF_PTR_T jv = view(junk);
  mod2.len = sizeof n2;
  exp2.len = sizeof e2;
  EXPECT_EQ(SslDecodePrivKey(&jv, &mod2, &exp2), -128);
}

TEST_F(CertPolicy, PemBodyDecoding) {
  std::string pem(P().pki.srv_cert);
  Bytes text = read_file(pem);
  std::string s(text.begin(), text.end());
  size_t b = s.find('\n') + 1, e = s.find("-----END");
  std::string body = s.substr(b, e - b);
  Bytes out(body.size());
  int n = SslDecodePem(body.data(), int(body.size()), out.data(), int(out.size()));
  ASSERT_GT(n, 0);
  out.resize(size_t(n));
  EXPECT_EQ(out, P().der("srv"));
  Bytes small(10);
  EXPECT_EQ(SslDecodePem(body.data(), int(body.size()), small.data(), 10), -1);
  EXPECT_EQ(SslDecodePem("@@@@", 4, out.data(), int(out.size())), -1);
}

}  // namespace
