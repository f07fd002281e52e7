// TLS client connection over OpenSSL: non-blocking connect, handshake and
// reads bounded by a platform timer, waiting in poll rather than spinning.
// The server's certificate must chain to the configured CA file and name the
// address connected to. Only lengths of what goes over the link are logged.
#include "ssl_wrapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDclock.h"
#include "MIDfile.h"
#include "netPort.h"
#include "osal.h"
#include "secwire.h"
#include "settings.h"

#include <sys/random.h>

// Global connection record declared in the header; the functions below act only on the record they
// are handed.
SslHandle sslHandle;
// sslConnect replaces this on every call and free_connection frees it, so it lives only for the
// latest connection attempt.
SSL_CTX* sslContext = nullptr;

namespace {

constexpr const char* kTag = "ssl";

// Drains OpenSSL's error queue, logging each entry as text, so later SSL_get_error calls do not
// read stale entries.
void log_ssl_errors() {
  unsigned long e;
  char buf[256];
  while ((e = ERR_get_error()) != 0) {
    ERR_error_string_n(e, buf, sizeof buf);
    OsLog(3, kTag, "%s\n", buf);
  }
}

// Lowest protocol version from the settings; an old switch may need 1.0.
int min_version() {
  char v[16] = "";
  // A missing setting gives 1.2, and so does any value other than the three matched below, such as
  // "1.2" or "tls1.0".
  if (SettingsGetString("tls:min_version", v, sizeof v) < 0) return TLS1_2_VERSION;
  std::string s(v);
  if (s == "1.0") return TLS1_VERSION;
  if (s == "1.1") return TLS1_1_VERSION;
  if (s == "1.3") return TLS1_3_VERSION;
  return TLS1_2_VERSION;
}

// Waits up to the time left on the timer, in steps of at most 100 ms, for one
// of `events`. Returns >0 when the socket reported, 0 when the timer ran
// out, <0 on a poll failure.
int wait_socket(int fd, short events, OS_TIMER* timer) {
  for (;;) {
    unsigned left = OsTimerCheck(timer);
    if (left == 0) return 0;
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, static_cast<int>(std::min(left, 100u)));
    if (r > 0) return r;
    // A poll interrupted by a signal is retried with the time then left rather than reported as a
    // failure.
    if (r < 0 && errno != EINTR) return -1;
  }
}

// The socket is closed only when an SSL object existed. SSL_shutdown sends the close notice
// without waiting for the peer's reply.
void free_connection(SslHandle* h) {
  if (h && h->ssl) {
    SSL_shutdown(h->ssl);
    SSL_free(h->ssl);
    h->ssl = nullptr;
    if (h->socket >= 0) MIDclose(h->socket);
  }
  // The context is freed even when h or its SSL object is null, so sslConnect can call this on a
  // fresh record.
  if (sslContext) {
    SSL_CTX_free(sslContext);
    sslContext = nullptr;
  }
}

}  // namespace

