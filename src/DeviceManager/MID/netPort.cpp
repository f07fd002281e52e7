// Sockets with the legacy argument checks and result codes, name look-up,
// ping, the default route and the legacy control call.
#include "netPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDfile.h"
#include "mid_support.h"
#include "osal.h"

// The legacy record and sockaddr_in must both be 16 bytes. The calls below copy whole records with
// memcpy and give the kernel a fixed length of 16.
static_assert(sizeof(NetSockAddr) == sizeof(sockaddr_in), "socket address record");

namespace {

// Pairs of platform network result and legacy result, used by NetiNetRet. For example, -3307
// becomes -3, and legacy -1 is paired with both -1013 and -1.
constexpr mid::CodePair iNetTable[] = {
    {0, 0},         {-1013, -1},    {-3307, -3},    {-1012, -6},    {-1003, -8},    {-3305, -9},
    {-3316, -10},   {-3308, -5},    {-1001, -13},   {-1015, -16},   {-3309, -17},   {-3310, -20},
    {-3311, -24},   {-1016, -22},   {-3315, -23},   {-3318, -19},   {1, 1},         {-1, -1},
};
// Fixes the row count, so adding or dropping a pair fails the build.
static_assert(sizeof(iNetTable) / sizeof(iNetTable[0]) == 18, "18 rows");

// {platform link, legacy link}
constexpr mid::CodePair iLinkValue[] = {{1, 0}, {3, 11}, {5, 1}, {6, 10}, {4, 12}};

// Looks the legacy link up in iLinkValue and returns its platform number. Legacy 11 gives 3 and
// legacy 0 gives 1; a value absent from the table, such as 7, is passed on unchanged.
int legacy_to_platform_link(int legacy) {
  for (const auto& p : iLinkValue)
    if (p.legacy == legacy) return p.platform;
  return legacy;
}

// Tells listed legacy links from pass-through values. NetDevGet uses it to skip the platform query
// for unlisted links.
bool legacy_link_known(int legacy) {
  for (const auto& p : iLinkValue)
    if (p.legacy == legacy) return true;
  return false;
}

// Logs the errno value and its text through the given format, which must take an int and then a
// string, and returns NET_ERR_SYS. errno is read first so the logging call cannot change the value
// reported.
int sys_fail(const char* fmt) {
  int e = errno;
  LogWrite(MID_ERR, __FILE__, __LINE__, fmt, e, std::strerror(e));
  return NET_ERR_SYS;
}

const sockaddr* sa(const NetSockAddr* a) { return reinterpret_cast<const sockaddr*>(a); }

// Returns 1 for a non-blocking socket, 0 for a blocking one, and -1 when the flags cannot be read.
int is_nonblocking(int sock) {
  int flags = fcntl(sock, F_GETFL, 0);
  return flags < 0 ? -1 : (flags & O_NONBLOCK) ? 1 : 0;
}

// Sets one value for both the send and receive timeouts: 1500 ms becomes 1 s and 500000 µs.
// Anything below 1 becomes zero, which the socket layer treats as no timeout.
int set_timeouts(int sock, int ms) {
  if (ms < 1) ms = 0;
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  if (setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) < 0 ||
      setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0)
    return -1;
  return 0;
}

// Waits without a time limit for the legacy event code: 1 or 8 means read, 2 or 4 write, 16
// hang-up, 255 read or write, and anything else every poll event. A wait interrupted by a signal
// is retried.
int event_wait(int sock, int ev) {
  short want;
  switch (ev) {
    case 1: case 8: want = POLLIN; break;
    case 2: case 4: want = POLLOUT; break;
    case 16: want = POLLHUP; break;
    case 255: want = POLLIN | POLLOUT; break;
    default: want = POLLIN | POLLPRI | POLLOUT | POLLERR | POLLHUP; break;
  }
  pollfd p{sock, want, 0};
  int r;
  do {
    r = poll(&p, 1, -1);
  } while (r < 0 && errno == EINTR);
  // On failure the positive errno value is returned in place of an event code.
  if (r < 0) {
    int e = errno;
    MIDLOG(MID_ERR, "SocketEventGet poll errno = [%d], %s", e, std::strerror(e));
    return e;
  }
  // Writable wins over readable, so with arg 255 and both ready the result is 2. The caller's own
  // code is echoed back: asking for 4 returns 4, not 2.
  if (p.revents & POLLOUT) return ev == 4 ? 4 : 2;
  if (p.revents & POLLIN) return ev == 8 ? 8 : 1;
  if (p.revents & POLLHUP) return 16;
  // When none of the three events is set, the raw revents bits are returned, such as POLLERR
  // alone.
  return p.revents;
}

