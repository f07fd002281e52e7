// The openssl command as the independent oracle of the PIN-pad and key-store
// tests: hex helpers, `openssl enc` over bytes, and ISO 9564 format-0 PIN
// blocks it enciphers. Scratch files live only for the length of a call, so
// no clear key material or PIN block outlives it in a kept test folder.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_root.h"

namespace testsupport {

// Upper-case hex of n bytes.
inline std::string Hex(const void* data, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
inline std::string Hex(const std::string& bytes) { return Hex(bytes.data(), bytes.size()); }

// Bytes of a hex text (pairs of digits, either case).
inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// `openssl enc -<cipher> -nopad` over `data` with the key (and initial
// vector, when given) in hex; the output bytes, "" when the command failed.
// Scratch files go to `dir` and are removed before the call returns.
inline std::string OpensslEnc(const std::string& dir, const std::string& cipher, const std::string& keyHex,
                              const std::string& data, bool decrypt, const std::string& ivHex = "") {
  const std::string in = dir + "/openssl-in.bin", out = dir + "/openssl-out.bin";
  std::ofstream(in, std::ios::binary) << data;
  std::remove(out.c_str());
  shell("openssl enc -" + cipher + " -nopad " + (decrypt ? "-d " : "") + "-K " + keyHex +
        (ivHex.empty() ? "" : " -iv " + ivHex) + " -in " + in + " -out " + out + " 2>/dev/null");
  std::string result;
  {
    std::ifstream f(out, std::ios::binary);
    result.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return result;
}

// ISO 9564 format 0 in the clear: 0, the PIN length, the PIN and F fill,
// XOR 0000 and the twelve PAN digits left of the check digit.
inline std::string Format0Clear(const std::string& pin, const std::string& pan) {
  std::string pinf = std::string("0") + "0123456789ABC"[pin.size() % 13] + pin;
  pinf.resize(16, 'F');
  const std::string pinb = Unhex(pinf), panb = Unhex("0000" + pan.substr(pan.size() - 13, 12));
  std::string clear(8, '\0');
  for (size_t i = 0; i < 8; ++i) clear[i] = static_cast<char>(pinb[i] ^ panb[i]);
  return clear;
}

// A format-0 PIN block enciphered by `openssl enc` under a two-key
// triple-DES key (32 hex digits); scratch files go to `dir`.
inline std::string OpensslPinBlock(const std::string& dir, const std::string& keyHex, const std::string& pin,
                                   const std::string& pan) {
  return OpensslEnc(dir, "des-ede-ecb", keyHex, Format0Clear(pin, pan), false);
}

}  // namespace testsupport
