// RSA blocks: the public operation on the NN module, the private operation
// through mbed TLS from the two primes with blinding, PKCS#1 v1.5 block
// formatting, ten key slots and two key files in on-chip flash.
#include <mbedtls/rsa.h>

#include <cstddef>
#include <cstring>

#include "nn.h"
#include "osl_pub.h"
#include "flash_block.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"

// The asserts fix the record layouts these functions index directly, with 256-byte modulus and
// exponent fields and two 128-byte prime fields, so a change in the header's layout fails to
// compile instead of shifting where keys are read.
static_assert(sizeof(RsaPublicKey) == 516, "public key record");
static_assert(offsetof(RsaPublicKey, modulus) == 4 && offsetof(RsaPublicKey, exponent) == 260, "public key record");
static_assert(sizeof(RsaPrivateKey) == 1410, "private key record");
static_assert(offsetof(RsaPrivateKey, modulus) == 2 && offsetof(RsaPrivateKey, prime) == 770 &&
                  offsetof(RsaPrivateKey, coefficient) == 1282,
              "private key record");

namespace {

// These are returned next to the negative mbed TLS codes that private_op can pass through.
constexpr int kDataError = 1025, kLengthError = 1030;
// Written into every saved slot and key-file header; qd_rsa_block and qd_load_rsa_key_file treat
// any other value as an empty entry.
constexpr uint32_t kSlotMagic = 0x55aa3344u;
// Key file n lives on the page at kFileAddr + 4096 * (n / 2), two files to a page.
constexpr uint32_t kSlotAddr = 0x8000, kFileAddr = 0x9000;
// kFileData is 2048 minus the 12-byte RsaFileHead, so a file and its header fill exactly one
// 2048-byte half.
constexpr int kSlots = 10, kFiles = 10, kFileData = 2036;

// Key slot in flash; integers in the processor's byte order.
struct RsaSlot {
  // Any value but kSlotMagic, such as in a never-written slot, marks the slot empty.
  uint32_t magic;
  // 1 for a modulus saved by qd_save_rsa_puk_key, 0 for a p,q pair saved by qd_save_rsa_pri_key.
  uint32_t isPublic;
  // Length in bytes of the modulus; for a private slot it is p's length plus q's.
  uint32_t len;
  // Public slot: the modulus. Private slot: p in the first len/2 bytes, q in the next len/2.
  unsigned char data[256];
};
static_assert(sizeof(RsaSlot) == 268, "RSA slot layout");
static_assert(offsetof(RsaSlot, data) == 12, "RSA slot layout");

struct RsaFileHead {
  uint32_t magic;
  uint32_t zero;
  uint32_t len;
};
static_assert(sizeof(RsaFileHead) == 12, "RSA key file layout");

// Filled from flash on first use and written back whole after every save.
RsaSlot rsa_key_data[kSlots];
// Set only after a successful read; a failed write or rsa_slots_forget clears it so the next call
// reloads from flash.
bool g_slots_read = false;

// False when the flash cannot be read; the table is then not written back,
// which would lose the other slots.
bool read_slots() {
  if (g_slots_read) return true;
  if (tamrix::flash_block_read(kSlotAddr, rsa_key_data, sizeof rsa_key_data) != 0) {
    tamrix::cleanse(rsa_key_data, sizeof rsa_key_data);
    return false;
  }
  g_slots_read = true;
  return true;
}

// The table goes to flash as a whole new copy (see flash_block.h); 0 / -1.
// When it cannot be stored the memory copy is read again from flash next time.
int write_slots() {
  if (tamrix::flash_block_write(kSlotAddr, rsa_key_data, sizeof rsa_key_data) == 0) return 0;
  g_slots_read = false;
  return -1;
}

// Rounds up to whole bytes: 1024 bits give 128, 1025 give 129.
int modulus_bytes(uint32_t bits) { return static_cast<int>((bits + 7) / 8); }

// Random bytes for blinding and padding, drawn in whole 4-byte words.
int platform_rng(void*, unsigned char* out, size_t len) {
  // Has the mbed TLS f_rng signature so private_op can pass it to mbedtls_rsa_private; the context
  // pointer is ignored.
  unsigned char buf[64];
  while (len) {
    size_t n = len < sizeof buf ? len : sizeof buf;
    // The driver is asked for (n + 3) / 4 words, so a 5-byte chunk fetches 8 bytes and keeps the
    // first 5.
    if (qd_get_random_number(static_cast<int>((n + 3) / 4), buf) != 0) return -1;
    std::memcpy(out, buf, n);
    out += n;
    len -= n;
  }
  tamrix::cleanse(buf, sizeof buf);
  return 0;
}

// Draws one byte at a time and redraws any zero, since type 2 padding must hold no zero byte;
// false on the first driver failure.
bool nonzero_random(unsigned char* out, int n) {
  for (int i = 0; i < n; i++) {
    do {
      if (platform_rng(nullptr, out + i, 1) != 0) return false;
    } while (out[i] == 0);
  }
  return true;
}

// e is fixed at 0x10001, mbedtls_rsa_complete derives N, D and the CRT values from p and q, and
// the random source lets mbed TLS blind the input. Returns 0, kLengthError or an mbed TLS error
// code.
int private_op(unsigned char* out, const unsigned char* in, int inLen, const unsigned char* p,
               const unsigned char* q, int primeLen, int nBytes) {
  if (inLen != nBytes) return kLengthError;
  mbedtls_rsa_context rsa;
  mbedtls_mpi P, Q, E;
  mbedtls_rsa_init(&rsa, MBEDTLS_RSA_PKCS_V15, 0);
  mbedtls_mpi_init(&P);
  mbedtls_mpi_init(&Q);
  mbedtls_mpi_init(&E);
  int rc = mbedtls_mpi_read_string(&E, 16, "10001");
  if (rc == 0) rc = mbedtls_mpi_read_binary(&P, p, static_cast<size_t>(primeLen));
  if (rc == 0) rc = mbedtls_mpi_read_binary(&Q, q, static_cast<size_t>(primeLen));
  if (rc == 0) rc = mbedtls_rsa_import(&rsa, nullptr, &P, &Q, nullptr, &E);
  if (rc == 0) rc = mbedtls_rsa_complete(&rsa);
  // Rejects primes whose product is not exactly nBytes long.
  if (rc == 0 && mbedtls_rsa_get_len(&rsa) != static_cast<size_t>(nBytes)) rc = kLengthError;
  if (rc == 0) rc = mbedtls_rsa_private(&rsa, platform_rng, nullptr, in, out);
  // Every path reaches the frees, because each step above runs only while rc is still 0.
  mbedtls_mpi_free(&P);
  mbedtls_mpi_free(&Q);
  mbedtls_mpi_free(&E);
  mbedtls_rsa_free(&rsa);
  return rc;
}

// The 2048-bit ceiling keeps k within the 256-byte block buffers below.
bool bits_ok(uint32_t bits) { return bits >= 16 && bits <= 2048; }

}  // namespace

