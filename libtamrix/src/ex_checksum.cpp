// LRC and CRCs over byte buffers, and the library version text.
#include <array>
#include <cstdint>

#include "tamrix.h"

namespace {

// Reflected CRC tables, built at compile time from the polynomial.
template <typename T, T Poly>
constexpr std::array<T, 256> reflected_table() {
  std::array<T, 256> t{};
  for (unsigned i = 0; i < 256; i++) {
    T c = static_cast<T>(i);
    // Each entry is the register after shifting out the 8 bits of its index, xoring in Poly
    // whenever a 1 bit leaves at the low end, so one table lookup replaces that 8-step loop.
    for (int k = 0; k < 8; k++) c = (c & 1) ? static_cast<T>((c >> 1) ^ Poly) : static_cast<T>(c >> 1);
    t[i] = c;
  }
  return t;
}

constexpr auto r_crctable = reflected_table<uint8_t, 0xE0>();
constexpr auto crc16_table = reflected_table<uint16_t, 0xA001>();
constexpr auto crc32Table = reflected_table<uint32_t, 0xEDB88320u>();

}  // namespace

extern "C" {

int qd_getlrc(const unsigned char* data, int len) {
  unsigned char x = 0;
  // XOR of every byte; a null pointer or a len of 0 or less gives 0.
  for (int i = 0; data && i < len; i++) x ^= data[i];
  return x;
}

int qd_crc(const unsigned char* data, int len) {
  uint8_t crc = 0xFF;
  // Table form of the same polynomial that qd_crc8 steps bit by bit, but this one starts from 0xFF
  // and inverts the end result, so the two give different values for the same data.
  for (int i = 0; data && i < len; i++) crc = r_crctable[crc ^ data[i]];
  return crc ^ 0xFF;
}

int qd_crc8(const unsigned char* data, int len) {
  uint8_t crc = 0;
  for (int i = 0; data && i < len; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0xE0) : static_cast<uint8_t>(crc >> 1);
  }
  return crc;
}

int qd_crc16(const unsigned char* data, int len) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; data && i < len; i++) crc = static_cast<uint16_t>((crc >> 8) ^ crc16_table[(crc ^ data[i]) & 0xFF]);
  return static_cast<uint16_t>(~crc);
}

int qd_crc32(const unsigned char* data, int len) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; data && i < len; i++) crc = (crc >> 8) ^ crc32Table[(crc ^ data[i]) & 0xFF];
  // The 32-bit result is cast to int, so a value with the top bit set comes back negative.
  return static_cast<int>(crc ^ 0xFFFFFFFFu);
}

const char* _tamrix_version(void) { return "V1.1.6"; }

}  // extern "C"
