// simconsole [socket]: reads commands from the arguments after "--" or from
// standard input, one a line, sends each to the simulator's control socket
// ($POSVANE_SIM_ROOT/sim/ctl.sock by default) and prints the reply.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "sim/ctl.h"

namespace {
bool reply_done(const std::string& buf) {
  // A reply ends with a line "ok" or "error ...".
  size_t end = buf.size();
  if (end == 0 || buf[end - 1] != '\n') return false;
  // The search starts at end - 2 to skip the final newline; for "x\nok\n" it finds index 1, so
  // last is "ok".
  size_t start = buf.rfind('\n', end - 2);
  start = start == std::string::npos ? 0 : start + 1;
  std::string last = buf.substr(start, end - 1 - start);
  return last == "ok" || last.compare(0, 5, "error") == 0;
}

int send_command(int fd, const std::string& line) {
  std::string out = line + "\n";
  // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; a short send counts as failure 1.
  if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return 1;
  std::string reply;
  char buf[4096];
  // A peer that closes or a recv error before the reply ends returns 1.
  while (!reply_done(reply)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 1;
    reply.append(buf, static_cast<size_t>(n));
  }
  std::fwrite(reply.data(), 1, reply.size(), stdout);
  std::fflush(stdout);
  // Returns 2 when any line of the reply starts with "error", and 0 otherwise.
  return reply_done(reply) && reply.find("\nerror") == std::string::npos && reply.compare(0, 5, "error") != 0 ? 0 : 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string path = sim::ctl::socket_path();
  std::vector<std::string> commands;
  bool from_args = false;
  // Arguments before "--" set the socket path, and the last one wins; the arguments after it are
  // commands.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      from_args = true;
      continue;
    }
    if (from_args) commands.emplace_back(argv[i]);
    else path = argv[i];
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path plus its terminating NUL must fit in sun_path.
  if (fd < 0 || path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "simconsole: bad socket path\n");
    return 1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "simconsole: cannot reach %s\n", path.c_str());
    ::close(fd);
    return 1;
  }
  int status = 0;
  if (from_args) {
    // Every command is sent even after failures, and the status is the highest code seen.
    for (const auto& c : commands) status = std::max(status, send_command(fd, c));
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      int r = send_command(fd, line);
      // A transport failure ends input at once, while a command's error reply only raises the
      // status.
      if (r == 1) {
        status = 1;
        break;
      }
      status = std::max(status, r);
    }
  }
  ::close(fd);
  return status;
}
