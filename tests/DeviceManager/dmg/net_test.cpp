// Host links over plain TCP and TLS to loopback peers: whole frames however
// the reply is cut up, refused connects, media and ports the records hold,
// and the cash register's TCP connection.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dmg_net.h"
#include "mid_fixture.h"
#include "net_peers.h"
#include "osal.h"
#include "peer_process.h"
#include "settings.h"
#include "ssl_wrapper.h"

namespace {

// Uses the peer's own framing, so client and peer agree on the two-byte length prefix.
std::string frame(const std::string& body) { return TcpPeer::frame(body); }

// A TPDU and a response body long enough to need several segments.
std::string reply_body() {
  // 5 header bytes, "0210" and 700 digits make 709 bytes, or 711 once framed. That is longer than
  // any single piece used below.
  std::string b = std::string("\x60\x00\x00\x00\x01", 5) + "0210";
  for (int i = 0; i < 700; ++i) b += static_cast<char>('0' + i % 10);
  return b;
}

// Fixture for the TCP and TLS tests. It points settings at the test's folder, zeroes the records
// and marks no socket open; TearDown closes any link and clears the settings path.
class DmgNetTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    SettingsSetPath((dir_ + "/settings.ini").c_str());
    std::memset(&sGVar, 0, sizeof sGVar);
    m_comm_sock = -1;
  }
  void TearDown() override {
    dmgNet_CloseConnection();
    SettingsSetPath(nullptr);
    MidTest::TearDown();
  }
  // byAddrType 0 connects to the IP text. Tests that resolve a name set it to 1 afterwards.
  static void set_link(LinkHead& h, uint8_t medium, const char* ip, uint32_t port, uint8_t tls = 0) {
    h.byMedium = medium;
    h.byTls = tls;
    h.byAddrType = 0;
    std::snprintf(h.szIp, sizeof h.szIp, "%s", ip);
    h.dwPort = port;
  }
  LinkHead& tran() { return sGVar.tranConn.link.head; }
  // Runs a shell command with its output dropped; returns true when it exits with 0.
  bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
  // A CA of the test's own, and a server certificate for 127.0.0.1 it signs.
  void make_certificates(const std::string& ca_pem) {
    ASSERT_TRUE(sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out " +
                   ca_pem + " -days 2 -subj /CN=test-ca"));
    std::ofstream("srv.ext") << "subjectAltName=IP:127.0.0.1\n";
    ASSERT_TRUE(sh("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
                   "-subj /CN=switch"));
    ASSERT_TRUE(sh("openssl x509 -req -in srv.csr -CA " + ca_pem +
                   " -CAkey ca.key -set_serial 1 -out srv.pem -days 2 -extfile srv.ext"));
  }
};

TEST_F(DmgNetTest, PlainTcpExchangesAFrameCutIntoSegments) {
  const std::string request = frame(std::string("\x60\x00\x01\x00\x00", 5) + "0200-purchase");
  const std::string reply = frame(reply_body());
  std::string seen;
  // The peer reads one whole frame, answers in pieces, and then waits for the client to close.
  TcpPeer peer([&](int fd) {
    seen = TcpPeer::read_frame(fd);
    // The length split between two segments, the body in three more.
    TcpPeer::write_pieces(fd, reply, {1, 2, 100, 400});
    TcpPeer::read_n(fd, 1);  // until the client closes
  });
  set_link(tran(), CONN_LAN, "127.000.000.001", static_cast<uint32_t>(peer.port()));
  ASSERT_EQ(dmgNet_TranConnect(&tran()), 0) << logs();
  EXPECT_GE(m_comm_sock, 0);
  // Over TCP the send returns the byte count. The first three arguments are not used here, whether
  // they are texts or null.
  EXPECT_EQ(dmgNet_Send("unused", 0, "unused", reinterpret_cast<const uint8_t*>(request.data()),
                        static_cast<uint32_t>(request.size())),
            static_cast<int>(request.size()));
  uint8_t buf[1000];
  uint32_t len = 0;
  // The receive must put the whole 711-byte frame together from the five pieces the peer writes.
  ASSERT_EQ(dmgNet_Receive(buf, sizeof buf, &len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), reply);
  dmgNet_CloseConnection();
  EXPECT_EQ(m_comm_sock, -1);
  EXPECT_EQ(seen, request);
  EXPECT_STREQ(tran().szIp, "127.000.000.001");  // the record keeps its form
}