void tamrix::rsa_slots_forget() {
  tamrix::cleanse(rsa_key_data, sizeof rsa_key_data);
  g_slots_read = false;
}

extern "C" {

// Raw m^e mod n with no padding. The input, up to 260 bytes, must be numerically below the
// modulus; the result is written as modulus_bytes(bits) bytes.
int RSAPublicBlock(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPublicKey* key) {
  if (!out || !in || !key || inLen < 0 || inLen > 260 || !bits_ok(key->bits)) return kLengthError;
  NN_DIGIT c[NN_MAX_DIGITS], m[NN_MAX_DIGITS], n[NN_MAX_DIGITS], e[NN_MAX_DIGITS];
  NN_Decode(m, NN_MAX_DIGITS, in, static_cast<unsigned>(inLen));
  NN_Decode(n, NN_MAX_DIGITS, key->modulus, sizeof key->modulus);
  NN_Decode(e, NN_MAX_DIGITS, key->exponent, sizeof key->exponent);
  unsigned nDigits = NN_Digits(n, NN_MAX_DIGITS), eDigits = NN_Digits(e, NN_MAX_DIGITS);
  int rc = 0;
  // A zero modulus or a message not below it gives kDataError, and outLen is left unchanged.
  if (nDigits == 0 || NN_Cmp(m, n, NN_MAX_DIGITS) >= 0) {
    rc = kDataError;
  } else {
    NN_ModExp(c, m, e, eDigits, n, nDigits);
    int k = modulus_bytes(key->bits);
    NN_Encode(out, static_cast<unsigned>(k), c, nDigits);
    if (outLen) *outLen = k;
  }
  tamrix::cleanse(c, sizeof c);
  tamrix::cleanse(m, sizeof m);
  tamrix::cleanse(n, sizeof n);
  tamrix::cleanse(e, sizeof e);
  return rc;
}

int qd_RSAPublicBlock(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPublicKey* key) {
  return RSAPublicBlock(out, outLen, in, inLen, key);
}

// outLen is ignored; the output is always bits/8 bytes. bits must be a multiple of 16 so each
// prime is a whole number of bytes.
int RSAPrivateBlock(unsigned char* out, int*, const unsigned char* in, int inLen, const RsaPrivateKey* key) {
  if (!out || !in || !key || !bits_ok(key->bits) || key->bits % 16) return kLengthError;
  // Each prime sits right-aligned in its 128-byte field: for a 1024-bit key half is 64, so p is
  // read from prime[0] + 64 to the field's end.
  int half = key->bits / 16;
  return private_op(out, in, inLen, key->prime[0] + 128 - half, key->prime[1] + 128 - half, half, key->bits / 8);
}

int qd_RSAPrivateBlock(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPrivateKey* key) {
  return RSAPrivateBlock(out, outLen, in, inLen, key);
}

// nBytes is both the input length and the modulus length; p and q are nBytes/2 bytes each.
int RSAPrivateBlockWithPQ(unsigned char* out, int*, const unsigned char* in, int nBytes, const unsigned char* p,
                          const unsigned char* q) {
  if (!out || !in || !p || !q || nBytes < 2 || nBytes > 256 || nBytes % 2) return kLengthError;
  return private_op(out, in, nBytes, p, q, nBytes / 2, nBytes);
}

// PKCS#1 v1.5 type 2: 00 02, k - inLen - 3 nonzero random bytes, 00, message. With k 128 and inLen
// 20, pad is 105, the zero sits at 107 and the message fills 108..127.
int RSAPublicEncrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPublicKey* key) {
  if (!key || !bits_ok(key->bits)) return kLengthError;
  int k = modulus_bytes(key->bits);
  TLOG("rsa pub en modulusLen:%d\n", k);
  TLOG("rsa pub en lenth:%d\n", inLen);
  // inLen + 11 <= k leaves at least 8 padding bytes.
  if (!in || inLen < 0 || inLen + 11 > k) return kLengthError;
  unsigned char block[256];
  block[0] = 0x00;
  block[1] = 0x02;
  int pad = k - inLen - 3;
  if (!nonzero_random(block + 2, pad)) return kDataError;
  block[2 + pad] = 0x00;
  std::memcpy(block + 3 + pad, in, static_cast<size_t>(inLen));
  int rc = RSAPublicBlock(out, outLen, block, k, key);
  tamrix::cleanse(block, sizeof block);
  TLOG("rsa pub en return:%d\n", rc);
  return rc;
}

