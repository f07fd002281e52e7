// The cash register's side of the link in tests: frames closed by their
// CRC (zlib's, an independent computation), the serial port's peer end of
// the pseudo-terminal, and reading the members of a response.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "dmg_cash.h"
#include "osal.h"

namespace pcpostest {

inline std::string withCrc(const std::string& json) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(json.data()), static_cast<uInt>(json.size())));
  return json + hex;
}

inline bool crcRight(const std::string& frame) {
  if (frame.size() < 9) return false;
  return withCrc(frame.substr(0, frame.size() - 8)) == frame;
}

// Reads what is there within `ms` of real time (the pseudo-terminal is real).
inline std::string readFor(int fd, int ms) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    ms = 50;
  }
  return got;
}

inline void writeAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// The value of a response member (values hold no quotes in these tests).
inline std::string member(const std::string& frame, const std::string& key) {
  const std::string k = "\"" + key + "\":\"";
  const size_t at = frame.find(k);
  if (at == std::string::npos) return "<absent>";
  const size_t from = at + k.size();
  return frame.substr(from, frame.find('"', from) - from);
}

// Opens the terminal's cash-register serial port and the register's end of
// its pseudo-terminal, raw: the register's descriptor, or -1.
inline int openRegisterPort() {
  dmgCash_OpenSerialPort();
  const int fd = open(simctl::port::peer_path(DMG_CASH_PORT).c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

}  // namespace pcpostest
