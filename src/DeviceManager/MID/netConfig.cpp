// Ethernet settings over the platform's network configuration (link 1).
#include "netConfig.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mid_support.h"
#include "netPort.h"
#include "osal.h"

namespace {

// Link number passed to every platform call here; the socket checks use the interface name eth0
// instead.
constexpr int kEthLink = 1;

// Unlike the modem table, an unlisted result passes through unchanged as the fallback, so -3999
// stays -3999.
constexpr mid::CodePair iNetTable[] = {
    {0, 0},       {-1013, -1},  {-1012, -6},  {-1003, -7},  {-3305, -9},  {-3316, -10},
    {-3308, -5},  {-1001, -13}, {-1015, -16}, {-3309, -17}, {-3310, -20}, {-3311, -24},
    {-1016, -22}, {-3315, -23}, {-3318, -19}, {-3314, -14}, {1, 1},       {-1, -1},
};
static_assert(sizeof(iNetTable) / sizeof(iNetTable[0]) == 18, "18 rows");

// Indexed by EthSetRateDuplexMode's mode, 0 to 4.
constexpr const char* kSpeedNames[] = {"eth_auto", "eth_10mhd", "eth_100mhd", "eth_10mfd", "eth_100mfd"};

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  // A negative fd, as socket returns on failure, is left alone.
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

extern "C" {

int getEthRet(const char* name, int platform_result) {
  if (platform_result < 0) MIDLOG(MID_ERR, "%s: %d", name, platform_result);
  return mid::map_code(iNetTable, platform_result, platform_result);
}

int EthSet(const char* ip, const char* mask, const char* gateway, const char* dns) {
  return getEthRet("OsNetSetConfig", OsNetSetConfig(kEthLink, ip, mask, gateway, dns));
}

// A negative link state returns -1 before any output is written. Config results other than -3307
// still return 0, with whatever the zero-filled buffers then hold.
int EthGet(char* ip, char* mask, char* gateway, char* dns, int32_t* link_state) {
  // The link state comes from the platform's view of the Ethernet link.
  int state = OsNetLinkState(kEthLink);
  if (state < 0) return -1;
  if (link_state) *link_state = state;
  char buf[4][32] = {};
  int r = OsNetGetConfig(kEthLink, buf[0], buf[1], buf[2], buf[3]);
  if (r == -3307) return -1;
  // Each output gets at most 15 characters plus a terminator, so callers need 16 bytes per
  // address.
  char* out[4] = {ip, mask, gateway, dns};
  for (int i = 0; i < 4; ++i)
    if (out[i]) std::snprintf(out[i], 16, "%.15s", buf[i]);
  return 0;
}

int DhcpStart(void) { return getEthRet("OsNetStartDhcp", OsNetStartDhcp(kEthLink)); }
// Returns the platform result unmapped, unlike DhcpStart and DhcpCheck.
int DhcpStop(void) { return OsNetStopDhcp(kEthLink); }
int DhcpCheck(void) { return getEthRet("OsNetCheckDhcp", OsNetCheckDhcp(kEthLink)); }

// Mode 0 checks only that eth0 is running (-2 if not). Mode 1 only checks the address query (-3
// when it fails). Mode 2 does both in that order. Any other mode returns 0 once the socket opens.
int CheckEthStatus(int mode) {
  Fd s{socket(AF_INET, SOCK_DGRAM, 0)};
  if (s.fd < 0) return -1;
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", "eth0");
  if (mode == 0 || mode == 2) {
    if (ioctl(s.fd, SIOCGIFFLAGS, &ifr) < 0) return -1;
    if (!(ifr.ifr_flags & IFF_RUNNING)) return -2;
  }
  if (mode == 1 || mode == 2) {
    if (ioctl(s.fd, SIOCGIFADDR, &ifr) < 0) return -3;
  }
  return 0;
}

int EthSetRateDuplexMode(int mode) {
  // Out-of-range modes return the mode itself without writing the setting.
  if (mode < 0 || mode > 4) return mode;
  return OsRegSetValue("persist.sys.eth0.speed", kSpeedNames[mode]);
}

int NetAddStaticArp(const char* ip, const uint8_t* mac) {
  return getEthRet("OsNetAddArp", OsNetAddArp(kEthLink, ip, mac));
}

// Queries the kernel's ARP table for ip on ifname. mac may be NULL to test only for an entry;
// otherwise it receives six bytes.
int arpGet(const char* ifname, const char* ip, uint8_t* mac) {
  if (!ifname || !ip) {
    MIDLOG(MID_ERR, "para is null.\n");
    return -1;
  }
  arpreq req{};
  auto* pa = reinterpret_cast<sockaddr_in*>(&req.arp_pa);
  pa->sin_family = AF_INET;
  pa->sin_addr.s_addr = inet_addr(ip);
  std::snprintf(req.arp_dev, sizeof req.arp_dev, "%s", ifname);
  Fd s{socket(AF_INET, SOCK_DGRAM, 0)};
  if (s.fd < 0) {
    MIDLOG(MID_ERR, "arpGet sock_fd < 0 :%d\n", errno);
    return -1;
  }
  if (ioctl(s.fd, SIOCGARP, &req) < 0) {
    MIDLOG(MID_ERR, "arpGet ioctl < 0 :%d\n", errno);
    return -1;
  }
  if (mac) std::memcpy(mac, req.arp_ha.sa_data, 6);
  return 0;
}

// Tries ip's ARP entry first. On a miss it sets the route and pings ip, failures only logged. It
// then returns the MAC of the gateway address (third config field), not of ip.
int EthGetFirstRouteMac(const char* ip, uint8_t* out, int size) {
  if (!ip || !out || size < 6) return -1;
  uint8_t mac[6];
  if (arpGet("eth0", ip, mac) == 0) {
    std::memcpy(out, mac, 6);
    return 0;
  }
  int r = OsNetSetRoute(kEthLink);
  if (r < 0) MIDLOG(MID_ERR, "EthGetFirstRouteMac,OsNetSetRoute failed! ret=%d\n", r);
  r = NetPing(ip, 3000, 0);
  if (r < 0) MIDLOG(MID_ERR, "EthGetFirstRouteMac,pin %s failed, ret=%d\n", ip, r);
  char addr[4][32] = {};
  r = OsNetGetConfig(kEthLink, addr[0], addr[1], addr[2], addr[3]);
  if (r < 0) {
    MIDLOG(MID_ERR, "EthGetFirstRouteMac,get net config failed!\n");
    return r;
  }
  r = arpGet("eth0", addr[2], mac);
  if (r != 0) {
    MIDLOG(MID_ERR, "EthGetFirstRouteMac,get default gateway failed!ret=%d\n", r);
    return r;
  }
  std::memcpy(out, mac, 6);
  return 0;
}

int PppoeLogin(const char* name, const char* password, int link, int timeout_ms) {
  return getEthRet("OsPppoeLogin", OsPppoeLogin(name, password, link, timeout_ms));
}

// Returns the platform result unmapped, unlike login and check.
int PppoeLogout(void) { return OsPppoeLogout(); }
int PppoeCheck(void) { return getEthRet("OsPppoeCheck", OsPppoeCheck()); }

}  // extern "C"
