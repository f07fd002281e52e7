// TLS wrapper against openssl s_server on loopback, with certificates made
// by the openssl command for each test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "mid_fixture.h"
#include "osal.h"
#include "peer_process.h"
#include "settings.h"
#include "ssl_wrapper.h"

#include <openssl/ssl.h>

namespace {

class SslWrapperTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    SettingsSetPath((dir_ + "/settings.ini").c_str());
    // Trusted CA, a second CA nobody trusts, and server certificates.
    ASSERT_TRUE(make_ca("ca", "CERT.PEM"));
    ASSERT_TRUE(make_ca("rogue", "rogue.pem"));
    ASSERT_TRUE(make_server("srv", "ca", "CERT.PEM", "IP:127.0.0.1"));
    ASSERT_TRUE(make_server("otherhost", "ca", "CERT.PEM", "IP:127.0.0.2,DNS:switch.example"));
    ASSERT_TRUE(make_server("unsigned", "rogue", "rogue.pem", "IP:127.0.0.1"));
    // The handle starts zeroed because TearDown closes it whether or not a test connected.
    std::memset(&h_, 0, sizeof h_);
  }
  void TearDown() override {
    sslClose(&h_);
    server_.stop();
    SettingsSetPath(nullptr);
    MidTest::TearDown();
  }
  // Output is discarded, and the result is true only for an exit status of 0.
  bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
  bool make_ca(const std::string& name, const std::string& pem) {
    return sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
              ".key -out " + pem + " -days 2 -subj /CN=" + name);
  }
  // Serial numbers are set, not drawn at random into a ".srl" file, whose
  // random digits the secrets scan could read as a card number.
  int serial_ = 0;
  bool make_server(const std::string& name, const std::string& ca, const std::string& ca_pem,
                   const std::string& san) {
    // The subjectAltName line is written to a file and passed to the signing step through
    // -extfile. Each certificate gets the next serial from serial_.
    std::ofstream(name + ".ext") << "subjectAltName=" << san << "\n";
    return sh("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
              ".key -out " + name + ".csr -subj /CN=" + name) &&
           sh("openssl x509 -req -in " + name + ".csr -CA " + ca_pem + " -CAkey " + ca + ".key -set_serial " +
                  std::to_string(++serial_) + " -out " +
              name + ".pem -days 2 -extfile " + name + ".ext");
  }
  // s_server answering each line reversed.
  int serve(const std::string& cert, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:0",
                                     "-cert", cert + ".pem", "-key", cert + ".key", "-rev"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    int port = server_.start_listening(argv, "ACCEPT 127.0.0.1:");
    EXPECT_GT(port, 0) << server_.output();
    return port;
  }
  int connect_to(int port, const char* ca = "CERT.PEM") {
    sslLoadFile(&h_, nullptr, ca, nullptr);
    // sslConnect is handed a spaced, zero-padded address. The last test shows formatIP reducing
    // such text to its plain form.
    char addr[32] = " 127.000.000.001 ";
    return sslConnect(&h_, addr, static_cast<uint16_t>(port), 20000);
  }
  SslHandle h_;
  PeerProcess server_;
};

TEST_F(SslWrapperTest, ConnectsToTrustedServerAndExchanges) {
  int port = serve("srv");
  ASSERT_EQ(connect_to(port), 0) << logs();
  // The file names loaded by sslLoadFile are cleared once a connect has used them.
  EXPECT_EQ(h_.file2[0], '\0');  // the names serve one connect
  const char msg[] = "purchase-0200\n";
  ASSERT_EQ(sslWrite(&h_, reinterpret_cast<const uint8_t*>(msg), sizeof msg - 1), static_cast<int>(sizeof msg - 1));
  uint8_t buf[256] = {0};
  int n = sslRead2(&h_, buf, sizeof buf, 20000);
  ASSERT_EQ(n, static_cast<int>(sizeof msg - 1));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "0020-esahcrup\n");
  // The socket is blocking again after a read.
  EXPECT_EQ(fcntl(h_.socket, F_GETFL) & O_NONBLOCK, 0);
  sslClose(&h_);
  EXPECT_EQ(sslContext, nullptr);
  // After sslClose, the same handle is refused with SSL_WRAP_ERR_ARG instead of being written to.
  EXPECT_EQ(sslWrite(&h_, reinterpret_cast<const uint8_t*>(msg), 1), SSL_WRAP_ERR_ARG);
  std::string log = logs();
  // Neither the message sent nor the reply may appear in the log.
  EXPECT_EQ(log.find("purchase"), std::string::npos);
  EXPECT_EQ(log.find("esahcrup"), std::string::npos);
}

