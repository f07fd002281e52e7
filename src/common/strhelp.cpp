// Padding, trimming, searching and replacing of NUL-terminated texts.
#include "strhelp.h"

#include <cstring>
#include <string>

namespace {

void leftPad(char* text, uint16_t width, char fill) {
  size_t len = std::strlen(text);
  // Nothing changes for a width of 0, a width above kUtlLeftPadMax, or a text already that wide or
  // wider, so the caller's buffer only has to hold width + 1 bytes when padding happens.
  if (width == 0 || width > kUtlLeftPadMax || len >= width) return;
  size_t add = width - len;
  // The text and its NUL move right by the missing count first, then the freed front is filled:
  // "42" at width 5 with '0' becomes "00042".
  std::memmove(text + add, text, len + 1);
  std::memset(text, fill, add);
}

void rightPad(char* text, uint16_t width, char fill) {
  size_t len = std::strlen(text);
  // The same limits apply as for the left pad, with the wider kUtlRightPadMax bound.
  if (width == 0 || width > kUtlRightPadMax || len >= width) return;
  std::memset(text + len, fill, width - len);
  // memset does not terminate, so the NUL is written at width: "AB" at width 4 with blanks becomes
  // "AB  ".
  text[width] = '\0';
}

// Removes up to `most` leading and `most` trailing blanks.
void trimBlanks(char* text, size_t most) {
  size_t len = std::strlen(text);
  size_t lead = 0;
  while (lead < len && lead < most && text[lead] == ' ') ++lead;
  // The trailing blanks are counted from the end but never go past the leading ones, so a text of
  // only blanks (up to `most`) ends up empty. Example: "  ab " gives lead 2 and end 4, so the
  // result is "ab".
  size_t end = len;
  while (end > lead && len - end < most && text[end - 1] == ' ') --end;
  std::memmove(text, text + lead, end - lead);
  text[end - lead] = '\0';
}

}  // namespace

