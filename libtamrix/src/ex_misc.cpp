// String and amount helpers.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tamrix.h"
#include "tamrix_internal.h"

extern "C" {

// Writes two uppercase hex characters per byte, high nibble first, with no terminator, so out
// needs 2*n bytes. Example: bytes {0x1F, 0xA0} give "1FA0" and return 4.
int SplitStrToHexDecimal(const unsigned char* bytes, int n, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < n; i++) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  return 2 * n;
}

// Right-aligns up to 12 characters in a 12-byte field padded with '0', with no terminator. len is
// clamped to 0..12, so "150" with len 3 gives "000000000150".
int AmoutStrToMsgfieldstr(const char* digits, int len, char* out) {
  if (len < 0) len = 0;
  if (len > 12) len = 12;
  std::memset(out, '0', static_cast<size_t>(12 - len));
  std::memcpy(out + 12 - len, digits, static_cast<size_t>(len));
  return 12;
}

// Fills width characters from the right with value's decimal digits and pads with zeros, with no
// terminator. Widths outside 1..9 leave out untouched. Digits beyond width are dropped, so 1234 at
// width 2 gives "34". Zero or negative values give all zeros.
void IntToFixedStr(int value, int width, char* out) {
  if (width > 9 || width < 1) return;
  for (int i = width - 1; i >= 0; i--) {
    out[i] = static_cast<char>('0' + (value > 0 ? value % 10 : 0));
    if (value > 0) value /= 10;
  }
}

