// The handshake and record layer against a scripted server: every suite in
// TLS 1.0 and SSL 3.0, client authentication, the error table and the
// session rules of the API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "scripted_server.h"
#include "pki_suite.h"

using namespace swtest;

namespace {

class Scripted : public PkiSuite {
 protected:
  void SetUp() override {
    PkiSuite::SetUp();
    g_max_send_chunk = 0;
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) SslClose(i);
    SslSetSysOps(test_sysops());
    g_max_send_chunk = 0;
  }
  Script base(uint16_t suite = 0x002F, uint8_t minor = 1) {
    Script s;
    s.suite = suite;
    s.minor = minor;
    s.chain = {pki->srv_der};
    s.key_pem = pki->srv_key;
    return s;
  }
  Script with_fault(Fault fault, uint8_t minor = 1) {
    Script s = base(0x002F, minor);
    s.fault = fault;
    return s;
  }
  // Creates a session trusting the test CA and connects it to the server.
  int connect(ScriptedServer& srv, int* result, bool client_cert = false) {
    SslSetNetOps(scripted_netops(&srv));
    int idx = session_with_ca(client_cert);
    *result = SslConnect(idx, "127.0.0.1", 4433, 0);
    return idx;
  }
  // A session whose handshake must succeed; -1 when it did not.
  int connected(ScriptedServer& srv, bool client_cert = false) {
    int r;
    int idx = connect(srv, &r, client_cert);
    EXPECT_EQ(r, 0);
    return r == 0 ? idx : -1;
  }
  // A handshake that must succeed, then the close: what the server saw.
  const Seen& handshake(ScriptedServer& srv, bool client_cert = false) {
    SslClose(connected(srv, client_cert));
    return srv.finish();
  }
};

// ---- Every suite, both versions --------------------------------------------

struct SuiteCase {
  uint16_t suite;
  uint8_t minor;
};
void PrintTo(const SuiteCase& c, std::ostream* os) {
  *os << std::hex << c.suite << (c.minor ? " TLS 1.0" : " SSL 3.0");
}

class AllSuites : public Scripted, public ::testing::WithParamInterface<SuiteCase> {};

TEST_P(AllSuites, HandshakeFinishedAndEcho) {
  ScriptedServer srv(base(GetParam().suite, GetParam().minor));
  int idx = connected(srv);
  ASSERT_GE(idx, 0);
  std::string msg(21, 'q');
  ASSERT_EQ(SslSend(idx, msg.data(), int(msg.size())), 21);
  EXPECT_EQ(recv_all(idx, 21), msg);
  EXPECT_EQ(SslClose(idx), 0);
  const Seen& seen = srv.finish();
  EXPECT_EQ(seen.error, "");
  EXPECT_TRUE(seen.client_finished_ok);
  EXPECT_EQ(seen.offered_suites, (std::vector<uint16_t>{0x000A, 0x002F, 0x0035, 0x0005}));
  EXPECT_EQ(seen.compressions, Bytes{0});
  EXPECT_EQ(seen.hello_minor, 1);
  ASSERT_EQ(seen.pre_master.size(), 48u);
  EXPECT_EQ(seen.pre_master[0], 3);
  EXPECT_EQ(seen.pre_master[1], 1);
  ASSERT_EQ(seen.app_data.size(), 1u);
  EXPECT_EQ(std::string(seen.app_data[0].begin(), seen.app_data[0].end()), msg);
  if (GetParam().suite == 0x000A) {
    // 21 data bytes and a 20-byte MAC take 7 bytes of padding, each 6.
    EXPECT_EQ(seen.app_padding[0], 7);
    EXPECT_EQ(seen.app_padding_bytes[0], Bytes(7, 6));
  }
  // The close_notify arrives protected.
  ASSERT_FALSE(seen.alerts.empty());
  EXPECT_EQ(seen.alerts.back(), std::make_pair(1, 0));
}

INSTANTIATE_TEST_SUITE_P(Versions, AllSuites,
                         ::testing::Values(SuiteCase{0x000A, 1}, SuiteCase{0x002F, 1},
                                           SuiteCase{0x0035, 1}, SuiteCase{0x0005, 1},
                                           SuiteCase{0x0004, 1}, SuiteCase{0x000A, 0},
                                           SuiteCase{0x002F, 0}, SuiteCase{0x0035, 0},
                                           SuiteCase{0x0005, 0}, SuiteCase{0x0004, 0}),
                         [](const ::testing::TestParamInfo<SuiteCase>& i) {
                           char n[24];
                           std::snprintf(n, sizeof n, "x%04X_%s", i.param.suite,
                                         i.param.minor ? "tls10" : "ssl30");
                           return std::string(n);
                         });

