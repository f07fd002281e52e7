// Hexadecimal and BCD conversions.
#include "hexbcd.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts both cases of hex letters; -1 marks any other character, and each caller picks its own
// treatment of it.
constexpr int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// nibble() as a table: 0-15, or 0xFF for a non-hex character.
constexpr std::array<uint8_t, 256> make_hex_values() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int n = nibble(static_cast<char>(c));
    t[static_cast<size_t>(c)] = static_cast<uint8_t>(n < 0 ? 0xFF : n);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kHexValue = make_hex_values();

// Up to two hex digits as a scanf "%02X" or strtol on a pair reads them:
// stops at the first non-hex character; no digit at all gives 0.
uint8_t readPair(const char* p, int avail) {
  // Examples: "1G" gives 1, "G1" gives 0, and with avail 1 only the first character is read.
  int v = 0;
  for (int k = 0; k < 2 && k < avail; ++k) {
    int n = nibble(p[k]);
    if (n < 0) break;
    v = v * 16 + n;
  }
  return static_cast<uint8_t>(v);
}

}  // namespace

extern "C" {

int hexCharToBin(char c) {
  int n = nibble(c);
  // A non-hex character reads as 0, so hex2bin and ASCII2HEX turn bad input into zero nibbles
  // instead of failing.
  return n < 0 ? 0 : n;
}

int hexCharToInt(char c) { return nibble(c); }

int HexValue(char c) {
  // Lowercase letters are not accepted here: they, like any other non-hex character, return 'X',
  // the marker utlHexadecimalToDecimal checks for.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 'X';
}

char binCharToHex(unsigned v) { return "0123456789ABCDEF"[v & 0x0F]; }

void hex2bin(const char* hex, uint8_t* out, int len) {
  // An odd or non-positive length leaves out untouched.
  if (len <= 0 || len % 2) return;
  for (int i = 0; i < len / 2; ++i)
    out[i] = static_cast<uint8_t>(hexCharToBin(hex[2 * i]) << 4 | hexCharToBin(hex[2 * i + 1]));
}

void binStrToHex(const uint8_t* bytes, char* out, int count) {
  // Working from the last byte lets out be bytes itself: byte i's two characters land at 2i and
  // 2i+1, which are only byte slots already read.
  for (int i = count - 1; i >= 0; --i) {
    uint8_t b = bytes[i];  // read before the two characters overwrite it
    out[2 * i] = binCharToHex(b >> 4);
    out[2 * i + 1] = binCharToHex(b);
  }
}

int utlAsc2Hex(uint8_t* out, const char* hex, int len) {
  // Odd len drops the last character; the result is always 1.
  for (int i = 0; i < len / 2; ++i) out[i] = readPair(hex + 2 * i, 2);
  return 1;
}

int utlHex2Asc(char* out, const uint8_t* bytes, int count) {
  if (count > 0) binStrToHex(bytes, out, count);  // last byte first: `out` may be `bytes`
  out[count > 0 ? 2 * count : 0] = '\0';
  return 1;
}

void ASCII2HEX(const char* hex, uint16_t len, uint8_t* out, uint16_t* outCount) {
  for (int i = 0; i < len; ++i) {
    int n = hexCharToBin(hex[i]);
    // Odd len leaves the last digit in the high nibble of a final byte, e.g. "ABC" writes 0xAB
    // 0xC0, but outCount reports len / 2, here 1.
    if (i % 2 == 0)
      out[i / 2] = static_cast<uint8_t>(n << 4);
    else
      out[i / 2] = static_cast<uint8_t>(out[i / 2] | n);
  }
  if (outCount) *outCount = static_cast<uint16_t>(len / 2);
}

int hex_string_to_bytes(const char* hex, uint8_t* out) {
  int len = static_cast<int>(std::strlen(hex));
  int o = 0;
  int i = 0;
  // "ABC" gives 0x0A then 0xBC and returns 2.
  if (len % 2) {  // read as if it had a leading '0'
    out[o++] = readPair(hex, 1);
    i = 1;
  }
  for (; i < len; i += 2) out[o++] = readPair(hex + i, 2);
  return o;
}

void hexStringToBytes(const char* hex, uint8_t* out) {
  size_t len = std::strlen(hex);
  // An odd last character is ignored, and nothing is counted or returned, so the caller must know
  // the length.
  for (size_t i = 0; i + 1 < len; i += 2) {
    int hi = hexCharToInt(hex[i]), lo = hexCharToInt(hex[i + 1]);
    out[i / 2] = static_cast<uint8_t>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
  }
}

int utlHexString2byte(char* text) {
  const size_t len = std::strlen(text);
  int o = 0;
  size_t i = 0;
  for (; i + 1 < len; i += 2) {
    const uint8_t hi = kHexValue[static_cast<uint8_t>(text[i])], lo = kHexValue[static_cast<uint8_t>(text[i + 1])];
    // Either character of the pair not hex sets a bit above the low nibble, and conversion stops
    // there.
    if ((hi | lo) & 0xF0) break;
    text[o++] = static_cast<char>(hi << 4 | lo);
  }
  // A lone last digit becomes its high nibble padded with 0x0F, e.g. "ABC" gives 0xAB 0xCF and
  // returns 2.
  if (i + 1 == len) {  // odd last digit
    const uint8_t hi = kHexValue[static_cast<uint8_t>(text[i])];
    if (!(hi & 0xF0)) text[o++] = static_cast<char>(hi << 4 | 0x0F);
  }
  text[o] = '\0';
  // The text past the terminator reads upper-cased, as it always has.
  for (size_t k = static_cast<size_t>(o) + 1; k < len; ++k) {
    const auto c = static_cast<uint8_t>(text[k]);
    // c - 'a' as unsigned is below 26 only for 'a'-'z', and XOR 0x20 turns those to uppercase.
    text[k] = static_cast<char>(c ^ (static_cast<uint8_t>(c - 'a') < 26 ? 0x20 : 0));
  }
  return o;
}

void hex_to_bcd(const char* text, uint8_t* out, int len) {
  if (len <= 0 || len % 2) return;
  // Anything above '9' is taken as an uppercase letter; masking with 0x0F keeps each value a
  // nibble.
  auto v = [](char c) { return c > '9' ? (c - 'A' + 10) & 0x0F : (c - '0') & 0x0F; };
  for (int i = 0; i < len / 2; ++i) out[i] = static_cast<uint8_t>(v(text[2 * i]) << 4 | v(text[2 * i + 1]));
}

void hex_to_decimal(const char* hex, char* out) {
  long v = std::strtol(hex, nullptr, 16);
  // out holds 21 bytes.
  std::snprintf(out, 21, "%ld", v);
}

long utlHexadecimalToDecimal(const char* hex) {
  unsigned long v = 0;
  for (const char* p = hex; *p; ++p) {
    int n = HexValue(*p);
    // A non-hex character counts as digit 0, so "1Z" gives 16.
    if (n == 'X') n = 0;
    v = v * 16 + static_cast<unsigned long>(n);
  }
  return static_cast<long>(v);
}

int utlConvertDecimalToHex(long value, char* out) {
  // Only 1 to 0xFFFF is converted, and no NUL is written; 300 gives "12C" and returns 3, 0 returns
  // 0.
  if (value <= 0 || value > 0xFFFF) return 0;
  char tmp[4];
  int n = 0;
  for (long v = value; v > 0; v >>= 4) tmp[n++] = binCharToHex(static_cast<unsigned>(v));
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

long power(long base, int exponent) {
  long r = 1;
  // An exponent of zero or less gives 1.
  for (int i = 0; i < exponent; ++i) r *= base;
  return r;
}

char* utlBcd_asc(char* out, const uint8_t* bcd, int count, int leftAligned) {
  if (count <= 0) return out;
  char* o = out;
  // Example with count 3: left-aligned bytes 0x01 0x23 give "123"; right-aligned 0x12 0x30 give
  // "123" from the high nibble of the last byte.
  if (count % 2 && leftAligned) {  // first digit in the low nibble of the first byte
    *o++ = static_cast<char>('0' + (bcd[0] & 0x0F));
    ++bcd;
  }
  for (int i = 0; i < count / 2; ++i) {
    *o++ = static_cast<char>('0' + (bcd[i] >> 4));
    *o++ = static_cast<char>('0' + (bcd[i] & 0x0F));
  }
  if (count % 2 && !leftAligned) *o++ = static_cast<char>('0' + (bcd[count / 2] >> 4));
  // Returns the position after the last digit, with no NUL; utlBCDtoStrData adds one there.
  return o;
}

char* utlbcd2asc(char* out, const uint8_t* bcd, int count, int leftAligned) {
  return utlBcd_asc(out, bcd, count, leftAligned);
}

char* utlBCDtoStrData(char* out, const uint8_t* bcd, int count, int leftAligned) {
  char* end = utlBcd_asc(out, bcd, count, leftAligned);
  *end = '\0';
  return end;
}

char* utlBCDtoString(char* out, const uint8_t* bcd, int count, int leftAligned) {
  return utlBCDtoStrData(out, bcd, count, leftAligned);
}

uint8_t* utlASCII_BCD_FPad(uint8_t* out, const char* digits, int count, int leftAligned, int fPad) {
  if (count <= 0) return out;
  // p shifts the digits one nibble right when the count is odd and left-aligned, so the pad nibble
  // leads.
  int p = (count % 2 && leftAligned) ? 1 : 0;
  // Cleared first because the loop only ORs nibbles in.
  std::memset(out, 0, static_cast<size_t>((count + 1) / 2));
  for (int i = p; i < count + p; ++i) {
    uint8_t d = static_cast<uint8_t>((digits[i - p] - '0') & 0x0F);
    out[i / 2] = static_cast<uint8_t>(out[i / 2] | (i % 2 ? d : d << 4));
  }
  // "123" left-aligned gives 0x01 0x23, with fPad 0xF1 0x23; right-aligned gives 0x12 0x30, with
  // fPad 0x12 0x3F.
  if (fPad && count % 2) {
    if (leftAligned)
      out[0] = static_cast<uint8_t>(out[0] | 0xF0);
    else
      out[count / 2] = static_cast<uint8_t>(out[count / 2] | 0x0F);
  }
  return out;
}

uint8_t* utlASCII_BCD(uint8_t* out, const char* digits, int count, int leftAligned) {
  return utlASCII_BCD_FPad(out, digits, count, leftAligned, 0);
}

uint8_t* utlASCIIToBCD(uint8_t* out, const char* digits, int count, int leftAligned) {
  return utlASCII_BCD_FPad(out, digits, count, leftAligned, 0);
}

int convertBcdToByte(uint8_t bcd, int32_t* value) {
  // Rejects a nibble above 9; 0x45 gives 45.
  if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return -1;
  *value = (bcd >> 4) * 10 + (bcd & 0x0F);
  return 0;
}

int convertBcdToInt(const uint8_t bcd[2], int32_t* value) {
  int32_t hi, lo;
  // Two bytes as four digits, high byte first: 0x12 0x34 give 1234; -1 if either byte has a
  // non-decimal nibble.
  if (convertBcdToByte(bcd[0], &hi) || convertBcdToByte(bcd[1], &lo)) return -1;
  *value = hi * 100 + lo;
  return 0;
}

void copy_bcd_to_string(const uint8_t* src, int count, uint8_t* out) {
  // memmove lets src and out overlap.
  if (count > 0) std::memmove(out, src, static_cast<size_t>(count));
}

void utlWORDtoChar(uint8_t out[2], uint16_t value) {
  // High byte first: 0x1234 gives 0x12, 0x34.
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
}

}  // extern "C"
