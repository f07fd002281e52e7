// Control-socket command lines and the line wrapper on arbitrary text.
#include <cstdint>
#include <string>

#include "autowrap.h"
#include "sim/ctl.h"
#include "sim/screen.h"

namespace {
int measure(const char* text, int count) { return count * 7 % 50; }  // uneven widths
void print(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Commands that write files stay out: no screen is registered, so "snap" fails.
  sim::ctl::execute(text);
  sim::keys::clear();
  std::string line = text.substr(0, text.find('\0'));
  AutoWrap(line.c_str(), 1 + static_cast<int>(size % 60), measure, print);
  return 0;
}
