// ISO 9564-1 PIN blocks (formats 0, 1, 3 and 4) and their encipherment with
// stored or DUKPT keys. PINs hold 4 to 12 digits; card numbers are checked
// for the length each format needs. Nothing here logs PIN data or keys.
#include <cstring>

#include "osl_pub.h"
#include "qd_driver.h"
#include "second_pinpad.h"
#include "tamrix.h"
#include "tamrix_config.h"
#include "tamrix_internal.h"
#include "tamrix_sec.h"

namespace {

// True when each of the n chars is an ASCII digit; n of 0 gives true, so callers check the length
// first.
bool digits_only(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The PIN must have 4 to 12 digits. n comes from the caller (strlen or a given length), so chars
// past n are never looked at.
bool pin_ok(const char* pin, size_t n) { return pin && n >= 4 && n <= 12 && digits_only(pin, n); }

// The card number must have minLen..maxLen digits; a null pan is rejected rather than measured.
bool pan_ok(const char* pan, size_t minLen, size_t maxLen) {
  if (!pan) return false;
  size_t n = std::strlen(pan);
  return n >= minLen && n <= maxLen && digits_only(pan, n);
}

// Four zero nibbles and the 12 digits left of the check digit.
void pan_field8(const char* pan, unsigned char* out) {
  // Needs n >= 13, which pan_ok(pan, 13, 19) gives on every path that calls this. Example:
  // "1234567890123456" (16 digits) starts d at "4567890123456", and its 12 digits 456789012345
  // leave out the check digit 6, giving 00 00 45 67 89 01 23 45.
  size_t n = std::strlen(pan);
  const char* d = pan + n - 13;
  std::memset(out, 0, 8);
  // Even i goes to the high nibble and odd i to the low one, two digits per byte from out[2].
  for (int i = 0; i < 12; i++) out[2 + i / 2] |= static_cast<unsigned char>((d[i] - '0') << ((i % 2) ? 0 : 4));
}

// Writes digit i into nibble firstNibble+i, counting nibbles from the high half of block[0]; only
// that nibble changes, so the fill around it stays. With firstNibble 2, "1234" gives
// block[1]=0x12, block[2]=0x34.
void put_digits(unsigned char* block, const char* pin, size_t n, int firstNibble) {
  for (size_t i = 0; i < n; i++) {
    size_t nib = static_cast<size_t>(firstNibble) + i;
    unsigned char v = static_cast<unsigned char>(pin[i] - '0');
    if (nib % 2)
      block[nib / 2] = static_cast<unsigned char>((block[nib / 2] & 0xF0) | v);
    else
      block[nib / 2] = static_cast<unsigned char>((block[nib / 2] & 0x0F) | v << 4);
  }
}

// Same nibble addressing as put_digits; v is masked to 4 bits so its high bits never reach the
// other half.
void set_nibble(unsigned char* block, size_t nib, unsigned char v) {
  if (nib % 2)
    block[nib / 2] = static_cast<unsigned char>((block[nib / 2] & 0xF0) | (v & 0x0F));
  else
    block[nib / 2] = static_cast<unsigned char>((block[nib / 2] & 0x0F) | (v & 0x0F) << 4);
}

// Format-0 block with 0xFF fill and an optional card number.
void format0(const char* pin, size_t n, const char* pan, unsigned char* block) {
  // Bytes of 0xFF put 0xF in every nibble after the PIN. Byte 0 then holds control nibble 0 and
  // the length, e.g. 0x04 for four digits.
  std::memset(block, 0xFF, 8);
  block[0] = static_cast<unsigned char>(n);
  put_digits(block, pin, n, 2);
  // Without a card number the block is not mixed with one.
  if (pan) {
    unsigned char pf[8];
    pan_field8(pan, pf);
    for (int i = 0; i < 8; i++) block[i] ^= pf[i];
  }
}

}  // namespace

extern "C" {

int qds_pin_encrypt(const char* pin, const char* pan, int format, const unsigned char* key, int keyLen,
                    unsigned char* out) {
  if (!key || !out || !pin) return -1;
  size_t n = std::strlen(pin);
  if (!pin_ok(pin, n)) return -1;
  TLOG("format:%d\r\n", format);
  unsigned char field[16];
  int r = 0;
  // Formats 0, 1 and 3 share one 8-byte DES path, and format 4 uses a 16-byte AES block; any other
  // format returns -1.
  switch (format) {
    case 0:
    case 1:
    case 3: {
      // Format 1 needs no card number, so pan may be null there; formats 0 and 3 need 13 to 19
      // digits.
      if (format != 1 && !pan_ok(pan, 13, 19)) return -1;
      if (format == 0) {
        std::memset(field, 0xFF, 8);
      } else {
        if (qd_get_random_number(2, field) != 0) return -1;
        // OR with 0xAA makes each nibble 0xA, 0xB, 0xE or 0xF, so format-3 fill is never a decimal
        // digit.
        if (format == 3)
          for (int i = 0; i < 8; i++) field[i] |= 0xAA;
      }
      unsigned char fill = format == 0 ? 0x0F : (field[0] & 0x0F);
      field[0] = static_cast<unsigned char>(format << 4 | n);
      put_digits(field, pin, n, 2);
      // For odd n the last digit fills only the high half of its byte, and nibble 2+n, the low
      // half, gets the fill. E.g. n=5: digits in nibbles 2..6, fill set in nibble 7.
      if (n % 2) set_nibble(field, 2 + n, fill);
      if (format != 1) {
        unsigned char pf[8];
        pan_field8(pan, pf);
        for (int i = 0; i < 8; i++) field[i] ^= pf[i];
      }
      // The 8-byte result goes to out under key of keyLen bytes; r must be 0 for success.
      r = RunDes(0, 0, field, out, 8, key, keyLen);
      break;
    }
    case 4: {
      if (!pan_ok(pan, 12, 19)) return -1;
      if (qd_get_random_number(4, field) != 0) return -1;
      std::memset(field, 0xAA, 8);
      // Control nibble 4, the length, the digits and 0xA fill make up the first 8 bytes.
      field[0] = static_cast<unsigned char>(0x40 | n);
      put_digits(field, pin, n, 2);
      size_t pn = std::strlen(pan);
      unsigned char pf[16] = {0};
      // In the PAN field the first nibble is the digit count less 12 (4 for 16 digits), followed
      // by each digit and zero nibbles to 16 bytes; 19 digits take 20 nibbles.
      set_nibble(pf, 0, static_cast<unsigned char>(pn - 12));
      for (size_t i = 0; i < pn; i++) set_nibble(pf, 1 + i, static_cast<unsigned char>(pan[i] - '0'));
      unsigned char a[16];
      // Enciphers the PIN field, XORs the PAN field into it and enciphers again. A failed first
      // step skips the second, and r stays non-zero.
      r = pub_aes_crypt_ecb(0, key, keyLen, field, a, 16);
      for (int i = 0; i < 16; i++) a[i] ^= pf[i];
      if (r == 0) r = pub_aes_crypt_ecb(0, key, keyLen, a, out, 16);
      tamrix::cleanse(a, sizeof a);
      break;
    }
    default:
      return -1;
  }
  // Wiped after the cipher calls whether they succeeded or failed.
  tamrix::cleanse(field, sizeof field);
  return r == 0 ? 0 : -1;
}

int qds_encrypt_pin_proc(int keyType, int format, int keyIndex, const char* pan, unsigned char* out,
                         const char* pinText) {
  // Returns -1 for a bad index or key type or an unreadable PIN, -3 when no key of the asked type
  // is there, and otherwise the result of qds_pin_encrypt.
  if (!tamrix::index_ok(keyIndex)) return -1;
  unsigned char key[24] = {0};
  int keyLen = 16;
  if (keyType == 1) {
    tamrix::stored_key(1, keyIndex, key);
    if (tamrix::key_unset(key)) {
      tamrix::cleanse(key, sizeof key);
      return -3;
    }
    // Stored keys take the module's key size, which the 24-byte buffer holds at its largest; DUKPT
    // keys stay at 16.
    keyLen = tamrix::module_key_size();
  } else if (keyType == 2) {
    if (qd_dukpt_get_key(key, 0) != 0) return -3;  // no DUKPT key made current yet
  } else {
    return -1;  // no key of that type: never an all-zero key
  }
  char pin[33] = {0};
  // Without pinText the PIN comes from the PIN pad as 32 enciphered bytes, deciphered with the
  // configured PIN pad key.
  if (!pinText) {
    unsigned char enc[32], desKey[16];
    if (xgui_key_pin_data(enc) != 0 || !tamrix::config_bytes(tamrix::ConfigKey::PinPadDesKey, desKey, 16)) {
      tamrix::cleanse(key, sizeof key);
      return -1;
    }
    RunDes(1, 0, enc, reinterpret_cast<unsigned char*>(pin), 32, desKey, 16);
    // The buffer has 33 bytes, so the deciphered 32 always end in a NUL; strlen in qds_pin_encrypt
    // then takes the PIN up to its first NUL.
    pin[32] = 0;
    tamrix::cleanse(enc, sizeof enc);
    tamrix::cleanse(desKey, sizeof desKey);
    pinText = pin;
  }
  int r = qds_pin_encrypt(pinText, pan, format, key, keyLen, out);
  // Wipes the local copy whichever PIN source was used; a caller's pinText is left as it is.
  tamrix::cleanse(pin, sizeof pin);
  tamrix::cleanse(key, sizeof key);
  return r;
}

// Builds a format-0 block from a PIN of explicit length pinLen (no NUL needed) and enciphers it
// under the current DUKPT key or a stored key; the unnamed arguments are ignored.
int qds_get_online_pin(const char* pin, int pinLen, int keyType, int indexOrGroup, int, const char* pan,
                       unsigned char* ksnOut, int ksnCap, unsigned char* out8) {
  if (!out8 || pinLen < 0 || !pin_ok(pin, static_cast<size_t>(pinLen))) return -1;
  // pan is optional: null gives a block not mixed with a card number.
  if (pan && !pan_ok(pan, 13, 19)) return -1;
  unsigned char key[24] = {0};
  int keyLen;
  if (keyType == 2) {
    // The KSN for the group in indexOrGroup is read into ksnOut before the key.
    if (qd_dukpt_get_ksn(indexOrGroup, ksnOut, ksnCap) != 0 || qd_dukpt_get_key(key, 0) != 0) return -1;
    keyLen = 16;
  } else if (keyType == 1) {
    if (!tamrix::index_ok(indexOrGroup)) return -1;
    tamrix::stored_key(1, indexOrGroup, key);
    if (tamrix::key_unset(key)) {  // never a PIN block under an unset key
      tamrix::cleanse(key, sizeof key);
      return -3;
    }
    keyLen = tamrix::module_key_size();
  } else {
    return -1;
  }
  unsigned char block[8];
  format0(pin, static_cast<size_t>(pinLen), pan, block);
  int r = RunDes(0, 0, block, out8, 8, key, keyLen);
  tamrix::cleanse(block, sizeof block);
  tamrix::cleanse(key, sizeof key);
  return r == 0 ? 0 : -1;
}

// Same layout as format 0 widened to 16 bytes for SM4 under a stored key; the 12 card digits go
// into the last 6 bytes of the mask.
int qdsm_get_online_pin(const char* pin, int pinLen, int, int index, int, const char* pan, int,
                        unsigned char* out16) {
  if (!out16 || pinLen < 0 || !pin_ok(pin, static_cast<size_t>(pinLen)) || !tamrix::index_ok(index)) return -1;
  if (pan && !pan_ok(pan, 13, 19)) return -1;
  unsigned char block[16], key[24];
  tamrix::stored_key(1, index, key);
  if (tamrix::key_unset(key)) {
    tamrix::cleanse(key, sizeof key);
    return -3;
  }
  std::memset(block, 0xFF, sizeof block);
  block[0] = static_cast<unsigned char>(pinLen);
  put_digits(block, pin, static_cast<size_t>(pinLen), 2);
  if (pan) {
    unsigned char pf[16] = {0};
    unsigned char p8[8];
    pan_field8(pan, p8);
    // p8+2 holds the 12 digits, and pf+10 places them in bytes 10..15 while the rest of the mask
    // stays 0.
    std::memcpy(pf + 10, p8 + 2, 6);
    for (int i = 0; i < 16; i++) block[i] ^= pf[i];
  }
  qd_sm4Calc(out16, block, key, 1, 0);
  tamrix::cleanse(block, sizeof block);
  tamrix::cleanse(key, sizeof key);
  return 0;
}

}  // extern "C"
