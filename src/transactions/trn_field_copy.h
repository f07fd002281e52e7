// Helpers of the transaction-file modules (C++ only): bounded copies between
// fixed text fields and whole-record reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trnfiles {

// Copies the text of `src` (which need not be terminated within its array)
// into `dst`, cut to leave room for the terminating zero; the rest of `dst`
// is left as it was (records are zeroed before they are filled).
template <size_t N, size_t M>
void copyField(char (&dst)[N], const char (&src)[M]) {
  const size_t n = strnlen(src, M < N - 1 ? M : N - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}
// The same from a terminated text.
template <size_t N>
void copyText(char (&dst)[N], const char* src) {
  const size_t n = src ? strnlen(src, N - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

enum class ReadResult { Ok, Absent, Failed };
// Zeroes `out` and reads up to `size` bytes of the file from offset 0.
// Absent for a missing or empty file; a shorter file reads as Ok.
ReadResult readWholeRecord(const char* name, void* out, uint32_t size);

}  // namespace trnfiles

#include <string>

#include "cfg_records.h"
#include "codepage.h"
#include "formatting.h"
#include "strhelp.h"

namespace trnfiles {

// A fixed field as a string (it need not be terminated within its array).
template <size_t N>
std::string fieldText(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

inline std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The shop name of the live merchant record in Windows-1256, in the order
// it is drawn and printed.
inline std::string shopName(const std::string& hexText) {
  char shop[kIranSystemMaxOut + 1] = {};
  const std::string hex = trimmed(hexText);
  ConvertIranSystem(hex.c_str(), shop);
  strReverse(shop);
  strTrimSpace(shop);
  return shop;
}
inline std::string shopName() { return shopName(fieldText(sGVar.merchant.szShopNameHex)); }

// The masked form of a card number held in a fixed field: a clear number is
// masked, an already masked one kept.
template <size_t N, size_t M>
void maskedPan(char (&dst)[N], const char (&pan)[M]) {
  const std::string clear = fieldText(pan);
  if (clear.find('*') != std::string::npos) {
    copyText(dst, clear.c_str());
    return;
  }
  char masked[13] = {};
  FormatCardPAN(clear.c_str(), masked);
  copyText(dst, masked);
}

}  // namespace trnfiles
