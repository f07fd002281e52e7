// Serial ports as pseudo-terminals.
#include "osal_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string_view>

#include "fd_wait.h"
#include "osal.h"
#include "sim/ctl.h"
#include "sim/sim.h"

namespace {

struct PortChannel {
  int master = -1;
  int slave = -1;  // kept open so the device side never sees a hang-up
  std::string path;
  std::string attr;
};

// Guards every entry of g_ch. Send and Recv copy the descriptor under it and then do their I/O
// without it, so a blocking read on one channel does not hold up the others.
std::mutex g_mu;
// Indexed by channel number from 0 to PORT_CHANNEL_MAX inclusive, hence the extra element. A
// master below zero marks a closed channel.
std::array<PortChannel, PORT_CHANNEL_MAX + 1> g_ch;

// Only these eight rates map to a speed; any other rate gives B0, which parse_attr refuses.
speed_t baud_code(long baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

// "9600,8,n,1" into a raw line setting.
bool parse_attr(const char* attr, termios* t) {
  if (!attr) return false;
  std::string s(attr);
  std::array<std::string, 4> f;
  std::stringstream in(s);
  // Exactly four fields are required: a missing one fails the getline here, and a fifth one
  // ("9600,8,n,1,x") makes the getline of the rest succeed, which rejects the text.
  for (auto& x : f)
    if (!std::getline(in, x, ',')) return false;
  std::string rest;
  if (std::getline(in, rest)) return false;
  speed_t sp = baud_code(std::atol(f[0].c_str()));
  if (sp == B0) return false;
  // Raw mode first, so there is no echo or line editing. The size, parity and stop bits are then
  // cleared so that only the fields parsed below decide them.
  cfmakeraw(t);
  cfsetispeed(t, sp);
  cfsetospeed(t, sp);
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  if (f[1] == "8") t->c_cflag |= CS8;
  else if (f[1] == "7") t->c_cflag |= CS7;
  else return false;
  // An empty parity field becomes '?', which the next check refuses; "N" and "n" both mean no
  // parity.
  char p = static_cast<char>(std::tolower(f[2].empty() ? '?' : static_cast<unsigned char>(f[2][0])));
  if (f[2].size() != 1 || (p != 'n' && p != 'e' && p != 'o')) return false;
  if (p != 'n') t->c_cflag |= PARENB | (p == 'o' ? PARODD : 0);
  if (f[3] == "2") t->c_cflag |= CSTOPB;
  else if (f[3] != "1") return false;
  return true;
}

bool channel_ok(int c) { return c >= 0 && c <= PORT_CHANNEL_MAX; }

// "port <channel>": the terminal side of an open channel, for a peer
// program outside the process (a cash register in end-to-end tests).
std::string cmd_port(std::string_view args) {
  int channel = -1;
  const std::string a(args);
  char extra = 0;
  // The result is 1 only for a number followed by nothing but blanks. For "3 x", extra is filled
  // and the result is 2, so the text is refused.
  if (std::sscanf(a.c_str(), "%d %c", &channel, &extra) != 1 || !channel_ok(channel)) return "error channel expected";
  const std::string path = simctl::port::peer_path(channel);
  return path.empty() ? "error channel not open" : path;
}

// Registered by the first open, not by a static constructor: the command
// table may not be built yet at that point.
void register_port_command() {
  static std::once_flag once;
  std::call_once(once, [] { sim::ctl::add_command("port", "<channel>: terminal side of an open serial port", cmd_port); });
}

}  // namespace

extern "C" {

int OsPortOpen(int Channel, const char* Attr) {
  SIM_FAULT_RETURN("OsPortOpen");
  // Runs before the arguments are checked, so the command exists even after a failed open.
  register_port_command();
  termios t{};
  if (!channel_ok(Channel) || !parse_attr(Attr, &t)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(g_mu);
  auto& ch = g_ch[Channel];
  if (ch.master >= 0) return OS_ERR_BUSY;
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  // grantpt and unlockpt must both succeed before the terminal side can be opened by its name.
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
    if (m >= 0) close(m);
    return OS_ERR_FAIL;
  }
  const char* name = ptsname(m);
  int s = name ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (s < 0) {
    close(m);
    return OS_ERR_FAIL;
  }
  // The line settings go on the terminal side, which is the device that a peer opens by path.
  tcsetattr(s, TCSANOW, &t);
  ch.master = m;
  ch.slave = s;
  ch.path = name;
  ch.attr = Attr;
  return 0;
}

int OsPortClose(int Channel) {
  SIM_FAULT_RETURN("OsPortClose");
  if (!channel_ok(Channel)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(g_mu);
  auto& ch = g_ch[Channel];
  if (ch.master < 0) return OS_ERR_NOT_OPEN;
  close(ch.master);
  close(ch.slave);
  // Resetting the whole entry sets master to -1 and empties path, so peer_path then gives an empty
  // string.
  ch = PortChannel{};
  return 0;
}


int OsPortSend(int Channel, const void* SendBuf, int SendLen) {
  SIM_FAULT_RETURN("OsPortSend");
  if (!channel_ok(Channel) || !SendBuf || SendLen < 0) return OS_ERR_PARAM;
  int fd;
  {
    std::lock_guard<std::mutex> g(g_mu);
    fd = g_ch[Channel].master;
  }
  if (fd < 0) return OS_ERR_NOT_OPEN;
  const char* p = static_cast<const char*>(SendBuf);
  int left = SendLen;
  // Write may take only part of the buffer, so this loops until all of it is sent. EINTR is
  // retried, and a result of zero or an error fails, even though part of the data may already have
  // gone.
  while (left > 0) {
    ssize_t n = write(fd, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OS_ERR_FAIL;
    p += n;
    left -= static_cast<int>(n);
  }
  return 0;
}

int OsPortRecv(int Channel, void* RecvBuf, int RecvLen, int TimeoutMs) {
  SIM_FAULT_RETURN("OsPortRecv");
  if (!channel_ok(Channel) || !RecvBuf || RecvLen < 0) return OS_ERR_PARAM;
  int fd;
  {
    std::lock_guard<std::mutex> g(g_mu);
    fd = g_ch[Channel].master;
  }
  if (fd < 0) return OS_ERR_NOT_OPEN;
  // A zero length or a time-out returns 0 bytes rather than an error.
  if (RecvLen == 0 || !first::wait_readable(fd, TimeoutMs, 5)) return 0;
  ssize_t n;
  do {
    n = read(fd, RecvBuf, static_cast<size_t>(RecvLen));
  } while (n < 0 && errno == EINTR);
  // Gives the bytes that one read returned, which may be fewer than RecvLen.
  return n < 0 ? OS_ERR_FAIL : static_cast<int>(n);
}

int OsPortReset(int Channel) {
  SIM_FAULT_RETURN("OsPortReset");
  if (!channel_ok(Channel)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(g_mu);
  auto& ch = g_ch[Channel];
  if (ch.master < 0) return OS_ERR_NOT_OPEN;
  // Drain what the peer wrote and what we wrote and the peer has not read.
  char scratch[512];
  pollfd p{ch.master, POLLIN, 0};
  // A poll with no wait reads only what is ready now, so the drain never blocks.
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(ch.master, scratch, sizeof scratch) > 0) {
  }
  tcflush(ch.slave, TCIOFLUSH);
  return 0;
}

int OsPortCheckTx(int Channel) {
  SIM_FAULT_RETURN("OsPortCheckTx");
  if (!channel_ok(Channel)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(g_mu);
  // Reports only whether the channel is open; Send finishes its writes before it returns.
  return g_ch[Channel].master < 0 ? OS_ERR_NOT_OPEN : 0;
}

}  // extern "C"

namespace simctl::port {
// Gives an empty string for a channel out of range or closed.
std::string peer_path(int channel) {
  std::lock_guard<std::mutex> g(g_mu);
  return channel_ok(channel) ? g_ch[channel].path : std::string();
}
std::string attributes(int channel) {
  std::lock_guard<std::mutex> g(g_mu);
  return channel_ok(channel) ? g_ch[channel].attr : std::string();
}
}  // namespace simctl::port