// Same layout as RSAPublicEncrypt but starting 00 00 and with every padding byte equal to padByte,
// so equal input gives equal output.
int RSAPublicEncrypt_ex(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPublicKey* key,
                        unsigned char padByte) {
  if (!key || !bits_ok(key->bits)) return kLengthError;
  int k = modulus_bytes(key->bits);
  if (!in || inLen < 0 || inLen + 11 > k) return kLengthError;
  unsigned char block[256];
  block[0] = 0x00;
  block[1] = 0x00;
  int pad = k - inLen - 3;
  std::memset(block + 2, padByte, static_cast<size_t>(pad));
  block[2 + pad] = 0x00;
  std::memcpy(block + 3 + pad, in, static_cast<size_t>(inLen));
  int rc = RSAPublicBlock(out, outLen, block, k, key);
  tamrix::cleanse(block, sizeof block);
  return rc;
}

// Only 1024-bit keys and 16 input bytes: 00 02, 95 nonzero random bytes at 2..96, 00 at 97, then a
// 28-byte DER SEQUENCE holding the input as an OCTET STRING at 98..117 and 8 random bytes as a
// second OCTET STRING at 118..127.
int RSAPublicEncryptEx(unsigned char* out, int* outLen, const unsigned char* in16, int inLen, const RsaPublicKey* key) {
  if (!key || key->bits != 1024 || !in16 || inLen != 16) return kLengthError;
  unsigned char block[128];
  block[0] = 0x00;
  block[1] = 0x02;
  if (!nonzero_random(block + 2, 95)) return kDataError;
  block[97] = 0x00;
  const unsigned char head[4] = {0x30, 0x1C, 0x04, 0x10};
  std::memcpy(block + 98, head, 4);
  std::memcpy(block + 102, in16, 16);
  block[118] = 0x04;
  block[119] = 0x08;
  // These 8 bytes are content, not padding, so zeros are allowed.
  if (platform_rng(nullptr, block + 120, 8) != 0) return kDataError;
  int rc = RSAPublicBlock(out, outLen, block, 128, key);
  tamrix::cleanse(block, sizeof block);
  return rc;
}

