// Numbers with separators kept in reading order through the bidi reordering.
#include "bidi_numbers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kLeftToRightIsolate[] = "\xE2\x81\xA6";  // U+2066
constexpr char kPopIsolate[] = "\xE2\x81\xA9";          // U+2069
// Characters that join the digit groups of one number.
constexpr char kSeparators[] = "-+,./:";

// Bytes of the digit at `p` (ASCII or Persian U+06F0..U+06F9), 0 for none.
size_t digit_at(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  if (b[0] >= '0' && b[0] <= '9') return 1;
  return b[0] == 0xDB && b[1] >= 0xB0 && b[1] <= 0xB9 ? 2 : 0;
}

size_t digits_at(const char* p) {
  size_t n = 0;
  for (size_t d; (d = digit_at(p + n)) != 0;) n += d;
  return n;
}

// The code point at `p` and its length (a stray byte counts as itself).
char32_t decode(const char* p, size_t* len) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  auto cont = [&](int i) { return (b[i] & 0xC0) == 0x80; };
  if (b[0] >= 0xC0 && b[0] < 0xE0 && cont(1)) {
    *len = 2;
    return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  }
  if (b[0] >= 0xE0 && b[0] < 0xF0 && cont(1) && cont(2)) {
    *len = 3;
    return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  }
  if (b[0] >= 0xF0 && b[0] < 0xF8 && cont(1) && cont(2) && cont(3)) {
    *len = 4;
    return (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
  }
  *len = 1;
  return b[0];
}

enum class Strong { kNone, kLatin, kArabic };

// The strong direction a letter gives, kNone for digits, marks, blanks and
// punctuation.
Strong strong_of(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
    return Strong::kLatin;
  const bool arabic_block = (c >= 0x600 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F) ||
                            (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE);
  const bool digit = (c >= 0x660 && c <= 0x66C) || (c >= 0x6F0 && c <= 0x6F9);
  const bool mark = (c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) || c == 0x670 ||
                    (c >= 0x6D6 && c <= 0x6ED);
  const bool separator = c == 0x600 || c == 0x60C;  // number sign, Arabic comma
  return arabic_block && !digit && !mark && !separator ? Strong::kArabic : Strong::kNone;
}

}  // namespace

namespace mid {

std::string isolate_numbers(const char* logical) {
  std::string out;
  if (!logical) return out;
  out.reserve(std::strlen(logical) + 16);
  Strong last = Strong::kNone;
  for (const char* p = logical; *p;) {
    if (size_t n = digits_at(p)) {
      // A number: digit groups joined by single separators.
      int separators = 0;
      for (size_t more; p[n] && std::strchr(kSeparators, p[n]) && (more = digits_at(p + n + 1)) != 0;
           n += 1 + more)
        ++separators;
      const bool isolate = separators > 0 && last == Strong::kArabic;
      if (isolate) out += kLeftToRightIsolate;
      out.append(p, n);
      if (isolate) out += kPopIsolate;
      p += n;
      continue;
    }
    size_t len = 0;
    const Strong s = strong_of(decode(p, &len));
    if (s != Strong::kNone) last = s;
    out.append(p, len);
    p += len;
  }
  return out;
}

char* visual_with_numbers(const char* logical, char* (*reorder)(const char*)) {
  if (!logical || !reorder) return nullptr;
  return reorder(isolate_numbers(logical).c_str());
}

}  // namespace mid
