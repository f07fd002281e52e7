// Field 60 of a charge-voucher reply. The PIN pad holds a data key, so
// fields whose counts fit get deciphered; a field taken must give texts of
// exactly the counts' digits, and a field refused must leave the response
// untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dmg_ped.h"
#include "scratch_root.h"
#include "trn_private_fields.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

// The PIN pad gets a data key once.
void Prepare() {
  if (!fuzzroot::Prepare()) return;
  const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                           0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  Check(dmgPed_Inject3DesPlainKey(4, 1, key, nullptr) == 0);
}

bool Digits(const char* s, size_t n) {
  if (strnlen(s, n + 1) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  if (size > 999) return 0;
  TrnResponse resp;
  std::memset(&resp, 0, sizeof resp);
  if (UnpackField60ForCharge(data, static_cast<unsigned int>(size), &resp) == 1) {
    Check(Digits(resp.szChargeText1, resp.wChargeLen1));
    Check(Digits(resp.szChargeText2, resp.wChargeLen2));
  } else {
    TrnResponse zero;
    std::memset(&zero, 0, sizeof zero);
    Check(std::memcmp(&resp, &zero, sizeof resp) == 0);
  }
  return 0;
}
