// Ethernet settings (kept in the simulator's memory), real loopback sockets
// through the legacy calls, and the TLS library adapter.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "mid_fixture.h"
#include "peer_process.h"
#include "netConfig.h"
#include "netPort.h"
#include "osal.h"
#include "secwire.h"
#include "ssl_wrapper.h"

// The adapter's socket and system operation tables, declared here so the tests can call each entry
// directly.
extern "C" SslNetOps k6t_ssl_ops;
extern "C" SslSysOps k6t_ssl_sys;

namespace {

// SetUp runs the shared fixture first and then resets the simulated network, so every test starts
// from the same network state.
class NetTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::net::reset();
  }
  // A loopback listener on a free port.
  int listener(uint16_t* port) {
    int s = NetSocket(AF_INET, SOCK_STREAM, 0);
    NetSockAddr a;
    EXPECT_EQ(SockAddrSet(&a, "127.0.0.1", 0), 0);
    EXPECT_EQ(NetBind(s, &a, sizeof a), 0);
    EXPECT_EQ(NetListen(s, 1), 0);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Binding to port 0 lets the system pick a free port, and getsockname reads back the one it
    // chose so the caller can connect to it.
    getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return s;
  }
};

TEST_F(NetTest, AddressTexts) {
  const struct {
    const char* in;
    int result;
    const char* addr;
  } cases[] = {
      {"010.000.000.001", 0, "10.0.0.1"}, {"1.2.3.4.5", -1, nullptr}, {"300.1.1.1", -1, nullptr},
      {"", 0, "0.0.0.0"},                 {"192.168", 0, "192.168.0.0"}, {"010.001.002.003", 0, "10.1.2.3"},
  };
  for (const auto& c : cases) {
    NetSockAddr a;
    EXPECT_EQ(SockAddrSet(&a, c.in, 8080), c.result) << c.in;
    // A refused text leaves no address to read back.
    if (!c.addr) continue;
    char ip[16];
    uint16_t port = 0;
    ASSERT_EQ(SockAddrGet(&a, ip, &port), 0);
    EXPECT_STREQ(ip, c.addr);
    EXPECT_EQ(port, 8080);
  }
  NetSockAddr a;
  // A null address or a null text is an argument error, not a parse failure.
  EXPECT_EQ(SockAddrSet(nullptr, "1.2.3.4", 1), NET_ERR_ARG);
  EXPECT_EQ(SockAddrSet(&a, nullptr, 1), NET_ERR_ARG);
  // Texts longer than 63 characters are cut, never overrun.
  std::string longtext(200, '1');
  EXPECT_EQ(SockAddrSet(&a, longtext.c_str(), 1), -1);
}

TEST_F(NetTest, LoopbackExchangeThroughLegacyCalls) {
  uint16_t port;
  int l = listener(&port);
  int c = NetSocket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(Netioctl(c, 4, 0), 20000);  // new sockets wait 20 s
  NetSockAddr a;
  // Leading zeros are accepted here too, so the connect reaches the listener on 127.0.0.1.
  ASSERT_EQ(SockAddrSet(&a, "127.000.000.001", port), 0);
  ASSERT_EQ(NetConnect(c, &a, sizeof a), 0);
  NetSockAddr peer;
  int plen = 0;
  int s = NetAccept(l, &peer, &plen);
  ASSERT_GE(s, 0);
  // plen goes in as 0 and comes back as 16, the size of an IPv4 socket address.
  EXPECT_EQ(plen, 16);
  EXPECT_EQ(NetSend(c, "0200", 4, 0), 4);
  // With four bytes waiting, each readiness flag tried (8, then 1) comes back unchanged.
  EXPECT_EQ(Netioctl(s, 7, 8), 8);  // readable, reported as asked
  EXPECT_EQ(Netioctl(s, 7, 1), 1);
  EXPECT_EQ(Netioctl(s, 7, 4), 4);  // writable
  char buf[8] = {0};
  EXPECT_EQ(NetRecv(s, buf, sizeof buf, 0), 4);
  EXPECT_STREQ(buf, "0200");
  EXPECT_EQ(NetCloseSocket(c), 0);
  EXPECT_EQ(NetRecv(s, buf, sizeof buf, 0), 0);  // peer closed
  // A negative descriptor and a null buffer are reported as NET_ERR_ARG, not NET_ERR_SYS.
  EXPECT_EQ(NetSend(-1, buf, 1, 0), NET_ERR_ARG);
  EXPECT_EQ(NetRecv(s, nullptr, 1, 0), NET_ERR_ARG);
  // A failing system call gives NET_ERR_SYS and writes the errno line to the log.
  EXPECT_EQ(NetConnect(s, &a, sizeof a), NET_ERR_SYS);  // already connected
  EXPECT_NE(logs().find("Connect errno = ["), std::string::npos);
  NetCloseSocket(s);
  NetCloseSocket(l);
}