// No padding is removed; the caller parses the recovered block.
int RSAPublicDecrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPublicKey* key) {
  if (!key || !bits_ok(key->bits) || inLen != modulus_bytes(key->bits)) return kLengthError;
  return RSAPublicBlock(out, outLen, in, inLen, key);
}

// PKCS#1 v1.5 type 1: with k 128 and inLen 36, 0xFF fills 2..90, the zero is at 91 and the data at
// 92..127.
int RSAPrivateEncrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPrivateKey* key) {
  if (!key || !bits_ok(key->bits)) return kLengthError;
  int k = key->bits / 8;
  if (!in || inLen < 0 || inLen + 11 > k) return kLengthError;
  unsigned char block[256];
  block[0] = 0x00;
  block[1] = 0x01;
  std::memset(block + 2, 0xFF, static_cast<size_t>(k - inLen - 3));
  block[k - inLen - 1] = 0x00;
  std::memcpy(block + k - inLen, in, static_cast<size_t>(inLen));
  int rc = RSAPrivateBlock(out, outLen, block, k, key);
  // Set here because RSAPrivateBlock ignores outLen.
  if (rc == 0 && outLen) *outLen = k;
  tamrix::cleanse(block, sizeof block);
  return rc;
}

int RSAPrivateDecrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPrivateKey* key) {
  if (!key || !bits_ok(key->bits)) return kLengthError;
  int k = key->bits / 8;
  if (inLen > k) return kLengthError;
  unsigned char block[256];
  int rc = RSAPrivateBlock(block, nullptr, in, inLen, key);
  if (rc == 0) {
    // The scan stops at the first zero after index 1; sep < 10 rejects fewer than 8 padding bytes,
    // and sep == k means no separator. With k 128 and the zero at 107, 20 bytes are returned.
    int sep = 2;
    while (sep < k && block[sep] != 0) sep++;
    if (block[0] != 0x00 || block[1] != 0x02 || sep >= k || sep < 10) {
      rc = kDataError;
    } else {
      int n = k - sep - 1;
      std::memcpy(out, block + sep + 1, static_cast<size_t>(n));
      if (outLen) *outLen = n;
    }
  }
  tamrix::cleanse(block, sizeof block);
  return rc;
}

// No unpadding; outLen reports inLen, which private_op requires to equal the modulus length.
int RSAPrivateDecryptEx(unsigned char* out, int* outLen, const unsigned char* in, int inLen, const RsaPrivateKey* key) {
  int rc = RSAPrivateBlock(out, nullptr, in, inLen, key);
  if (rc == 0 && outLen) *outLen = inLen;
  return rc;
}

// direction 1 recovers a raw block; any other value pads and encrypts.
int qd_RSAPubCalc(const RsaPublicKey* key, int direction, int, const unsigned char* in, int inLen, unsigned char* out,
                  int* outLen) {
  return direction == 1 ? RSAPublicDecrypt(out, outLen, in, inLen, key) : RSAPublicEncrypt(out, outLen, in, inLen, key);
}

int qd_RSAPrivateCalc(const RsaPrivateKey* key, int direction, int, const unsigned char* in, int inLen,
                      unsigned char* out, int* outLen) {
  return direction == 1 ? RSAPrivateDecrypt(out, outLen, in, inLen, key)
                        : RSAPrivateEncrypt(out, outLen, in, inLen, key);
}

int qd_save_rsa_pri_key(int slot, int len, const unsigned char* p, const unsigned char* q) {
  if (slot < 0 || slot >= kSlots || !p || !q || len < 2 || len > 256 || len % 2) return -1;
  // The table is loaded first so writing it back keeps the other nine slots.
  if (!read_slots()) return -1;
  RsaSlot& s = rsa_key_data[slot];
  // Clearing drops bytes left by a longer earlier key.
  std::memset(&s, 0, sizeof s);
  s.magic = kSlotMagic;
  s.isPublic = 0;
  s.len = static_cast<uint32_t>(len);
  std::memcpy(s.data, p, static_cast<size_t>(len / 2));
  std::memcpy(s.data + len / 2, q, static_cast<size_t>(len / 2));
  return write_slots();
}

