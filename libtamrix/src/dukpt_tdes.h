// TDES DUKPT pieces shared by the future-key store (groups 0 to 7) and the
// X9.24 records: the 21-bit encryption counter of a 10-byte KSN and the
// non-reversible key generation step.
#pragma once
#include <cstdint>
#include <cstring>

#include "tamrix_internal.h"

namespace tamrix {

// XORed into a key for the second half of a key step and into the base
// derivation key for the right half of an initial key.
constexpr unsigned char kDukptKeyMask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0,
                                             0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};

// The counter: the low 5 bits of byte 7 and bytes 8 and 9, big-endian.
inline uint32_t tdes_counter(const unsigned char* ksn10) {
  return static_cast<uint32_t>(ksn10[7] & 0x1F) << 16 | static_cast<uint32_t>(ksn10[8]) << 8 | ksn10[9];
}

// Replaces the counter by the low 21 bits of c; the serial number stays.
inline void set_tdes_counter(unsigned char* ksn10, uint32_t c) {
  ksn10[7] = static_cast<unsigned char>((ksn10[7] & 0xE0) | ((c >> 16) & 0x1F));
  ksn10[8] = static_cast<unsigned char>(c >> 8);
  ksn10[9] = static_cast<unsigned char>(c);
}

inline int one_bits(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) n++;
  return n;
}

// Working state of a run of key steps: the key, a working KSN and the
// blocks in between, wiped once when the object goes.
struct TdesKeySteps {
  unsigned char key[16];     // the current key, replaced at each step
  unsigned char ksn[10];     // the working KSN; its right 8 bytes enter the step
  unsigned char masked[16];  // the current key XOR the key mask
  unsigned char cr[8];       // the block under encipherment

  TdesKeySteps(const unsigned char* key16, const unsigned char* ksn10) {
    std::memcpy(key, key16, 16);
    std::memcpy(ksn, ksn10, 10);
  }
  ~TdesKeySteps() { cleanse(this, sizeof *this); }
  TdesKeySteps(const TdesKeySteps&) = delete;
  TdesKeySteps& operator=(const TdesKeySteps&) = delete;

  // Non-reversible key generation: key replaced by CR1 CR2, where
  // CR2 = DES(K left, R XOR K right) XOR K right and CR1 the same under
  // K XOR the key mask, R the right 8 bytes of ksn. des(key8, in8, out8)
  // enciphers one block (in and out may be the same) and gives 0 or -1.
  template <typename Des>
  int step(Des&& des) {
    const unsigned char* r = ksn + 2;
    xor8(cr, r, key + 8);
    int rc = des(key, cr, cr);
    xor8(masked, key, kDukptKeyMask);
    xor8(masked + 8, key + 8, kDukptKeyMask + 8);
    xor8(key + 8, key + 8, cr);  // right half: CR2
    xor8(cr, r, masked + 8);
    if (rc == 0) rc = des(masked, cr, cr);
    xor8(key, cr, masked + 8);  // left half: CR1
    return rc;
  }

 private:
  // out = a XOR b over 8 bytes, as one word.
  static void xor8(unsigned char* out, const unsigned char* a, const unsigned char* b) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    x ^= y;
    std::memcpy(out, &x, 8);
  }
};

}  // namespace tamrix
