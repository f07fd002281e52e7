/*
 * Wraps one accepted terminal socket: Open peeks at the first byte and either leaves the
 * connection as plain TCP or builds a TLS session from freshly read certificate and key files.
 * ReadAll and WriteAll then move bytes through whichever one is active. Open must succeed before
 * they are used. The link owns the socket, the context and the session, and releases them when it
 * is destroyed.
 */
#include "terminal_link.h"

#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testswitch {
namespace {

constexpr uint8_t kTlsHandshake = 0x16;

// Appends the oldest queued OpenSSL error, if there is one, to `what`, then clears the queue so
// the next report on this thread starts empty.
std::string OpensslReason(const char* what) {
  char buf[256] = "";
  const unsigned long e = ERR_get_error();
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

}  // namespace

TerminalLink::~TerminalLink() {
  if (ssl_) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  // For a plain connection ctx_ is still null, and freeing null is a no-op in OpenSSL.
  SSL_CTX_free(ctx_);
  ::close(fd_);
}

bool TerminalLink::Open(const TlsFiles& files, std::string* why) {
  why->clear();
  uint8_t first = 0;
  ssize_t r;
  // MSG_PEEK leaves the byte in the socket, so a plain frame's length is still read whole later.
  // An r of 0 means the peer closed before sending anything, which leaves `why` empty.
  while ((r = ::recv(fd_, &first, 1, MSG_PEEK)) < 0 && errno == EINTR) {
  }
  if (r <= 0) return false;
  if (first != kTlsHandshake) return true;
  if (files.cert.empty() || files.key.empty()) {
    *why = "TLS asked for, but the switch has no certificate (--tls-cert, --tls-key): hung up";
    return false;
  }
  // Cleared so that a failure below reports an error from this setup, not an older one.
  ERR_clear_error();
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) return *why = OpensslReason("TLS context not made"), false;
  // The terminal's own TLS library speaks TLS 1.0 with RSA key exchange,
  // which needs the lowest security level.
  SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
  SSL_CTX_set_security_level(ctx_, 0);
  if (SSL_CTX_use_certificate_chain_file(ctx_, files.cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, files.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_) != 1)
    return *why = OpensslReason(("TLS files " + files.cert + ", " + files.key + " not usable").c_str()), false;
  ssl_ = SSL_new(ctx_);
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return *why = OpensslReason("TLS connection not made"), false;
  const int a = SSL_accept(ssl_);
  if (a != 1) {
    *why = OpensslReason("TLS handshake failed");
    SSL_free(ssl_);  // no shutdown of a session that never began
    ssl_ = nullptr;
    return false;
  }
  return true;
}

// One read or write, plain or TLS: the number of bytes moved, or 0 when the
// connection failed or closed.
size_t TerminalLink::Once(uint8_t* p, size_t n, bool write) {
  size_t moved = 0;
  if (ssl_) {
    // Any result other than 1, including a clean TLS close, becomes 0.
    const int r = write ? SSL_write_ex(ssl_, p, n, &moved) : SSL_read_ex(ssl_, p, n, &moved);
    return r == 1 ? moved : 0;
  }
  for (;;) {
    const ssize_t r = write ? ::send(fd_, p, n, MSG_NOSIGNAL) : ::recv(fd_, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    // A return of 0 (peer closed) and errors other than EINTR both give 0, which All treats as
    // failure.
    return r > 0 ? static_cast<size_t>(r) : 0;
  }
}

bool TerminalLink::All(uint8_t* p, size_t n, bool write) {
  while (n > 0) {
    const size_t moved = Once(p, n, write);
    // A short transfer just loops. For example, a 2-byte length that arrives one byte at a time
    // takes two calls.
    if (moved == 0) return false;
    p += moved;
    n -= moved;
  }
  return true;
}

bool TerminalLink::ReadAll(uint8_t* p, size_t n) { return All(p, n, false); }
// Nothing is written through `p` when writing.
bool TerminalLink::WriteAll(const uint8_t* p, size_t n) { return All(const_cast<uint8_t*>(p), n, true); }

std::string TerminalLink::LogNote() const { return ssl_ ? std::string(" over ") + SSL_get_version(ssl_) : ""; }

}  // namespace testswitch
