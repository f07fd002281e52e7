// Peers of the host-link tests on 127.0.0.1: a plain TCP switch stand-in run
// on a thread, and openssl s_server whose standard input the test writes.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "peer_process.h"

// Listens on a loopback port the kernel chose and serves one connection with `serve`.
class TcpPeer {
 public:
  explicit TcpPeer(std::function<void(int)> serve) {
    listen_fd_ = ListenLoopback(4, &port_);
    thread_ = std::thread([this, serve] {
      int c = accept(listen_fd_, nullptr, nullptr);
      if (c < 0) return;
      client_fd_ = c;
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      serve(c);
      close(c);
    });
  }
  ~TcpPeer() {
    // Ends a serve that still waits on the client.
    if (client_fd_ >= 0) shutdown(client_fd_, SHUT_RDWR);
    shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
  }
  int port() const { return port_; }

  // Reads exactly n bytes (fewer when the client closes).
  static std::string read_n(int fd, size_t n) {
    std::string s;
    char buf[512];
    while (s.size() < n) {
      ssize_t r = read(fd, buf, std::min(sizeof buf, n - s.size()));
      if (r <= 0) break;
      s.append(buf, static_cast<size_t>(r));
    }
    return s;
  }
  // A frame: the body after its 2-byte big-endian length.
  static std::string frame(const std::string& body) {
    std::string f(2, '\0');
    f[0] = static_cast<char>(body.size() >> 8);
    f[1] = static_cast<char>(body.size() & 0xFF);
    return f + body;
  }
  // Reads one frame: 2-byte big-endian length and what it counts.
  static std::string read_frame(int fd) {
    std::string head = read_n(fd, 2);
    if (head.size() < 2) return head;
    size_t len = (static_cast<uint8_t>(head[0]) << 8) | static_cast<uint8_t>(head[1]);
    return head + read_n(fd, len);
  }
  // Writes the bytes in the given pieces, each its own TCP segment, pausing
  // between them so the client sees them arrive apart.
  static void write_pieces(int fd, const std::string& bytes, const std::vector<size_t>& cuts) {
    size_t at = 0;
    for (size_t cut : cuts) {
      if (write(fd, bytes.data() + at, cut - at) < 0) return;
      at = cut;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    if (at < bytes.size() && write(fd, bytes.data() + at, bytes.size() - at) < 0) return;
  }

 private:
  int listen_fd_ = -1;
  std::atomic<int> client_fd_{-1};
  int port_ = 0;
  std::thread thread_;
};

// openssl s_server on a port the kernel chooses: what the test writes to its
// input goes to the client, what the client sends lands in "s_server.out".
class TlsServer {
 public:
  // The port the server listens on, or -1.
  int start_any_port(const std::string& cert, const std::string& key) {
    return peer_.start_listening({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key},
                                 "ACCEPT 127.0.0.1:", "s_server.out");
  }
  static std::string output() {
    std::ifstream f("s_server.out", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void write_pieces(const std::string& bytes, const std::vector<size_t>& cuts) {
    TcpPeer::write_pieces(peer_.input(), bytes, cuts);
  }
  void stop() { peer_.stop(); }

 private:
  PeerProcess peer_;
};
