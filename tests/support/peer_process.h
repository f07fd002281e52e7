// A peer program started by a test (openssl s_server and the like), stopped
// when the test ends. A peer listens on port 0 and the test reads the port it
// got from what it prints, so no other program can take the port in between.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PeerProcess {
 public:
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() { stop(); }

  // Starts the program with its output (both streams) in `out_file`; its
  // input stays open, so the peer never sees end of input.
  bool start(const std::vector<std::string>& argv, const std::string& out_file = "peer.out") {
    stop();
    out_file_ = out_file;
    // Gone before the spawn returns: under an emulator the parent may run on
    // before the child opens the file, and must not read a last run's output.
    ::unlink(out_file_.c_str());
    int in[2];
    if (pipe(in) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int r = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    if (r != 0) {
      pid_ = -1;
      close(in[1]);
      return false;
    }
    stdin_ = in[1];
    return true;
  }

  // Starts a peer told to listen on port 0 and returns the port it reports
  // after `marker` (for openssl s_server "ACCEPT 127.0.0.1:"), or -1 when it
  // reports none within ~10 s of real start-up time.
  int start_listening(const std::vector<std::string>& argv, const std::string& marker,
                      const std::string& out_file = "peer.out") {
    if (!start(argv, out_file)) return -1;
    const std::string out = wait_for(marker, 10000, true);
    return out.empty() ? -1 : std::atoi(out.c_str() + out.find(marker) + marker.size());
  }

  // Waits until the output holds `marker` (and the end of its line, when
  // `whole_line` is set); the output, "" when it did not come within the
  // time-out.
  std::string wait_for(const std::string& marker, int timeout_ms = 10000, bool whole_line = false) const {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      const std::string out = output();
      const size_t at = out.find(marker);
      if (at != std::string::npos && (!whole_line || out.find('\n', at) != std::string::npos)) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  // Waits for the program to end by itself: its exit code, or -1 when it
  // did not end normally within the time-out.
  int wait_exit(int timeout_ms = 10000) {
    for (int waited = 0; pid_ > 0 && waited < timeout_ms; waited += 10) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string output() const {
    std::ifstream f(out_file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  int input() const { return stdin_; }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string out_file_;
};

// A TCP socket on 127.0.0.1 at a port the kernel chose, listening with
// `backlog` when it is above 0. The descriptor, -1 on failure; the port in
// *port.
inline int ListenLoopback(int backlog, int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (backlog > 0 && listen(fd, backlog) != 0) || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// A loopback port that refuses connections for as long as this object lives:
// bound, so nobody else can take it, but not listening.
class RefusingPort {
 public:
  RefusingPort() { fd_ = ListenLoopback(0, &port_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};
