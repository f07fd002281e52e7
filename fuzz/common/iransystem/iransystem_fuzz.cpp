// Iran System and legacy code-page converters on arbitrary text: they must
// stay within their output bounds whatever the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "shaping.h"

namespace {
constexpr uint8_t kCanary = 0xA5;

// A buffer of `size` bytes followed by a guard that no converter may touch.
struct Guarded {
  explicit Guarded(size_t size) : bytes(size + 64, kCanary), size(size) { std::memset(bytes.data(), 0, size); }
  char* data() { return reinterpret_cast<char*>(bytes.data()); }
  void check() const {
    for (size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != kCanary) std::abort();
  }
  std::vector<uint8_t> bytes;
  size_t size;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // a C text ends at its first NUL

  Guarded shop(kIranSystemMaxOut + 1);
  ConvertIranSystem(text.c_str(), shop.data());
  shop.check();
  if (std::strlen(shop.data()) > kIranSystemMaxOut) std::abort();

  Guarded plain(kIranSystemMaxOut + 1);
  convertUtf8(text.c_str(), plain.data());
  plain.check();

  Guarded kelvo(kKelvoMaxOut + 1);
  ConvertorKelvo(text.c_str(), kelvo.data());
  kelvo.check();

  Guarded field(kField61MaxDigits + 1);
  std::memcpy(field.data(), "old", 4);
  int rc = unicodeToAscci(text.c_str(), field.data());
  field.check();
  if (rc != 0 && std::strcmp(field.data(), "old") != 0) std::abort();  // a refusal keeps the old value

  std::vector<char> inPlace(text.begin(), text.end());
  inPlace.push_back('\0');
  ConvertIRSystem2_ISO8859(inPlace.data());
  if (std::strlen(inPlace.data()) != text.size()) std::abort();

  // Reverse conversion in a buffer just large enough for the text itself.
  Guarded rev(text.size() + 1);
  std::memcpy(rev.data(), text.c_str(), text.size() + 1);
  utlReplaceWordToAnsiChars(rev.data(), data[0 % (size ? size : 1)] & 1, rev.size);
  rev.check();

  // Shaping on the same text as a line.
  Guarded line(text.size() + 1);
  std::memcpy(line.data(), text.c_str(), text.size() + 1);
  utllCnvCharMap(line.data(), line.size);
  line.check();
  return 0;
}