// Each case gives a reply from which no whole frame can be built: 120 of 302 bytes, a single
// length byte, or a 602-byte frame for a 500-byte buffer.
TEST_F(DmgNetTest, ReceiveFailuresCloseTheLink) {
  const struct {
    const char* what;
    std::string reply;
    uint32_t max;
  } cases[] = {
      {"peer closes inside the frame", frame(std::string(300, 'x')).substr(0, 120), 1000},
      {"peer closes before the length", std::string(1, '\0'), 1000},
      {"frame larger than the buffer", frame(std::string(600, 'x')), 500},
  };
  for (const auto& c : cases) {
    TcpPeer peer([&](int fd) { TcpPeer::write_pieces(fd, c.reply, {}); });
    set_link(tran(), CONN_LAN, "127.0.0.1", static_cast<uint32_t>(peer.port()));
    ASSERT_EQ(dmgNet_TranConnect(&tran()), 0) << c.what;
    uint8_t buf[1000];
    uint32_t len = 77;
    EXPECT_EQ(dmgNet_Receive(buf, c.max, &len), -1) << c.what;
    // A failed receive leaves len as it was.
    EXPECT_EQ(len, 77u) << c.what;
    EXPECT_EQ(m_comm_sock, -1) << c.what;  // closed by the failed receive
  }
}

// A port with no listener: the connect returns DMG_NET_CONNECT_FAILED, no socket stays open, and
// the system's "Connection refused" text reaches the log.
TEST_F(DmgNetTest, RefusedConnectGivesFour) {
  RefusingPort refusing;  // nobody listens there
  set_link(tran(), CONN_LAN, "127.0.0.1", static_cast<uint32_t>(refusing.port()));
  EXPECT_EQ(dmgNet_TranConnect(&tran()), DMG_NET_CONNECT_FAILED);
  EXPECT_EQ(m_comm_sock, -1);
  EXPECT_NE(logs().find("Connection refused"), std::string::npos) << logs();
}

TEST_F(DmgNetTest, RecordsThatCannotConnect) {
  constexpr uint32_t kPeer = 0xFFFFFF00u;
  // A real listener, so any record that wrongly connects would succeed and fail the checks.
  TcpPeer peer([](int) {});
  const struct {
    const char* what;
    uint8_t medium;
    const char* ip;
    uint32_t port;
    int result;
  } cases[] = {
      // kPeer stands for the listening peer's port, kPeer + 1 for it plus 65,536
      {"unknown medium", 9, "127.0.0.1", kPeer, DMG_NET_CONNECT_FAILED},
      {"medium 0", 0, "127.0.0.1", kPeer, DMG_NET_CONNECT_FAILED},
      {"port above 16 bits", CONN_LAN, "127.0.0.1", kPeer + 1, DMG_NET_CONNECT_FAILED},
      {"port 0", CONN_LAN, "127.0.0.1", 0, DMG_NET_CONNECT_FAILED},
      {"no address", CONN_LAN, "", kPeer, DMG_NET_CONNECT_FAILED},
      {"bad address", CONN_WIFI, "300.1.1.1", kPeer, DMG_NET_CONNECT_FAILED},
  };
  for (const auto& c : cases) {
    const auto port = static_cast<uint32_t>(peer.port());
    // kPeer becomes the peer's port, and kPeer + 1 becomes that port plus 65,536. For a peer on
    // 40,000 that is 105,536, whose low 16 bits are 40,000 again, so the connect must refuse it
    // rather than cut it and reach the peer.
    set_link(tran(), c.medium, c.ip, c.port == kPeer ? port : c.port == kPeer + 1 ? port + 0x10000u : c.port);
    EXPECT_EQ(dmgNet_TranConnect(&tran()), c.result) << c.what;
    EXPECT_EQ(m_comm_sock, -1) << c.what;
  }
  // Nor does a send on an unknown medium report success.
  tran().byMedium = 9;
  // A framed two-byte body: length 0x0002, then two bytes.
  const uint8_t b[4] = {0, 2, 1, 2};
  EXPECT_EQ(dmgNet_Send(nullptr, 0, nullptr, b, 4), -1);
}

