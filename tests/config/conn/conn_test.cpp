// The connection manager against a loopback TCP peer, openssl s_server with a
// CA made here, and the wireless-module and Wi-Fi stand-ins.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cfg_file.h"
#include "config_fixture.h"
#include "conn_manager.h"
#include "dmg_net.h"
#include "net_peers.h"
#include "osal_net.h"
#include "osal_wifi.h"
#include "osal_wl.h"
#include "settings.h"

// Message boxes and the Wi-Fi signal, as the test program sees them (the
// program wraps these calls).
namespace {
std::vector<int> g_shown;
int g_wifi_level = 3;
int g_wifi_join_result = 0;
int g_wifi_joins = 0;
std::vector<std::string> g_pinged;
}  // namespace

extern "C" int __wrap_uiDisplayShowMessageWithID(int32_t id, uint8_t, uint32_t) {
  g_shown.push_back(id);
  return 1;
}
extern "C" int __wrap_dmgCheckSigWifi(void) { return g_wifi_level; }
extern "C" int __wrap_dmgNet__WifiSetConnection(uint8_t mode) {
  EXPECT_EQ(mode, 0);
  ++g_wifi_joins;
  if (g_wifi_join_result == 0) g_wifi_level = 2;
  return g_wifi_join_result;
}
extern "C" void __wrap_WifiDispSignal(void) {}
extern "C" int __real_NetPing(const char* ip, int timeout_ms, int unused);
extern "C" int __wrap_NetPing(const char* ip, int timeout_ms, int unused) {
  g_pinged.push_back(ip);
  return __real_NetPing(ip, timeout_ms, unused);
}

namespace {

std::string frame(const std::string& body) { return TcpPeer::frame(body); }

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class ConnTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    std::memset(&sGVar, 0, sizeof sGVar);
    m_comm_sock = -1;
    g_byWirelessModuleStarted = 0;
    g_shown.clear();
    g_pinged.clear();
    g_wifi_level = 3;
    g_wifi_join_result = 0;
    g_wifi_joins = 0;
    simctl::wl::reset();
    simctl::net::reset();
    SettingsSetPath("data/settings.ini");
    sim::clock::set_virtual(true);
  }
  void TearDown() override {
    connDisconnect();
    simctl::wl::reset();
    simctl::net::reset();
    SettingsSetPath(nullptr);
    ConfigTest::TearDown();
  }
  static void set_link(LinkHead& h, uint8_t medium, int port, uint8_t tls = 0) {
    h.byMedium = medium;
    h.byTls = tls;
    std::snprintf(h.szIp, sizeof h.szIp, "%s", "127.000.000.001");
    h.dwPort = static_cast<uint32_t>(port);
  }
  static LinkHead& tran() { return sGVar.tranConn.link.head; }
  static std::string receive(int type) {
    static uint8_t buf[CONN_RECEIVE_MAX];
    uint32_t len = 0;
    if (connReceive(buf, &len, type) != 0) return "(failed)";
    return std::string(reinterpret_cast<char*>(buf), len);
  }
  // Closing twice must leave alone a descriptor that took the old number.
  static void expect_second_close_harmless(void (*disconnect)()) {
    disconnect();
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    disconnect();
    EXPECT_NE(fcntl(p[0], F_GETFD), -1);
    EXPECT_NE(fcntl(p[1], F_GETFD), -1);
    close(p[0]);
    close(p[1]);
    EXPECT_EQ(m_comm_sock, -1);
  }
};

TEST(ConnMessages, EveryResultHasItsMessage) {
  const struct {
    int code, msg;
  } cases[] = {
      {2, 28}, {3, 29}, {4, 32}, {5, 44}, {0, 32}, {-1, 32}, {-3, 32}, {-4, 32}, {-6, 32}, {-7, 32}, {1, 32},
  };
  for (const auto& c : cases) EXPECT_EQ(connGetErrMsgId(c.code), c.msg) << c.code;
}