// Counts unused descriptor numbers. Each number below the soft limit, capped at 1024, is polled
// with a zero timeout and counted when poll flags it POLLNVAL, meaning it is not open. With a
// limit of 256 and 10 open descriptors the result is 246.
int free_descriptors() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) {
    int e = errno;
    MIDLOG(MID_ERR, "NetIoctl_CmdFdGet getrlimit errno = [%d], %s", e, std::strerror(e));
    return -1;
  }
  int limit = static_cast<int>(std::min<rlim_t>(rl.rlim_cur, 1024));
  int count = 0;
  for (int fd = 0; fd < limit; ++fd) {
    pollfd p{fd, 0, 0};
    if (poll(&p, 1, 0) < 0) {
      MIDLOG(MID_ERR, "poll fail:%d", errno);
      return -1;
    }
    if (p.revents & POLLNVAL) ++count;
  }
  return count;
}

// Values from 1 to 4999 ms are raised to 1000, and 0 or less turns keep-alive off. The idle time
// in seconds is ms / 500 + 1, so 6000 ms gives 13 and 1000 ms gives 3.
int keepalive_set(int sock, int ms) {
  if (ms >= 1 && ms < 5000) ms = 1000;
  int on = ms > 0 ? 1 : 0;
  if (setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) < 0) return -1;
  if (!on) return 0;
  int idle = ms / 500 + 1;
  return setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) < 0 ? -1 : 0;
}

// Returns 0 when keep-alive is off; otherwise the idle time multiplied by 500.
int keepalive_get(int sock) {
  int on = 0, idle = 0;
  socklen_t len = sizeof on;
  if (getsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, &len) < 0) return -1;
  if (!on) return 0;
  len = sizeof idle;
  if (getsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len) < 0) return -1;
  return std::max(idle, 0) * 500;
}

}  // namespace

