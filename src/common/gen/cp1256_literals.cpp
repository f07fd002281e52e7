// Build-time generator: copies a source fragment and rewrites every
// double-quoted text from UTF-8 into Windows-1256 byte escapes, so Persian
// texts stay readable in the repository and reach the program in the code page
// its screen and printer paths expect. Farsi yeh and Persian digits, which the
// code page lacks, are folded to yeh and ASCII digits.
//   cp1256_literals INPUT OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cp1256.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ostringstream out;
  std::string name(argv[1]);
  out << "/* Generated from " << name.substr(name.find_last_of('/') + 1) << "; do not edit. */\n";
  bool quoted = false;
  int line = 1;
  for (size_t i = 0; i < src.size();) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    if (c == '\n') ++line;
    if (!quoted || c < 0x80) {
      if (quoted && c == '\\' && i + 1 < src.size()) {  // keep escapes as written
        out << src[i] << src[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (quoted && c == '\n') {
        std::fprintf(stderr, "%s:%d: unterminated text\n", argv[1], line);
        return 1;
      }
      out << src[i++];
      continue;
    }
    uint32_t cp = 0;
    int n = Utf8DecodeOne(reinterpret_cast<const uint8_t*>(src.data() + i), src.size() - i, &cp);
    int b = n > 0 ? Cp1256FromCodePoint(cp, 1) : -1;
    if (b < 0) {
      std::fprintf(stderr, "%s:%d: character U+%04X has no Windows-1256 code\n", argv[1], line,
                   static_cast<unsigned>(cp));
      return 1;
    }
    if (b >= '0' && b <= '9') {  // a folded Persian digit
      out << static_cast<char>(b);
      i += static_cast<size_t>(n);
      continue;
    }
    char esc[16];
    // Close and reopen the literal so a following hex digit is not swallowed.
    std::snprintf(esc, sizeof esc, "\\x%02X\"\"", static_cast<unsigned>(b));
    out << esc;
    i += static_cast<size_t>(n);
  }
  if (quoted) {
    std::fprintf(stderr, "%s: unterminated text at end\n", argv[1]);
    return 1;
  }
  std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
  o << out.str();
  return o ? 0 : 1;
}
