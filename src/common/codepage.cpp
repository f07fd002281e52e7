// Persian code-page converters.
#include "codepage.h"

#include <array>
#include <cstring>

#include "cp1256.h"

namespace {

// One code's output: up to two bytes.
struct Out {
  // `n` counts the valid bytes of `b`: 0 drops the code, and 1 or 2 bytes are written in order by
  // append.
  uint8_t n;
  uint8_t b[2];
};
using Table = std::array<Out, 256>;

constexpr Out none() { return {0, {0, 0}}; }
constexpr Out one(int b) { return {1, {static_cast<uint8_t>(b), 0}}; }
constexpr Out two(int a, int b) { return {2, {static_cast<uint8_t>(a), static_cast<uint8_t>(b)}}; }

// Every code from `first` through `last` inclusive maps to `out`; a single code has `first ==
// last`.
struct Range {
  uint8_t first, last, out;
};

// The letters of Iran System, every contextual form folded to the one
// Windows-1256 code of its letter (lam-alef 0xF2 apart).
constexpr Range kLetters[] = {
    {0x90, 0x91, 0xC7}, {0x92, 0x93, 0xC8}, {0x94, 0x95, 0x81}, {0x96, 0x97, 0xCA}, {0x98, 0x99, 0xCB},
    {0x9A, 0x9B, 0xCC}, {0x9C, 0x9D, 0x8D}, {0x9E, 0x9F, 0xCD}, {0xA0, 0xA1, 0xCE}, {0xA2, 0xA2, 0xCF},
    {0xA3, 0xA3, 0xD0}, {0xA4, 0xA4, 0xD1}, {0xA5, 0xA5, 0xD2}, {0xA6, 0xA6, 0x8E}, {0xA7, 0xA8, 0xD3},
    {0xA9, 0xAA, 0xD4}, {0xAB, 0xAC, 0xD5}, {0xAD, 0xAE, 0xD6}, {0xAF, 0xAF, 0xD8}, {0xE0, 0xE0, 0xD9},
    {0xE1, 0xE4, 0xDA}, {0xE5, 0xE8, 0xDB}, {0xE9, 0xEA, 0xDD}, {0xEB, 0xEC, 0xDE}, {0xED, 0xEE, 0x98},
    {0xEF, 0xF0, 0x90}, {0xF1, 0xF1, 0xE1}, {0xF3, 0xF3, 0xE1}, {0xF4, 0xF5, 0xE3}, {0xF6, 0xF7, 0xE4},
    {0xF8, 0xF8, 0xE6}, {0xF9, 0xFB, 0xE5}, {0xFC, 0xFE, 0xED},
};

// No range of kLetters reaches 0xF2 or 0x80–0x89, so the later writes add entries rather than
// override them; 0x83 becomes '3'.
constexpr void putLetters(Table& t) {
  for (const auto& r : kLetters)
    for (int c = r.first; c <= r.last; ++c) t[c] = one(r.out);
  t[0xF2] = two(0xE1, 0xC7);
  for (int c = 0x80; c <= 0x89; ++c) t[c] = one('0' + c - 0x80);
}

// Starts with every code dropped. Printable ASCII passes through except its digits. The letters,
// and then the single codes 0x8A–0x8F, follow. Controls below 0x20 and 0xB0–0xDF stay dropped.
constexpr Table makeIranSystem() {
  Table t{};
  for (int c = 0; c < 256; ++c) t[c] = none();
  for (int c = 0x20; c <= 0x7E; ++c)
    if (c < '0' || c > '9') t[c] = one(c);  // ASCII digits are dropped
  t[0x7F] = one(' ');
  t[0xFF] = one(' ');
  putLetters(t);
  t[0x8A] = one(0xA1);
  t[0x8B] = one('-');
  t[0x8C] = one(0xBF);
  t[0x8D] = one(0xC2);
  t[0x8E] = one(0xC6);
  t[0x8F] = one(0xC1);
  return t;
}
constexpr Table kIranSystem = makeIranSystem();

// Starts from the Iran System table and differs only here: ASCII digits kept, a few single codes
// remapped, and 0xB0–0xDF written as spaces rather than dropped.
constexpr Table makeConvertUtf8() {
  Table t = makeIranSystem();
  for (int c = '0'; c <= '9'; ++c) t[c] = one(c);
  t[0x8A] = one(',');
  t[0x8C] = one('?');
  t[0x8E] = one(0xC2);
  t[0x8F] = one(0xC6);
  for (int c = 0xB0; c <= 0xDF; ++c) t[c] = one(' ');
  t[0xF9] = one(0xE6);
  return t;
}
constexpr Table kConvertUtf8 = makeConvertUtf8();

// One-byte fold of the in-place converters; every unlisted code unchanged.
constexpr std::array<uint8_t, 256> makeIso() {
  // Identity first, so any code not set below is copied as it is; for example, 0x8A and 0x8F stay
  // unchanged.
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (int c = 0x80; c <= 0x89; ++c) t[c] = static_cast<uint8_t>('0' + c - 0x80);
  // Parentheses are swapped, so "(a)" becomes ")a(".
  t['('] = ')';
  t[')'] = '(';
  constexpr Range r[] = {
      {0x8B, 0x8B, 0xDC}, {0x8C, 0x8C, 0xBF}, {0x8D, 0x8D, 0xC2}, {0x8E, 0x8E, 0xC6}, {0x90, 0x91, 0xC7},
      {0x92, 0x93, 0xC8}, {0x94, 0x95, 0x95}, {0x96, 0x97, 0xCA}, {0x98, 0x99, 0xCB}, {0x9A, 0x9B, 0xCC},
      {0x9C, 0x9D, 0x9D}, {0x9E, 0x9F, 0xCD}, {0xA0, 0xA1, 0xCE}, {0xA2, 0xA2, 0xCF}, {0xA3, 0xA3, 0xD0},
      {0xA4, 0xA4, 0xD1}, {0xA5, 0xA5, 0xD2}, {0xA6, 0xA6, 0xA6}, {0xA7, 0xA8, 0xD3}, {0xA9, 0xAA, 0xD4},
      {0xAB, 0xAC, 0xD5}, {0xAD, 0xAE, 0xD6}, {0xAF, 0xAF, 0xD8}, {0xE0, 0xE0, 0xD9}, {0xE1, 0xE4, 0xDA},
      {0xE5, 0xE8, 0xDB}, {0xE9, 0xEA, 0xDD}, {0xEB, 0xEC, 0xDE}, {0xED, 0xEE, 0xDF}, {0xEF, 0xF0, 0xEF},
      {0xF1, 0xF1, 0xF1}, {0xF3, 0xF3, 0xF1}, {0xF2, 0xF2, 0xF2}, {0xF4, 0xF5, 0xF4}, {0xF6, 0xF7, 0xF6},
      {0xF8, 0xF8, 0xF8}, {0xF9, 0xFB, 0xF9}, {0xFC, 0xFE, 0xFC}, {0xFF, 0xFF, ' '},
  };
  // None of these ranges overlap, so the order in which they are applied changes nothing.
  for (const auto& x : r)
    for (int c = x.first; c <= x.last; ++c) t[c] = x.out;
  return t;
}
constexpr std::array<uint8_t, 256> kIso = makeIso();

// Every code is dropped unless set below; this covers 0x00 and 0xEF–0xFF. Both 0x2E–0x37 and
// 0x38–0x41 give digits, so 0x30 and 0x3A both give '2'. The codes 0x25 and 0x2B–0x2D each give
// two bytes.
constexpr Table makeKelvo() {
  Table t{};
  for (int c = 0; c < 256; ++c) t[c] = none();
  t[0x01] = t[0x02] = one(' ');
  for (int c = 0x1C; c <= 0x1F; ++c) t[c] = one(' ');
  // The string holds 25 characters, one for each code from 0x03 to 0x1B, indexed by c - 0x03.
  const char* marks = "?><=-+*/!~@#%^|&_()'|,:;.";  // 0x03-0x1B
  for (int c = 0x03; c <= 0x1B; ++c) t[c] = one(marks[c - 0x03]);
  t[0x20] = one(0xBF);
  t[0x21] = one('[');
  t[0x22] = one(']');
  t[0x23] = one(0xA1);
  t[0x24] = one('.');
  t[0x25] = two(' ', '?');
  t[0x26] = t[0x28] = t[0x29] = one('?');
  t[0x27] = one(0x95);
  t[0x2A] = one('\n');
  for (int c = 0x2B; c <= 0x2D; ++c) t[c] = two('\r', '\n');
  for (int c = 0x2E; c <= 0x37; ++c) t[c] = one('0' + c - 0x2E);
  for (int c = 0x38; c <= 0x41; ++c) t[c] = one('0' + c - 0x38);
  constexpr Range r[] = {
      {0x42, 0x43, 0xC3}, {0x44, 0x45, 0xC7}, {0x47, 0x47, 0xC7}, {0x46, 0x46, 0xC2}, {0x48, 0x4B, 0xC8},
      {0x4C, 0x4F, 0x81}, {0x50, 0x53, 0xCA}, {0x54, 0x54, 0xCB}, {0x56, 0x57, 0xCB}, {0x55, 0x55, 0xC6},
      {0x58, 0x5B, 0xCC}, {0x5C, 0x5F, 0x8D}, {0x60, 0x63, 0xCD}, {0x64, 0x67, 0xCE}, {0x68, 0x69, 0xCF},
      {0x6A, 0x6B, 0xD0}, {0x6C, 0x6D, 0xD1}, {0x6E, 0x6F, 0xD2}, {0x70, 0x71, 0x8E}, {0x72, 0x75, 0xD3},
      {0x76, 0x79, 0xD4}, {0x7A, 0x7D, 0xD5}, {0x7E, 0x81, 0xD6}, {0x82, 0x85, 0xD8}, {0x86, 0x89, 0xD9},
      {0x8A, 0x8D, 0xDA}, {0x8E, 0x91, 0xDB}, {0x92, 0x95, 0xDD}, {0x96, 0x99, 0xDE}, {0x9A, 0x9D, 0x98},
      {0x9E, 0xA1, 0x90}, {0xA2, 0xA5, 0xE1}, {0xA6, 0xA8, 0xE3}, {0xA9, 0xAC, 0xE4}, {0xAD, 0xAE, 0xE6},
      {0xAF, 0xB2, 0xE5}, {0xB3, 0xB6, 0xED}, {0xB7, 0xB9, 0xC6}, {0xBA, 0xBA, 0xC1}, {0xBB, 0xBB, '.'},
  };
  for (const auto& x : r)
    for (int c = x.first; c <= x.last; ++c) t[c] = one(x.out);
  // 0xBC gives 'b' and 0xD4 gives 'z'; 0xD5 gives 'A' and 0xEE gives 'Z'.
  for (int c = 0xBC; c <= 0xD4; ++c) t[c] = one('b' + c - 0xBC);
  for (int c = 0xD5; c <= 0xEE; ++c) t[c] = one('A' + c - 0xD5);
  return t;
}
constexpr Table kKelvo = makeKelvo();

// The 60 two-byte UTF-8 sequences of convert_Utf8ToCp1256, in search order.
struct Utf8Entry {
  uint8_t lead, trail, out;
};
// The two-byte UTF-8 form of a code point below 0x800: 0x0627 gives lead 0xC0 | 0x18 = 0xD8 and
// trail 0x80 | 0x27 = 0xA7.
constexpr Utf8Entry u8(uint16_t cp, int out) {
  return {static_cast<uint8_t>(0xC0 | (cp >> 6)), static_cast<uint8_t>(0x80 | (cp & 0x3F)),
          static_cast<uint8_t>(out)};
}
// Several code points share one output byte; for example, 0x064A and 0x06CC both give 0xED.
constexpr Utf8Entry utf8ToCp1256Table[] = {
    u8(0x0627, 0xC7), u8(0x0628, 0xC8), u8(0x067E, 0x81), u8(0x062A, 0xCA), u8(0x062B, 0xCB),
    u8(0x062C, 0xCC), u8(0x0686, 0x8D), u8(0x062D, 0xCD), u8(0x062E, 0xCE), u8(0x062F, 0xCF),
    u8(0x0630, 0xD0), u8(0x0631, 0xD1), u8(0x0632, 0xD2), u8(0x0698, 0x8E), u8(0x0633, 0xD3),
    u8(0x0634, 0xD4), u8(0x0635, 0xD5), u8(0x0636, 0xD6), u8(0x0637, 0xD8), u8(0x0638, 0xD9),
    u8(0x0639, 0xDA), u8(0x063A, 0xDB), u8(0x0641, 0xDD), u8(0x0642, 0xDE), u8(0x0643, 0xDF),
    u8(0x06AF, 0x90), u8(0x0644, 0xE1), u8(0x0645, 0xE3), u8(0x0646, 0xE4), u8(0x0647, 0xE5),
    u8(0x0648, 0xE6), u8(0x0649, 0xEC), u8(0x064A, 0xED), u8(0x06CC, 0xED), u8(0x0660, '0'),
    u8(0x0661, '1'),  u8(0x0662, '2'),  u8(0x0663, '3'),  u8(0x0664, '4'),  u8(0x0665, '5'),
    u8(0x0666, '6'),  u8(0x0667, '7'),  u8(0x0668, '8'),  u8(0x0669, '9'),  u8(0x06F0, '0'),
    u8(0x06F1, '1'),  u8(0x06F2, '2'),  u8(0x06F3, '3'),  u8(0x06F4, '4'),  u8(0x06F5, '5'),
    u8(0x06F6, '6'),  u8(0x06F7, '7'),  u8(0x06F8, '8'),  u8(0x06F9, '9'),  u8(0x0621, 0xC1),
    u8(0x0622, 0xC2), u8(0x0623, 0xC3), u8(0x0624, 0xC4), u8(0x0625, 0xC5), u8(0x0626, 0xC6),
};
static_assert(sizeof utf8ToCp1256Table / sizeof utf8ToCp1256Table[0] == 60, "table of 60 entries");

int hexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A pair read as "%02X" reads it: hex digits up to the first other character.
uint8_t hexPair(const char* p) {
  // "4A" gives 0x4A, "4Z" gives 4, and "" gives 0. It stops at the terminator, so the lone last
  // character of an odd-length string is read by itself.
  int v = 0;
  for (int k = 0; k < 2 && p[k]; ++k) {
    int n = hexNibble(p[k]);
    if (n < 0) break;
    v = v * 16 + n;
  }
  return static_cast<uint8_t>(v);
}

// Appends a code's output when it fits whole.
bool append(uint8_t* buf, size_t& n, size_t cap, const Out& o) {
  // All or nothing: a two-byte output that would pass `cap` is not split, and callers stop at the
  // first refusal, so `n <= cap` always holds.
  if (n + o.n > cap) return false;
  for (int k = 0; k < o.n; ++k) buf[n++] = o.b[k];
  return true;
}

}  // namespace

