// Persian letter shaping between logical Windows-1256 words and the
// contextual forms of Iran System.
#include "shaping.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "strhelp.h"

namespace {

// Iran System codes of the forms that join the letter after them.
constexpr uint8_t kJoining[] = {0x93, 0x95, 0x97, 0x99, 0x9B, 0x9D, 0x9F, 0xA1, 0xA8, 0xAA,
                                0xAC, 0xAE, 0xAF, 0xE0, 0xE3, 0xE4, 0xE7, 0xE8, 0xEA, 0xEC,
                                0xEE, 0xF0, 0xF3, 0xF5, 0xF7, 0xFA, 0xFB, 0xFE};

// Letters that join the next one: their form by position and neighbours.
struct DualForms {
  // Windows-1256 byte of the letter, the index used by kDualRow.
  uint8_t in;
  uint8_t initial;      // joined, first in the word
  uint8_t medialAfter;  // joined, not first, after a joining form
  uint8_t medial;       // joined, not first, otherwise
  uint8_t finalAfter;   // not joined, last, after a joining form
  uint8_t isolated;     // not joined, otherwise
};
// Only the rows for 0xDA, 0xDB and 0xE5 give medialAfter a different value from medial. Only 0xDA,
// 0xDB and 0xEC give finalAfter a different value from isolated. If an in byte were repeated, the
// later row would win, since rowOf fills rows in order.
constexpr DualForms kDual[] = {
    {0xC8, 0x93, 0x93, 0x93, 0x92, 0x92}, {0x81, 0x95, 0x95, 0x95, 0x94, 0x94},
    {0xCA, 0x97, 0x97, 0x97, 0x96, 0x96}, {0xCB, 0x99, 0x99, 0x99, 0x98, 0x98},
    {0xCC, 0x9B, 0x9B, 0x9B, 0x9A, 0x9A}, {0x8D, 0x9D, 0x9D, 0x9D, 0x9C, 0x9C},
    {0xCD, 0x9F, 0x9F, 0x9F, 0x9E, 0x9E}, {0xCE, 0xA1, 0xA1, 0xA1, 0xA0, 0xA0},
    {0xD3, 0xA8, 0xA8, 0xA8, 0xA7, 0xA7}, {0xD4, 0xAA, 0xAA, 0xAA, 0xA9, 0xA9},
    {0xD5, 0xAC, 0xAC, 0xAC, 0xAB, 0xAB}, {0xD6, 0xAE, 0xAE, 0xAE, 0xAD, 0xAD},
    {0xDA, 0xE4, 0xE3, 0xE4, 0xE2, 0xE1}, {0xDB, 0xE8, 0xE7, 0xE8, 0xE6, 0xE5},
    {0xDD, 0xEA, 0xEA, 0xEA, 0xE9, 0xE9}, {0xDE, 0xEC, 0xEC, 0xEC, 0xEB, 0xEB},
    {0x98, 0xEE, 0xEE, 0xEE, 0xED, 0xED}, {0xDF, 0xEE, 0xEE, 0xEE, 0xED, 0xED},
    {0x90, 0xF0, 0xF0, 0xF0, 0xEF, 0xEF}, {0xE1, 0xF3, 0xF3, 0xF3, 0xF1, 0xF1},
    {0xE3, 0xF5, 0xF5, 0xF5, 0xF4, 0xF4}, {0xE4, 0xF7, 0xF7, 0xF7, 0xF6, 0xF6},
    {0xE5, 0xFB, 0xFA, 0xFB, 0xF9, 0xF9}, {0xEC, 0xFE, 0xFE, 0xFE, 0xFC, 0xFD},
    {0xED, 0xFE, 0xFE, 0xFE, 0xFC, 0xFD},
};

// Letters that never join the next one: their form by position alone.
struct RightForms {
  // first is used at index 0, after when the previous byte is a joining form, and other otherwise;
  // only the first two rows differ by position.
  uint8_t in, first, after, other;
};
constexpr RightForms kRight[] = {
    {0xC7, 0x90, 0x91, 0x90}, {0xC2, 0x8D, 0x91, 0x90}, {0xC6, 0x8E, 0x8E, 0x8E}, {0xCF, 0xA2, 0xA2, 0xA2},
    {0xD0, 0xA3, 0xA3, 0xA3}, {0xD1, 0xA4, 0xA4, 0xA4}, {0xD2, 0xA5, 0xA5, 0xA5}, {0x8E, 0xA6, 0xA6, 0xA6},
    {0xD8, 0xAF, 0xAF, 0xAF}, {0xD9, 0xE0, 0xE0, 0xE0}, {0xE6, 0xF8, 0xF8, 0xF8},
};

// kLamAlef is the single byte that replaces a lam followed by an alef.
constexpr uint8_t kAlef = 0xC7, kLam = 0xE1, kLamAlef = 0xF2;

// Iran System to Windows-1256 of utlReplaceWordToAnsiChars: 0 marks the
// two-byte lam-alef, every unlisted byte maps to itself.
constexpr std::array<uint8_t, 256> makeReverse() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  t['('] = ')';
  t[')'] = '(';
  // Maps 0x80-0x89 onto '0'-'9', so 0x85 gives 0x35.
  for (int c = 0x80; c <= 0x89; ++c) t[c] = static_cast<uint8_t>(c - 0x50);
  struct R {
    uint8_t first, last, out;
  };
  // Each row maps the closed range first..last to one byte, overwriting the identity entries. The
  // row for 0xF2 gives 0, but utlReplaceWordToAnsiChars expands that byte itself before consulting
  // the table.
  constexpr R r[] = {
      {0x8B, 0x8B, 0xDC}, {0x8C, 0x8C, 0xBF}, {0x8D, 0x8D, 0xC2}, {0x8E, 0x8E, 0xC6}, {0x90, 0x91, 0xC7},
      {0x92, 0x93, 0xC8}, {0x94, 0x95, 0x81}, {0x96, 0x97, 0xCA}, {0x98, 0x99, 0xCB}, {0x9A, 0x9B, 0xCC},
      {0x9C, 0x9D, 0x8D}, {0x9E, 0x9F, 0xCD}, {0xA0, 0xA1, 0xCE}, {0xA2, 0xA2, 0xCF}, {0xA3, 0xA3, 0xD0},
      {0xA4, 0xA4, 0xD1}, {0xA5, 0xA5, 0xD2}, {0xA6, 0xA6, 0x8E}, {0xA7, 0xA8, 0xD3}, {0xA9, 0xAA, 0xD4},
      {0xAB, 0xAC, 0xD5}, {0xAD, 0xAE, 0xD6}, {0xAF, 0xAF, 0xD8}, {0xDF, 0xDF, 0x98}, {0xED, 0xEE, 0x98},
      {0xE0, 0xE0, 0xD9}, {0xE1, 0xE4, 0xDA}, {0xE5, 0xE8, 0xDB}, {0xE9, 0xEA, 0xDD}, {0xEB, 0xEC, 0xDE},
      {0xEF, 0xF0, 0x90}, {0xF1, 0xF1, 0xE1}, {0xF3, 0xF3, 0xE1}, {0xF4, 0xF5, 0xE3}, {0xF6, 0xF7, 0xE4},
      {0xF8, 0xF8, 0xE6}, {0xF9, 0xFB, 0xE5}, {0xFC, 0xFE, 0xED}, {0xF2, 0xF2, 0x00},
  };
  for (const auto& x : r)
    for (int c = x.first; c <= x.last; ++c) t[c] = x.out;
  return t;
}
constexpr std::array<uint8_t, 256> kReverse = makeReverse();