// Command 3 sets the wait in ms and 4 reads it; 1 sets the non-blocking mode and 2 reads it; 8
// takes options 1 to 3; 10 and 11 set and read keep-alive.
TEST_F(NetTest, ControlCommands) {
  int s = NetSocket(AF_INET, SOCK_STREAM, 0);
  // Command 12 gives -1, while a negative descriptor or command is an argument error.
  EXPECT_EQ(Netioctl(s, 12, 0), -1);
  EXPECT_EQ(Netioctl(-1, 3, 0), NET_ERR_ARG);
  EXPECT_EQ(Netioctl(s, -1, 0), NET_ERR_ARG);
  EXPECT_EQ(Netioctl(s, 3, 40000), 0);
  EXPECT_EQ(Netioctl(s, 4, 0), 40000);
  EXPECT_EQ(Netioctl(s, 3, -5), 0);  // no limit
  EXPECT_EQ(Netioctl(s, 4, 0), 0);
  // 6000 is set before switching to non-blocking, so the later read shows that a refused set left
  // it alone.
  EXPECT_EQ(Netioctl(s, 3, 6000), 0);
  EXPECT_EQ(Netioctl(s, 1, 1), 0);
  EXPECT_EQ(Netioctl(s, 2, 0), 1);
  EXPECT_EQ(Netioctl(s, 3, 1000), 1);  // non-blocking: nothing set
  EXPECT_EQ(Netioctl(s, 4, 0), 6000);
  // The mode accepts 0 and 1; 7 fails as NET_ERR_SYS.
  EXPECT_EQ(Netioctl(s, 1, 7), NET_ERR_SYS);
  EXPECT_EQ(Netioctl(s, 1, 0), 0);
  EXPECT_EQ(Netioctl(s, 2, 0), 0);
  EXPECT_GT(Netioctl(s, 8, 1), 0);
  EXPECT_GT(Netioctl(s, 8, 2), 0);
  EXPECT_EQ(Netioctl(s, 8, 3), 0);
  EXPECT_EQ(Netioctl(s, 8, 4), NET_ERR_ARG);
  EXPECT_GT(Netioctl(s, 9, 0), 0);

  const struct {
    int set_ms, idle_s, get_ms;
  } keep[] = {{3000, 3, 1500}, {60000, 121, 60500}, {1, 3, 1500}, {0, -1, 0}};
  for (const auto& k : keep) {
    EXPECT_EQ(Netioctl(s, 10, k.set_ms), 0) << k.set_ms;
    if (k.idle_s > 0) {
      int idle = 0;
      socklen_t len = sizeof idle;
      getsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
      EXPECT_EQ(idle, k.idle_s) << k.set_ms;
    }
    EXPECT_EQ(Netioctl(s, 11, 0), k.get_ms) << k.set_ms;
  }
  NetCloseSocket(s);
}

