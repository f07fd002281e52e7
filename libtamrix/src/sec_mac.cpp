// MACs of the security module: CBC-MAC (X9.9), retail MAC (X9.19), XOR
// MACs and the SM4 forms.
#include <cstdio>
#include <cstring>
#include <vector>

#include "osl_pub.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "tamrix_sec.h"

namespace {

// CBC-MAC with zero padding: state = E(state XOR block) per 8-byte block.
void cbc_mac(const unsigned char* key, int keyLen, const unsigned char* data, int len, unsigned char* mac) {
  // With len 0 the loop never runs and the MAC is eight zero bytes.
  unsigned char state[8] = {0};
  for (int off = 0; off < len; off += 8) {
    // A short final block XORs only its n bytes into the state, which equals padding it with
    // zeros.
    int n = len - off < 8 ? len - off : 8;
    makeXORnDES(key, keyLen, state, data, off, n);
  }
  std::memcpy(mac, state, 8);
  tamrix::cleanse(state, sizeof state);
}

// ISO/IEC 9797-1 MAC algorithm 3 with padding method 1.
void retail_mac(const unsigned char* key16, const unsigned char* data, int len, unsigned char* mac) {
  // CBC-MAC under the left 8 key bytes, then decipher with the right half and encipher with the
  // left.
  unsigned char state[8];
  cbc_mac(key16, 8, data, len, state);
  RunDes(1, 0, state, state, 8, key16 + 8, 8);
  RunDes(0, 0, state, state, 8, key16, 8);
  std::memcpy(mac, state, 8);
  tamrix::cleanse(state, sizeof state);
}

// With len 10 and width 8, bytes 8 and 9 fold into out[0] and out[1].
void xor_fold(const unsigned char* data, int len, unsigned char* out, int width) {
  std::memset(out, 0, static_cast<size_t>(width));
  for (int i = 0; i < len; i++) out[i % width] ^= data[i];
}

// Uppercase, two characters per byte, no terminator.
void to_hex(const unsigned char* in, int n, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < n; i++) {
    out[2 * i] = kHex[in[i] >> 4];
    out[2 * i + 1] = kHex[in[i] & 15];
  }
}

// Fetches the type 2 (MAC) key of the index.
bool mac_key(int index, unsigned char* key24) { return tamrix::index_ok(index) && tamrix::stored_key(2, index, key24); }

// The POS MAC construction over 8-byte blocks: fold, hex, encipher the first
// half, XOR the second, encipher again, first 8 hex characters.
template <typename Enc>
void upay8(const unsigned char* data, int len, unsigned char* macOut, Enc enc) {
  unsigned char fold[8], block[8];
  char hex[16], hex2[16];
  // The output, the first 8 hex characters, is the first 4 bytes of the final block.
  xor_fold(data, len, fold, 8);
  to_hex(fold, 8, hex);
  enc(reinterpret_cast<const unsigned char*>(hex), block);
  for (int i = 0; i < 8; i++) block[i] ^= static_cast<unsigned char>(hex[8 + i]);
  enc(block, block);
  to_hex(block, 8, hex2);
  std::memcpy(macOut, hex2, 8);
}

// The same with SM4 over 16-byte blocks; result: the final block.
void upay16(const unsigned char* data, int len, const unsigned char* key16, unsigned char* block) {
  // The whole 16-byte block is returned raw; callers take 8 bytes or hex as needed.
  unsigned char fold[16];
  char hex[32];
  xor_fold(data, len, fold, 16);
  to_hex(fold, 16, hex);
  qd_sm4Calc(block, reinterpret_cast<const unsigned char*>(hex), key16, 1, 0);
  for (int i = 0; i < 16; i++) block[i] ^= static_cast<unsigned char>(hex[16 + i]);
  qd_sm4Calc(block, block, key16, 1, 0);
}

}  // namespace