TEST_F(DmgNetTest, PortsAboveSignedRangeAndNamesResolve) {
  // A port above 32,767 is an ordinary unsigned port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint16_t port = 0;
  for (uint16_t p = 40000; p < 40100 && port == 0; ++p) {
    a.sin_port = htons(p);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = p;
  }
  ASSERT_NE(port, 0);
  ASSERT_EQ(listen(fd, 2), 0);
  // With byAddrType 1 the connect must use "switch.test", which the in-memory resolver maps to
  // 127.0.0.1.
  set_link(tran(), CONN_LAN, "0.0.0.0", port);  // the IP text is not used by name
  tran().byAddrType = 1;
  std::snprintf(tran().szDnsName, sizeof tran().szDnsName, "%s", "switch.test");
  simctl::net::add_host("switch.test", "127.0.0.1");
  EXPECT_EQ(dmgNet_TranConnect(&tran()), 0) << logs();
  dmgNet_CloseConnection();
  std::snprintf(tran().szDnsName, sizeof tran().szDnsName, "%s", "unknown.test");
  sim::clock::set_virtual(true);  // the resolver's time-out passes at once
  EXPECT_EQ(dmgNet_TranConnect(&tran()), DMG_NET_CONNECT_FAILED);
  // Removes the added host so later tests resolve nothing.
  simctl::net::reset();
  close(fd);
}

TEST_F(DmgNetTest, TlsLinkExchangesWithOpensslServer) {
  // The transaction link trusts CERT.PEM, so the CA is written under that name.
  make_certificates("CERT.PEM");
  TlsServer server;
  // The server picks its own port. A result of 0 or less means it did not start, and its output
  // shows why.
  const int port = server.start_any_port("srv.pem", "srv.key");
  ASSERT_GT(port, 0) << TlsServer::output();
  // By TLS the IP text is used even when the record says to resolve a name.
  set_link(tran(), CONN_LAN, "127.000.000.001", static_cast<uint32_t>(port), 1);
  tran().byAddrType = 1;
  std::snprintf(tran().szDnsName, sizeof tran().szDnsName, "%s", "not.resolvable");
  ASSERT_EQ(dmgNet_TranConnect(&tran()), 0) << logs();
  // Over TLS the link's socket is the TLS session's socket.
  EXPECT_EQ(m_comm_sock, sslHandle.socket);
  const std::string request = frame(std::string("\x60\x00\x01\x00\x00", 5) + "0200-over-tls");
  EXPECT_EQ(dmgNet_Send(nullptr, 0, nullptr, reinterpret_cast<const uint8_t*>(request.data()),
                        static_cast<uint32_t>(request.size())),
            static_cast<int>(request.size()));
  const std::string reply = frame(reply_body());
  server.write_pieces(reply, {1, 2, 200, 500});  // each piece its own record
  uint8_t buf[1000];
  uint32_t len = 0;
  ASSERT_EQ(dmgNet_Receive(buf, sizeof buf, &len), 0) << logs();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), reply);
  dmgNet_CloseConnection();
  EXPECT_EQ(m_comm_sock, -1);
  EXPECT_STREQ(tran().szIp, "127.000.000.001");
  server.stop();
  // The server's output must hold the request text, which shows it arrived decrypted at the far
  // end.
  std::ifstream out("s_server.out", std::ios::binary);
  std::string got(std::istreambuf_iterator<char>(out), {});
  EXPECT_NE(got.find("0200-over-tls"), std::string::npos);
}