TEST_F(NetTest, RoutesNamesAndPing) {
  // Each pair is a link set and the link read back: 3 reads back as 11, and every other accepted
  // link reads back as itself.
  const int links[][2] = {{0, 0}, {3, 11}, {12, 12}, {1, 1}, {10, 10}, {11, 11}};
  for (const auto& l : links) {
    EXPECT_EQ(RouteSetDefault(l[0]), 0) << l[0];
    EXPECT_EQ(RouteGetDefault(), l[1]) << l[0];
  }
  int s = NetSocket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(Netioctl(s, 5, 0), 0);  // 0 becomes legacy 1
  EXPECT_EQ(OsNetGetRoute(), 5);
  EXPECT_EQ(Netioctl(s, 6, 0), 1);
  NetCloseSocket(s);
  EXPECT_EQ(RouteSetDefault(7), -17);  // no such link (-3309)

  char ip[32];
  // Before the name is added and with a 20-byte buffer, the lookup fails as NET_ERR_ARG; the
  // successful lookup passes 21.
  EXPECT_EQ(DnsResolve("switch.example", ip, 20), NET_ERR_ARG);
  simctl::net::add_host("switch.example", "10.1.2.3");
  ASSERT_EQ(DnsResolve("switch.example", ip, 21), 0);
  EXPECT_STREQ(ip, "10.1.2.3");
  sim::clock::set_virtual(true);
  EXPECT_EQ(DnsResolve("nowhere.example", ip, 21), -5);
  EXPECT_GE(NetPing("127.0.0.1", 1000, 0), 0);
  EXPECT_EQ(NetPing("10.9.9.9", 1000, 0), -20);
}

// Each platform code goes through the Ethernet table and the socket table. The two mostly agree,
// but -1003 gives -7 and -8, -3307 gives -3307 and -3, and -3314 gives -14 but passes the socket
// table unchanged. Codes outside the tables (1, -1, -2000) pass through both.
TEST_F(NetTest, ResultTablesOfBothModules) {
  const struct {
    int platform, eth, sock;
  } rows[] = {
      {0, 0, 0},           {-1013, -1, -1},     {-3307, -3307, -3},  {-1012, -6, -6},   {-1003, -7, -8},
      {-3305, -9, -9},     {-3316, -10, -10},   {-3308, -5, -5},     {-1001, -13, -13}, {-1015, -16, -16},
      {-3309, -17, -17},   {-3310, -20, -20},   {-3311, -24, -24},   {-1016, -22, -22}, {-3315, -23, -23},
      {-3318, -19, -19},   {-3314, -14, -3314}, {1, 1, 1},           {-1, -1, -1},      {-2000, -2000, -2000},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(getEthRet("OsNetSetConfig", r.platform), r.eth) << r.platform;
    EXPECT_EQ(NetiNetRet(r.platform), r.sock) << r.platform;
  }
}