extern "C" {

// Turns platform network results into legacy ones through iNetTable; a code with no pair is
// returned as it is.
int NetiNetRet(int platform_result) { return mid::map_code(iNetTable, platform_result, platform_result); }

// Negative arguments are refused before any system call. Each new socket starts with 20-second
// send and receive timeouts, which Netioctl command 3 can change.
int NetSocket(int domain, int type, int protocol) {
  if (domain < 0 || type < 0 || protocol < 0) return NET_ERR_ARG;
  int s = socket(domain, type, protocol);
  if (s < 0) {
    int e = errno;
    MIDLOG(MID_TRACE, "socket errno [%d], %s", e, std::strerror(e));
    return NET_ERR_SYS;
  }
  set_timeouts(s, 20000);
  return s;
}

// The kernel always gets 16 bytes, the size of sockaddr_in, whatever addrlen says. addrlen is only
// checked for being non-negative.
int NetConnect(int sock, const NetSockAddr* addr, int addrlen) {
  if (sock < 0 || !addr || addrlen < 0) return NET_ERR_ARG;
  if (connect(sock, sa(addr), 16) < 0) return sys_fail("Connect errno = [%d], %s");
  return 0;
}

int NetBind(int sock, const NetSockAddr* addr, int addrlen) {
  if (sock < 0 || !addr || addrlen < 0) return NET_ERR_ARG;
  if (bind(sock, sa(addr), 16) < 0) return sys_fail("bind errno = [%d], %s");
  return 0;
}

int NetListen(int sock, int backlog) {
  if (sock < 0 || backlog < 0) return NET_ERR_ARG;
  if (listen(sock, backlog) < 0) return sys_fail("listen errno = [%d], %s");
  return 0;
}

// The kernel may write at most 16 bytes into addr; addrlen then receives the length it reports.
int NetAccept(int sock, NetSockAddr* addr, int* addrlen) {
  if (sock < 0 || !addr || !addrlen) return NET_ERR_ARG;
  socklen_t len = sizeof(NetSockAddr);
  int r = accept(sock, reinterpret_cast<sockaddr*>(addr), &len);
  if (r < 0) return sys_fail("accept errno = [%d], %s");
  *addrlen = static_cast<int>(len);
  return r;
}

int NetSend(int sock, const void* buf, int len, int flags) {
  if (sock < 0 || !buf || len < 0 || flags < 0) return NET_ERR_ARG;
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
  ssize_t r = send(sock, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
  if (r < 0) return sys_fail("send errno = [%d], %s");
  return static_cast<int>(r);
}

int NetRecv(int sock, void* buf, int len, int flags) {
  if (sock < 0 || !buf || len < 0 || flags < 0) return NET_ERR_ARG;
  ssize_t r = recv(sock, buf, static_cast<size_t>(len), flags);
  if (r < 0) return sys_fail("recv errno = [%d], %s");
  return static_cast<int>(r);
}

int NetSendto(int sock, const void* buf, int len, int flags, const NetSockAddr* addr, int addrlen) {
  if (sock < 0 || !buf || len < 0 || flags < 0 || !addr || addrlen < 0) return NET_ERR_ARG;
  ssize_t r = sendto(sock, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL, sa(addr), 16);
  if (r < 0) return sys_fail("sendto errno = [%d], %s");
  return static_cast<int>(r);
}

int NetRecvfrom(int sock, void* buf, int len, int flags, NetSockAddr* addr, int* addrlen) {
  if (sock < 0 || !buf || len < 0 || flags < 0 || !addr || !addrlen) return NET_ERR_ARG;
  socklen_t alen = sizeof(NetSockAddr);
  ssize_t r = recvfrom(sock, buf, static_cast<size_t>(len), flags, reinterpret_cast<sockaddr*>(addr), &alen);
  if (r < 0) return sys_fail("recvfrom errno = [%d], %s");
  *addrlen = static_cast<int>(alen);
  return static_cast<int>(r);
}

int NetCloseSocket(int sock) {
  if (sock < 0) return NET_ERR_ARG;
  if (MIDclose(sock) < 0) return sys_fail("close errno = [%d], %s");
  return 0;
}

int filter_epactal_zero(char* out, const char* text) {
  if (!out || !text) return -1;
  char copy[64];
  std::snprintf(copy, sizeof copy, "%s", text);  // at most 63 characters are looked at
  int part[4] = {0, 0, 0, 0};
  int n = 0;
  // Empty pieces between dots count as 0, as missing ones do.
  std::string s(copy);
  size_t pos = 0;
  for (;;) {
    size_t dot = s.find('.', pos);
    std::string piece = s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    // This check runs before the piece is parsed, so four pieces pass and a fifth fails.
    if (n == 4) return -1;
    int v = std::atoi(piece.c_str());
    if (v < 0 || v > 255) return -1;
    part[n++] = v;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  std::snprintf(out, 16, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
  return 0;
}

// The text is normalised first, so "10.1.2" is stored as 10.1.2.0. A normalising failure returns
// -1, while a text that inet_aton rejects returns NET_ERR_ARG. The port is stored in network byte
// order.
int SockAddrSet(NetSockAddr* addr, const char* ip, uint16_t port) {
  if (!addr || !ip) return NET_ERR_ARG;
  char norm[16];
  if (filter_epactal_zero(norm, ip) != 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_aton(norm, &a.sin_addr) == 0) return NET_ERR_ARG;
  std::memcpy(addr, &a, sizeof a);
  return 0;
}

// ip must hold 16 bytes; the port comes back in host byte order.
int SockAddrGet(const NetSockAddr* addr, char* ip, uint16_t* port) {
  if (!addr || !ip || !port) return NET_ERR_ARG;
  sockaddr_in a;
  std::memcpy(&a, addr, sizeof a);
  inet_ntop(AF_INET, &a.sin_addr, ip, 16);
  *port = ntohs(a.sin_port);
  return 0;
}

// size must exceed 20 bytes. The platform look-up gets a 10-second limit. Non-negative results
// pass through; negative ones are mapped through iNetTable.
int DnsResolve(const char* name, char* ip, int size) {
  if (size <= 20 || !name || !ip) return NET_ERR_ARG;
  int r = OsNetDns(name, ip, size, 10000);
  if (r >= 0) return r;
  MIDLOG(MID_ERR, "OsNetDns return %d", r);
  return NetiNetRet(r);
}

// The third argument is ignored. A null ip is replaced by an empty text only in the log.
int NetPing(const char* ip, int timeout_ms, int /*unused*/) {
  int r = OsNetPing(ip, timeout_ms);
  if (r >= 0) return r;
  MIDLOG(MID_ERR, "OsNetPing return %d, dst_ip_str, %s,timeout:%d", r, ip ? ip : "", timeout_ms);
  return NetiNetRet(r);
}

// The legacy link is turned into a platform link first. The result, success included, is mapped
// through iNetTable.
int RouteSetDefault(int link) {
  int r = OsNetSetRoute(legacy_to_platform_link(link));
  if (r < 0) MIDLOG(MID_ERR, "OsNetSetRoute return %d,Route:%d", r, link);
  return NetiNetRet(r);
}

int RouteGetDefault(void) {
  int r = OsNetGetRoute();
  if (r < 0) {
    MIDLOG(MID_ERR, "OsNetGetRoute return %d", r);
    return NetiNetRet(r);
  }
  // A successful platform link is mapped back to its legacy number, so platform 5 returns 1;
  // values without a pair pass unchanged.
  return mid::map_code(iLinkValue, r, r);
}

// A non-negative link missing from iLinkValue returns 0 without touching the output buffers.
int NetDevGet(int link, char* ip, char* mask, char* gateway, char* dns) {
  if (link < 0) return NET_ERR_ARG;
  if (!legacy_link_known(link)) return 0;
  int r = OsNetGetConfig(legacy_to_platform_link(link), ip, mask, gateway, dns);
  if (r < 0) MIDLOG(MID_ERR, "OsNetGetConfig return %d", r);
  return NetiNetRet(r);
}

// Returns NET_ERR_ARG for a negative sock or cmd and -1 for an unknown command; otherwise it
// returns the command's own result.
int Netioctl(int sock, int cmd, int arg) {
  if (sock < 0 || cmd < 0) return NET_ERR_ARG;
  switch (cmd) {
    // arg 1 sets O_NONBLOCK and arg 0 clears it; any other arg fails with NET_ERR_SYS.
    case 1: {  // NetIoctl_CmdIoSet
      int flags = fcntl(sock, F_GETFL, 0);
      if ((arg != 0 && arg != 1) || flags < 0 ||
          fcntl(sock, F_SETFL, arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0) {
        int e = errno;
        MIDLOG(MID_ERR, "NetIoctl_CmdIoSet errno = [%d], %s,arg:%d", e, std::strerror(e), arg);
        return NET_ERR_SYS;
      }
      return 0;
    }
    case 2: {  // NetIoctl_CmdIoGet
      int nb = is_nonblocking(sock);
      if (nb < 0) return sys_fail("NetIoctl_CmdIoGet errno = [%d], %s");
      return nb;
    }
    // On a non-blocking socket nothing changes and 1 is returned. Otherwise arg, in ms, sets both
    // timeouts.
    case 3:  // NetIoctl_CmdToSet
      if (is_nonblocking(sock) == 1) {
        MIDLOG(MID_ERR, "NetIoctl_CmdToSet socket is O_NONBLOCK");
        return 1;
      }
      return set_timeouts(sock, arg) < 0 ? NET_ERR_SYS : 0;
    // Reads only the send timeout, in ms; command 3 and NetSocket set both timeouts to the same
    // value.
    case 4: {  // NetIoctl_CmdToGet
      timeval tv{};
      socklen_t len = sizeof tv;
      if (getsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, &len) < 0) return NET_ERR_SYS;
      return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    }
    // Legacy interface 0 is passed on as link 1 and 10 as 5, before RouteSetDefault applies its
    // own mapping.
    case 5:  // NetIoctl_CmdIfSet
      return RouteSetDefault(arg == 0 ? 1 : arg == 10 ? 5 : arg);
    case 6:  // NetIoctl_CmdIfGet
      return RouteGetDefault();
    case 7:  // NetIoctl_CmdEventGet
      return event_wait(sock, arg);
    // arg 1 reads the receive buffer size and 2 the send buffer size; 3 returns 0 without a query.
    case 8: {  // NetIoctl_CmdBufGet
      if (arg == 3) return 0;
      if (arg != 1 && arg != 2) return NET_ERR_ARG;
      int size = 0;
      socklen_t len = sizeof size;
      if (getsockopt(sock, SOL_SOCKET, arg == 1 ? SO_RCVBUF : SO_SNDBUF, &size, &len) < 0) return NET_ERR_SYS;
      return size;
    }
    case 9:  // NetIoctl_CmdFdGet
      return free_descriptors();
    case 10:  // NetIoctl_CmdKeepAliveSet
      return keepalive_set(sock, arg);
    case 11:  // NetIoctl_CmdKeepAliveGet
      return keepalive_get(sock);
    default:
      return -1;
  }
}

}  // extern "C"