TEST_F(SslWrapperTest, ReconnectFreesTheOldConnectionAndAreaRead) {
  int port = serve("srv");
  ASSERT_EQ(connect_to(port), 0);
  SSL_CTX* first = sslContext;
  // A second connect without a close in between frees what the first held
  // (the leak checker of the test build would report it otherwise).
  ASSERT_EQ(connect_to(port), 0) << logs();
  EXPECT_NE(sslContext, nullptr);
  (void)first;
  const char msg[] = "0800 logon\n";
  ASSERT_EQ(sslWrite(&h_, reinterpret_cast<const uint8_t*>(msg), sizeof msg - 1), static_cast<int>(sizeof msg - 1));
  uint8_t area[1024];
  int len = 0;
  int n = sslRead(&h_, area, &len, 20000);
  ASSERT_GT(n, 0);
  EXPECT_EQ(n, len);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), static_cast<size_t>(n)), "nogol 0080\n");
  // A null length pointer is refused.
  EXPECT_EQ(sslRead(&h_, area, nullptr, 1000), SSL_WRAP_ERR_ARG);
}

TEST_F(SslWrapperTest, RefusesServerSignedByAnotherCa) {
  int port = serve("unsigned");
  // The chain ends at the rogue CA, which CERT.PEM does not hold, so verification fails and the
  // log carries OpenSSL's reason.
  EXPECT_EQ(connect_to(port), SSL_WRAP_ERR_CONNECT);
  EXPECT_NE(logs().find("unable to get local issuer certificate"), std::string::npos) << logs();
}

TEST_F(SslWrapperTest, RefusesCertificateNamingAnotherHost) {
  int port = serve("otherhost");
  EXPECT_EQ(connect_to(port), SSL_WRAP_ERR_CONNECT);
  EXPECT_NE(logs().find("IP address mismatch"), std::string::npos) << logs();
}

TEST_F(SslWrapperTest, MissingCaFileFailsBeforeConnecting) {
  int port = serve("srv");
  EXPECT_EQ(connect_to(port, "NOFILE.PEM"), SSL_WRAP_ERR_ARG);
  sslClose(&h_);
  EXPECT_EQ(sslContext, nullptr);  // closing frees the context even without a connection
}

TEST_F(SslWrapperTest, LowestVersionComesFromSettings) {
  int port = serve("srv", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"});
  // The server speaks only TLS 1.0. It is refused by default, then accepted once the settings file
  // sets min_version 1.0. The close in between frees the refused attempt.
  EXPECT_EQ(connect_to(port), SSL_WRAP_ERR_CONNECT);  // default: TLS 1.2 at least
  sslClose(&h_);
  std::ofstream(dir_ + "/settings.ini") << "[tls]\nmin_version = 1.0\n";
  EXPECT_EQ(connect_to(port), 0) << logs();
  EXPECT_STREQ(SSL_get_version(h_.ssl), "TLSv1");
}

TEST_F(SslWrapperTest, SilentServerTimesOutRefusedPortFails) {
  // A listener that never speaks: the handshake runs out of time.
  int port = 0;
  // This socket accepts TCP connections but never answers the handshake.
  const int fd = ListenLoopback(1, &port);
  ASSERT_GE(fd, 0);
  sim::clock::set_virtual(true, 1000);
  sslLoadFile(&h_, nullptr, "CERT.PEM", nullptr);
  char addr[32] = "127.0.0.1";
  EXPECT_EQ(sslConnect(&h_, addr, port, 5000), SSL_WRAP_ERR_TIMEOUT);
  sslClose(&h_);
  close(fd);

  RefusingPort refusing;
  // A port that refuses the connection fails with SSL_WRAP_ERR_CONNECT, not with a timeout.
  EXPECT_EQ(connect_to(refusing.port()), SSL_WRAP_ERR_CONNECT);
}

TEST_F(SslWrapperTest, ReadArgumentsAndTimeOut) {
  uint8_t buf[8];
  // A zero length or a null handle is refused before any I/O.
  EXPECT_EQ(sslRead2(&h_, buf, 0, 1000), SSL_WRAP_ERR_ARG);
  EXPECT_EQ(sslRead2(nullptr, buf, 8, 1000), SSL_WRAP_ERR_ARG);
  int port = serve("srv");
  ASSERT_EQ(connect_to(port), 0);
  sim::clock::set_virtual(true, 500);
  // The echo server sends nothing unless it is written to, so the read must end at its 3000 ms
  // limit.
  EXPECT_EQ(sslRead2(&h_, buf, sizeof buf, 3000), SSL_WRAP_ERR_TIMEOUT);  // nothing was sent
}

// formatIP drops leading zeros in each part and the blanks around the address. An empty part
// becomes 0, so "1..2" gives "1.0.".
TEST_F(SslWrapperTest, FormatIpRewritesInPlace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"010.002.003.004", "10.2.3.4"},
      {"  010.002.003.004  ", "10.2.3.4"},
      {"192.168.001.100", "192.168.1.100"},
      {"1..2", "1.0."},  // never longer than the text it replaces
      {"", ""},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    formatIP(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

}  // namespace
