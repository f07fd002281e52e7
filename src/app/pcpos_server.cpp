// Start of the cash-register TCP server: a listening socket on the cash
// link's configured address and port, served by its own detached thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cfg_records.h"
#include "dmg_basic.h"
#include "pcpos.h"

namespace {

// The interface address of the cash link ("192.168.001.050": groups may
// carry leading zeros, read as decimal). 0.0.0.0 or an empty text listens on
// every address; false for anything else that is not a dotted quad.
bool configured_address(const char* text, in_addr* out) {
  out->s_addr = htonl(INADDR_ANY);
  if (!text || !text[0]) return true;
  uint32_t value = 0;
  const char* p = text;
  for (int group = 0; group < 4; group++) {
    if (*p < '0' || *p > '9') return false;
    unsigned octet = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      if (++digits > 3) return false;
      octet = octet * 10 + static_cast<unsigned>(*p - '0');
    }
    if (octet > 255) return false;
    value = value << 8 | octet;
    if (group < 3 && *p++ != '.') return false;
  }
  if (*p) return false;
  out->s_addr = htonl(value);
  return true;
}

}  // namespace

extern "C" int network_server_setup(void) {
  if (!dmgBasic_IsLanSupported() && !dmgBasic_IsWifiSupported()) return 0;
  // A register reaches the terminal over TCP only in the TCP link modes;
  // in any other mode no port is opened.
  const CashConnConfig& cash = sGVar.cashConn;
  if (cash.byLinkMode != CASH_TCP_LAN && cash.byLinkMode != CASH_TCP_WIFI) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(cash.wPort);
  char ip[sizeof cash.netIf.szIp + 1] = {};
  std::memcpy(ip, cash.netIf.szIp, sizeof cash.netIf.szIp);
  if (cash.wPort == 0 || !configured_address(ip, &addr.sin_addr)) return -1;
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  const int one = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(sock);
    return -1;
  }
  // A socket that does not listen cannot accept: the thread would find
  // nothing to serve, so it is not started.
  const int listened = listen(sock, 4);
  if (listened != 0) {
    close(sock);
    return listened;
  }
  g_srv_sck = sock;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, cash_server_thr, nullptr) != 0) {
    g_srv_sck = -1;
    close(sock);
    return -1;
  }
  pthread_detach(thread);
  return listened;
}