bool isAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The c != 0 test is needed because strchr matches the terminating NUL when given 0.
bool inLatinRun(unsigned char c) { return isAlnum(c) || (c != 0 && std::strchr(",./-:*", c) != nullptr); }

// The tables above indexed by byte: 1 + the row of the byte, 0 when absent.
template <typename Row, size_t N, typename Key>
constexpr std::array<uint8_t, 256> rowOf(const Row (&rows)[N], Key key) {
  std::array<uint8_t, 256> t{};
  // Stores i + 1 so that 0 can mean absent; a table therefore holds at most 255 rows.
  for (size_t i = 0; i < N; ++i) t[key(rows[i])] = static_cast<uint8_t>(i + 1);
  return t;
}
constexpr auto kJoiningRow = rowOf(kJoining, [](uint8_t c) { return c; });
constexpr auto kDualRow = rowOf(kDual, [](const DualForms& f) { return f.in; });
constexpr auto kRightRow = rowOf(kRight, [](const RightForms& f) { return f.in; });

bool isJoiningCode(uint8_t c) { return kJoiningRow[c] != 0; }

// Set by utlSetMerchantSaveHook and read without a lock.
UtlMerchantSaveHook g_merchantSave = nullptr;

}  // namespace

extern "C" {

int utlIsFromIndexStickable(const char* word, int index) {
  int len = static_cast<int>(std::strlen(word));
  // Index 0 has no previous byte, so only 1..len-1 can give 1.
  if (index < 1 || index >= len) return 0;
  return isJoiningCode(static_cast<uint8_t>(word[index - 1])) ? 1 : 0;
}

void utlReplaceWordRealChars(char* word) {
  int len = static_cast<int>(std::strlen(word));
  for (int i = 0; i < len; ++i) {
    uint8_t c = static_cast<uint8_t>(word[i]);
    // The next byte counts as a letter to join when it is 0x7E or higher; spaces and ASCII never
    // join.
    bool joined = i + 1 < len && static_cast<uint8_t>(word[i + 1]) >= 0x7E;
    // word[i-1] has already been rewritten in this loop, so this tests the previous letter's
    // output form against kJoining.
    bool after = i >= 1 && isJoiningCode(static_cast<uint8_t>(word[i - 1]));  // utlIsFromIndexStickable
    // A one-letter word is never "last", so it always takes isolated.
    bool last = i == len - 1 && len > 1;
    uint8_t out = c;
    if (kDualRow[c]) {
      const DualForms* d = &kDual[kDualRow[c] - 1];
      // Only at index 0: lam, alef, X becomes kLamAlef followed by X, which is shaped next at
      // index 1.
      if (joined && i == 0 && c == kLam && static_cast<uint8_t>(word[1]) == kAlef) {
        out = kLamAlef;
        utlShiftArrayLeft(word, 1);  // the alef is part of the ligature
        // len drops by one with the word, keeping the loop bound and the last test in step with
        // it.
        --len;
      } else if (joined) {
        out = i == 0 ? d->initial : (after ? d->medialAfter : d->medial);
      } else {
        out = last && after ? d->finalAfter : d->isolated;
      }
    } else if (kRightRow[c]) {
      const RightForms* r = &kRight[kRightRow[c] - 1];
      out = i == 0 ? r->first : (after ? r->after : r->other);
    } else if (c == '(') {
      out = ')';
    } else if (c == ')') {
      out = '(';
    } else if (c == 0xA1) {
      out = ',';
    }
    word[i] = static_cast<char>(out);
  }
}

// Copies at most kShapeLineMax bytes and drops the rest while still scanning past them. The result
// is the index after the space, which is one past the NUL at the text's end; word needs
// kShapeLineMax + 1 bytes.
int utlFindNextWord(const char* text, int start, char* word) {
  int i = start, n = 0;
  while (text[i] && text[i] != ' ') {
    if (n < kShapeLineMax) word[n++] = text[i];
    ++i;
  }
  word[n] = '\0';
  return i + 1;
}

int utllCnvCharMap(char* line, size_t cap) {
  int len = static_cast<int>(std::strlen(line));
  // Room for a full line plus one more word and its space before the check.
  char result[2 * kShapeLineMax + 2];
  size_t used = 0;
  char word[kShapeLineMax + 1];
  for (int idx = 0; idx < len;) {
    int next = utlFindNextWord(line, idx, word);
    // A word longer than kShapeLineMax fails the whole line rather than being shaped as a
    // truncated copy.
    if (next - 1 - idx > kShapeLineMax) return -1;
    idx = next;
    utlReplaceWordRealChars(word);
    const size_t n = std::strlen(word);
    std::memcpy(result + used, word, n);
    used += n;
    // Each word, the last included, gets a trailing space, so "ab cd" becomes six bytes before the
    // NUL; a double space adds an empty word and one space.
    result[used++] = ' ';
    if (used > kShapeLineMax) return -1;
  }
  // The line is rewritten only on success; on -1 it is left unchanged.
  if (used + 1 > cap) return -1;
  std::memcpy(line, result, used);
  line[used] = '\0';
  return 0;
}

char* utlReplaceWordToAnsiChars(char* text, unsigned char flag, size_t cap) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // With flag nonzero a 0x8B byte is dropped instead of being mapped through kReverse.
    if (*p == 0x8B && flag) continue;
    if (*p == kLamAlef) {
      // One byte becomes two here, so the output can be longer than the input; that is why it is
      // built in a string and checked against cap.
      out += static_cast<char>(kLam);
      out += static_cast<char>(kAlef);
    } else {
      out += static_cast<char>(kReverse[*p]);
    }
    // Checked after every byte, so an overlong text stops early.
    if (out.size() > kAnsiTextMax) return nullptr;
  }
  if (out.size() + 1 > cap) return nullptr;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return text;
}