extern "C" {

void utlPadWithZero(char* text, uint16_t width) { leftPad(text, width, '0'); }
void utlPadWithSpace(char* text, uint16_t width) { leftPad(text, width, ' '); }
void utlRightPadZero(char* text, uint16_t width) { rightPad(text, width, '0'); }
void utlRightPadSpace(char* text, uint16_t width) { rightPad(text, width, ' '); }

void strTrimLeft(char* text, char c) {
  size_t len = std::strlen(text);
  if (len > kUtlTrimMax) return;
  size_t lead = 0;
  while (lead < len && text[lead] == c) ++lead;
  // The NUL moves with the text, which is why the count is len - lead + 1.
  std::memmove(text, text + lead, len - lead + 1);
}

void strTrimRight(char* text, char c) {
  size_t len = std::strlen(text);
  if (len > kUtlTrimMax) return;
  while (len > 0 && text[len - 1] == c) --len;
  text[len] = '\0';
}

void strTrimSpace(char* text) {
  strTrimLeft(text, ' ');
  strTrimRight(text, ' ');
}

int peTrimString(char* text) {
  size_t len = std::strlen(text);
  if (len == 0 || len > kUtlPeTrimMax) return -1;
  trimBlanks(text, 48);
  return 0;
}

void utlTrimString(char* text) {
  if (std::strlen(text) > kUtlTrimMax) return;
  trimBlanks(text, 48);
}

int utlAlignString(int mode, uint16_t width, char* text, size_t cap) {
  if (width == 0) return 0;
  size_t len = std::strlen(text);
  // Only the last (len mod width) characters are kept. Example: "ABCDEFG" at width 5 gives r = 2,
  // so mode 0 gives "FG   " and mode 1 gives "   FG". When r is 0, which includes an empty text,
  // the text is left as it was.
  size_t r = len % width;
  if (r == 0) return 0;
  std::string out;
  if (mode == 0) {
    out.assign(text + len - r, r);
    out.append(width - r, ' ');
  } else if (mode == 1) {
    out.assign(width - r, ' ');
    out.append(text + len - r, r);
  } else if (mode == 2) {
    // Mode 2 puts width/2 - r/2 blanks before the whole text. Example: width 5 and r 2 give 2 - 1
    // = 1 blank before "ABCDEFG".
    out.assign(width / 2 - r / 2, ' ');
    out.append(text, len);
  } else {
    return 0;
  }
  // The result is built in a std::string and copied back only when it and its NUL fit in cap, so a
  // result that is too long leaves the text untouched.
  if (out.size() + 1 > cap) return -1;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return 0;
}

void utlMakeUpperStr(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

int utlISAllIsNumber(const char* text) {
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return 0;
  return 1;
}

void utlGetNumber(const char* text, char* out) {
  int n = 0;
  // Any non-digit is skipped, and copying stops after kUtlDigitsMax digits, so `out` needs room
  // for that many digits plus the NUL.
  for (; *text && n < kUtlDigitsMax; ++text)
    if (*text >= '0' && *text <= '9') out[n++] = *text;
  out[n] = '\0';
}

void RemovedotFromVersion(const char* version, uint32_t* value, char* out) {
  utlGetNumber(version, out);
  uint32_t v = 0;
  // The value is built from the kept digits, so "1.2.3" gives the digits "123" and the value 123.
  for (const char* p = out; *p; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
  if (value) *value = v;
}

char* utlMYstrstr(const char* text, const char* pattern) {
  if (!text || !pattern) return nullptr;
  return const_cast<char*>(std::strstr(text, pattern));
}

char* utlNstrstr(const char* text, const char* pattern, int n) {
  if (!text || !pattern || !*pattern || n < 1) return nullptr;
  size_t plen = std::strlen(pattern);
  const char* p = text;
  for (int i = 1;; ++i) {
    p = std::strstr(p, pattern);
    if (!p || i == n) return const_cast<char*>(p);
    // The search goes on past the whole match, so matches never overlap. In "aaa" the pattern "aa"
    // is found only once, and n = 2 returns NULL.
    p += plen;
  }
}

// The result is inverted: 0 means the pattern was found.
int isContain(const char* text, const char* pattern) { return utlMYstrstr(text, pattern) ? 0 : 1; }

char* strremove(char* text, const char* pattern) {
  size_t plen = std::strlen(pattern);
  if (plen == 0) return text;
  char* w = text;
  for (const char* r = text; *r;) {
    // The write pointer never gets ahead of the read pointer, so the bytes still to be compared
    // have not been overwritten yet. Example: removing "--" from "a--b--" gives "ab".
    if (std::strncmp(r, pattern, plen) == 0) {
      r += plen;
    } else {
      *w++ = *r++;
    }
  }
  *w = '\0';
  return text;
}

int ReplaceSubString(char* text, const char* pattern, const char* replacement, size_t cap) {
  size_t plen = std::strlen(pattern);
  if (plen == 0) return 0;
  std::string out;
  int count = 0;
  for (const char* r = text; *r;) {
    if (std::strncmp(r, pattern, plen) == 0) {
      out += replacement;
      r += plen;  // continue after the replaced occurrence
      ++count;
    } else {
      out += *r++;
    }
    // The length is checked as the result is built, so a runaway expansion stops early with -1 and
    // the text unchanged.
    if (out.size() > kUtlReplaceMax) return -1;
  }
  if (out.size() + 1 > cap) return -1;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return count;
}

uint16_t utl_str_split(const char* text, char sep, char* out, size_t cap) {
  if (cap == 0) return 0;
  size_t n = 0;
  // Copying stops at the separator, at the end of the text, at cap - 1 bytes, or at 0xFFFF bytes,
  // so the count always fits the uint16_t result.
  while (text[n] && text[n] != sep && n + 1 < cap && n < 0xFFFF) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  return static_cast<uint16_t>(n);
}

void utlShiftArrayLeft(char* text, int pos) {
  if (pos < 0) return;
  size_t len = std::strlen(text);
  if (static_cast<size_t>(pos) >= len) return;
  // The move copies len - pos bytes, which includes the NUL. Example: "abcd" with pos 1 moves "cd"
  // and the NUL, giving "acd".
  std::memmove(text + pos, text + pos + 1, len - static_cast<size_t>(pos));
}

}  // extern "C"
