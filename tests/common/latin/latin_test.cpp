// Latin text test: which Windows-1256 texts are drawn as they stand.
#include <gtest/gtest.h>

#include <string>

#include "dmg_latin.h"

namespace {

TEST(AllIsEnglish, Table) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"", 0},
      {"0123456789", 0},  // digits only: no letter
      {"Terminal 12: 99.5%", 1},
      {"a", 1},
      {"A-Z [ok] {x} ~^_`|@!\"#$&()*+,-./;<=>?", 1},
      {"don't", 0},       // apostrophe
      {"C:\\temp", 0},    // backslash
      {"abc\t", 0},       // control character
      {"abc\x7f", 0},
      {"Shop \xd3\xe1\xc7\xe3", 0},  // Persian letters in Windows-1256
      {"\xc7", 0},
      {"caf\xe9", 0},  // any byte above 127
  };
  for (const Case& c : cases) EXPECT_EQ(dmgDisp_AllIsEnglish(c.text.c_str()), c.result) << c.text;
  EXPECT_EQ(dmgDisp_AllIsEnglish(nullptr), 0);
}

// Every printable ASCII character with a letter beside it: only the
// apostrophe and the backslash are refused.
TEST(AllIsEnglish, EachPrintableCharacter) {
  for (int c = 32; c < 127; ++c) {
    const std::string text = std::string("x") + static_cast<char>(c);
    EXPECT_EQ(dmgDisp_AllIsEnglish(text.c_str()), (c == '\'' || c == '\\') ? 0 : 1) << c;
  }
}

}  // namespace

namespace {

// The special characters: blank and printable punctuation except the
// apostrophe and the backslash; no letter, digit or other byte.
TEST(HasSpecialChar, EveryByte) {
  for (int c = 0; c < 256; ++c) {
    const bool special = c == ' ' || (c >= 33 && c <= 47 && c != '\'') || (c >= 58 && c <= 64) ||
                         (c >= 91 && c <= 96 && c != '\\') || (c >= 123 && c <= 126);
    EXPECT_EQ(dmgDisp_HasSpecialChar(static_cast<char>(c)), special ? 1 : 0) << c;
  }
}

}  // namespace
