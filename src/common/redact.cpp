#include "redact.h"

#include <cctype>
#include <cstring>

extern "C" int RedactPan(const char* pan, char* out, size_t cap) {
  if (!out || cap == 0) return -1;
  size_t n = 0;
  if (pan)
    while (std::isdigit(static_cast<unsigned char>(pan[n]))) ++n;
  if (n + 1 > cap) return -1;
  for (size_t i = 0; i < n; ++i) {
    bool shown = n > 10 && (i < 6 || i >= n - 4);
    out[i] = shown ? pan[i] : '*';
  }
  out[n] = '\0';
  return static_cast<int>(n);
}