extern "C" {

int formatIP(char* addr) {
  if (!addr) return 0;
  size_t cap = std::strlen(addr);  // the rewrite never grows the text
  std::string text(addr, std::min<size_t>(cap, 17));
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  std::string out;
  size_t pos = 0;
  bool first = true;
  while (!text.empty()) {
    size_t dot = text.find('.', pos);
    std::string piece = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    char num[16];
    std::snprintf(num, sizeof num, "%d", std::atoi(piece.c_str()));
    out += first ? "" : ".";
    out += num;
    first = false;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  // Clamping to the original length keeps the write inside the caller's string. A blank-only input
  // yields "" and 0.
  size_t n = std::min(out.size(), cap);
  std::memcpy(addr, out.data(), n);
  addr[n] = '\0';
  return static_cast<int>(n);
}

// Returns 0 on success. When the flags cannot be read it returns the positive errno, and when they
// cannot be set it returns -1.
int setNonBlock(int fd, int on) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return errno;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Starts a non-blocking TCP connect and returns the socket while the connection may still be in
// progress; sslConnect's handshake loop waits for it. A null or unparsable address, or a failed
// socket or connect, gives SSL_WRAP_ERR_CONNECT.
int tcpConnect(char* addr, uint16_t port) {
  if (!addr) return SSL_WRAP_ERR_CONNECT;
  formatIP(addr);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_aton(addr, &sa.sin_addr) == 0) {
    OsLog(3, kTag, "bad address %s\n", addr);
    return SSL_WRAP_ERR_CONNECT;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    OsLog(3, kTag, "socket return error\n");
    return SSL_WRAP_ERR_CONNECT;
  }
  setNonBlock(fd, 1);
  OsLog(3, kTag, "connecting to %s %d\n", addr, port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 && errno != EINPROGRESS) {
    OsLog(3, kTag, "connect errno %d %s\n", errno, std::strerror(errno));
    close(fd);
    return SSL_WRAP_ERR_CONNECT;
  }
  return fd;
}

// Copies each non-null name, cut to SSL_FILE_NAME_SIZE-1 characters. A null argument leaves that
// slot as it was.
void sslLoadFile(SslHandle* h, const char* file1, const char* file2, const char* file3) {
  if (!h) return;
  auto put = [](char* dst, const char* src) {
    if (src) std::snprintf(dst, SSL_FILE_NAME_SIZE, "%s", src);
  };
  put(h->file1, file1);
  put(h->file2, file2);
  put(h->file3, file3);
}

int sslConnect(SslHandle* h, char* addr, uint16_t port, int timeout_ms) {
  if (!h || !addr) return SSL_WRAP_ERR_ARG;
  // A connection or context left from an earlier attempt is freed first.
  free_connection(h);
  // The CA name is copied out before the three names are cleared below. A second connect without a
  // new sslLoadFile therefore finds an empty name and fails with SSL_WRAP_ERR_ARG.
  std::string ca(h->file2);
  std::memset(h->file1, 0, sizeof h->file1);
  std::memset(h->file2, 0, sizeof h->file2);
  std::memset(h->file3, 0, sizeof h->file3);
  h->socket = -1;

  sslContext = SSL_CTX_new(TLS_client_method());
  if (!sslContext) {
    log_ssl_errors();
    OsLog(3, kTag, "%s %d\n", __FILE__, __LINE__);
    return SSL_WRAP_ERR_ARG;
  }
  int minv = min_version();
  SSL_CTX_set_min_proto_version(sslContext, minv);
  // Protocols below 1.2 only work with the old signature algorithms.
  if (minv < TLS1_2_VERSION) SSL_CTX_set_security_level(sslContext, 0);
  // An empty name is rejected before OpenSSL is asked. With SSL_VERIFY_PEER set next, the
  // handshake fails unless the server's chain ends at a certificate from this file.
  if (ca.empty() || SSL_CTX_load_verify_locations(sslContext, ca.c_str(), nullptr) != 1) {
    log_ssl_errors();
    OsLog(3, kTag, "CA file [%s] not loaded\n", ca.c_str());
    return SSL_WRAP_ERR_ARG;
  }
  SSL_CTX_set_verify(sslContext, SSL_VERIFY_PEER, nullptr);

  h->socket = tcpConnect(addr, port);
  if (h->socket < 0) return SSL_WRAP_ERR_CONNECT;
  h->ssl = SSL_new(sslContext);
  if (!h->ssl) {
    log_ssl_errors();
    OsLog(3, kTag, "SSL_new failed\n");
    close(h->socket);
    h->socket = -1;
    return SSL_WRAP_ERR_ARG;
  }
  // The certificate must name the address we dialled.
  X509_VERIFY_PARAM* vp = SSL_get0_param(h->ssl);
  // An address inet_aton accepts is matched against the certificate's IP entries, and any other
  // text as a host name. Both this result and SSL_set_fd's are checked together below.
  in_addr ip{};
  int named = inet_aton(addr, &ip) ? X509_VERIFY_PARAM_set1_ip_asc(vp, addr)
                                   : X509_VERIFY_PARAM_set1_host(vp, addr, 0);
  if (named != 1 || SSL_set_fd(h->ssl, h->socket) != 1) {
    OsLog(3, kTag, "SSL_set_fd failed\n");
    return SSL_WRAP_ERR_ARG;
  }
  // Marks the object as the client side, so SSL_do_handshake sends the first message.
  SSL_set_connect_state(h->ssl);

  OS_TIMER timer;
  // A negative timeout counts as 0, so the loop gives up after the first attempt that does not
  // complete.
  OsTimerSet(&timer, static_cast<unsigned>(std::max(timeout_ms, 0)));
  short events = POLLIN | POLLOUT | POLLERR;
  for (;;) {
    // Clearing the queue before each call keeps SSL_get_error from reading an error left by an
    // earlier call.
    ERR_clear_error();
    int r = SSL_do_handshake(h->ssl);
    if (r == 1) {
      OsLog(3, kTag, "ssl connected %s\n", SSL_get_version(h->ssl));
      return 0;
    }
    // The timer is checked only after an attempt, so one handshake step always runs even when the
    // time is already spent.
    if (OsTimerCheck(&timer) == 0) {
      OsLog(3, kTag, "%s %d handshake timed out\n", __FILE__, __LINE__);
      return SSL_WRAP_ERR_TIMEOUT;
    }
    int err = SSL_get_error(h->ssl, r);
    if (err == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT | POLLERR;
    } else if (err == SSL_ERROR_WANT_READ) {
      events = POLLIN | POLLERR;
    } else {
      // The verify result is logged here because it names the certificate check that failed when
      // the chain or the address did not match.
      long vr = SSL_get_verify_result(h->ssl);
      OsLog(3, kTag, "SSL_do_handshake return %d error %d errno %d msg %s verify %s\n", r, err, errno,
            std::strerror(errno), X509_verify_cert_error_string(vr));
      log_ssl_errors();
      OsLog(3, kTag, "do handshake error\n");
      return SSL_WRAP_ERR_CONNECT;
    }
    // A return of 0 (time spent) goes back to the loop top, where one more attempt runs and the
    // timer check then returns SSL_WRAP_ERR_TIMEOUT.
    int w = wait_socket(h->socket, events, &timer);
    if (w < 0) {
      OsLog(3, kTag, "poll return %d errno %d %s\n", w, errno, std::strerror(errno));
      return SSL_WRAP_ERR_CONNECT;
    }
  }
}

// Returns as soon as bytes have arrived and OpenSSL holds nothing more decrypted, so it often
// returns fewer than size. The socket is non-blocking during the loop and is set back to blocking
// before any return past the argument check. The result is the count (0 when the peer closed
// first) or a negative SSL_WRAP_ERR_* code.
int sslRead2(SslHandle* h, uint8_t* buf, int size, int timeout_ms) {
  if (!h || !buf || size <= 0 || !h->ssl) return SSL_WRAP_ERR_ARG;
  OS_TIMER timer;
  OsTimerSet(&timer, static_cast<unsigned>(std::max(timeout_ms, 0)));
  setNonBlock(h->socket, 1);
  int count = 0;
  int result = 0;
  for (;;) {
    if (count >= size) break;
    if (OsTimerCheck(&timer) == 0) {
      result = SSL_WRAP_ERR_TIMEOUT;
      break;
    }
    // After the first bytes, only data OpenSSL already decrypted is taken; the socket is not
    // waited on again.
    if (count > 0 && SSL_pending(h->ssl) == 0) break;
    ERR_clear_error();
    int r = SSL_read(h->ssl, buf + count, size - count);
    if (r > 0) {
      OsLog(3, kTag, "read %d bytes\n", r);
      count += r;
      continue;
    }
    int err = SSL_get_error(h->ssl, r);
    // SSL_read can need to write, so the wait uses whichever direction OpenSSL names.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (wait_socket(h->socket, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, &timer) < 0) {
        result = SSL_WRAP_ERR_ARG;
        break;
      }
      continue;
    }
    if (err == SSL_ERROR_ZERO_RETURN || r == 0) break;  // peer closed
    OsLog(3, kTag, "SSL_read ret %d true:%d errno:%lu socket:%d\n", r, err, ERR_get_error(),
          static_cast<int>(h->socket));
    result = SSL_WRAP_ERR_ARG;
    break;
  }
  setNonBlock(h->socket, 0);
  if (result < 0) return result;
  OsLog(3, kTag, "read %d bytes in all\n", count);
  return count;
}