// Only the modulus is stored; qd_rsa_block supplies exponent 0x010001.
int qd_save_rsa_puk_key(int slot, int len, const unsigned char* modulus) {
  if (slot < 0 || slot >= kSlots || !modulus || len < 1 || len > 256) return -1;
  if (!read_slots()) return -1;
  RsaSlot& s = rsa_key_data[slot];
  std::memset(&s, 0, sizeof s);
  s.magic = kSlotMagic;
  s.isPublic = 1;
  s.len = static_cast<uint32_t>(len);
  std::memcpy(s.data, modulus, static_cast<size_t>(len));
  return write_slots();
}

// Returns -1 for a bad slot or unreadable flash, -2 for an empty slot, -3 when len differs from
// the stored length, else the block function's result.
int qd_rsa_block(int slot, const unsigned char* in, unsigned char* out, int len) {
  if (slot < 0 || slot >= kSlots) return -1;
  if (!read_slots()) return -1;
  const RsaSlot& s = rsa_key_data[slot];
  if (s.magic != kSlotMagic) return -2;
  if (len < 1 || static_cast<uint32_t>(len) != s.len || s.len > 256) return -3;
  if (s.isPublic) {
    // The modulus is right-aligned in its 256-byte field and the exponent bytes give 0x010001.
    RsaPublicKey k{};
    k.bits = static_cast<uint32_t>(8 * len);
    std::memcpy(k.modulus + 256 - len, s.data, static_cast<size_t>(len));
    k.exponent[253] = 0x01;
    k.exponent[254] = 0x00;
    k.exponent[255] = 0x01;
    int outLen = 0;
    return RSAPublicBlock(out, &outLen, in, len, &k);
  }
  // An even len, assured by qd_save_rsa_pri_key, keeps bits a multiple of 16 as RSAPrivateBlock
  // requires.
  RsaPrivateKey k{};
  k.bits = static_cast<uint16_t>(8 * len);
  int half = len / 2;
  std::memcpy(k.prime[0] + 128 - half, s.data, static_cast<size_t>(half));
  std::memcpy(k.prime[1] + 128 - half, s.data + half, static_cast<size_t>(half));
  int rc = RSAPrivateBlock(out, nullptr, in, len, &k);
  tamrix::cleanse(&k, sizeof k);
  return rc;
}

// Returns 0 without writing for n outside 0..9, -1 for bad data or length, else the page write's
// result.
int qd_save_rsa_key_file(int n, const unsigned char* data, int len) {
  if (n < 0 || n >= kFiles) return 0;
  if (!data || len < 0 || len > kFileData) return -1;
  // Two files share a flash page: the page goes back whole, through the
  // journal, so a cut never loses the neighbour or leaves half a file.
  uint32_t page = kFileAddr + 4096u * static_cast<uint32_t>(n / 2);
  unsigned char buf[tamrix::kFlashPageBytes];
  int rc = -1;
  if (tamrix::flash_page_read(page, buf) == 0) {
    // File 5, for example, uses page kFileAddr + 8192 at offset 2048, sharing it with file 4.
    unsigned char* rec = buf + 2048 * (n % 2);
    RsaFileHead h{kSlotMagic, 0, static_cast<uint32_t>(len)};
    std::memcpy(rec, &h, sizeof h);
    std::memcpy(rec + sizeof h, data, static_cast<size_t>(len));
    rc = tamrix::flash_page_write(page, buf);
  }
  tamrix::cleanse(buf, sizeof buf);
  return rc;
}

// Returns the file length; 0 for bad n, null out, an unreadable page or no record; -1 when outCap
// is too small.
int qd_load_rsa_key_file(int n, unsigned char* out, int outCap) {
  if (n < 0 || n >= kFiles || !out) return 0;
  unsigned char buf[tamrix::kFlashPageBytes];
  if (tamrix::flash_page_read(kFileAddr + 4096u * static_cast<uint32_t>(n / 2), buf) != 0) {
    tamrix::cleanse(buf, sizeof buf);
    return 0;
  }
  const unsigned char* rec = buf + 2048 * (n % 2);
  RsaFileHead h;
  std::memcpy(&h, rec, sizeof h);
  int len = 0;
  if (h.magic == kSlotMagic && h.len <= static_cast<uint32_t>(kFileData)) {
    len = static_cast<int>(h.len);
    if (len > outCap) {
      len = -1;
    } else {
      std::memcpy(out, rec + sizeof h, static_cast<size_t>(len));
    }
  }
  tamrix::cleanse(buf, sizeof buf);
  return len;
}

}  // extern "C"
