/*
 * Tests the Windows-1256 shaping helpers. utlReplaceWordRealChars turns a word into joined display
 * codes in place, and utlReplaceWordToAnsiChars turns those codes back. The line, word, Latin-run
 * and extract helpers are tested alongside them. One test checks each letter's joining against
 * FriBidi's Arabic joining for real words. Another shapes and reverses every three-letter word
 * built from a set of letters and expects each word back. Cases that would grow past their buffer
 * must return failure and leave the buffer unchanged.
 */
#include <gtest/gtest.h>
#include <fribidi.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp1256.h"
#include "shaping.h"

namespace {
using Bytes = std::string;

// The word is copied into a 64-byte buffer and shaped in place, so words given here must be
// shorter than 64 bytes.
Bytes shapeWord(const Bytes& w) {
  char buf[64];
  std::strcpy(buf, w.c_str());
  utlReplaceWordRealChars(buf);
  return buf;
}

// A negative count from Utf8ToCp1256, meaning a failed conversion, becomes an empty string, which
// the caller asserts against.
Bytes toCp1256(const std::string& utf8) {
  uint8_t out[128];
  int n = Utf8ToCp1256(utf8.data(), utf8.size(), out, sizeof out, 1);
  return n < 0 ? Bytes() : Bytes(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

// These are the shaped codes counted as joining to the next letter; isJoiningCode is compared with
// FriBidi's flag below.
const uint8_t kJoiningCodes[] = {0x93, 0x95, 0x97, 0x99, 0x9B, 0x9D, 0x9F, 0xA1, 0xA8, 0xAA,
                                 0xAC, 0xAE, 0xAF, 0xE0, 0xE3, 0xE4, 0xE7, 0xE8, 0xEA, 0xEC,
                                 0xEE, 0xF0, 0xF3, 0xF5, 0xF7, 0xFA, 0xFB, 0xFE};
bool isJoiningCode(uint8_t c) { return std::memchr(kJoiningCodes, c, sizeof kJoiningCodes) != nullptr; }
}  // namespace

TEST(Shaping, WordVectors) {
  struct Case {
    Bytes in, out;
  } cases[] = {
      {"\xD3\xE1\xC7\xE3", "\xA8\xF3\x91\xF4"},  // seen lam alef meem
      {"\xE1\xC7", "\xF2"},                      // lam-alef ligature at the start
      {"\xE1\xC7\xC8", "\xF2\x92"},
      {"\xC8", "\x92"},                          // a lone joining letter: isolated
      {"\xC8\xDA", "\x93\xE2"},                  // final ain after a joiner
      {"\xC7\xDA", "\x90\xE1"},                  // ain after alef: isolated
      {"\xC8\xDA\xC8", "\x93\xE3\x92"},          // medial ain after a joiner
      {"\xDA\xC8", "\xE4\x92"},
      {"\xC8\xED", "\x93\xFC"},                  // final yeh
      {"\xED", "\xFD"},
      {"\xE5\xE5", "\xFB\xF9"},
      {"(", ")"},
      {"(\xC8)", ")\x92("},
      {"\xC8\xA1", "\x93,"},                     // 0xA1 counts as joined, then becomes a comma
      {"a1\xC1", "a1\xC1"},
      {"\xC2\xC2", "\x8D\x90"},
  };
  for (const auto& c : cases) {
    Bytes got = shapeWord(c.in);
    EXPECT_EQ(got, c.out) << "in " << ::testing::PrintToString(c.in);
  }
}

TEST(Shaping, StickableIndex) {
  // Only index 1 of this pair gives 1. Index 0, the end index 2 and the other pair give 0.
  EXPECT_EQ(utlIsFromIndexStickable("\x93\x92", 0), 0);
  EXPECT_EQ(utlIsFromIndexStickable("\x93\x92", 1), 1);
  EXPECT_EQ(utlIsFromIndexStickable("\x93\x92", 2), 0);
  EXPECT_EQ(utlIsFromIndexStickable("\x92\x92", 1), 0);
}

TEST(Shaping, JoiningAgreesWithFriBidi) {
  // Real words; the joining of every letter to the next one must match
  // FriBidi's Arabic joining, and the four-form letters their side to the
  // previous one as well.
  const char* words[] = {"پرداخت", "موفق", "بانک", "کارت", "مبلغ", "تراکنش", "شماره", "پایانه", "فروشگاه",
                         "سلام", "عبور", "معتبر", "بعد", "تعداد", "پیغام", "صادرات", "رسید", "مشتری",
                         "ملت", "تجارت", "گردشگری", "مهر", "بغل", "سپه", "آینده", "نبض"};
  for (const char* w : words) {
    Bytes cp = toCp1256(w);
    ASSERT_FALSE(cp.empty()) << w;
    Bytes shaped = shapeWord(cp);
    // Shaping keeps one byte per letter, so byte i of the shaped word lines up with FriBidi's code
    // point i; the next length check holds that line-up.
    ASSERT_EQ(shaped.size(), cp.size()) << w;

    FriBidiChar u[64];
    FriBidiStrIndex len = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, w, static_cast<FriBidiStrIndex>(std::strlen(w)), u);
    ASSERT_EQ(static_cast<size_t>(len), cp.size());
    std::vector<FriBidiCharType> types(len);
    std::vector<FriBidiBracketType> brackets(len);
    std::vector<FriBidiLevel> levels(len);
    std::vector<FriBidiArabicProp> props(len);
    fribidi_get_bidi_types(u, len, types.data());
    fribidi_get_bracket_types(u, len, types.data(), brackets.data());
    // The paragraph is set right-to-left, and fribidi_join_arabic needs the embedding levels to
    // fill props with each letter's joins.
    FriBidiParType base = FRIBIDI_PAR_RTL;
    ASSERT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()), 0);
    fribidi_get_joining_types(u, len, props.data());
    fribidi_join_arabic(types.data(), len, levels.data(), props.data());