TEST_F(DmgNetTest, ChangeTerminalLinkTrustsItsOwnFile) {
  // The change-terminal link trusts CERT_TMS.PEM, so the CA goes under that name this time.
  make_certificates("CERT_TMS.PEM");
  TlsServer server;
  const int port = server.start_any_port("srv.pem", "srv.key");
  ASSERT_GT(port, 0) << TlsServer::output();
  set_link(sGVar.changeTermConn.link, CONN_LAN, "127.0.0.1", static_cast<uint32_t>(port), 1);
  ASSERT_EQ(dmgNet_ChangeTerminalConnect(&sGVar.changeTermConn.link), 0) << logs();
  // A frame each way over the session.
  const std::string request = frame("change-terminal over tls");
  EXPECT_EQ(dmgNet_ChangeTerminalSend(nullptr, 0, nullptr, reinterpret_cast<const uint8_t*>(request.data()),
                                      static_cast<uint32_t>(request.size())),
            static_cast<int>(request.size()));
  const std::string reply = frame(reply_body());
  server.write_pieces(reply, {1, 300});
  uint8_t buf[1000];
  uint32_t len = 0;
  ASSERT_EQ(dmgNet_ChangeTerminalReceive(buf, sizeof buf, &len), 0) << logs();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), reply);
  dmgNet_ChangeTerminalCloseConnection();
  // The change-terminal close also sets m_comm_sock to -1, the same variable the transaction link
  // uses.
  EXPECT_EQ(m_comm_sock, -1);
  // The transaction link trusts "CERT.PEM", which is not there.
  set_link(tran(), CONN_LAN, "127.0.0.1", static_cast<uint32_t>(port), 1);
  // With no CERT.PEM, the transaction TLS connect stops with SSL_WRAP_ERR_ARG before reaching the
  // server.
  EXPECT_EQ(dmgNet_TranConnect(&tran()), SSL_WRAP_ERR_ARG);
  // A change-terminal record on dial-up does nothing.
  sGVar.changeTermConn.link.byMedium = CONN_DIALUP;
  // On dial-up the change-terminal connect returns 0 without opening anything.
  EXPECT_EQ(dmgNet_ChangeTerminalConnect(&sGVar.changeTermConn.link), 0);
}

