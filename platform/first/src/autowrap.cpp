// Wrapping text into lines of a given width in dots.
#include "autowrap.h"

#include <cstring>
#include <string>

#include "osal.h"

namespace {
// Length of the UTF-8 sequence that begins at `p` (1 for a stray byte).
size_t char_len(const char* p, size_t left) {
  unsigned char b = static_cast<unsigned char>(*p);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  return n <= left ? n : 1;
}
}  // namespace

extern "C" int AutoWrap(const char* text, int width, AutoWrapWidthFn measure, AutoWrapPrintFn print) {
  if (!text || !measure || !print || width < 1) return OS_ERR_PARAM;
  size_t len = std::strlen(text);
  size_t start = 0;
  int lines = 0;
  while (start < len) {
    // Blanks at a line's start are not printed.
    while (start < len && text[start] == ' ') ++start;
    if (start >= len) break;
    const char* line = text + start;
    size_t left = len - start;
    size_t fit = 0;        // bytes that fit
    size_t last_break = 0; // bytes up to the last blank that fits
    while (fit < left) {
      size_t next = fit + char_len(line + fit, left - fit);
      if (measure(line, static_cast<int>(next)) > width) break;
      fit = next;
      if (line[fit - 1] == ' ') last_break = fit;
    }
    size_t take = fit;
    // Break after the last blank that fits, unless the line ends at a word's end.
    if (fit < left && line[fit] != ' ' && last_break > 0) take = last_break;
    if (take == 0) take = char_len(line, left);           // one character too wide: alone
    std::string piece(line, take);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    print(piece.c_str());
    ++lines;
    start += take;
  }
  return lines;
}
