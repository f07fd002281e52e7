// Helpers shared by the modules of libtamrix (not exported).
#pragma once
#include <mbedtls/des.h>

#include <cstddef>
#include <cstdint>

namespace tamrix {

// One log line under the tag "tamrix", headed "[DBG][tick][tag][function] ".
// Never pass keys, PINs, PIN blocks, track data or a full card number.
void log(const char* func, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Key size of the software security module (8, 16 or 24 bytes).
int module_key_size();

// Wipes memory in a way the compiler keeps.
void cleanse(void* p, size_t n);

// Single-block DES encryption under keys that change from block to block
// (the DUKPT key steps): one key schedule set up again for each key and
// wiped once, when the object goes.
class DesBlockCipher {
 public:
  DesBlockCipher();
  ~DesBlockCipher();
  DesBlockCipher(const DesBlockCipher&) = delete;
  DesBlockCipher& operator=(const DesBlockCipher&) = delete;
  // out8 = DES(key8, in8); in8 and out8 may be the same block. 0 or -1.
  int encrypt(const unsigned char* key8, const unsigned char* in8, unsigned char* out8);

 private:
  mbedtls_des_context ctx_;
};

// The memory copies of what the flash holds (the DUKPT image, the RSA key
// table) are dropped and wiped: the next call reads the flash again, as after
// a restart. Lets a test program start each case afresh on a new flash.
void dukpt_image_forget();
void rsa_slots_forget();
inline void forget_flash_copies() {
  dukpt_image_forget();
  rsa_slots_forget();
}

inline uint16_t get_be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void put_be16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline uint32_t get_be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void put_be32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace tamrix

#define TLOG(...) ::tamrix::log(__func__, __VA_ARGS__)
