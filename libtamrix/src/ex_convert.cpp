// Conversions between text, BCD and integers; amount, date and time texts.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "osl_pub.h"
#include "tamrix.h"

namespace {

// Lowercase letters subtract 87 ('a' gives 10), uppercase letters subtract 55 ('A' gives 10), and
// digits subtract 48. Any other byte keeps its low 4 bits, so non-hex input still yields a nibble.
int nibble_of(unsigned char c) {
  if (c > 0x60) return (c - 87) & 0x0F;
  if (c > 0x40) return (c - 55) & 0x0F;
  if (c >= '0') return (c - 48) & 0x0F;
  return c & 0x0F;
}

bool is_bcd(unsigned char b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

int bcd_val(unsigned char b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

extern "C" {

int Ex_Str_AscToHex(const char* text, int nChars, int leftPad, unsigned char* out) {
  if (!text || !out) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int o = 0, i = 0;
  // With an odd count and leftPad, the first character sits alone in the low nibble of the first
  // byte: "123" gives 0x01 0x23. Without leftPad, the last character is padded with 0x0F: "123"
  // gives 0x12 0x3F.
  if (nChars % 2 && leftPad) {
    out[o++] = static_cast<unsigned char>(nibble_of(p[0]));
    i = 1;
  }
  for (; i + 1 < nChars; i += 2) out[o++] = static_cast<unsigned char>(nibble_of(p[i]) << 4 | nibble_of(p[i + 1]));
  if (i < nChars) out[o++] = static_cast<unsigned char>(nibble_of(p[i]) << 4 | 0x0F);
  return 0;
}

int Ex_Str_HexToAsc(const unsigned char* bytes, int nNibbles, int oddFlag, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!bytes || !out) return -1;
  // Skips the leading pad nibble, so bytes 0x01 0x23 with nNibbles 3 and oddFlag set give "123".
  // The NUL goes at out[nNibbles], so out needs nNibbles + 1 bytes.
  int start = (nNibbles % 2 && oddFlag) ? 1 : 0;
  for (int i = 0; i < nNibbles; i++) {
    int n = i + start;
    unsigned char b = bytes[n / 2];
    out[i] = kHex[(n % 2) ? (b & 0x0F) : (b >> 4)];
  }
  out[nNibbles > 0 ? nNibbles : 0] = 0;
  return 0;
}

unsigned char* Ex_Str_IntToChar4(unsigned char* out, uint32_t value) {
  // Most significant byte first, the order Ex_Str_Char4ToInt reads back. Ex_Str_IntToC4 and
  // C4ToInt use least significant first.
  for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
  return out;
}

unsigned char* Ex_Str_IntToC4(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>(value >> (8 * i));
  return out;
}

uint32_t C4ToInt(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

uint32_t Ex_Str_Char4ToInt(uint32_t* valueOut, const unsigned char* in) {
  uint32_t v = static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
               static_cast<uint32_t>(in[2]) << 8 | in[3];
  if (valueOut) *valueOut = v;
  return v;
}

unsigned char* Ex_Str_IntToChar2(unsigned char* out, uint32_t value) {
  // Values of 65536 and above leave out unchanged.
  if (value < 65536) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
  }
  return out;
}

uint32_t Ex_Str_Char2ToInt(uint32_t* valueOut, const unsigned char* in) {
  uint32_t v = static_cast<uint32_t>(in[0]) << 8 | in[1];
  if (valueOut) *valueOut = v;
  return v;
}

int Ex_Str_LongToChar12(char* out, int64_t value) {
  // 21 bytes hold the longest int64 text: 20 characters for the minimum value plus the NUL. out
  // must have that much room.
  return std::snprintf(out, 21, "%" PRId64, value);
}

int64_t Ex_Str_Char12ToLong(int64_t* out, const char* text) {
  int64_t v = text ? std::atoll(text) : 0;
  if (out) *out = v;
  return v;
}

int Ex_Str_ByteToBcd(int value, unsigned char* out) {
  if (value < 0 || value > 99 || !out) return -1;
  *out = static_cast<unsigned char>((value / 10) << 4 | (value % 10));
  return 0;
}

int Ex_Str_BcdToByte(unsigned char bcd, int* out) {
  if ((bcd & 0x0F) > 9 || bcd >= 0xA0) return -1;
  if (out) *out = bcd_val(bcd);
  return 0;
}

int Ex_Str_IntToBcd(unsigned char* out, int* lenInOut, int value) {
  if (!out || !lenInOut || value < 0 || value > 9999 || *lenInOut < 2) return -1;
  // 1234 gives 0x12 0x34. *lenInOut must report at least 2 bytes of room on entry and is set to 2.
  out[0] = static_cast<unsigned char>((value / 1000) << 4 | (value / 100 % 10));
  out[1] = static_cast<unsigned char>((value / 10 % 10) << 4 | (value % 10));
  *lenInOut = 2;
  return 0;
}

int Ex_Str_BcdToInt(const unsigned char* bcd2, int* out) {
  if (!bcd2 || !out || !is_bcd(bcd2[0]) || !is_bcd(bcd2[1])) return -1;
  *out = bcd_val(bcd2[0]) * 100 + bcd_val(bcd2[1]);
  return 0;
}

int Ex_IntTo4Bcd(unsigned char* out4, int* outLen, int value) {
  if (!out4 || value < 0 || value > 99999999) return -1;
  // Fills from the last byte back, two digits per byte: 12345678 gives 0x12 0x34 0x56 0x78.
  for (int i = 3; i >= 0; i--) {
    out4[i] = static_cast<unsigned char>((value / 10 % 10) << 4 | (value % 10));
    value /= 100;
  }
  if (outLen) *outLen = 4;
  return 0;
}

uint64_t Ex_BcdtoUint64(const unsigned char* bcd, int nBytes) {
  if (!bcd || nBytes < 1) return 0;
  uint64_t v = 0;
  // Two decimal digits per byte, first byte most significant; the nibbles are not checked.
  for (int i = 0; i < nBytes; i++) v = v * 100 + static_cast<uint64_t>((bcd[i] >> 4) * 10 + (bcd[i] & 0x0F));
  return v;
}

int Ex_Str_IncOne(char* text) {
  if (!text || std::strlen(text) > 6) return -1;
  long v = std::atol(text) + 1;
  // The counter wraps after 999999 to 000001, so "000123" becomes "000124". Seven bytes are copied
  // (six digits plus NUL), so text needs room for 7.
  if (v > 999999) v = 1;
  char tmp[24];
  std::snprintf(tmp, sizeof tmp, "%06ld", v);
  std::memcpy(text, tmp, 7);
  return 0;
}

void Ex_Str_Reverse(const unsigned char* in, unsigned char* out, int n) {
  // Writes the bitwise complement of each byte and keeps their order.
  for (int i = 0; in && out && i < n; i++) out[i] = static_cast<unsigned char>(~in[i]);
}

char* Ex_Str_myitoa(int value, char* out, int base) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (!out) return out;
  if (base < 2 || base > 36) {
    out[0] = 0;
    return out;
  }
  char tmp[40];
  int n = 0;
  bool neg = base == 10 && value < 0;
  // Only base 10 gets a minus sign; other bases print the 32-bit pattern, so -1 in base 16 gives
  // FFFFFFFF. Subtracting from 0u also covers INT_MIN.
  uint32_t u = neg ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    tmp[n++] = kDigits[u % static_cast<uint32_t>(base)];
    u /= static_cast<uint32_t>(base);
  } while (u);
  int o = 0;
  if (neg) out[o++] = '-';
  while (n) out[o++] = tmp[--n];
  out[o] = 0;
  return out;
}

int Ex_Str_TimeSt2Sz(ExTimeSt t, char* out) {
  return std::sprintf(out, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

int Ex_GetDataTime(unsigned char* out7) {
  OslDateTime dt{};
  osl_GetDateTime(&dt);
  char text[32];
  // The modulos hold each field to its width, so the text is exactly 14 digits and packs into 7
  // BCD bytes.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", dt.year % 10000, dt.month % 100, dt.day % 100,
                dt.hour % 100, dt.minute % 100, dt.second % 100);
  Ex_Str_AscToHex(text, 14, 0, out7);
  return 0;
}

int Valid_YYMMDD(const unsigned char* d) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!d || !is_bcd(d[0]) || !is_bcd(d[1]) || !is_bcd(d[2])) return -1;
  int yy = bcd_val(d[0]), mm = bcd_val(d[1]), dd = bcd_val(d[2]);
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return -1;
  // For the leap rule only, two-digit years below 50 count as 20xx and the rest as 19xx. So 0x24
  // 0x02 0x29 is valid because 2024 is a leap year.
  int year = yy < 50 ? 2000 + yy : 1900 + yy;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max = kDays[mm - 1] + ((mm == 2 && leap) ? 1 : 0);
  return dd <= max ? 0 : -1;
}