TEST_F(DmgNetTest, ChangeTerminalLinkSendsAndReceivesWholeFrames) {
  // In the cases below, a 98-byte body framed to 100 bytes fits a 100-byte buffer exactly, while
  // 600 + 2 bytes into 500 fails.
  LinkHead& ct = sGVar.changeTermConn.link;
  const std::string request = frame(std::string("\x60\x00\x01\x00\x00", 5) + "0800-change-terminal");
  const auto* req = reinterpret_cast<const uint8_t*>(request.data());
  const auto req_len = static_cast<uint32_t>(request.size());
  const struct {
    const char* what;
    std::string reply;
    std::vector<size_t> cuts;
    uint32_t max;
    int result;
  } cases[] = {
      {"frame cut into segments", frame(reply_body()), {1, 2, 100, 400}, 1000, 0},
      {"empty frame", frame(""), {}, 1000, 0},
      {"frame exactly the buffer", frame(std::string(98, 'y')), {}, 100, 0},
      {"peer closes inside the frame", frame(std::string(300, 'x')).substr(0, 120), {}, 1000, -1},
      {"peer closes before the length", std::string(1, '\0'), {}, 1000, -1},
      {"frame larger than the buffer", frame(std::string(600, 'x')), {}, 500, -1},
  };
  for (const auto& c : cases) {
    std::string seen;
    {
      TcpPeer peer([&](int fd) {
        seen = TcpPeer::read_frame(fd);
        TcpPeer::write_pieces(fd, c.reply, c.cuts);
      });
      // Only the change-terminal record counts: the transaction one names no medium.
      set_link(tran(), 9, "127.0.0.1", 1);
      set_link(ct, CONN_LAN, "127.000.000.001", static_cast<uint32_t>(peer.port()));
      ASSERT_EQ(dmgNet_ChangeTerminalConnect(&ct), 0) << c.what << logs();
      EXPECT_EQ(dmgNet_ChangeTerminalSend(nullptr, 0, nullptr, req, req_len), static_cast<int>(req_len)) << c.what;
      uint8_t buf[1000];
      uint32_t len = 77;
      // On failure len stays 77 and the link is closed.
      EXPECT_EQ(dmgNet_ChangeTerminalReceive(buf, c.max, &len), c.result) << c.what;
      if (c.result == 0) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), c.reply) << c.what;
        dmgNet_ChangeTerminalCloseConnection();
      } else {
        EXPECT_EQ(len, 77u) << c.what;
      }
      EXPECT_EQ(m_comm_sock, -1) << c.what;  // closed by the failed receive or the close
    }
    EXPECT_EQ(seen, request) << c.what;
  }

  // Sends and receives that cannot reach a peer fail and report it.
  uint8_t buf[16];
  uint32_t len = 0;
  // Port 1 and no connect: send and receive both have no link and return -1.
  set_link(ct, CONN_LAN, "127.0.0.1", 1);
  EXPECT_EQ(dmgNet_ChangeTerminalSend(nullptr, 0, nullptr, req, req_len), -1);  // not connected
  EXPECT_EQ(dmgNet_ChangeTerminalReceive(buf, sizeof buf, &len), -1);
  // Null data, a null buffer or a null length pointer each give -1.
  EXPECT_EQ(dmgNet_ChangeTerminalSend(nullptr, 0, nullptr, nullptr, req_len), -1);
  EXPECT_EQ(dmgNet_ChangeTerminalReceive(nullptr, sizeof buf, &len), -1);
  EXPECT_EQ(dmgNet_ChangeTerminalReceive(buf, sizeof buf, nullptr), -1);
  // An unknown medium fails both calls and leaves the socket closed.
  ct.byMedium = 9;
  EXPECT_EQ(dmgNet_ChangeTerminalSend(nullptr, 0, nullptr, req, req_len), -1);
  EXPECT_EQ(dmgNet_ChangeTerminalReceive(buf, sizeof buf, &len), -1);
  EXPECT_EQ(m_comm_sock, -1);
}

// Over TLS a refused connect returns the wrapper's SSL_WRAP_ERR_CONNECT, not
// DMG_NET_CONNECT_FAILED.
TEST_F(DmgNetTest, RefusedTlsConnectGivesTheWrappersCode) {
  make_certificates("CERT.PEM");
  RefusingPort refusing;
  set_link(tran(), CONN_LAN, "127.0.0.1", static_cast<uint32_t>(refusing.port()), 1);
  EXPECT_EQ(dmgNet_TranConnect(&tran()), SSL_WRAP_ERR_CONNECT);
  EXPECT_EQ(m_comm_sock, -1);
}

// The peer reads the 3-byte request and sends 3,000 bytes in pieces of 1,000 and 2,000; the
// receive must stop when the peer closes.
TEST_F(DmgNetTest, TmsReceiveReadsUntilThePeerCloses) {
  const std::string file(3000, 'F');
  TcpPeer peer([&](int fd) {
    TcpPeer::read_n(fd, 3);
    TcpPeer::write_pieces(fd, file, {1000, 2000});
  });
  set_link(sGVar.tmsConn.link.head, CONN_LAN, "127.0.0.1", static_cast<uint32_t>(peer.port()), 1);
  // The TLS flag is set, yet the connection is plain. The flag is then cleared for the send and
  // receive.
  ASSERT_EQ(dmgNetCreateTmsConnection(), 0);  // never by TLS
  sGVar.tmsConn.link.head.byTls = 0;
  EXPECT_EQ(dmgNet_TmsSend(nullptr, 0, nullptr, reinterpret_cast<const uint8_t*>("GET"), 3), 3);
  // On the virtual clock a wait for more data takes no real time. len equals 3,000 only if the
  // receive stopped at the close.
  sim::clock::set_virtual(true);
  std::vector<uint8_t> buf(8000);
  uint32_t len = 0;
  EXPECT_EQ(dmgNet_TmsReceive(buf.data(), static_cast<uint32_t>(buf.size()), &len), 0);
  EXPECT_EQ(len, file.size());  // stopped at the close, not after ten minutes
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), len), file);
  dmgNet_CloseConnection();
}

