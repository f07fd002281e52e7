// Latin text test of the display and printer (device API names; the screen
// layer below the device API uses it too).
#include "dmg_latin.h"

#include <array>

namespace {

enum : unsigned char { kOther = 0, kLetter = 1, kDigit = 2, kSpecial = 3 };

// Class of every byte value: letters, digits, and the blank with the
// printable punctuation except the apostrophe (39) and the backslash (92).
constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t[' '] = kSpecial;
  for (int c = 33; c <= 38; ++c) t[c] = kSpecial;
  for (int c = 40; c <= 47; ++c) t[c] = kSpecial;
  for (int c = 58; c <= 64; ++c) t[c] = kSpecial;
  t[91] = kSpecial;
  for (int c = 93; c <= 96; ++c) t[c] = kSpecial;
  for (int c = 123; c <= 126; ++c) t[c] = kSpecial;
  return t;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

}  // namespace

extern "C" int dmgDisp_AllIsEnglish(const char* text) {
  if (!text) return 0;
  bool letter = false;
  for (const char* p = text; *p; ++p) {
    const unsigned char cls = kClasses[static_cast<unsigned char>(*p)];
    if (cls == kOther) return 0;
    if (cls == kLetter) letter = true;
  }
  return letter ? 1 : 0;
}

extern "C" int dmgDisp_HasSpecialChar(char c) { return kClasses[static_cast<unsigned char>(c)] == kSpecial ? 1 : 0; }