char IsExpire(const unsigned char* yymm2) {
  OslDateTime dt{};
  osl_GetDateTime(&dt);
  int cardYm = bcd_val(yymm2[0]) * 100 + bcd_val(yymm2[1]);
  int nowYm = (dt.year % 100) * 100 + dt.month;
  // Yields '0' when the card's YYMM is before the current month, and '1' for the same month or
  // later. The bytes are not checked as BCD.
  return cardYm < nowYm ? '0' : '1';
}

int Ex_ConvPanDis(const char* pan, char* out, int* outLen) {
  if (!pan || !out) return -1;
  int len = static_cast<int>(std::strlen(pan)), o = 0;
  for (int i = 0; i < len; i++) {
    if (i && i % 4 == 0) out[o++] = ' ';
    out[o++] = pan[i];
  }
  out[o] = 0;
  // Length of the grouped text: 16 digits give 16 + 4 - 1 = 19, as in "1234 5678 9012 3456", and
  // 10 digits give 12.
  if (outLen) *outLen = len + len / 4 - ((len && len % 4 == 0) ? 1 : 0);
  return 0;
}

int Ex_ConvInputAmount(const char* digits, char* out) {
  int len = static_cast<int>(std::strlen(digits));
  if (len < 3) {
    // "5" -> "0.05", "12" -> "0.12"
    out[0] = '0';
    out[1] = '.';
    out[2] = len == 2 ? digits[0] : '0';
    out[3] = len == 2 ? digits[1] : (len == 1 ? digits[0] : '0');
    out[4] = 0;
    return 0;
  }
  // Moves the point before the last two digits, so "12345" becomes "123.45"; out needs len + 2
  // bytes.
  std::memcpy(out, digits, static_cast<size_t>(len - 2));
  out[len - 2] = '.';
  out[len - 1] = digits[len - 2];
  out[len] = digits[len - 1];
  out[len + 1] = 0;
  return 0;
}