// Reads into the first 1024 bytes of buf, so the buffer must hold 1024 bytes. The first wait may
// use the whole timeout; after that, each chunk cuts the wait sharply. SSL_WRAP_ERR_TIMEOUT is
// returned only when nothing arrived, and *out_len is set only when a count is returned.
int sslRead(SslHandle* h, uint8_t* buf, int* out_len, int timeout_ms) {
  if (!h || !buf || !out_len || !h->ssl) {
    OsLog(3, kTag, "%s %d\n", __FILE__, __LINE__);
    return SSL_WRAP_ERR_ARG;
  }
  constexpr int kArea = 1024;
  OS_TIMER timer;
  unsigned step = static_cast<unsigned>(std::max(timeout_ms, 0));
  OsTimerSet(&timer, step);
  int count = 0;
  for (;;) {
    if (count >= kArea) break;
    // Decrypted bytes OpenSSL already holds need no wait.
    if (SSL_pending(h->ssl) == 0) {
      unsigned left = OsTimerCheck(&timer);
      pollfd p{h->socket, POLLIN, 0};
      // A spent timer skips poll and counts as nothing ready.
      int w = left ? poll(&p, 1, static_cast<int>(left)) : 0;
      if (w <= 0) {
        if (count == 0) return SSL_WRAP_ERR_TIMEOUT;
        break;
      }
    }
    ERR_clear_error();
    int r = SSL_read(h->ssl, buf + count, kArea - count);
    if (r > 0) {
      OsLog(3, kTag, "read %d bytes\n", r);
      count += r;
      // For example, a 2000 ms timeout with the first chunk at 500 ms leaves 1500, so the next
      // wait is 150 ms. A chunk arriving 50 ms into that leaves 100, so the wait after it is 10
      // ms.
      step = OsTimerCheck(&timer) / 10;
      OsTimerSet(&timer, step);
      continue;
    }
    int err = SSL_get_error(h->ssl, r);
    if (err == SSL_ERROR_WANT_READ) {
      // Poll reported readable but no whole record was decrypted. step is the last value given to
      // the timer, so 150 becomes 15 and then 1; at 0 the next poll is skipped.
      step /= 10;
      OsTimerSet(&timer, step);
      continue;
    }
    if (err == SSL_ERROR_ZERO_RETURN || r == 0) break;
    log_ssl_errors();
    OsLog(3, kTag, "SSL_read error return %d errno %d msg %s", r, errno, std::strerror(errno));
    return SSL_WRAP_ERR_READ;
  }
  OsLog(3, kTag, "read %d bytes in all\n", count);
  *out_len = count;
  return count;
}

