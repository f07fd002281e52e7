// Host links of the device API over the MID sockets and TLS wrapper: connect
// by medium, send, receive whole frames and close, for the transaction,
// change-terminal and terminal-management links; the cash register's frames.
#include "dmg_net.h"

#include <cstdio>
#include <cstring>

#include "dmg_cash.h"
#include "dmg_net_link.h"
#include "netPort.h"
#include "osal.h"
#include "ssl_wrapper.h"

int32_t m_comm_sock = -1;
std::atomic<int> g_con_sck{-1};

namespace {

enum class Id { Tran, ChangeTerm, Tms };

// One host link: where its record lies in the live configuration and how it
// connects.
struct Link {
  const char* apn;
  const char* sim_pin;
  LinkHead* head;          // address group, TLS flag, port and medium
  int32_t timeout_ms;      // TCP connect time-out
  const char* ca_file;     // TLS trust file; null: the link never connects by TLS
  bool dial_up;            // the dial-up medium is served (else it does nothing)
};

Link link_of(Id id) {
  switch (id) {
    case Id::Tran:
      return {sGVar.tranConn.szApn, sGVar.tranConn.szSimPin, &sGVar.tranConn.link.head, DMG_NET_TRAN_TIMEOUT_MS,
              "CERT.PEM", true};
    case Id::ChangeTerm:
      return {sGVar.changeTermConn.szApn, sGVar.changeTermConn.szSimPin, &sGVar.changeTermConn.link,
              DMG_NET_CHANGE_TERM_TIMEOUT_MS, "CERT_TMS.PEM", false};
    case Id::Tms:
    default:
      return {sGVar.tmsConn.szApn, sGVar.tmsConn.szSimPin, &sGVar.tmsConn.link.head, DMG_NET_TMS_TIMEOUT_MS,
              nullptr, false};
  }
}

bool is_ip_medium(uint8_t m) { return m == CONN_GPRS || m == CONN_WIFI || m == CONN_LAN; }

// Port of an address group: an unsigned 16-bit number; 0 when the stored
// word is 0 or does not fit 16 bits.
uint16_t port_of(const LinkHead& h) { return h.dwPort > 0 && h.dwPort <= 0xFFFF ? static_cast<uint16_t>(h.dwPort) : 0; }

// Bounded copy of a fixed text field.
template <size_t N>
void copy_text(char (&dst)[N], const char* src, size_t src_cap) {
  size_t n = strnlen(src, src_cap);
  if (n >= N) n = N - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

int tcp_connect(const LinkHead& block, int32_t timeout_ms) {
  int s = NetSocket(2, 1, 0);
  if (s < 0) return DMG_NET_CONNECT_FAILED;
  m_comm_sock = s;
  auto fail = [&] {
    NetCloseSocket(s);
    m_comm_sock = -1;
    return DMG_NET_CONNECT_FAILED;
  };
  char ip[41] = {0};
  if (block.byAddrType == 1) {
    char name[sizeof block.szDnsName + 1];
    copy_text(name, block.szDnsName, sizeof block.szDnsName);
    if (DnsResolve(name, ip, sizeof ip) < 0) return fail();
  } else {
    copy_text(ip, block.szIp, sizeof block.szIp);
  }
  const uint16_t port = port_of(block);
  NetSockAddr addr{};
  // An empty address would reach this very terminal (0.0.0.0).
  if (ip[0] == '\0' || port == 0 || SockAddrSet(&addr, ip, port) != 0) return fail();
  if (Netioctl(s, 3, timeout_ms) != 0) return fail();
  if (NetConnect(s, &addr, 16) != 0) return fail();
  return 0;
}

int tls_connect(const Link& l) {
  sslLoadFile(&sslHandle, nullptr, l.ca_file, nullptr);
  // The wrapper rewrites the address text it is given; the record keeps its
  // own form.
  char ip[sizeof l.head->szIp + 1];
  copy_text(ip, l.head->szIp, sizeof l.head->szIp);
  const uint16_t port = port_of(*l.head);
  int r = port == 0 ? SSL_WRAP_ERR_ARG : sslConnect(&sslHandle, ip, port, DMG_NET_TLS_TIMEOUT_MS);
  if (r >= 0) {
    m_comm_sock = sslHandle.socket;
    return 0;
  }
  sslClose(&sslHandle);
  return r;
}

int connect_link(Id id, const LinkHead* block) {
  const Link l = link_of(id);
  if (!block) block = l.head;
  const uint8_t medium = l.head->byMedium;
  if (medium == CONN_DIALUP) return l.dial_up ? dmg::net::dial_connect() : 0;
  if (!is_ip_medium(medium)) return DMG_NET_CONNECT_FAILED;
  if (medium == CONN_GPRS) {
    int r = dmg::net::gprs_wait(l.apn, l.sim_pin);
    if (r != 0) return r;
  }
  if (l.ca_file && l.head->byTls == 1) return tls_connect(l);
  return tcp_connect(*block, l.timeout_ms);
}

// As connect_link chose: a link without a trust file is plain whatever its flag.
bool uses_tls(Id id) {
  const Link l = link_of(id);
  return l.ca_file && l.head->byTls == 1;
}

int send_link(Id id, const uint8_t* data, uint32_t length) {
  const Link l = link_of(id);
  const uint8_t medium = l.head->byMedium;
  if (medium == CONN_DIALUP) return l.dial_up ? dmg::net::dial_send(data, length) : 1;
  if (!is_ip_medium(medium) || !data) return DMG_NET_FAILED;
  const bool tls = uses_tls(id);
  uint32_t sent = 0;
  while (sent < length) {
    uint32_t piece = length - sent;
    if (piece > 0x7FFFFFFF) piece = 0x7FFFFFFF;
    int n = tls ? sslWrite(&sslHandle, data + sent, static_cast<int>(piece))
                : NetSend(m_comm_sock, data + sent, static_cast<int>(piece), 0);
    // A send that moves nothing would repeat for ever.
    if (n <= 0) return DMG_NET_FAILED;
    sent += static_cast<uint32_t>(n);
  }
  return static_cast<int>(sent);
}

void close_link(Id id) {
  if (uses_tls(id)) {
    sslClose(&sslHandle);  // closes the socket inside the session too
  } else if (m_comm_sock >= 0) {
    NetCloseSocket(m_comm_sock);
  }
  // Never left naming a descriptor that is closed (and may be reused).
  m_comm_sock = -1;
}

// One read on the open link: the count, or 0 / negative when the peer closed
// or the read failed.
int read_some(bool tls, uint8_t* buf, uint32_t n) {
  int cap = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
  return tls ? sslRead2(&sslHandle, buf, cap, DMG_NET_TLS_TIMEOUT_MS) : NetRecv(m_comm_sock, buf, cap, 0);
}

// Reads until `have` reaches `want`; false on a failed read or a closed peer.
bool read_until(bool tls, uint8_t* buf, uint32_t* have, uint32_t want) {
  while (*have < want) {
    int n = read_some(tls, buf + *have, want - *have);
    if (n < 1) return false;
    *have += static_cast<uint32_t>(n);
  }
  return true;
}

// A reply frame: its 2-byte big-endian length, then as many bytes as it
// names, however the network cuts them up.
int receive_link(Id id, uint8_t* buf, uint32_t max, uint32_t* length) {
  const Link l = link_of(id);
  const uint8_t medium = l.head->byMedium;
  if (medium == CONN_DIALUP && l.dial_up) return dmg::net::dial_receive(buf, max, length);
  if (!is_ip_medium(medium) || !buf || !length) return DMG_NET_FAILED;
  const bool tls = uses_tls(id);
  uint32_t have = 0;
  bool ok = max >= 2 && read_until(tls, buf, &have, 2);
  if (ok) {
    const uint32_t want = 2u + ((static_cast<uint32_t>(buf[0]) << 8) | buf[1]);
    // A frame larger than the buffer cannot be taken whole.
    ok = want <= max && read_until(tls, buf, &have, want);
  }
  if (!ok) {
    close_link(id);
    return DMG_NET_FAILED;
  }
  *length = have;
  return 0;
}

}  // namespace

extern "C" {

int dmgNet_TranConnect(const LinkHead* block) {
  // The next connect only waits for a pre-dialled call once.
  int r = connect_link(Id::Tran, block);
  sGVar.tranConn.link.dwPreDial = 0;
  return r;
}

int CreateTransactionConnectionSSL(void) { return tls_connect(link_of(Id::Tran)); }

int dmgNet_Send(const char*, int, const char*, const uint8_t* data, uint32_t length) {
  return send_link(Id::Tran, data, length);
}

int dmgNet_Receive(uint8_t* buf, uint32_t max, uint32_t* length) { return receive_link(Id::Tran, buf, max, length); }

void dmgNet_CloseConnection(void) { close_link(Id::Tran); }

int dmgNet_ChangeTerminalConnect(const LinkHead* block) { return connect_link(Id::ChangeTerm, block); }

int CreateChangeTerminalConnectionSSL(void) { return tls_connect(link_of(Id::ChangeTerm)); }

int dmgNet_ChangeTerminalSend(const char*, int, const char*, const uint8_t* data, uint32_t length) {
  return send_link(Id::ChangeTerm, data, length);
}

int dmgNet_ChangeTerminalReceive(uint8_t* buf, uint32_t max, uint32_t* length) {
  return receive_link(Id::ChangeTerm, buf, max, length);
}

void dmgNet_ChangeTerminalCloseConnection(void) { close_link(Id::ChangeTerm); }

int dmgNetCreateTmsConnection(void) { return connect_link(Id::Tms, nullptr); }

int dmgNet_TmsSend(const char*, int, const char*, const uint8_t* data, uint32_t length) {
  return send_link(Id::Tms, data, length);
}

int dmgNet_TmsReceive(uint8_t* buf, uint32_t max, uint32_t* length) {
  const Link l = link_of(Id::Tms);
  if (!is_ip_medium(l.head->byMedium) || !buf || !length) return DMG_NET_FAILED;
  *length = 0;
  if (uses_tls(Id::Tms)) {
    int n = read_some(true, buf, max);
    if (n < 1) {
      close_link(Id::Tms);
      return DMG_NET_FAILED;
    }
    *length = static_cast<uint32_t>(n);
    return 0;
  }
  // Pieces until the buffer is full or the server closes; at most 6,000
  // pieces, 100 ms apart.
  constexpr int kMaxPieces = 6000;
  uint32_t have = 0;
  for (int piece = 0; piece < kMaxPieces && have < max; ++piece) {
    int n = read_some(false, buf + have, max - have);
    if (n < 1) break;  // failed read or the server closed
    have += static_cast<uint32_t>(n);
    if (have < max) OsSleep(100);
  }
  *length = have;
  if (have == 0) {
    close_link(Id::Tms);
    return DMG_NET_FAILED;
  }
  return 0;
}

int dmgCash_GetBufferCount(void) {
  return sGVar.cashConn.byLinkMode == CASH_SERIAL ? dmgCash_GetSerialBufferCount() : -1;
}

int dmgNet_CashReceiveData(uint8_t* buf, uint32_t length) {
  if (sGVar.cashConn.byLinkMode != CASH_SERIAL) return 0;
  if (length > 0xFFFF) return -1;
  return dmgCash_SerialReceiveData(buf, static_cast<uint16_t>(length));
}

int dmgNet_CashSendData(const uint8_t* data, uint32_t length) {
  switch (sGVar.cashConn.byLinkMode) {
    case CASH_SERIAL:
      if (length > 0xFFFF) return -1;
      return dmgCash_SerialSendData(data, static_cast<uint16_t>(length));
    case CASH_TCP_LAN:
    case CASH_TCP_WIFI: {
      if (!data || length > 0x7FFFFFFF) return -1;
      const int sock = g_con_sck.load();
      uint32_t done = 0;
      while (done < length) {
        // A socket send, so a cash register that hung up cannot end the
        // program with SIGPIPE.
        int n = NetSend(sock, data + done, static_cast<int>(length - done), 0);
        if (n < 0) return n;
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
      }
      return static_cast<int>(done);
    }
    default:
      return 0;
  }
}

int dmgNet_GetNetSelect(void) { return 0; }
void dmgNet_SetNetSelect(int) {}

}  // extern "C"
