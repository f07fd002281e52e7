// Windows-1256 <-> UTF-8 on arbitrary bytes: every Windows-1256 text must come
// back unchanged through UTF-8, and the UTF-8 readers must stay in bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "cp1256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<char> utf8(size * 3 + 1);
  int n = Cp1256BytesToUtf8(data, size, utf8.data(), utf8.size());
  if (n < 0) std::abort();
  std::vector<uint8_t> back(size + 1);
  int m = Utf8ToCp1256(utf8.data(), static_cast<size_t>(n), back.data(), back.size(), 0);
  if (m != static_cast<int>(size) || std::memcmp(back.data(), data, size) != 0) std::abort();

  // The same bytes read as UTF-8.
  std::vector<uint8_t> out(size + 1);
  Utf8ToCp1256(reinterpret_cast<const char*>(data), size, out.data(), out.size(), 1);
  int len = -1;
  convert_Utf8ToCp1256(data, static_cast<int>(size), out.data(), &len);
  if (len < 0 || static_cast<size_t>(len) > size) std::abort();
  mapUTF8ToPersianString(data, static_cast<int>(size), out.data());
  if (std::strlen(reinterpret_cast<char*>(out.data())) > size) std::abort();
  return 0;
}