extern "C" {

// Reads at most kIranSystemMaxCodes pairs of hex digits, each through kIranSystem. Exactly `n`
// bytes are copied to `out`, and no terminator is added.
char* ConvertIranSystem(const char* hex, char* out) {
  uint8_t buf[kIranSystemMaxOut];
  size_t n = 0;
  size_t len = std::strlen(hex);
  for (size_t i = 0, codes = 0; i < len && codes < kIranSystemMaxCodes; i += 2, ++codes)
    if (!append(buf, n, sizeof buf, kIranSystem[hexPair(hex + i)])) break;
  std::memcpy(out, buf, n);
  return out;
}

// Each pair of decimal digits, less 80, becomes one or two characters: "8391" gives 3 and 11,
// which is "311". A pair below 80, a non-digit, or an odd or over-long input returns -1 with `out`
// untouched.
int unicodeToAscci(const char* digits, char* out) {
  size_t len = std::strlen(digits);
  if (len % 2 || len > kField61MaxDigits) return -1;
  char buf[kField61MaxDigits + 1];
  size_t o = 0;
  for (size_t i = 0; i < len; i += 2) {
    char a = digits[i], b = digits[i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    int v = (a - '0') * 10 + (b - '0') - 80;
    if (v < 0) return -1;
    if (v >= 10) buf[o++] = static_cast<char>('0' + v / 10);
    buf[o++] = static_cast<char>('0' + v % 10);
  }
  buf[o] = '\0';
  std::memcpy(out, buf, o + 1);
  return 0;
}

// Converts byte by byte up to the terminator and stops at the first output that would not fit.
// Unlike the others, it terminates `out`, so `out` needs n + 1 bytes.
char* ConvertorKelvo(const char* text, char* out) {
  uint8_t buf[kKelvoMaxOut];
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (!append(buf, n, sizeof buf, kKelvo[*p])) break;
  std::memcpy(out, buf, n);
  out[n] = '\0';
  return out;
}

// Keeps the first kIranSystemMaxCodes bytes and converts them from the last backwards, so "ab" is
// emitted as "ba". No terminator is added.
char* convertUtf8(const char* text, char* out) {
  size_t len = std::strlen(text);
  if (len > kIranSystemMaxCodes) len = kIranSystemMaxCodes;
  uint8_t buf[kIranSystemMaxOut];
  size_t n = 0;
  for (size_t i = len; i > 0; --i)  // the text is taken reversed
    if (!append(buf, n, sizeof buf, kConvertUtf8[static_cast<uint8_t>(text[i - 1])])) break;
  std::memcpy(out, buf, n);
  return out;
}

// In place: a text longer than kCodePageInPlaceMax returns -1 and is left unchanged.
int ConvertIRSystem2_ISO8859(char* text) {
  size_t len = std::strlen(text);
  if (len > kCodePageInPlaceMax) return -1;
  for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>(kIso[static_cast<uint8_t>(text[i])]);
  return 0;
}

int ConvertCp12562UTF8(char* text) { return ConvertIRSystem2_ISO8859(text); }

int convert(const char* digits, int32_t* out) {
  int n = 0;
  // Keeps the first character of each pair as a digit value: "1234" and "123" both give {1, 3}
  // with a count of 2, and "" gives 0.
  for (size_t i = 0; digits[i]; i += 2) {
    out[n++] = (digits[i] - '0');
    if (!digits[i + 1]) break;
  }
  return n;
}

void convert_Utf8ToCp1256(const uint8_t* in, int len, uint8_t* out, int* outLen) {
  int o = 0;
  // Greedy: a table match on the next two bytes writes one byte and advances two; anything else is
  // copied as it is. So `out` never needs more than `len` bytes, and it is not terminated.
  for (int i = 0; i < len;) {
    const Utf8Entry* hit = nullptr;
    if (i + 1 < len)
      for (const auto& e : utf8ToCp1256Table)
        if (e.lead == in[i] && e.trail == in[i + 1]) {
          hit = &e;
          break;
        }
    if (hit) {
      out[o++] = hit->out;
      i += 2;
    } else {
      out[o++] = in[i++];
    }
  }
  if (outLen) *outLen = o;
}

void mapUTF8ToPersianString(const uint8_t* in, int len, uint8_t* out) {
  int o = 0;
  for (int i = 0; i < len;) {
    uint8_t lead = in[i];
    // Lead bytes 0xD8–0xDB with a continuation byte cover code points 0x600–0x6FF: 0xDB 0xBF gives
    // 0x1B << 6 | 0x3F = 0x6FF. A negative result of Cp1256FromCodePoint writes nothing.
    if (lead >= 0xD8 && lead <= 0xDB) {
      if (i + 1 < len && (in[i + 1] & 0xC0) == 0x80) {
        uint32_t cp = static_cast<uint32_t>((lead & 0x1F) << 6 | (in[i + 1] & 0x3F));
        int b = Cp1256FromCodePoint(cp, 1);
        if (b >= 0) out[o++] = static_cast<uint8_t>(b);
        i += 2;
      } else {
        ++i;  // a cut sequence writes nothing
      }
      continue;
    }
    // Every other byte becomes its own space, so a three-byte sequence gives three spaces. With
    // the terminator added, `out` needs len + 1 bytes.
    out[o++] = ' ';
    ++i;
  }
  out[o] = 0;
}

}  // extern "C"