void utlDisplayNumbersAndEnglishCorrect(char* text) {
  size_t len = std::strlen(text);
  size_t i = 0;
  while (i < len && !isAlnum(static_cast<unsigned char>(text[i]))) ++i;
  while (i < len) {
    if (!inLatinRun(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < len && inLatinRun(static_cast<unsigned char>(text[j]))) ++j;
    // Only runs of at most kLatinRunMax bytes that end in one of ",./-:*" are reversed: "12/"
    // becomes "/21", while "12/05" ends in a digit and stays.
    if (j - i <= kLatinRunMax && !isAlnum(static_cast<unsigned char>(text[j - 1])))
      std::reverse(text + i, text + j);
    i = j;
  }
}

int utlIsSpecialChar(unsigned char c) {
  // ASCII punctuation apart from the apostrophe (0x27) and the backslash (0x5C).
  return ((c >= 0x21 && c <= 0x26) || (c >= 0x28 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || c == 0x5B ||
          (c >= 0x5D && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
             ? 1
             : 0;
}

int utlExtractSubStringBeforeChar(const char* text, char c, char* out, size_t cap) {
  if (cap == 0) return 0;
  // Clears at most four bytes, so out reads as an empty string when c is not found.
  std::memset(out, 0, std::min<size_t>(4, cap));
  const char* hit = std::strchr(text, c);
  if (!hit || c == '\0') return 0;
  // The copy is cut to cap - 1 bytes: "ab=cd" split at '=' with cap 2 gives "a".
  size_t n = std::min<size_t>(static_cast<size_t>(hit - text), cap - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return 1;
}

int utlExtractSubStringAfterChar(const char* text, char c, char* out) {
  // out needs at least ten bytes: up to nine characters after c, then a NUL.
  std::memset(out, 0, 4);
  const char* hit = std::strchr(text, c);
  if (!hit || c == '\0') return 0;
  size_t n = 0;
  for (const char* p = hit + 1; n < 9 && p[n]; ++n) out[n] = p[n];
  out[n] = '\0';
  // Even after a successful copy the result is the hook's, or 0 when no hook is set.
  return g_merchantSave ? g_merchantSave() : 0;
}

void utlSetMerchantSaveHook(UtlMerchantSaveHook hook) { g_merchantSave = hook; }

}  // extern "C"