TEST_F(NetTest, EthernetSettingsStayInMemory) {
  char ip[16], mask[16], gw[16], dns[16];
  // state starts at -5, so the later check for 1 proves that EthGet wrote it.
  int32_t state = -5;
  EXPECT_EQ(EthGet(ip, mask, gw, dns, &state), -1);  // nothing set yet
  ASSERT_EQ(EthSet("192.168.1.20", "255.255.255.0", "192.168.1.1", "8.8.8.8"), 0);
  ASSERT_EQ(EthGet(ip, mask, gw, dns, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_STREQ(ip, "192.168.1.20");
  EXPECT_STREQ(gw, "192.168.1.1");
  // Device 0 reads back the same stored settings; dns is checked only after this call.
  EXPECT_EQ(NetDevGet(0, ip, mask, gw, dns), 0);
  EXPECT_STREQ(dns, "8.8.8.8");
  EXPECT_EQ(EthSet("192.168.1.300", "", "", ""), -7);

  // After DhcpStart, the first check reports -9 and the next 0; only then does EthGet show the
  // leased address.
  simctl::net::set_dhcp_lease(1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2");
  EXPECT_EQ(DhcpStart(), 0);
  EXPECT_EQ(DhcpCheck(), -9);
  EXPECT_EQ(DhcpCheck(), 0);
  ASSERT_EQ(EthGet(ip, mask, gw, dns, &state), 0);
  EXPECT_STREQ(ip, "10.0.0.7");

  // Mode 5 comes back as 5; mode 2 returns 0 and is stored in the eth0 speed property.
  EXPECT_EQ(EthSetRateDuplexMode(5), 5);
  EXPECT_EQ(EthSetRateDuplexMode(2), 0);
  char v[OS_PROP_VALUE_MAX] = "";
  OsRegGetValue("persist.sys.eth0.speed", v);
  EXPECT_STREQ(v, "eth_100mhd");

  // The check gives -10 before the login and 0 after it, and the password text never reaches the
  // log.
  EXPECT_EQ(PppoeCheck(), -10);
  EXPECT_EQ(PppoeLogin("user", "s3cret-pw", 1, 1000), 0);
  EXPECT_EQ(PppoeCheck(), 0);
  EXPECT_EQ(logs().find("s3cret-pw"), std::string::npos);

  int r = CheckEthStatus(0);
  EXPECT_TRUE(r == 0 || r == -1 || r == -2) << r;
  uint8_t mac[6];
  // A gateway MAC lookup with length 5, and an ARP lookup with a null first argument, both give
  // -1.
  EXPECT_EQ(EthGetFirstRouteMac("192.168.1.1", mac, 5), -1);
  EXPECT_EQ(arpGet(nullptr, "1.2.3.4", mac), -1);
}

TEST_F(NetTest, TlsLibraryAdapter) {
  uint16_t port;
  int l = listener(&port);
  ASSERT_NE(k6t_ssl_ops.connect, nullptr);  // the library only takes a full table
  int c = k6t_ssl_ops.connect("127.0.0.1", port, 0, 0);
  ASSERT_GE(c, 0);
  // Sockets made by the adapter wait 6000 ms, where NetSocket's default is 20000.
  EXPECT_EQ(Netioctl(c, 4, 0), 6000);
  NetSockAddr peer;
  int plen;
  int s = NetAccept(l, &peer, &plen);
  EXPECT_EQ(k6t_ssl_ops.send(c, "hello", 5), 5);
  char buf[8] = {0};
  EXPECT_EQ(NetRecv(s, buf, sizeof buf, 0), 5);
  EXPECT_EQ(NetSend(s, "ok", 2, 0), 2);
  EXPECT_EQ(k6t_ssl_ops.recv(c, buf, sizeof buf), 2);
  EXPECT_EQ(k6t_ssl_ops.close(c), 0);
  NetCloseSocket(s);
  NetCloseSocket(l);
  // A refused connection and an address part over 255 both make connect return a negative value.
  RefusingPort refusing;
  EXPECT_LT(k6t_ssl_ops.connect("127.0.0.1", refusing.port(), 0, 0), 0);
  EXPECT_LT(k6t_ssl_ops.connect("999.0.0.1", port, 0, 0), 0);

  // Random bytes come from the operating system, not a fixed pattern.
  unsigned char r1[20], r2[20];
  const unsigned char pattern[20] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3};
  ASSERT_EQ(k6t_ssl_sys.random(r1, 20), 0);
  ASSERT_EQ(k6t_ssl_sys.random(r2, 20), 0);
  EXPECT_NE(std::memcmp(r1, pattern, 20), 0);
  EXPECT_NE(std::memcmp(r1, r2, 20), 0);
  // The adapter leaves seconds and certAck unset; readTime reads the platform clock.
  EXPECT_EQ(k6t_ssl_sys.seconds, nullptr);
  EXPECT_EQ(k6t_ssl_sys.certAck, nullptr);

  OS_TIME t{2026, 12, 8, 9, 5, 3, 0};
  ASSERT_EQ(OsSetTime(&t), 0);
  SslTime st{};
  ASSERT_EQ(k6t_ssl_sys.readTime(&st, 0), 0);
  EXPECT_EQ(st.year, 2026);
  EXPECT_EQ(st.month, 12);
  EXPECT_EQ(st.day, 8);
  EXPECT_EQ(st.hour, 9);
  EXPECT_EQ(st.minute, 5);
  // The clock was set to second 3; allowing 4 leaves room for one tick between setting and
  // reading.
  EXPECT_LE(st.second, 4);
  EXPECT_EQ(st.zone_hour, 0);
  EXPECT_EQ(st.zone_minute, 0);
}

}  // namespace