extern "C" {

void makeXOR(unsigned char* state, const unsigned char* data, int offset, int n) {
  for (int i = 0; i < n; i++) state[i] ^= data[offset + i];
}

void misc_xor_data(unsigned char* out, const unsigned char* a, const unsigned char* b, int n) {
  for (int i = 0; i < n; i++) out[i] = a[i] ^ b[i];
}

// One CBC step: XOR, then encipher the 8-byte state in place.
void makeXORnDES(const unsigned char* key, int keyLen, unsigned char* state, const unsigned char* data, int offset,
                 int n) {
  makeXOR(state, data, offset, n);
  RunDes(0, 0, state, state, 8, key, keyLen);
}

void makeXORnDES_ex(const unsigned char* key, int keyLen, unsigned char* state, const unsigned char* data, int offset,
                    int n) {
  makeXORnDES(key, keyLen, state, data, offset, n);
}

// With an odd count and no left pad, 3 characters, for example, leave out[1]'s low nibble zero.
int AscToHex1(const char* text, int nChars, int leftPad, unsigned char* out) {
  if (!text || !out) return -1;
  Ex_Str_AscToHex(text, nChars, leftPad, out);
  if (nChars % 2 && !leftPad) out[nChars / 2] &= 0xF0;  // odd count ends with a 0 nibble
  return 0;
}

// Key length follows qds_set_key_size, while qds_set_mac_x99 always uses 16 bytes.
int qds_get_mac(int, int index, int, const unsigned char* data, int len, unsigned char* macOut, int) {
  unsigned char key[24];
  if (!data || !macOut || len < 0 || !mac_key(index, key)) return -1;
  cbc_mac(key, tamrix::module_key_size(), data, len, macOut);
  tamrix::cleanse(key, sizeof key);
  return 0;
}

int qds_get_mac_ex(int a, int index, int c, const unsigned char* data, int len, unsigned char* macOut, int g) {
  return qds_get_mac(a, index, c, data, len, macOut, g);
}

int qds_mac_ansix919(const unsigned char* key16, const unsigned char* data, int len, unsigned char* macOut) {
  if (!key16 || !data || !macOut || len < 0) return -1;
  retail_mac(key16, data, len, macOut);
  return 0;
}

int qds_mac_ansix919_index(int index, const unsigned char* data, int len, unsigned char* macOut) {
  unsigned char key[24];
  if (!mac_key(index, key)) return -1;
  int r = qds_mac_ansix919(key, data, len, macOut);
  tamrix::cleanse(key, sizeof key);
  return r;
}

int qds_set_mac_x99(int index, const unsigned char* data, int len, unsigned char* macOut) {
  unsigned char key[24];
  if (!data || !macOut || len < 0 || !mac_key(index, key)) return -1;
  cbc_mac(key, 16, data, len, macOut);
  tamrix::cleanse(key, sizeof key);
  return 0;
}

int qds_set_mac_x919(int index, const unsigned char* data, int len, unsigned char* macOut) {
  return qds_mac_ansix919_index(index, data, len, macOut);
}

// len 0 enciphers a zero block.
int qds_set_mac_xor(int index, const unsigned char* data, int len, unsigned char* macOut) {
  unsigned char key[24], fold[8];
  if (!data || !macOut || len < 0 || !mac_key(index, key)) return -1;
  xor_fold(data, len, fold, 8);
  RunDes(0, 0, fold, macOut, 8, key, 16);
  tamrix::cleanse(key, sizeof key);
  return 0;
}

int qds_set_mac_upay(int index, const unsigned char* data, int len, unsigned char* macOut) {
  unsigned char key[24];
  if (!data || !macOut || len < 0 || !mac_key(index, key)) return -1;
  upay8(data, len, macOut, [&](const unsigned char* in, unsigned char* out) { RunDes(0, 0, in, out, 8, key, 16); });
  tamrix::cleanse(key, sizeof key);
  return 0;
}

// Type 1 runs the POS construction with one CBC step per encipherment, type 2 folds and enciphers
// once, type 3 is the full CBC-MAC; other types return 0 with macOut unwritten.
int qds_get_macex(int type, int index, const unsigned char* data, int len, unsigned char* macOut) {
  if (!data || !macOut || len < 0) return -1;
  if (!tamrix::index_ok(index)) return -1;
  switch (type) {
    case 1:
      upay8(data, len, macOut,
            [&](const unsigned char* in, unsigned char* out) { qds_get_mac(0, index, 0, in, 8, out, 0); });
      return 0;
    case 2: {
      unsigned char fold[8];
      xor_fold(data, len, fold, 8);
      return qds_get_mac(0, index, 0, fold, 8, macOut, 0);
    }
    case 3:
      return qds_get_mac_ex(0, index, 0, data, len, macOut, 0);
    default:
      return 0;
  }
}

// The MAC is the first 8 raw bytes of the final SM4 block.
int qd_sm_mac_upay(int index, const unsigned char* data, int len, unsigned char* macOut) {
  unsigned char key[24], block[16];
  if (!data || !macOut || len < 0 || !mac_key(index, key)) return -1;
  upay16(data, len, key, block);
  std::memcpy(macOut, block, 8);
  tamrix::cleanse(key, sizeof key);
  return 0;
}

// Keyed by osl_get_snkey, whose nonzero result is passed back; the output is the first 8 hex
// characters of the final block.
int get_encry_sn_info(const unsigned char* data, int len, unsigned char* out8) {
  unsigned char key[16], block[16];
  if (!data || !out8 || len < 0) return -1;
  int r = osl_get_snkey(key);
  if (r != 0) return r;
  upay16(data, len, key, block);
  char hex[32];
  to_hex(block, 16, hex);
  std::memcpy(out8, hex, 8);
  tamrix::cleanse(key, sizeof key);
  return 0;
}

}  // extern "C"