    for (FriBidiStrIndex i = 0; i < len; ++i) {
      uint8_t code = static_cast<uint8_t>(shaped[static_cast<size_t>(i)]);
      // In this right-to-left text, joins-left is taken as joining the next letter and joins-right
      // as joining the previous one.
      bool joinsNext = FRIBIDI_JOINS_LEFT(props[i]) != 0;
      bool joinsPrev = FRIBIDI_JOINS_RIGHT(props[i]) != 0;
      // The last letter has no next one, so only the letters before it are checked for a forward
      // join.
      if (i + 1 < len) {
        EXPECT_EQ(isJoiningCode(code), joinsNext) << w << " letter " << i;
      }
      uint8_t letter = static_cast<uint8_t>(cp[static_cast<size_t>(i)]);
      if (letter == 0xDA || letter == 0xDB) {  // ain and ghain have all four forms
        bool shapePrev = code == 0xE2 || code == 0xE3 || code == 0xE6 || code == 0xE7;
        EXPECT_EQ(shapePrev, joinsPrev) << w << " letter " << i;
      }
      // A final yeh is checked only for its join to the previous letter.
      if (letter == 0xED && i + 1 == len) {
        EXPECT_EQ(code == 0xFC, joinsPrev) << w;
      }
      if (letter == 0xC7 && i > 0) {
        EXPECT_EQ(code == 0x91, joinsPrev) << w;
      }
    }
  }
}