int IntervorInputAmount(const char* digits, char* out) { return Ex_ConvInputAmount(digits, out); }

int Ex_ConvertDate(const char* d, char* out) {
  if (!d || !out || std::strlen(d) != 6) return -1;
  // Years whose first digit is below '6' get 20, the rest 19: "240315" becomes "2024/03/15".
  std::sprintf(out, "%s%.2s/%.2s/%.2s", d[0] < '6' ? "20" : "19", d, d + 2, d + 4);
  return 0;
}

int Ex_ConvertTime(const char* t, char* out) {
  // No checks are made: t must hold six characters and out nine bytes. "123045" becomes
  // "12:30:45".
  std::sprintf(out, "%.2s:%.2s:%.2s", t, t + 2, t + 4);
  return 0;
}

int strslen(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int n = 0;
  while (*p) {
    // A lead byte 0x81..0xFE followed by 0x40..0xFE counts as one character. A lead byte at the
    // end meets the NUL, which is below 0x40, and counts alone.
    if (p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE)
      p += 2;
    else
      p++;
    n++;
  }
  return n;
}

int QD_STR2INT(const char* text, int len) {
  int v = 0;
  for (int i = 0; text && i < len && text[i]; i++)
    if (text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i] - '0');
  return v;
}

int AcuXor(const unsigned char* a, const unsigned char* b, int n, unsigned char* out) {
  for (int i = 0; i < n; i++) out[i] = a[i] ^ b[i];
  return n;
}

int String2Int_Float(const char* text) {
  if (!text) return 0;
  int whole = 0, frac = 0, fracDigits = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; p++) whole = whole * 10 + (*p - '0');
  if (*p == '.') {
    for (p++; *p >= '0' && *p <= '9' && fracDigits < 2; p++, fracDigits++) frac = frac * 10 + (*p - '0');
  }
  // The result is in hundredths: "12.5" gives 1250 and "7" gives 700. Digits past the second
  // decimal place are dropped, so "12.345" gives 1234.
  if (fracDigits == 1) frac *= 10;
  return whole * 100 + frac;
}

char* Rstrchr(const char* text, int ch) { return text ? const_cast<char*>(std::strrchr(text, ch)) : nullptr; }

}  // extern "C"