// With the TLS flag set but no trust file, the TMS link falls back to plain TCP for both the send
// and the receive.
TEST_F(DmgNetTest, TmsLinkFlaggedForTlsSendsAndReceivesOnItsPlainConnection) {
  const std::string file(1500, 'F');
  std::string got;
  std::vector<uint8_t> buf(4000);
  uint32_t len = 0;
  {
    TcpPeer peer([&](int fd) {
      got = TcpPeer::read_n(fd, 3);
      TcpPeer::write_pieces(fd, file, {1500});
    });
    set_link(sGVar.tmsConn.link.head, CONN_LAN, "127.0.0.1", static_cast<uint32_t>(peer.port()), 1);
    ASSERT_EQ(dmgNetCreateTmsConnection(), 0);  // no trust file: plain TCP
    EXPECT_EQ(dmgNet_TmsSend(nullptr, 0, nullptr, reinterpret_cast<const uint8_t*>("GET"), 3), 3);
    sim::clock::set_virtual(true);
    EXPECT_EQ(dmgNet_TmsReceive(buf.data(), static_cast<uint32_t>(buf.size()), &len), 0);
  }
  EXPECT_EQ(got, "GET");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), len), file);
}

// The peer accepts and returns at once. The receive reports -1, sets len to 0 and closes the link.
TEST_F(DmgNetTest, TmsReceiveWithNothingIsAFailure) {
  TcpPeer peer([](int) {});
  set_link(sGVar.tmsConn.link.head, CONN_LAN, "127.0.0.1", static_cast<uint32_t>(peer.port()));
  ASSERT_EQ(dmgNetCreateTmsConnection(), 0);
  uint8_t buf[16];
  uint32_t len = 5;
  // The peer closes at once: nothing came, which is not a download.
  EXPECT_EQ(dmgNet_TmsReceive(buf, sizeof buf, &len), -1);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(m_comm_sock, -1);
}

TEST_F(DmgNetTest, CashFramesGoWhereTheLinkModeSays) {
  // A socket pair stands in for the cash register. g_con_sck holds this end, and the test reads
  // the other.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  g_con_sck = sv[0];
  const std::string resp = "{\"result\":\"00\"}12345678";
  const auto* p = reinterpret_cast<const uint8_t*>(resp.data());
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  // The LAN and Wi-Fi modes both write to g_con_sck. Mode 1 writes nothing and returns 0.
  EXPECT_EQ(dmgNet_CashSendData(p, static_cast<uint32_t>(resp.size())), static_cast<int>(resp.size()));
  sGVar.cashConn.byLinkMode = CASH_TCP_WIFI;
  EXPECT_EQ(dmgNet_CashSendData(p, 4), 4);
  sGVar.cashConn.byLinkMode = 1;  // no such mode: nothing written
  EXPECT_EQ(dmgNet_CashSendData(p, 4), 0);
  uint8_t in[8];
  // The receive gives 0 and the buffer count -1.
  EXPECT_EQ(dmgNet_CashReceiveData(in, sizeof in), 0);  // TCP requests are the shell's
  EXPECT_EQ(dmgCash_GetBufferCount(), -1);
  // The far end must see the whole response, then the four bytes from the Wi-Fi send, and nothing
  // from mode 1.
  EXPECT_EQ(TcpPeer::read_n(sv[1], resp.size() + 4), resp + resp.substr(0, 4));
  // A cash register that hung up gives an error, not a SIGPIPE.
  close(sv[1]);
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  EXPECT_LT(dmgNet_CashSendData(p, 4), 0);
  close(sv[0]);
  // Marks the global closed, so later tests do not use a closed descriptor.
  g_con_sck = -1;
}

}  // namespace