TEST(Shaping, ShapeThenReverseRoundTrip) {
  // Every letter that has its own code on both sides comes back unchanged.
  const Bytes letters = "\xC7\xC8\x81\xCA\xCB\xCC\x8D\xCD\xCE\xCF\xD0\xD1\xD2\x8E\xD3\xD4\xD5\xD6\xD8\xD9"
                        "\xDA\xDB\xDD\xDE\x98\x90\xE1\xE3\xE4\xE5\xE6\xED\xC6";
  std::vector<Bytes> words;
  // Each pair a, b gives the word aba, so every letter is tried at the start, middle and end
  // beside every other. 33 letters make 1089 words.
  for (char a : letters)
    for (char b : letters) words.push_back(Bytes{a, b, a});
  words.push_back("\xE1\xC7\xD3\xE1\xC7\xE3");  // lam-alef at the start and inside
  words.push_back("(\xC8)");
  for (const auto& w : words) {
    char buf[64];
    std::strcpy(buf, w.c_str());
    utlReplaceWordRealChars(buf);
    // Reversal works in place and returns the buffer itself on success.
    ASSERT_EQ(utlReplaceWordToAnsiChars(buf, 0, sizeof buf), buf);
    EXPECT_EQ(Bytes(buf), w) << ::testing::PrintToString(w);
  }
}

TEST(Shaping, ReverseConversion) {
  struct Case {
    Bytes in;
    int flag;
    Bytes out;
  } cases[] = {
      {"\xF2", 0, "\xE1\xC7"}, {"\x8B", 1, ""},      {"\x8B", 0, "\xDC"}, {"\x81\x82", 0, "12"},
      {"()", 0, ")("},         {"\xDF\xEE", 0, "\x98\x98"}, {"\x8A\x8F\xB5\xFF", 0, "\x8A\x8F\xB5\xFF"},
      {"a\xF2\x8B" "b", 1, "a\xE1\xC7" "b"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.in.c_str());
    // The flag changes the result for "\x8B": with 1 it is dropped, with 0 it becomes "\xDC".
    ASSERT_EQ(utlReplaceWordToAnsiChars(buf, static_cast<unsigned char>(c.flag), sizeof buf), buf);
    EXPECT_EQ(Bytes(buf), c.out) << ::testing::PrintToString(c.in);
  }
  char tight[3] = "\xF2\xF2";  // would grow to four bytes
  EXPECT_EQ(utlReplaceWordToAnsiChars(tight, 0, sizeof tight), nullptr);
  EXPECT_EQ(Bytes(tight), "\xF2\xF2");
  std::vector<char> big(4096, 0);
  std::memset(big.data(), '\xF2', 1024);  // 2048 bytes of result: over the bound
  EXPECT_EQ(utlReplaceWordToAnsiChars(big.data(), 0, big.size()), nullptr);
  big[1023] = 0;  // 2046 bytes: fits
  EXPECT_EQ(utlReplaceWordToAnsiChars(big.data(), 0, big.size()), big.data());
  EXPECT_EQ(std::strlen(big.data()), 2046u);
}

TEST(Shaping, Lines) {
  char line[64] = "\xC8\xC8 \xE1\xC7";
  // Each word is shaped on its own, and the line gets one blank added at its end.
  ASSERT_EQ(utllCnvCharMap(line, sizeof line), 0);
  EXPECT_EQ(Bytes(line), "\x93\x92 \xF2 ");
  char spaces[64] = "\xC8  \xC8";
  ASSERT_EQ(utllCnvCharMap(spaces, sizeof spaces), 0);
  EXPECT_EQ(Bytes(spaces), "\x92  \x92 ");  // runs of spaces survive
  char tight[4] = "\xC8\xC8\xC8";            // the trailing space would not fit
  EXPECT_EQ(utllCnvCharMap(tight, sizeof tight), -1);
  EXPECT_EQ(Bytes(tight), "\xC8\xC8\xC8");
  std::string fifty(50, 'a');
  std::vector<char> buf(fifty.begin(), fifty.end());
  buf.resize(128, 0);
  EXPECT_EQ(utllCnvCharMap(buf.data(), buf.size()), 0);  // 51 with its space
  std::string longer(51, 'a');
  std::vector<char> buf2(longer.begin(), longer.end());
  buf2.resize(128, 0);
  // 51 letters plus the added blank exceed the line bound, so -1 comes back and the text stays as
  // it was.
  EXPECT_EQ(utllCnvCharMap(buf2.data(), buf2.size()), -1);
  EXPECT_EQ(std::string(buf2.data()), longer);

  // word holds kShapeLineMax characters and the NUL. A longer word is cut to that length, but the
  // returned position still moves past all of it.
  char word[kShapeLineMax + 1];
  // The return is the word's end index plus one: "ab" ends at 2, giving 3, and "cd" ends at 5,
  // giving 6; the 200-character word gives 201.
  EXPECT_EQ(utlFindNextWord("ab cd", 0, word), 3);
  EXPECT_STREQ(word, "ab");
  EXPECT_EQ(utlFindNextWord("ab cd", 3, word), 6);
  EXPECT_STREQ(word, "cd");
  std::string huge(200, 'x');
  EXPECT_EQ(utlFindNextWord(huge.c_str(), 0, word), 201);
  EXPECT_EQ(std::strlen(word), size_t{kShapeLineMax});
}

