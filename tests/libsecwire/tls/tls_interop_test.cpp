// The client against real servers on 127.0.0.1: openssl s_server and a
// small mbed TLS server, each started by the test at a free port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pki_suite.h"

using namespace swtest;

namespace {

int port_after(const std::string& out, const std::string& marker) {
  size_t p = out.find(marker);
  if (p == std::string::npos) return -1;
  return std::atoi(out.c_str() + p + marker.size());
}

using Interop = PkiSuite;

// ---- openssl s_server ---------------------------------------------------------

class OpenSslServer : public Interop, public ::testing::WithParamInterface<const char*> {
 protected:
  Peer server;
  int port = -1;
  // Port 0 lets the OS choose a free port, which is then read back from the server's ACCEPT line.
  // @SECLEVEL=0 lowers OpenSSL's security level so that TLS 1.0 and the SHA-1 signed test
  // certificates are accepted. -rev makes the server echo each line reversed, and -msg logs the
  // protocol messages that the close_notify check searches.
  void start() {
    server.start({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", pki->srv_cert, "-key",
                  pki->srv_key, "-tls1", "-cipher", std::string(GetParam()) + ":@SECLEVEL=0",
                  "-rev", "-msg"},
                 pki->dir / "s_server.out");
    port = port_after(server.wait_for("ACCEPT 127.0.0.1:", 10000, true), "ACCEPT 127.0.0.1:");
    ASSERT_GT(port, 0) << server.output();
  }
};

TEST_P(OpenSslServer, HandshakeEchoAndCloseNotify) {
  start();
  int idx = session_with_ca(false);
  ASSERT_EQ(SslConnect(idx, "127.0.0.1", port, 0), 0) << server.output();
  EXPECT_TRUE(g_ack_reasons.empty());
  // The server answers each line reversed: a bare newline is a 1-byte echo.
  ASSERT_EQ(SslSend(idx, "\n", 1), 1);
  EXPECT_EQ(recv_all(idx, 1), "\n");
  // 3999 letters cycling a to z, so i = 26 gives 'a' again, plus the newline make 4000 bytes. Only
  // the letters are reversed, so the newline stays last in the echo.
  std::string line(3999, 'a');
  for (size_t i = 0; i < line.size(); ++i) line[i] = char('a' + i % 26);
  std::string msg = line + "\n";
  ASSERT_EQ(SslSend(idx, msg.data(), int(msg.size())), 4000);
  std::string rev(line.rbegin(), line.rend());
  EXPECT_EQ(recv_all(idx, 4000), rev + "\n");
  EXPECT_EQ(SslClose(idx), 0);
  // The server logs the alert it received from us.
  std::string out = server.wait_for("<<< TLS 1.0, Alert [length 0002], warning close_notify", 5000);
  EXPECT_FALSE(out.empty()) << server.output();
  // The log must name the parameter's cipher, which shows that suite was the one negotiated.
  EXPECT_NE(out.find("Ciphersuite: " + std::string(GetParam())), std::string::npos);
}

TEST_P(OpenSslServer, ServerCloseNotifyEndsTheStream) {
  start();
  int idx = session_with_ca(false);
  ASSERT_EQ(SslConnect(idx, "127.0.0.1", port, 0), 0);
  ASSERT_EQ(SslSend(idx, "CLOSE\n", 6), 6);
  testing::internal::CaptureStdout();
  char buf[16];
  // The server answers CLOSE with close_notify, so SslRecv returns 0 and prints the alert as level
  // 1 (warning), description 0 (close_notify).
  int r = SslRecv(idx, buf, sizeof buf);
  std::string printed = testing::internal::GetCapturedStdout();
  // The server's close_notify ends the stream.
  EXPECT_EQ(r, 0);
  EXPECT_NE(printed.find("Recv alert 1:0"), std::string::npos) << printed;
  EXPECT_EQ(SslClose(idx), 0);
}

TEST_P(OpenSslServer, UntrustedServerIsRefusedWithoutAcknowledgement) {
  start();
  // No certAck at all: a chain that fails (no CA given) is refused.
  SslSysOps no_ack = *test_sysops();
  no_ack.certAck = nullptr;
  SslSetSysOps(&no_ack);
  int idx = SslCreate();
  ASSERT_GE(idx, 0);
  // A CA list with another root: no issuer is found (-126).
  Pki other;
  std::string log;
  ASSERT_TRUE(other.issue("ca", "/CN=Other Root", "", "-extensions v3_ca -days 30", &log)) << log;
  Bytes other_ca = cert_der(other.dir / "ca.pem");
  BUF_PTR_T ca{other_ca.data(), int32_t(other_ca.size())};
  ASSERT_EQ(SslCertsSet(idx, &ca, 1, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(SslConnect(idx, "127.0.0.1", port, 0), SSL_ERR_CERT_NO_ISSUER);
  // After the refused handshake the session is not connected, so sending fails at once.
  EXPECT_EQ(SslSend(idx, "x", 1), SSL_ERR_NOT_CONNECTED);
  SslClose(idx);
  // Restores the default system table so later tests get a certAck again.
  SslSetSysOps(test_sysops());
}

// Every s_server test runs once for each of the two RSA cipher suites.
INSTANTIATE_TEST_SUITE_P(Suites, OpenSslServer, ::testing::Values("AES128-SHA", "AES256-SHA"));

// ---- mbed TLS server ----------------------------------------------------------

struct MbedSuite {
  int id;
  const char* name;
};
void PrintTo(const MbedSuite& s, std::ostream* os) { *os << s.name; }

class MbedServer : public Interop, public ::testing::WithParamInterface<MbedSuite> {
 protected:
  Peer server;
  int port = -1;
  void start(bool client_auth) {
    std::vector<std::string> argv = {MBED_SERVER, "--suite", std::to_string(GetParam().id),
                                     "--cert", pki->srv_cert, "--key", pki->srv_key};
    // With --ca the server requests a client certificate and checks it against the test CA.
    if (client_auth) {
      argv.push_back("--ca");
      argv.push_back(pki->ca_cert);
    }
    server.start(argv, pki->dir / "mbed.out");
    port = port_after(server.wait_for("PORT ", 10000, true), "PORT ");
    ASSERT_GT(port, 0) << server.output();
  }
  // Asks the mbed binary, through --has, whether the suite id is compiled in. A nonzero exit
  // status makes the tests skip.
  bool available() {
    return run(std::string(MBED_SERVER) + " --has " + std::to_string(GetParam().id)) == 0;
  }
};

TEST_P(MbedServer, ClientAuthEchoAndCloseNotify) {
  if (!available()) GTEST_SKIP() << "TLS 1.0 or " << GetParam().name << " is not compiled into this mbed TLS";
  start(true);
  int idx = session_with_ca(true);
  ASSERT_EQ(SslConnect(idx, "127.0.0.1", port, 0), 0) << server.output();
  ASSERT_EQ(SslSend(idx, "Z", 1), 1);
  EXPECT_EQ(recv_all(idx, 1), "Z");
  std::string big(4000, '\0');
  // 7 is odd, so i*7+3 taken mod 256 passes through all 256 byte values, zero included, and the
  // echo is checked on binary data.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + 3);
  ASSERT_EQ(SslSend(idx, big.data(), int(big.size())), 4000);
  EXPECT_EQ(recv_all(idx, 4000), big);
  EXPECT_EQ(SslClose(idx), 0);
  // The server exits after the session ends. The checks below then read its complete log for the
  // suite, the client certificate's CN and the close_notify it saw.
  EXPECT_EQ(server.wait_exit(), 0) << server.output();
  std::string out = server.output();
  EXPECT_NE(out.find(std::string("SUITE ") + GetParam().name), std::string::npos) << out;
  EXPECT_NE(out.find("CLIENT_CERT CN=terminal 0001"), std::string::npos) << out;
  EXPECT_NE(out.find("CLOSE_NOTIFY"), std::string::npos) << out;
}

TEST_P(MbedServer, RequiredClientCertificateWithoutKeyFails) {
  if (!available()) GTEST_SKIP() << "TLS 1.0 or " << GetParam().name << " is not compiled into this mbed TLS";
  start(true);
  // With false the session has no client key, so a server that requires client authentication
  // makes SslConnect return SSL_ERR_NO_PRIVKEY.
  int idx = session_with_ca(false);
  EXPECT_EQ(SslConnect(idx, "127.0.0.1", port, 0), SSL_ERR_NO_PRIVKEY);
  SslClose(idx);
}

INSTANTIATE_TEST_SUITE_P(
    Suites, MbedServer,
    ::testing::Values(MbedSuite{0x000A, "TLS-RSA-WITH-3DES-EDE-CBC-SHA"},
                      MbedSuite{0x002F, "TLS-RSA-WITH-AES-128-CBC-SHA"},
                      MbedSuite{0x0035, "TLS-RSA-WITH-AES-256-CBC-SHA"},
                      MbedSuite{0x0005, "TLS-RSA-WITH-RC4-128-SHA"}),
    [](const ::testing::TestParamInfo<MbedSuite>& i) {
      // gtest names allow no dashes, so each name is "x" plus the suite id in four hex digits. For
      // example, 0x002F gives "x002F", which fits in 16 bytes.
      char n[16];
      std::snprintf(n, sizeof n, "x%04X", i.param.id);
      return std::string(n);
    });

}  // namespace