TEST(ConnAddress, PaddingComesOffOnlyForAnAddress) {
  const struct {
    const char* in;
    int result;
    const char* out;
  } cases[] = {
      {"010.001.002.003", 0, "10.1.2.3"},
      {"192.168.001.100", 0, "192.168.1.100"},
      {"000.000.000.000", 0, "0.0.0.0"},  // a zero octet keeps its "0"
      {"100.020.003.250", 0, "100.20.3.250"},
      {"1.2.3.4", 0, "1.2.3.4"},
      {"1.2.3", -1, "untouched"},
      {"", -1, "untouched"},
      {"pos.switch.example", -1, "untouched"},  // a name is not cut up
      {"256.001.001.001", -1, "untouched"},
      {"1.2.3.4.5", -1, "untouched"},
      {"1234.1.1.1", -1, "untouched"},
  };
  for (const auto& c : cases) {
    char out[CFG_IP_TEXT_SIZE] = "untouched";
    EXPECT_EQ(connGenerateCorrectIp(c.in, out), c.result) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST_F(ConnTest, PlainTcpExchangeWithAReplyInSegments) {
  const std::string request = frame(std::string("\x60\x00\x01\x00\x00", 5) + "0200-purchase");
  std::string reply_body(1500, 'r');  // more than one old 500-byte read
  for (size_t i = 0; i < reply_body.size(); ++i) reply_body[i] = static_cast<char>('A' + i % 26);
  const std::string reply = frame(reply_body);
  std::string seen;
  TcpPeer peer([&](int fd) {
    seen = TcpPeer::read_frame(fd);
    TcpPeer::write_pieces(fd, reply, {1, 2, 400, 1100});
  });
  set_link(tran(), CONN_LAN, peer.port());
  ASSERT_EQ(connConnectToSwitch(), 0);
  EXPECT_EQ(g_shown, std::vector<int>{38});
  ASSERT_EQ(connSend(bytes(request), static_cast<uint32_t>(request.size()), 2), 0);
  EXPECT_EQ(receive(2), reply);
  EXPECT_EQ(seen, request);
  expect_second_close_harmless(connDisconnect);
  // The record keeps its padded address text.
  EXPECT_STREQ(tran().szIp, "127.000.000.001");
}

TEST_F(ConnTest, FailedConnectLeavesNothingOpen) {
  set_link(tran(), CONN_LAN, 0);  // no port: the device refuses
  EXPECT_EQ(connConnectToSwitch(), CONN_ERR_CONNECT);
  EXPECT_EQ(m_comm_sock, -1);
  EXPECT_EQ(connGetErrMsgId(CONN_ERR_CONNECT), 32);
}

TEST_F(ConnTest, ChangeTerminalTypeUsesItsOwnRecord) {
  std::string seen;
  TcpPeer peer([&](int fd) {
    seen = TcpPeer::read_frame(fd);
    TcpPeer::write_pieces(fd, frame("ok"), {});
  });
  set_link(tran(), CONN_GPRS, 1);  // the transaction link is down GPRS
  set_link(sGVar.changeTermConn.link, CONN_LAN, peer.port());
  ASSERT_EQ(connConnectToChangeTerminal(), 0);
  const std::string request = frame("change-terminal");
  ASSERT_EQ(connSend(bytes(request), static_cast<uint32_t>(request.size()), CONN_TRN_CHANGE_TERMINAL), 0);
  EXPECT_EQ(receive(CONN_TRN_CHANGE_TERMINAL), frame("ok"));
  EXPECT_EQ(seen, request);
  // The transaction link on its GPRS medium is not connected.
  EXPECT_EQ(connSend(bytes(request), static_cast<uint32_t>(request.size()), 2), CONN_ERR_NOT_CONNECTED);
  expect_second_close_harmless(ChangeTerminalconnDisconnect);
}

bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

TEST_F(ConnTest, TlsExchangeWithOpensslServer) {
  // A CA of the test's own, trusted by the transaction link, and a server
  // certificate for 127.0.0.1 that it signs.
  ASSERT_TRUE(sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
                 "-out CERT.PEM -days 2 -subj /CN=test-ca"));
  std::ofstream("srv.ext") << "subjectAltName=IP:127.0.0.1\n";
  ASSERT_TRUE(sh("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
                 "-subj /CN=switch"));
  ASSERT_TRUE(sh("openssl x509 -req -in srv.csr -CA CERT.PEM -CAkey ca.key -set_serial 1 -out srv.pem -days 2 "
                 "-extfile srv.ext"));
  TlsServer server;
  const int port = server.start_any_port("srv.pem", "srv.key");
  ASSERT_GT(port, 0) << TlsServer::output();
  set_link(tran(), CONN_LAN, port, 1);
  ASSERT_EQ(connConnectToSwitch(), 0);
  const std::string request = frame("0200-over-tls");
  ASSERT_EQ(connSend(bytes(request), static_cast<uint32_t>(request.size()), 2), 0);
  const std::string reply = frame(std::string(900, 'z'));
  server.write_pieces(reply, {1, 2, 300, 600});  // each piece its own record
  EXPECT_EQ(receive(2), reply);
  connDisconnect();
  connDisconnect();
  EXPECT_EQ(m_comm_sock, -1);
  server.stop();
  EXPECT_NE(TlsServer::output().find("0200-over-tls"), std::string::npos);
}

TEST_F(ConnTest, GprsDownIsSearchedLoggedInThenConnected) {
  simctl::wl::set_sim_pin("4321");
  TcpPeer peer([](int fd) { TcpPeer::read_n(fd, 1); });
  std::snprintf(sGVar.tranConn.szApn, sizeof sGVar.tranConn.szApn, "%s", "mcinet");
  std::snprintf(sGVar.tranConn.szSimPin, sizeof sGVar.tranConn.szSimPin, "%s", "4321");
  set_link(tran(), CONN_GPRS, peer.port());
  ASSERT_EQ(connConnectToSwitch(), 0);
  EXPECT_EQ(g_shown, (std::vector<int>{31, 38}));
  EXPECT_EQ(simctl::wl::last_login().apn, "mcinet");
  EXPECT_EQ(g_byWirelessModuleStarted, 1);
  EXPECT_EQ(connCheckConnected(2), 0);
  connDisconnect();

  // With the link up only the connecting message shows.
  g_shown.clear();
  TcpPeer peer2([](int fd) { TcpPeer::read_n(fd, 1); });
  tran().dwPort = static_cast<uint32_t>(peer2.port());
  ASSERT_EQ(connConnectToSwitch(), 0);
  EXPECT_EQ(g_shown, std::vector<int>{38});
  // The SIM PIN never reaches a log.
  EXPECT_EQ(testsupport::shell("cat ./log/* ./sim/oslog.txt 2>/dev/null").find("4321"), std::string::npos);
  // The peers read until the terminal hangs up: hang up before they are joined.
  connDisconnect();
}

TEST_F(ConnTest, ModuleStartFailuresReachTheCallerWithTheirMessages) {
  // Module answers as the device API reads them: its code for a refused SIM
  // PIN, and a module switched off (any other failure).
  const struct {
    int platform_code, result, msg;
  } cases[] = {{-3309, CONN_ERR_SIM_PIN, 28}, {-3507, CONN_ERR_NO_NETWORK, 29}};
  for (const auto& c : cases) {
    std::snprintf(sGVar.tranConn.szSimPin, sizeof sGVar.tranConn.szSimPin, "%s", "2222");
    set_link(tran(), CONN_GPRS, 1);
    sim::fault::set("OsWlInit", c.platform_code, 1);
    const int r = connConnectToSwitch();
    EXPECT_EQ(r, c.result) << c.platform_code;
    EXPECT_EQ(connGetErrMsgId(r), c.msg) << c.platform_code;
    EXPECT_EQ(g_byWirelessModuleStarted, 0);
    EXPECT_EQ(m_comm_sock, -1);
    sim::fault::clear();
  }
}

TEST_F(ConnTest, WifiNotAssociatedRejoinsTheSavedNetworkThenConnectsOnce) {
  int accepted = 0;
  TcpPeer peer([&](int fd) {
    ++accepted;
    TcpPeer::read_n(fd, 1);
  });
  set_link(tran(), CONN_WIFI, peer.port());
  g_wifi_level = -1;
  ASSERT_EQ(connConnectToSwitch(), 0);
  EXPECT_EQ(g_wifi_joins, 1);
  EXPECT_EQ(g_shown, (std::vector<int>{540, 38}));

  // A join that finds no network is reported, and the connect still runs.
  connDisconnect();
  g_shown.clear();
  g_wifi_level = -1;
  g_wifi_join_result = 7;
  TcpPeer peer2([](int fd) { TcpPeer::read_n(fd, 1); });
  tran().dwPort = static_cast<uint32_t>(peer2.port());
  EXPECT_EQ(connConnectToSwitch(), 0);
  EXPECT_EQ(g_shown, (std::vector<int>{542, 38}));
  connDisconnect();  // before the peers are joined
}

TEST_F(ConnTest, WifiCheckPingsOnlyTheConfiguredAddressTwice) {
  tran().byMedium = CONN_WIFI;
  std::ofstream("data/settings.ini") << "[net]\nping_address = 192.0.2.7\n";
  // Associated, but the address does not answer: two pings, then -4.
  EXPECT_EQ(connCheckConnected(2), CONN_ERR_NOT_CONNECTED);
  EXPECT_EQ(g_pinged, (std::vector<std::string>{"192.0.2.7", "192.0.2.7"}));
  g_pinged.clear();
  simctl::net::add_reachable("192.0.2.7");
  EXPECT_EQ(connCheckConnected(2), 0);
  EXPECT_EQ(g_pinged.size(), 1u);
  // Not associated: no ping at all.
  g_pinged.clear();
  g_wifi_level = -1;
  EXPECT_EQ(connCheckConnected(2), CONN_ERR_NOT_CONNECTED);
  EXPECT_TRUE(g_pinged.empty());
  // Dial-up and LAN are taken as connected.
  tran().byMedium = CONN_LAN;
  EXPECT_EQ(connCheckConnected(2), 0);
}

TEST_F(ConnTest, SettingSavedRestartsTheModuleAndLogsInWhenGprsIsDown) {
  std::snprintf(sGVar.tranConn.szApn, sizeof sGVar.tranConn.szApn, "%s", "RighTel");
  tran().byMedium = CONN_LAN;
  EXPECT_EQ(initWlForCheckSingal(), 0);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(g_byWirelessModuleStarted, 0);
  // The management link on GPRS is enough; the login uses the transaction APN.
  sGVar.tmsConn.link.head.byMedium = CONN_GPRS;
  EXPECT_EQ(initWlForCheckSingal(), 0);
  EXPECT_EQ(g_shown, std::vector<int>{31});
  EXPECT_EQ(simctl::wl::last_login().apn, "RighTel");
  EXPECT_EQ(g_byWirelessModuleStarted, 1);
  g_shown.clear();
  EXPECT_EQ(initWlForCheckSingal(), 0);  // up now: nothing to do
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(ConnTest, SendOnADroppedLinkDoesNotTouchTheDevice) {
  set_link(tran(), CONN_GPRS, 1);
  const std::string request = frame("x");
  EXPECT_EQ(connSend(bytes(request), static_cast<uint32_t>(request.size()), 2), CONN_ERR_NOT_CONNECTED);
  EXPECT_EQ(connGetErrMsgId(CONN_ERR_NOT_CONNECTED), 32);
}

TEST_F(ConnTest, ReceiveFailureClosesTheLink) {
  TcpPeer peer([](int fd) {
    TcpPeer::read_frame(fd);
    TcpPeer::write_pieces(fd, std::string("\x00\x10short", 7), {});  // the peer closes mid-frame
  });
  set_link(tran(), CONN_LAN, peer.port());
  ASSERT_EQ(connConnectToSwitch(), 0);
  const std::string request = frame("q");
  ASSERT_EQ(connSend(bytes(request), static_cast<uint32_t>(request.size()), 2), 0);
  EXPECT_EQ(receive(2), "(failed)");
  EXPECT_EQ(m_comm_sock, -1);
}

}  // namespace

namespace {

TEST_F(ConnTest, ManagementTwinsExchangeOverPlainTcp) {
  std::string seen;
  TcpPeer peer([&](int fd) {
    seen = TcpPeer::read_n(fd, 5);
    TcpPeer::write_pieces(fd, "tms-reply", {3});
  });
  set_link(sGVar.tmsConn.link.head, CONN_LAN, peer.port());
  ASSERT_EQ(connTmsCrateConnection(), 0);
  EXPECT_EQ(g_shown, std::vector<int>{38});
  ASSERT_EQ(connTmsSendData(bytes("hello"), 5), 0);
  uint8_t buf[64];
  uint32_t len = 0;
  // The management link reads until the peer closes.
  ASSERT_EQ(connTmsReceiveData(buf, sizeof buf, &len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "tms-reply");
  EXPECT_EQ(seen, "hello");
}

}  // namespace
