// Windows-1256 <-> UTF-8 by the published table of the code page.
#include "cp1256.h"

#include <array>
#include <cstring>

namespace {

// Code points of the bytes 0x80-0xFF.
constexpr std::array<uint16_t, 128> kHigh = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

// UTF-8 of every byte, precomputed: up to 3 bytes (a fourth, zero, so that
// all four can be copied at once) and the length.
struct Utf8Form {
  uint8_t b[4];
  uint8_t len;
};

constexpr Utf8Form encode(uint16_t cp) {
  if (cp < 0x80) return {{static_cast<uint8_t>(cp), 0, 0, 0}, 1};
  if (cp < 0x800)
    return {{static_cast<uint8_t>(0xC0 | (cp >> 6)), static_cast<uint8_t>(0x80 | (cp & 0x3F)), 0, 0}, 2};
  return {{static_cast<uint8_t>(0xE0 | (cp >> 12)), static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)),
           static_cast<uint8_t>(0x80 | (cp & 0x3F)), 0},
          3};
}

constexpr std::array<Utf8Form, 256> makeForms() {
  std::array<Utf8Form, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = encode(i < 0x80 ? static_cast<uint16_t>(i) : kHigh[i - 0x80]);
  return t;
}
constexpr std::array<Utf8Form, 256> kForms = makeForms();

// Byte of each code point in one 256-wide page (0 when the page has none
// there), the first byte in table order as the search below finds it.
constexpr std::array<uint8_t, 256> makePage(uint32_t base) {
  std::array<uint8_t, 256> t{};
  for (int i = 127; i >= 0; --i)
    if (kHigh[i] >= base && kHigh[i] < base + 256) t[kHigh[i] - base] = static_cast<uint8_t>(0x80 + i);
  return t;
}
// The Arabic letters and the Latin-1 signs: nearly every character of a text.
constexpr std::array<uint8_t, 256> kArabicPage = makePage(0x0600);
constexpr std::array<uint8_t, 256> kLatinPage = makePage(0x0000);

}  // namespace

extern "C" {

uint16_t Cp1256ToCodePoint(uint8_t byte) { return byte < 0x80 ? byte : kHigh[byte - 0x80]; }

int Cp1256FromCodePoint(uint32_t cp, int fold) {
  if (fold) {
    if (cp == 0x06CC) cp = 0x064A;
    else if (cp >= 0x0660 && cp <= 0x0669) cp = '0' + (cp - 0x0660);
    else if (cp >= 0x06F0 && cp <= 0x06F9) cp = '0' + (cp - 0x06F0);
  }
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp < 0x100) return kLatinPage[cp] ? kLatinPage[cp] : -1;
  if (cp >= 0x0600 && cp < 0x0700) return kArabicPage[cp - 0x0600] ? kArabicPage[cp - 0x0600] : -1;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

int Cp1256BytesToUtf8(const uint8_t* in, size_t len, char* out, size_t cap) {
  if (!out || cap == 0) return -1;
  size_t o = 0;
  size_t i = 0;
  // While four bytes and the terminator fit, each character's form is
  // copied whole (four bytes) and the output moves on by its length.
  for (; i < len && o + 5 <= cap; ++i) {
    const Utf8Form& f = kForms[in[i]];
    std::memcpy(out + o, f.b, 4);
    o += f.len;
  }
  for (; i < len; ++i) {
    const Utf8Form& f = kForms[in[i]];
    if (o + f.len + 1 > cap) {
      out[0] = '\0';
      return -1;
    }
    for (int k = 0; k < f.len; ++k) out[o++] = static_cast<char>(f.b[k]);
  }
  out[o] = '\0';
  return static_cast<int>(o);
}

int Utf8DecodeOne(const uint8_t* in, size_t len, uint32_t* cp) {
  if (len == 0) return -1;
  uint8_t b0 = in[0];
  int n;
  uint32_t v;
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    v = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    v = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    v = b0 & 0x07;
  } else {
    return -1;
  }
  if (len < static_cast<size_t>(n)) return -1;
  for (int k = 1; k < n; ++k) {
    if ((in[k] & 0xC0) != 0x80) return -1;
    v = (v << 6) | (in[k] & 0x3F);
  }
  if ((n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return -1;
  *cp = v;
  return n;
}

int Utf8ToCp1256(const char* in, size_t len, uint8_t* out, size_t cap, int fold) {
  if (!out || cap == 0) return -1;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in);
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    uint32_t cp;
    int n = Utf8DecodeOne(p + i, len - i, &cp);
    int b = n > 0 ? Cp1256FromCodePoint(cp, fold) : -1;
    if (b < 0 || o + 2 > cap) {
      out[0] = 0;
      return -1;
    }
    out[o++] = static_cast<uint8_t>(b);
    i += static_cast<size_t>(n);
  }
  out[o] = 0;
  return static_cast<int>(o);
}

}  // extern "C"
