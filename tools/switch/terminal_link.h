// One terminal connection of the test switch, plain TCP or TLS on the same
// port. The terminal's link record has one port whatever its TLS flag, so
// the switch tells the two apart by the first byte: a TLS connection opens
// with a handshake record (0x16), a plain one with the high byte of a frame
// length, which would make a frame of 5,632 bytes or more, far beyond any
// request.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace testswitch {

// The switch's certificate (chain) and key; empty: TLS is refused.
struct TlsFiles {
  std::string cert;
  std::string key;
};

class TerminalLink {
 public:
  explicit TerminalLink(int fd) : fd_(fd) {}
  ~TerminalLink();
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;

  // Waits for the first byte and, when it opens a TLS handshake, answers it
  // with the files read afresh (a root prepared again gives new ones), TLS
  // 1.0 and up. False with the reason in `why` when TLS is asked for and
  // cannot be given, or the peer closed before sending anything (`why`
  // empty).
  bool Open(const TlsFiles& files, std::string* why);
  bool ReadAll(uint8_t* p, size_t n);
  bool WriteAll(const uint8_t* p, size_t n);
  // " over TLSv1.3" for a TLS connection, "" for a plain one: the end of
  // each of its log entries.
  std::string LogNote() const;

 private:
  size_t Once(uint8_t* p, size_t n, bool write);
  bool All(uint8_t* p, size_t n, bool write);
  int fd_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

}  // namespace testswitch