TEST(LatinRuns, ReverseRunsEndingInAMark) {
  struct Case {
    Bytes in, out;
  } cases[] = {
      {"12/", "/21"},
      {"12", "12"},
      {"\xC7 12/ \xC8", "\xC7 /21 \xC8"},
      {"/12", "/12"},         // the walk starts at the first letter or digit
      {"ab-cd:", ":dc-ba"},
      {"\xC7\xC8", "\xC7\xC8"},
      {"1.5, x", ",5.1 x"},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in.c_str());
    // A run of letters and digits that ends in a mark is reversed along with the mark. A run
    // without a mark, such as "12", stays as it is.
    utlDisplayNumbersAndEnglishCorrect(buf);
    EXPECT_EQ(Bytes(buf), c.out) << ::testing::PrintToString(c.in);
  }
  // This run is one character over kLatinRunMax and ends in '/', so it would be reversed if it
  // fit.
  std::string run(kLatinRunMax + 1, '1');
  run.back() = '/';
  std::string copy = run;
  utlDisplayNumbersAndEnglishCorrect(&copy[0]);
  EXPECT_EQ(copy, run);  // longer than the work area: left alone
}

TEST(SmallHelpers, SpecialCharsAndExtracts) {
  for (int c = 0; c < 256; ++c) {
    // utlIsSpecialChar is 1 for printable ASCII above the blank, except letters, digits, the
    // apostrophe and the backslash. The blank itself is not special here.
    bool printableMark = c > 0x20 && c < 0x7F && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                                   (c >= 'A' && c <= 'Z') || c == '\'' || c == '\\');
    EXPECT_EQ(utlIsSpecialChar(static_cast<unsigned char>(c)), printableMark ? 1 : 0) << c;
  }
  char out[8];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(utlExtractSubStringBeforeChar("abc=def", '=', out, sizeof out), 1);
  EXPECT_STREQ(out, "abc");
  // An 11-character prefix going into an 8-byte buffer is cut to 7 characters and still counts as
  // found.
  EXPECT_EQ(utlExtractSubStringBeforeChar("abcdefghijk=1", '=', out, sizeof out), 1);
  EXPECT_STREQ(out, "abcdefg");
  std::memset(out, 'x', sizeof out);
  // Without the separator the result is 0 and an empty output.
  EXPECT_EQ(utlExtractSubStringBeforeChar("abc", '=', out, sizeof out), 0);
  EXPECT_EQ(out[0], 0);

  // The counter is static so the capture-less lambda can reach it.
  static int saves;
  saves = 0;
  utlSetMerchantSaveHook([] { return ++saves; });
  char after[10];
  EXPECT_EQ(utlExtractSubStringAfterChar("id=1234567890123", '=', after), 1);
  EXPECT_STREQ(after, "123456789");
  EXPECT_EQ(utlExtractSubStringAfterChar("id=12", '=', after), 2);
  EXPECT_STREQ(after, "12");
  EXPECT_EQ(utlExtractSubStringAfterChar("id12", '=', after), 0);
  // The three extractions ran the save hook twice.
  EXPECT_EQ(saves, 2);
  utlSetMerchantSaveHook(nullptr);
}
