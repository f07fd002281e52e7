// The wireless module's AT replies through every reader's parser. The reply
// sits in a buffer of the reply capacity, as the readers hold it; each
// parsed field must stay within its record field and keep its limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wireless.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A field of `cap` bytes holds at most `max` characters before a NUL, or is
// full when max == cap.
void field_ok(const char* f, size_t cap, size_t max) { check(strnlen(f, cap) <= max); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char reply[WL_AT_REPLY_SIZE] = {0};
  std::memcpy(reply, data, size < WL_AT_REPLY_SIZE - 1 ? size : WL_AT_REPLY_SIZE - 1);

  char imsi[21];
  if (get_cimi_info_from_str(reply, imsi) == 0) {
    check(std::strlen(imsi) <= 20);
    for (const char* p = imsi; *p; ++p) check(*p >= '0' && *p <= '9');
  }
  char iccid[26];
  if (get_useful_info_from_str(reply, "+CCID: ", iccid, 25, 26) == 0) field_ok(iccid, 26, 25);

  uint8_t csq;
  mid::wl_parse_csq(reply, &csq);
  int32_t reg;
  mid::wl_parse_cgreg(reply, &reg);

  WlModuleInfo info;
  std::memset(&info, 0, sizeof info);
  if (mid::wl_parse_cops(reply, info.oper_name) == 0) field_ok(info.oper_name, 32, 32);
  mid::wl_parse_ati(reply, &info);
  field_ok(info.manufacturer, 64, 64);
  field_ok(info.model, 64, 64);
  field_ok(info.revision, 64, 64);
  for (auto parse : {mid::wl_parse_mcell, mid::wl_parse_smond, mid::wl_parse_cced}) {
    std::memset(info.cell, 0, sizeof info.cell);
    parse(reply, &info);
    for (const auto& c : info.cell) {
      field_ok(c.mcc, 4, 3);
      field_ok(c.mnc, 4, 3);
      field_ok(c.lac, 6, 5);
      field_ok(c.cell_id, 6, 5);
      field_ok(c.bsic, 6, 5);
      field_ok(c.arfcn, 6, 5);
      field_ok(c.rxlev, 6, 5);
    }
  }
  return 0;
}
