#include "redact.h"

#include <algorithm>
#include <cctype>
#include <cstring>

extern "C" int RedactPan(const char* pan, char* out, size_t cap) {
  if (!out || cap == 0) return -1;
  size_t n = 0;
  if (pan)
    while (std::isdigit(static_cast<unsigned char>(pan[n]))) ++n;
  if (n + 1 > cap) return -1;
  // At most the first six and the last four digits show, and never more
  // than half of them: the last four come first, the head gets the rest of
  // the half. A number of ten digits or fewer shows none.
  size_t half = n / 2;
  size_t tail = n > 10 ? std::min<size_t>(4, half) : 0;
  size_t head = n > 10 ? std::min<size_t>(6, half - tail) : 0;
  for (size_t i = 0; i < n; ++i) {
    bool shown = i < head || i >= n - tail;
    out[i] = shown ? pan[i] : '*';
  }
  out[n] = '\0';
  return static_cast<int>(n);
}