TEST_F(Scripted, ClientCertificateAndVerifyInBothVersions) {
  for (uint8_t minor : {1, 0}) {
    Script s = base(0x002F, minor);
    s.cert_request = true;
    ScriptedServer srv(s);
    const Seen& seen = handshake(srv, true);
    EXPECT_EQ(seen.client_cert_count, 1);
    EXPECT_TRUE(seen.cert_verify_ok) << int(minor);
    EXPECT_TRUE(seen.client_finished_ok);
  }
}

TEST_F(Scripted, RequestedCertificateWithoutChainSendsEmptyListThenNeedsKey) {
  Script s = base();
  s.cert_request = true;
  ScriptedServer srv(s);
  int r;
  int idx = connect(srv, &r, false);
  EXPECT_EQ(r, SSL_ERR_NO_PRIVKEY);
  SslClose(idx);
  const Seen& seen = srv.finish();
  EXPECT_TRUE(seen.client_cert_msg);
  EXPECT_EQ(seen.client_cert_count, 0);
}

TEST_F(Scripted, FlightInOneRecordAndIgnoredServerKeyExchange) {
  Script s = base();
  s.one_record = true;
  s.send_ske = true;
  ScriptedServer srv(s);
  EXPECT_TRUE(handshake(srv).client_finished_ok);
}

// ---- Error table ---------------------------------------------------------------

