// Memory and string helpers of the ISO 8583 message library.
#include "dlstr.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// Space and the control characters 9-13 (tab, line feed, vertical tab, form feed, carriage
// return).
bool isWs(char c) { return c == ' ' || (c >= 9 && c <= 13); }
const char* orEmpty(const char* s) { return s ? s : kDL_STR_EmptyStr; }
// The cast keeps bytes above 0x7F in the range toupper accepts.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
}  // namespace

extern "C" {

const char kDL_STR_EmptyStr[] = "";

// *out is cleared before any check so callers see NULL on every failure; count 0 succeeds with
// NULL, a product above SIZE_MAX is refused, and size 0 is taken as one byte per item.
int DL_MEM_callocWithInit(size_t count, size_t size, void** out) {
  if (!out) return kDL_ERR_INPUT;
  *out = nullptr;
  if (count == 0) return kDL_OK;
  if (size != 0 && count > SIZE_MAX / size) return kDL_ERR_MEMORY;
  void* p = std::calloc(count, size ? size : 1);
  if (!p) return kDL_ERR_MEMORY;
  *out = p;
  return kDL_OK;
}

// A zeroed block; size 0 still gets one byte.
int DL_MEM_malloc(size_t size, void** out) { return DL_MEM_callocWithInit(1, size, out); }

// Returns its argument, or the shared empty string for NULL; no environment is read.
const char* DL_STR_GetEnv(const char* text) { return orEmpty(text); }

int DL_STR_StrLen(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

int DL_STR_StrLenExWS(const char* text) {
  int n = 0;
  for (const char* p = orEmpty(text); *p; ++p)
    if (!isWs(*p)) ++n;
  return n;
}

// Stops at the first difference or at a NUL both texts share; bytes compare unsigned, so 0xE0
// sorts after 'z'. A negative limit compares nothing and gives 0.
int DL_STR_StrNCmp(const char* a, const char* b, int ignoreCase, int limit) {
  a = orEmpty(a);
  b = orEmpty(b);
  for (int i = 0; i <= limit; ++i) {
    char x = ignoreCase ? up(a[i]) : a[i];
    char y = ignoreCase ? up(b[i]) : b[i];
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    if (!x) break;
  }
  return 0;
}

int DL_STR_StrCmp(const char* a, const char* b, int ignoreCase) {
  // INT32_MAX - 1 lets i reach INT32_MAX and end the loop instead of overflowing.
  return DL_STR_StrNCmp(a, b, ignoreCase, INT32_MAX - 1);
}

char* DL_STR_StrCpy(char* out, const char* src, size_t max) {
  src = orEmpty(src);
  size_t n = 0;
  while (n < max && src[n]) {
    out[n] = src[n];
    ++n;
  }
  out[n] = '\0';
  return out;
}

// A len of SIZE_MAX is refused because len + 1 would wrap to 0. The copy stops at a NUL and the
// zeroed block supplies the terminator.
int DL_STR_StrNDup(const char* text, size_t len, char** out) {
  if (!out) return kDL_ERR_INPUT;
  *out = nullptr;
  if (!text) return kDL_ERR_INPUT;
  void* p;
  if (len == SIZE_MAX || DL_MEM_callocWithInit(len + 1, 1, &p) != kDL_OK) return kDL_ERR_MEMORY;
  char* s = static_cast<char*>(p);
  for (size_t i = 0; i < len && text[i]; ++i) s[i] = text[i];
  *out = s;
  return kDL_OK;
}

int DL_STR_StrDup(const char* text, char** out) {
  if (!text) {
    if (out) *out = nullptr;
    return kDL_ERR_INPUT;
  }
  return DL_STR_StrNDup(text, std::strlen(text), out);
}

// NULL parts count as empty; the zeroed extra byte terminates the result.
int DL_STR_StrCat(const char* a, const char* b, char** out) {
  if (!out) return kDL_ERR_INPUT;
  a = orEmpty(a);
  b = orEmpty(b);
  size_t la = std::strlen(a), lb = std::strlen(b);
  void* p;
  if (DL_MEM_callocWithInit(la + lb + 1, 1, &p) != kDL_OK) {
    *out = nullptr;
    return kDL_ERR_MEMORY;
  }
  std::memcpy(p, a, la);
  std::memcpy(static_cast<char*>(p) + la, b, lb);
  *out = static_cast<char*>(p);
  return kDL_OK;
}

// memmove because the ranges overlap; a c of NUL removes nothing.
void DL_STR_LTrim(char* text, char c) {
  if (!text) return;
  size_t lead = 0;
  while (text[lead] && text[lead] == c) ++lead;
  std::memmove(text, text + lead, std::strlen(text + lead) + 1);
}

// Returns the length before trimming: "ab  " with ' ' becomes "ab" and returns 4.
int DL_STR_RTrim(char* text, char c) {
  if (!text) return 0;
  int len = static_cast<int>(std::strlen(text));
  int end = len;
  while (end > 0 && text[end - 1] == c) --end;
  text[end] = '\0';
  return len;
}

void DL_STR_ToUpper(char* text) {
  for (; text && *text; ++text) *text = up(*text);
}

const char* DL_STR_SkipWS(const char* text) {
  text = orEmpty(text);
  while (*text && isWs(*text)) ++text;
  return text;
}

// An empty text counts as numeric; NULL does not.
int DL_STR_IsNumeric(const char* text) {
  if (!text) return 0;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return 0;
  return 1;
}

// -1 turns a length bound off, and a NULL `allowed` lets any character pass.
int DL_STR_Validate(const char* text, int minLen, int maxLen, const char* allowed) {
  if (!text) return 0;
  int len = static_cast<int>(std::strlen(text));
  if (minLen != -1 && len < minLen) return 0;
  if (maxLen != -1 && len > maxLen) return 0;
  if (allowed)
    for (const char* p = text; *p; ++p)
      if (!std::strchr(allowed, *p)) return 0;
  return 1;
}

int DL_STR_Contains(const char* text, const char* chars) {
  if (!text || !chars) return 0;
  for (; *text; ++text)
    if (std::strchr(chars, *text)) return 1;
  return 0;
}

// n counts both quotes plus two bytes for each quote or backslash to escape: a"b quoted with '"'
// needs 6 bytes, written as "a\"b" with its quotes.
int DL_STR_EncapsulateStr(const char* text, char quote, char** out) {
  if (!out) return kDL_ERR_INPUT;
  text = orEmpty(text);
  size_t n = 2;
  for (const char* p = text; *p; ++p) n += (*p == quote || *p == '\\') ? 2 : 1;
  void* mem;
  if (DL_MEM_callocWithInit(n + 1, 1, &mem) != kDL_OK) {
    *out = nullptr;
    return kDL_ERR_MEMORY;
  }
  char* s = static_cast<char*>(mem);
  size_t o = 0;
  s[o++] = quote;
  for (const char* p = text; *p; ++p) {
    if (*p == quote || *p == '\\') s[o++] = '\\';
    s[o++] = *p;
  }
  s[o++] = quote;
  *out = s;
  return kDL_OK;
}

// *end stays at text on failure. The scan skips each backslash with its next character, so an
// escaped quote does not close the text: "a\"b"x gives a"b with *end at x.
int DL_STR_GetEncapsulatedStr(const char* text, char quote, char** out, const char** end) {
  if (out) *out = nullptr;
  if (end) *end = text;
  if (!text || !out || text[0] != quote) return kDL_ERR_INPUT;
  const char* p = text + 1;
  while (*p && *p != quote) {
    if (*p == '\\') {
      if (!p[1]) return kDL_ERR_INPUT;  // backslash as the last character
      p += 2;
    } else {
      ++p;
    }
  }
  if (*p != quote) return kDL_ERR_INPUT;
  int rc = DL_STR_StrNDup(text + 1, static_cast<size_t>(p - text - 1), out);
  if (rc != kDL_OK) return rc;
  unescape_string('\\', *out);
  if (end) *end = p + 1;
  return kDL_OK;
}

// out holds max + 1 bytes.
const char* DL_STR_ReadToBuffer(const char* text, const char* allowed, int max, char* out) {
  text = orEmpty(text);
  allowed = orEmpty(allowed);
  int n = 0;
  while (n < max && text[n] && std::strchr(allowed, text[n])) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  return text + n;
}

void unescape_string(char /*escape*/, char* text) {
  if (!text) return;
  char* w = text;
  for (const char* r = text; *r; ++r) {
    // A backslash is dropped and the next character kept, even if that is a backslash; a backslash
    // at the very end ends the text.
    if (*r == '\\' && !*++r) break;
    *w++ = *r;
  }
  *w = '\0';
}

}  // extern "C"