// Passes SSL_write's result back unchanged (bytes written, or 0 or less on failure); nothing is
// retried or waited for here.
int sslWrite(SslHandle* h, const uint8_t* data, int len) {
  if (!h || !h->ssl) return SSL_WRAP_ERR_ARG;
  int r = SSL_write(h->ssl, data, len);
  OsLog(3, kTag, "write %d of %d bytes\n", r, len);
  return r;
}

// The shared context is freed too, so a new sslConnect is needed before any further read or write.
void sslClose(SslHandle* h) {
  if (!h) return;
  free_connection(h);
  h->ssl = nullptr;
}

}  // extern "C"

// ---- adapter for the TLS client library -----------------------------------
// The library takes its sockets, clock and random bytes from these tables.
// Nothing in this program hands them over; they are here for a program that
// links the library.

extern "C" {

// The local port and reserved arguments are ignored. A positive error from SockAddrSet is returned
// as -1, so callers can test for a result below 0.
int net_open(const char* host, int port, int /*local_port*/, int /*reserved*/) {
  int s = NetSocket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return s;
  NetSockAddr addr;
  int r = SockAddrSet(&addr, host, static_cast<uint16_t>(port));
  if (r != 0) {
    NetCloseSocket(s);
    return r < 0 ? r : -1;
  }
  Netioctl(s, 3, 6000);
  r = NetConnect(s, &addr, sizeof addr);
  if (r != 0) {
    NetCloseSocket(s);
    return r;
  }
  return s;
}

int net_send(int sock, const void* data, int len) { return NetSend(sock, data, len, 0); }
int net_recv(int sock, void* buf, int len) { return NetRecv(sock, buf, len, 0); }
int net_close(int sock) {
  NetCloseSocket(sock);
  return 0;
}

// The clock bytes are BCD with a two-digit year, so 0x37 becomes 37 and the year is 2000 plus its
// two digits. The seventh byte is not used and the zone is always 0.
int k6t_sys_time(SslTime* out, int /*arg*/) {
  unsigned char t[7] = {0};
  GetTime(t);
  auto bcd = [](unsigned char b) { return static_cast<int16_t>((b >> 4) * 10 + (b & 0x0F)); };
  out->year = static_cast<int16_t>(2000 + bcd(t[0]));
  out->month = bcd(t[1]);
  out->day = bcd(t[2]);
  out->hour = bcd(t[3]);
  out->minute = bcd(t[4]);
  out->second = bcd(t[5]);
  out->zone_hour = 0;
  out->zone_minute = 0;
  return 0;
}

// Eight bytes from the operating system's generator.
void GetRandom(uint8_t out[8]) {
  size_t got = 0;
  while (got < 8) {
    ssize_t n = getrandom(out + got, 8 - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (errno != EINTR) break;
  }
}

// Fills buf in 8-byte blocks and copies only the part that fits from the last one, so 20 bytes
// take 8, 8 and 4. A len of 0 or less writes nothing, and 0 is always returned.
int k6t_random(unsigned char* buf, int len) {
  for (int i = 0; i < len; i += 8) {
    uint8_t block[8];
    GetRandom(block);
    std::memcpy(buf + i, block, static_cast<size_t>(std::min(8, len - i)));
  }
  return 0;
}

// The library imports this for its work buffers; kept out of the dynamic
// symbol table.
__attribute__((visibility("hidden"))) void* uai_malloc_imp(unsigned int size, const char* /*file*/,
                                                           int /*line*/) {
  // The file and line arguments are not used.
  return std::malloc(size);
}

SslNetOps k6t_ssl_ops = {net_open, net_send, net_recv, net_close};
SslSysOps k6t_ssl_sys = {k6t_sys_time, k6t_random, nullptr, nullptr};

}  // extern "C"