struct ErrorCase {
  const char* name;
  Fault fault;
  int connect_code;  // SslConnect's result
  int recv_code;     // SslRecv's result after an echo request (handshake succeeded)
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorTable : public Scripted, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTable, FailsWithItsCode) {
  ScriptedServer srv(with_fault(GetParam().fault));
  int r;
  int idx = connect(srv, &r);
  ASSERT_EQ(r, GetParam().connect_code);
  if (r == 0) {
    ASSERT_EQ(SslSend(idx, "ping", 4), 4);
    char buf[64];
    EXPECT_EQ(SslRecv(idx, buf, sizeof buf), GetParam().recv_code);
    if (GetParam().recv_code == SSL_ERR_MAC || GetParam().recv_code == SSL_ERR_PADDING ||
        GetParam().recv_code == SSL_ERR_DEAD || GetParam().recv_code == SSL_ERR_SHORT ||
        GetParam().recv_code == SSL_ERR_VERSION || GetParam().recv_code == SSL_ERR_UNEXPECTED) {
      // Each of these failures ends the session: after an oversized record
      // the stream cannot be followed, its body would be read as a header.
      EXPECT_EQ(SslRecv(idx, buf, sizeof buf), SSL_ERR_DEAD);
      EXPECT_EQ(SslSend(idx, "x", 1), SSL_ERR_DEAD);
    }
  } else {
    EXPECT_EQ(SslSend(idx, "x", 1), SSL_ERR_NOT_CONNECTED);
    // A session whose handshake failed cannot connect again.
    EXPECT_EQ(SslConnect(idx, "127.0.0.1", 4433, 0), SSL_ERR_STATE);
  }
  SslClose(idx);
  srv.finish();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ErrorTable,
    ::testing::Values(
        ErrorCase{"ShortServerHello", Fault::ServerHelloShort, SSL_ERR_SHORT, 0},
        ErrorCase{"SessionIdTooLong", Fault::SessionIdTooLong, SSL_ERR_NO_RESOURCE, 0},
        ErrorCase{"Compression", Fault::CompressionDeflate, SSL_ERR_UNEXPECTED, 0},
        ErrorCase{"MissingCertificate", Fault::NoCertificate, SSL_ERR_UNEXPECTED, 0},
        ErrorCase{"MissingServerHelloDone", Fault::NoServerHelloDone, SSL_ERR_UNEXPECTED, 0},
        ErrorCase{"CertRequestWithoutTypes", Fault::CertReqNoTypes, SSL_ERR_CERTREQ, 0},
        ErrorCase{"WarningAlertInHandshake", Fault::WarningAlertInHandshake,
                  SSL_ERR_CONTENT_TYPE, 0},
        ErrorCase{"FatalAlertInHandshake", Fault::FatalAlertInHandshake, SSL_ERR_UNEXPECTED, 0},
        ErrorCase{"UnknownContentType", Fault::UnknownContentType, SSL_ERR_CONTENT_TYPE, 0},
        ErrorCase{"RecordMajorVersion2", Fault::BadRecordMajor, SSL_ERR_VERSION, 0},
        ErrorCase{"PeerClosedInHandshake", Fault::PeerClosesAfterHello, SSL_ERR_SEND, 0},
        ErrorCase{"BadChangeCipherSpec", Fault::BadChangeCipherByte, SSL_ERR_NULL, 0},
        ErrorCase{"BadFinished", Fault::BadFinished, -1, 0},
        ErrorCase{"ShortFinished", Fault::ShortFinished, -1, 0},
        ErrorCase{"BadMac", Fault::BadMac, 0, SSL_ERR_MAC},
        ErrorCase{"PaddingBeyondBody", Fault::BadPaddingLength, 0, SSL_ERR_PADDING},
        ErrorCase{"PaddingBytesDiffer", Fault::BadPaddingBytes, 0, SSL_ERR_PADDING},
        ErrorCase{"OversizedRecord", Fault::OversizedRecord, 0, SSL_ERR_SHORT},
        // A record cut off by the peer's close is not a clean end of the stream.
        ErrorCase{"TruncatedRecord", Fault::TruncatedRecord, 0, SSL_ERR_SHORT},
        ErrorCase{"RecordMajorVersion2AfterHandshake", Fault::BadMajorAfterHandshake, 0, SSL_ERR_VERSION},
        // Empty records without end do not hold the call.
        ErrorCase{"EmptyRecordFlood", Fault::EmptyRecordFlood, 0, SSL_ERR_UNEXPECTED}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// Every byte of the server's verify data counts, the first and the last
// included: 12 bytes in TLS 1.0, 36 in SSL 3.0.
TEST_F(Scripted, FinishedWrongInAnyOneByteFails) {
  for (uint8_t minor : {0, 1}) {
    const int length = minor ? 12 : 36;
    for (int at = 0; at < length; ++at) {
      Script s = with_fault(Fault::BadFinished, minor);
      s.finished_flip = at;
      ScriptedServer srv(s);
      int r;
      int idx = connect(srv, &r);
      EXPECT_EQ(r, -1) << "3." << int(minor) << " byte " << at;
      SslClose(idx);
      EXPECT_EQ(srv.finish().error, "") << "3." << int(minor) << " byte " << at;
    }
  }
}

// The server's flight cut into records of a few sizes, so messages and their
// headers are split across records; a certificate list larger than one
// record; and a message larger than the client takes.
TEST_F(Scripted, HandshakeMessagesSplitAcrossRecords) {
  struct Row {
    int fragment;
    int certs;  // certificates in the list: the server's, then the CA's repeated
    int code;
  };
  const Row rows[] = {{1, 1, 0}, {3, 1, 0}, {100, 1, 0}, {4000, 1, 0}, {6000, 9, 0}, {6000, 25, SSL_ERR_NO_RESOURCE}};
  for (const Row& row : rows) {
    Script s = base();
    s.fragment = row.fragment;
    for (int i = 1; i < row.certs; ++i) s.chain.push_back(pki->ca_der);
    ScriptedServer srv(s);
    int r;
    int idx = connect(srv, &r);
    EXPECT_EQ(r, row.code) << row.fragment << " " << row.certs;
    if (r == 0) {
      ASSERT_EQ(SslSend(idx, "ping", 4), 4);
      EXPECT_EQ(recv_all(idx, 4), "ping") << row.fragment;
    }
    SslClose(idx);
    srv.finish();
  }
}

// How the stream ended decides what the session says: only a close_notify
// is the clean end (0); a close without it, between records or inside one,
// may have cut the data short and kills the session. Nothing can be sent
// after any of them, and a second receive neither blocks nor changes its mind.
TEST_F(Scripted, RecordLayerEndings) {
  struct Row {
    const char* name;
    Fault fault;
    int recv1, recv2, send;
  };
  const Row rows[] = {
      {"close_notify, connection left open", Fault::CloseNotifyAfterData, 0, 0, SSL_ERR_DEAD},
      {"close_notify, then close", Fault::CloseNotifyThenClose, 0, 0, SSL_ERR_DEAD},
      {"close between records", Fault::BareCloseAfterData, SSL_ERR_PEER_CLOSED, SSL_ERR_DEAD, SSL_ERR_DEAD},
      {"close inside a record", Fault::TruncatedRecord, SSL_ERR_SHORT, SSL_ERR_DEAD, SSL_ERR_DEAD},
  };
  for (const Row& row : rows) {
    ScriptedServer srv(with_fault(row.fault));
    int idx = connected(srv);
    ASSERT_GE(idx, 0) << row.name;
    ASSERT_EQ(SslSend(idx, "ping", 4), 4) << row.name;
    char buf[16];
    EXPECT_EQ(SslRecv(idx, buf, sizeof buf), row.recv1) << row.name;
    EXPECT_EQ(SslRecv(idx, buf, sizeof buf), row.recv2) << row.name;
    EXPECT_EQ(SslSend(idx, "more", 4), row.send) << row.name;
    EXPECT_EQ(SslClose(idx), 0) << row.name;
    srv.finish();
  }
}

TEST_F(Scripted, PaddingLengthMustLeaveRoomForTheMac) {
  // SSL 3.0 does not check the padding bytes, so only the length guards the MAC.
  for (uint8_t minor : {0, 1}) {
    ScriptedServer srv(with_fault(Fault::PaddingCoversMac, minor));
    int idx = connected(srv);
    ASSERT_GE(idx, 0);
    ASSERT_EQ(SslSend(idx, "p", 1), 1);
    char buf[64];
    EXPECT_EQ(SslRecv(idx, buf, sizeof buf), SSL_ERR_PADDING) << int(minor);
    EXPECT_EQ(SslRecv(idx, buf, sizeof buf), SSL_ERR_DEAD);
    SslClose(idx);
  }
}

TEST_F(Scripted, ServerVersionAboveTls10IsRefused) {
  for (uint8_t minor : {2, 3}) {
    Script s = base();
    s.minor = minor;
    ScriptedServer srv(s);
    testing::internal::CaptureStdout();
    int r;
    int idx = connect(srv, &r);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SSL_ERR_VERSION);
    EXPECT_NE(out.find("SSL Version(3." + std::to_string(minor) + ") do not support!"),
              std::string::npos);
    SslClose(idx);
  }
}

TEST_F(Scripted, SuiteOutsideTheTableFailsAfterCertificate) {
  ScriptedServer srv(base(0x0009));
  int r;
  int idx = connect(srv, &r);
  EXPECT_EQ(r, -1);
  SslClose(idx);
}

TEST_F(Scripted, RenegotiationRequestIsAnsweredWithFatalAlert) {
  ScriptedServer srv(with_fault(Fault::HelloRequestAfter));
  int idx = connected(srv);
  ASSERT_GE(idx, 0);
  ASSERT_EQ(SslSend(idx, "x", 1), 1);
  char b[8];
  EXPECT_EQ(SslRecv(idx, b, sizeof b), SSL_ERR_DEAD);
  SslClose(idx);
  const Seen& seen = srv.finish();
  ASSERT_FALSE(seen.alerts.empty());
  EXPECT_EQ(seen.alerts.front(), std::make_pair(2, 10));
}

TEST_F(Scripted, WarningAlertBetweenRecordsIsSkipped) {
  ScriptedServer srv(with_fault(Fault::WarningThenData));
  int idx = connected(srv);
  ASSERT_GE(idx, 0);
  ASSERT_EQ(SslSend(idx, "hello", 5), 5);
  EXPECT_EQ(recv_all(idx, 5), "hello");
  SslClose(idx);
}

// ---- Sessions and records --------------------------------------------------

TEST_F(Scripted, ShortSendsAreCompleted) {
  g_max_send_chunk = 7;
  ScriptedServer srv(base());
  int idx = connected(srv);
  ASSERT_GE(idx, 0);
  std::string big(4000, 'w');
  ASSERT_EQ(SslSend(idx, big.data(), 4000), 4000);
  EXPECT_EQ(recv_all(idx, 4000), big);
  SslClose(idx);
  EXPECT_EQ(srv.finish().error, "");
}

TEST_F(Scripted, SendLimitAndPartialReads) {
  Script s = base();
  s.echo_records = 2;
  ScriptedServer srv(s);
  int idx = connected(srv);
  ASSERT_GE(idx, 0);
  std::string too_big(4001, 'x');
  EXPECT_EQ(SslSend(idx, too_big.data(), 4001), SSL_ERR_NO_RESOURCE);
  std::string hundred(100, '\0');
  for (size_t i = 0; i < 100; ++i) hundred[i] = char(i);
  ASSERT_EQ(SslSend(idx, hundred.data(), 100), 100);
  // A 100-byte record read ten bytes at a time.
  std::string got;
  for (int i = 0; i < 10; ++i) {
    char b[10];
    ASSERT_EQ(SslRecv(idx, b, 10), 10);
    got.append(b, 10);
  }
  EXPECT_EQ(got, hundred);
  std::string full(4000, 'f');
  ASSERT_EQ(SslSend(idx, full.data(), 4000), 4000);
  EXPECT_EQ(recv_all(idx, 4000), full);
  SslClose(idx);
  const Seen& seen = srv.finish();
  ASSERT_EQ(seen.app_data.size(), 2u);
  EXPECT_EQ(seen.app_data[1].size(), 4000u);  // one record
}

TEST_F(Scripted, RandomsComeFromTheSystemWithoutHostOperations) {
  Bytes first;
  for (int round = 0; round < 2; ++round) {
    SslSetSysOps(nullptr);
    ScriptedServer srv(base());
    // Without certAck the verified chain still passes; without a clock the
    // validity is not checked.
    const Seen& seen = handshake(srv);
    EXPECT_EQ(seen.hello_time, 1266040557u);
    ASSERT_EQ(seen.pre_master.size(), 48u);
    Bytes counting(46);
    for (int i = 0; i < 46; ++i) counting[size_t(i)] = uint8_t(i + 1);
    Bytes tail(seen.pre_master.begin() + 2, seen.pre_master.end());
    EXPECT_NE(tail, counting);
    if (round == 0) first = tail;
    else EXPECT_NE(tail, first);
  }
}

TEST_F(Scripted, FixedHostRandomIsMixedWithSystemRandom) {
  SslSysOps ops = *test_sysops();
  ops.random = [](unsigned char* b, int n) {
    for (int i = 0; i < n; ++i) b[i] = uint8_t(i % 8);
    return 0;
  };
  SslSetSysOps(&ops);
  ScriptedServer srv(base());
  const Seen& seen = handshake(srv);
  Bytes pattern(46);
  for (int i = 0; i < 46; ++i) pattern[size_t(i)] = uint8_t(i % 8);
  EXPECT_NE(Bytes(seen.pre_master.begin() + 2, seen.pre_master.end()), pattern);
}

TEST_F(Scripted, SlotsAndLocalPorts) {
  SslSetNetOps(tcp_netops());
  int a = SslCreate(), b = SslCreate(), c = SslCreate();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(SslCreate(), SSL_ERR_NO_RESOURCE);
  EXPECT_EQ(SslClose(1), 0);
  EXPECT_EQ(SslCreate(), 1);
  EXPECT_EQ(SslClose(3), SSL_ERR_INDEX);
  EXPECT_EQ(SslSend(0, "x", 1), SSL_ERR_NOT_CONNECTED);
  char buf[4];
  EXPECT_EQ(SslRecv(0, buf, 4), SSL_ERR_NOT_CONNECTED);
}

TEST_F(Scripted, CertsSetCountsAndNegativeCounts) {
  SslSetNetOps(tcp_netops());
  int idx = SslCreate();
  ASSERT_GE(idx, 0);
  std::vector<BUF_PTR_T> views(12, BUF_PTR_T{pki->ca_der.data(), int32_t(pki->ca_der.size())});
  EXPECT_EQ(SslCertsSet(idx, views.data(), 6, nullptr, views.data(), 5, nullptr),
            SSL_ERR_TOO_MANY_CERTS);
  // A negative count is an empty list, not a discount on the other one.
  EXPECT_EQ(SslCertsSet(idx, views.data(), -5, nullptr, views.data(), 12, nullptr),
            SSL_ERR_TOO_MANY_CERTS);
  EXPECT_EQ(SslCertsSet(idx, views.data(), 10, nullptr, views.data(), -3, nullptr), 0);
  EXPECT_EQ(SslCertsSet(7, views.data(), 1, nullptr, nullptr, 0, nullptr), SSL_ERR_INDEX);
  EXPECT_EQ(SslCertsRelease(idx), 0);
}

TEST_F(Scripted, NetOpsNeedAllFourSlots) {
  SslNetOps partial = *tcp_netops();
  partial.close = nullptr;
  EXPECT_EQ(SslSetNetOps(&partial), &partial);
  // The earlier complete table stays in force.
  int idx = SslCreate();
  EXPECT_GE(idx, 0);
}

TEST_F(Scripted, VersionTextAndDays) {
  char v[16];
  EXPECT_STREQ(SslGetVer(v), "002-110420-R");
  EXPECT_EQ(DayOfMonth(2, 2000), 29);
  EXPECT_EQ(DayOfMonth(2, 1900), 28);
  EXPECT_EQ(DayOfMonth(2, 2024), 29);
  EXPECT_EQ(DayOfMonth(4, 2023), 30);
  EXPECT_EQ(DayOfMonth(13, 2023), 0);
  SslTime t{2024, 3, 1, 1, 10, 0, -3, 30};  // 01:10 with zone -3:30 -> 2024-02-29 21:40
  TimeZoneToUTC(&t);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 21);
  EXPECT_EQ(t.minute, 40);
  EXPECT_EQ(t.zone_hour, 0);
}

}  // namespace
