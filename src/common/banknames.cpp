// BIN to bank-name table; the names come from bank_names.def.in, turned into
// Windows-1256 by the build.
#include "banknames.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// One row per POSVANE_BANK entry of bank_names.def; the table is searched front to back, so the
// first row with a matching BIN wins.
struct BankRow {
  uint32_t bin;
  std::string_view name;
};

#define POSVANE_BANK(bin, name) {bin, name},
constexpr BankRow kBanks[] = {
#include "bank_names.def"
};
#undef POSVANE_BANK

// Checked at compile time so that every name plus the terminator written by mapBinToName fits in
// kBankNameMax + 1 bytes.
constexpr bool namesFit() {
  for (const auto& r : kBanks)
    if (r.name.size() > kBankNameMax) return false;
  return true;
}
static_assert(namesFit(), "a bank name is longer than callers' buffers");

}  // namespace

extern "C" {

int mapBinToName(const char* bin, char* name) {
  uint32_t v = 0;
  // At most six leading digits, stopping at the first other character: "6037x" gives 6037, and an
  // empty string gives 0.
  for (int i = 0; i < 6 && bin[i] >= '0' && bin[i] <= '9'; ++i)
    v = v * 10 + static_cast<uint32_t>(bin[i] - '0');
  for (const auto& r : kBanks) {
    if (r.bin == v) {
      std::memcpy(name, r.name.data(), r.name.size());
      name[r.name.size()] = '\0';
      return 1;
    }
  }
  return 0;
}

int getBankName(const char* pan, char* name) {
  char bin[7] = {0};
  // A PAN shorter than six characters leaves the rest of `bin` zero, so its digits alone are read.
  for (int i = 0; i < 6 && pan[i]; ++i) bin[i] = pan[i];
  return mapBinToName(bin, name);
}

}  // extern "C"
