// Dial-up modem: a call that comes up after a few checks and carries its
// bytes over a loopback TCP connection.
#include "osal_modem.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "fd_wait.h"
#include "osal.h"
#include "sim/sim.h"

// Fixes the size of the dial record copied whole in OsModemConnect.
static_assert(sizeof(ST_MODEM_DIAL) == 128, "dial record");

namespace {

// Call progress: Connect moves to Dialing, enough Check calls to Up, and drop_call back to OnHook.
enum class Line { OnHook, Dialing, Up };

// checks_to_connect is how many OsModemCheck calls a dial takes; peer_port 0 means no peer, so
// every dial fails; sock is the loopback connection while the line is Up.
struct ModemState {
  std::mutex mu;
  bool powered = false;
  bool open = false;
  Line line = Line::OnHook;
  int checks_left = 0;
  int checks_to_connect = 3;
  int peer_port = 0;
  int sock = -1;
  bool ppp = false;
  ST_MODEM_DIAL dial{};
  std::string number;
  std::vector<std::string> ex;
};

ModemState& st() {
  static ModemState s;
  return s;
}

// Closes any call socket and goes on hook; callers hold the state lock. The PPP flag is left as it
// is.
void drop_call(ModemState& s) {
  if (s.sock >= 0) close(s.sock);
  s.sock = -1;
  s.line = Line::OnHook;
}

int connect_peer(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" {

int OsModemOpen(void) {
  SIM_FAULT_RETURN("OsModemOpen");
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().powered) return MODEM_ERR_POWER_OFF;
  st().open = true;
  return 0;
}

int OsModemClose(void) {
  SIM_FAULT_RETURN("OsModemClose");
  std::lock_guard<std::mutex> g(st().mu);
  drop_call(st());
  st().open = false;
  return 0;
}

int OsModemSwitchPower(int On) {
  SIM_FAULT_RETURN("OsModemSwitchPower");
  std::lock_guard<std::mutex> g(st().mu);
  st().powered = On != 0;
  if (!On) {
    drop_call(st());
    st().open = false;
  }
  return 0;
}

int OsModemCheck(void) {
  SIM_FAULT_RETURN("OsModemCheck");
  std::lock_guard<std::mutex> g(st().mu);
  auto& s = st();
  if (!s.open) return OS_ERR_NOT_OPEN;
  switch (s.line) {
    case Line::OnHook:
      return MODEM_STATE_ON_HOOK;
    case Line::Up:
      return 0;
    case Line::Dialing:
      // With checks_to_connect 3, the first two checks return DIALING (3 to 2, 2 to 1) and the
      // third (1 to 0) connects; the connect runs under the state lock.
      if (--s.checks_left > 0) return MODEM_STATE_DIALING;
      s.sock = s.peer_port ? connect_peer(s.peer_port) : -1;
      if (s.sock < 0) {
        s.line = Line::OnHook;
        return MODEM_ERR_NO_PEER;
      }
      s.line = Line::Up;
      return 0;
  }
  return OS_ERR_FAIL;
}

// Only arms the dial after dropping any current call; the connection is made by later OsModemCheck
// calls.
int OsModemConnect(const ST_MODEM_DIAL* Para, const char* Number) {
  SIM_FAULT_RETURN("OsModemConnect");
  if (!Para || !Number || !*Number) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  auto& s = st();
  if (!s.open) return OS_ERR_NOT_OPEN;
  drop_call(s);
  s.dial = *Para;
  s.number = Number;
  s.line = Line::Dialing;
  s.checks_left = s.checks_to_connect;
  return 0;
}

int OsModemHangup(void) {
  SIM_FAULT_RETURN("OsModemHangup");
  std::lock_guard<std::mutex> g(st().mu);
  drop_call(st());
  return 0;
}

int OsModemSend(const void* Data, int Len) {
  SIM_FAULT_RETURN("OsModemSend");
  if (!Data || Len < 0) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  auto& s = st();
  if (s.line != Line::Up) return MODEM_ERR_NO_LINE;
  const char* p = static_cast<const char*>(Data);
  int left = Len;
  while (left > 0) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; partial sends loop, interrupted sends
    // retry, and any other failure ends the call.
    ssize_t n = send(s.sock, p, static_cast<size_t>(left), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      drop_call(s);
      return MODEM_ERR_NO_LINE;
    }
    p += n;
    left -= static_cast<int>(n);
  }
  return 0;
}

int OsModemRecv(void* Buf, int MaxLen, int TimeoutMs) {
  SIM_FAULT_RETURN("OsModemRecv");
  if (!Buf || MaxLen < 0) return OS_ERR_PARAM;
  int fd;
  {
    std::lock_guard<std::mutex> g(st().mu);
    if (st().line != Line::Up) return MODEM_ERR_NO_LINE;
    fd = st().sock;
  }
  // A timeout returns 0 bytes with the line still up.
  if (!first::wait_readable(fd, TimeoutMs, 2)) return 0;
  ssize_t n = recv(fd, Buf, static_cast<size_t>(MaxLen), 0);
  // A peer close (0) or a receive error ends the call.
  if (n <= 0) {
    std::lock_guard<std::mutex> g(st().mu);
    drop_call(st());
    return MODEM_ERR_NO_LINE;
  }
  return static_cast<int>(n);
}

int OsModemExCmd(const char* Cmd, char* Rsp, int RspSize, int /*TimeoutMs*/) {
  SIM_FAULT_RETURN("OsModemExCmd");
  if (!Cmd) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().open) return OS_ERR_NOT_OPEN;
  st().ex.push_back(Cmd);
  // Every command is answered "OK", cut to fit RspSize.
  if (Rsp && RspSize > 0) std::snprintf(Rsp, static_cast<size_t>(RspSize), "%s", "OK");
  return 0;
}

int OsPppomLogin(const char* Name, const char* Password, int /*Auth*/, int /*TimeoutMs*/) {
  SIM_FAULT_RETURN("OsPppomLogin");
  if (!Name || !Password) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  if (st().line != Line::Up) return MODEM_ERR_NO_LINE;
  st().ppp = true;
  return 0;
}

int OsPppomLogout(void) {
  SIM_FAULT_RETURN("OsPppomLogout");
  std::lock_guard<std::mutex> g(st().mu);
  st().ppp = false;
  return 0;
}

int OsPppomCheck(void) {
  SIM_FAULT_RETURN("OsPppomCheck");
  std::lock_guard<std::mutex> g(st().mu);
  return st().ppp && st().line == Line::Up ? 0 : MODEM_ERR_NO_LINE;
}

}  // extern "C"

namespace simctl::modem {
void set_peer(int port) {
  std::lock_guard<std::mutex> g(st().mu);
  st().peer_port = port;
}
void set_checks_to_connect(int n) {
  std::lock_guard<std::mutex> g(st().mu);
  // Values below 1 are raised to 1, so a dial always needs at least one check.
  st().checks_to_connect = std::max(n, 1);
}
ST_MODEM_DIAL last_dial() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().dial;
}
std::string last_number() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().number;
}
std::vector<std::string> ex_commands() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().ex;
}
bool powered() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().powered;
}
// Hangs up and restores the power, open, PPP, dial and check settings to their defaults.
void reset() {
  std::lock_guard<std::mutex> g(st().mu);
  drop_call(st());
  auto& s = st();
  s.powered = s.open = s.ppp = false;
  s.checks_to_connect = 3;
  s.peer_port = 0;
  s.dial = {};
  s.number.clear();
  s.ex.clear();
}
}  // namespace simctl::modem
