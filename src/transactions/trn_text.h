// Fixed-size text helpers shared by the transaction modules: a bounded view
// of a NUL-terminated array and a bounded, zero-filled copy into one.
#pragma once
#include <cstring>
#include <string_view>

namespace trn {

inline std::string_view View(const char* s, size_t cap) { return std::string_view(s, strnlen(s, cap)); }
template <size_t N>
std::string_view View(const char (&s)[N]) {
  return View(s, N);
}

// Zero-fills dst and copies at most N - 1 characters of s.
template <size_t N>
void Put(char (&dst)[N], std::string_view s) {
  std::memset(dst, 0, N);
  if (!s.empty()) std::memcpy(dst, s.data(), s.size() < N - 1 ? s.size() : N - 1);
}

inline bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace trn