// Reads exactly width characters. Any non-digit among them, a null text or a width above 9 gives
// 0.
int FixedStrtoInt(int width, const char* text) {
  if (width > 9 || !text) return 0;
  int v = 0;
  for (int i = 0; i < width; i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// Packs digit characters two per byte from their low nibbles. With an odd count and align 2, the
// first digit sits alone in the low nibble of the first byte. Otherwise the last digit takes the
// high nibble of a final byte whose low nibble is zero. Example: "123" with align 2 gives 0x01
// 0x23; with any other align it gives 0x12 0x30. Returns the byte count.
int StrToBcd(const char* text, int nDigits, int align, unsigned char* out) {
  int o = 0, i = 0;
  if (nDigits % 2 && align == 2) {
    out[o++] = static_cast<unsigned char>(text[0] & 0x0F);
    i = 1;
  }
  for (; i + 1 < nDigits; i += 2) out[o++] = static_cast<unsigned char>((text[i] & 0x0F) << 4 | (text[i + 1] & 0x0F));
  if (i < nDigits) out[o++] = static_cast<unsigned char>((text[i] & 0x0F) << 4);
  return o;
}

int64_t AmoutStrToLongint(const char* text) { return text ? std::atoll(text) : 0; }

// The format gives at least 12 zero-padded digits, and only the first 12 are copied, with no
// terminator: 150 gives "000000000150".
int LongintToAmoutStr(char* out, int64_t amount) {
  char text[32];
  std::snprintf(text, sizeof text, "%012" PRId64, amount);
  std::memcpy(out, text, 12);
  TLOG("LongintToAmoutStr = %s\n", text);
  return 12;
}

// Returns 1 when at least one x was replaced. Returns 0 when none was, or when text is null.
int FindAndReplaceCharXByCharY(char* text, char x, char y) {
  int found = 0;
  for (char* p = text; p && *p; p++)
    if (*p == x) {
      *p = y;
      found = 1;
    }
  return found;
}

// Each try compares n bytes at hay+i, so hay must hold count+n-1 readable bytes. Returns the first
// matching offset, and 0 when nothing matches.
int FindStrInString(const char* hay, int count, const char* needle, int n) {
  for (int i = 0; hay && needle && n > 0 && i < count; i++)
    if (std::memcmp(hay + i, needle, static_cast<size_t>(n)) == 0) return i;
  return 0;
}

int ClearSpaceOfStr(int n, const char* src, char* out) {
  // Every space becomes a terminator, so the length returned stops at the first one: "12 34" gives
  // 2.
  for (int i = 0; i < n; i++) out[i] = src[i] == ' ' ? 0 : src[i];
  return static_cast<int>(strnlen(out, static_cast<size_t>(n)));
}

char IsDigitStr(const char* text) {
  // A null pointer ends the loop at once and gives '1'.
  for (const char* p = text; p && *p; p++)
    if (*p < '0' || *p > '9') return '0';
  return '1';
}

int get_char_num(const char* text, char ch) {
  int n = 0;
  for (const char* p = text; p && *p; p++) n += *p == ch;
  return n;
}

char ValidateIP(const char* text) {
  if (!text || std::strlen(text) > 15 || get_char_num(text, '.') != 3) return '0';
  const char* p = text;
  for (int field = 0; field < 4; field++) {
    int digits = 0, v = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++) v = v * 10 + (*p - '0');
    if (digits == 0 || v > 255) return '0';
    if (field < 3) {
      if (*p != '.') return '0';
      p++;
    }
  }
  return *p == 0 ? '1' : '0';
}

char ValidatePort(const char* text) {
  if (!text) return '0';
  // Parsed by strtoul in base 10. Any result up to 65535 gives '1'.
  unsigned long v = std::strtoul(text, nullptr, 10);
  return v < 65536 ? '1' : '0';
}

unsigned char UncodeUTP(const char* pair) {
  // Either letter case is accepted and any other character counts as 0, so "7f" gives 0x7F.
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  return static_cast<unsigned char>(val(pair[0]) << 4 | val(pair[1]));
}

int UCOS_to_UTP(const char* hexText, unsigned char* out, int nBytes) {
  // Reads 2*nBytes characters from hexText.
  for (int i = 0; i < nBytes; i++) out[i] = UncodeUTP(hexText + 2 * i);
  return 0;
}

int IntToChar_4(char* out4, int value) {
  // Values outside 0..9999 return 0 without writing anything.
  if (value < 0 || value > 9999) return 0;
  out4[3] = static_cast<char>('0' + value % 10);
  // Only the digits the value has are written. Higher positions keep whatever they held: 42 sets
  // out4[2]='4' and out4[3]='2'.
  if (value >= 10) out4[2] = static_cast<char>('0' + value / 10 % 10);
  if (value >= 100) out4[1] = static_cast<char>('0' + value / 100 % 10);
  if (value >= 1000) out4[0] = static_cast<char>('0' + value / 1000);
  return 0;
}

int64_t IntervorCharToInt(const char* text) {
  // Returns -1 for null or text longer than 12 characters. Otherwise returns atoll's value.
  if (!text || std::strlen(text) > 12) return -1;
  return std::atoll(text);
}

int BCD2ASC(char* out, const unsigned char* bcd, int nNibbles, int oddFlag) {
  Ex_Str_HexToAsc(bcd, nNibbles, oddFlag, out);
  return 0;
}

int ConvetAmoutToDis(const char* digits, char* out) {
  if (!digits || !*digits) return -1;
  const char* p = digits;
  while (*p == '0') p++;
  if (!*p) {
    out[0] = '0';
    out[1] = 0;
    return 0;
  }
  std::memcpy(out, p, std::strlen(p) + 1);
  return 0;
}

void DisAmouont(const unsigned char* bcd, int nBytes, char* out) {
  char hex[2 * 32 + 1] = {0}, stripped[2 * 32 + 1] = {0};
  // Expands at most 32 BCD bytes into 64 hex digits. Leading zeros are stripped before
  // IntervorInputAmount formats the result into out.
  if (nBytes > 32) nBytes = 32;
  Ex_Str_HexToAsc(bcd, 2 * nBytes, 0, hex);
  if (ConvetAmoutToDis(hex, stripped) == 0) IntervorInputAmount(stripped, out);
}

char* QDPos_GetFilePath(char* path) { return path; }
int QDPosSetSysTime(void) { return 1; }
int SetTimeChar(void) { return -1; }

// Right-aligns text in width characters and terminates it, so out needs width+1 bytes. Returns -1
// for null text or text not shorter than width. Example: "42", width 5, fill '0' gives "00042".
static int fill_left(const char* text, int width, char fill, char* out) {
  int len = text ? static_cast<int>(std::strlen(text)) : 0;
  if (!text || len >= width) return -1;
  std::memset(out, fill, static_cast<size_t>(width - len));
  std::memcpy(out + width - len, text, static_cast<size_t>(len));
  out[width] = 0;
  return 0;
}

int QDPos_FillStrZero(const char* text, int width, char* out) { return fill_left(text, width, '0', out); }
int QDPos_FillStrim(const char* text, int width, char* out) { return fill_left(text, width, ' ', out); }

// Puts ch before text[pos], and pos equal to the length appends it. "0930", 2, ':' gives "09:30".
// out needs len+2 bytes.
int QDPos_InsertSeprite(const char* text, int pos, char ch, char* out) {
  int len = text ? static_cast<int>(std::strlen(text)) : 0;
  if (len == 0 || pos < 0 || pos > len) return -1;
  std::memcpy(out, text, static_cast<size_t>(pos));
  out[pos] = ch;
  std::memcpy(out + pos + 1, text + pos, static_cast<size_t>(len - pos));
  out[len + 1] = 0;
  return 0;
}

char* QDpos_Publicstrim(char* text) {
  if (!text) return text;
  while (*text == ' ' || *text == '\t') text++;
  size_t n = std::strlen(text);
  while (n && (text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
  return text;
}

// Rewrites "hhmmss" in place as "hh:mm:ss", so buf needs 9 bytes. A pair missing either character
// becomes two spaces: "0930" gives "09:30:  ".
int ConvertTimeFormat(char* buf) {
  if (!buf) return -1;
  char src[7] = {0};
  std::strncpy(src, buf, 6);
  char out[9];
  for (int g = 0; g < 3; g++) {
    bool whole = src[2 * g] && src[2 * g + 1];
    out[3 * g] = whole ? src[2 * g] : ' ';
    out[3 * g + 1] = whole ? src[2 * g + 1] : ' ';
    if (g < 2) out[3 * g + 2] = ':';
  }
  std::memcpy(buf, out, 8);
  buf[8] = 0;
  return 0;
}

}  // extern "C"
