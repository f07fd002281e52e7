// Unpacks arbitrary bytes as a 1987 and as a 1993 message. Whatever unpacks
// must pack again and unpack to the same values, and must dump safely.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dl_iso8583.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void RoundTrip(const DL_ISO8583_HANDLER& h, const uint8_t* data, size_t size) {
  DL_ISO8583_MSG msg;
  DL_ISO8583_MSG_Init(nullptr, 0, &msg);
  const DL_ERR err = DL_ISO8583_MSG_Unpack(&h, data, static_cast<DL_UINT32>(size), &msg);
  char dump[8192];
  DL_ISO8583_MSG_Dump(dump, sizeof dump, &h, &msg);
  if (err == kDL_ERR_NONE) {
    static uint8_t wire[70000];
    DL_UINT32 len = 0;
    Check(DL_ISO8583_MSG_Pack(&h, &msg, wire, sizeof wire, &len) == kDL_ERR_NONE);
    Check(len <= size);
    DL_ISO8583_MSG again;
    DL_ISO8583_MSG_Init(nullptr, 0, &again);
    Check(DL_ISO8583_MSG_Unpack(&h, wire, len, &again) == kDL_ERR_NONE);
    // The bitmap itself may shrink: an empty secondary bitmap is not re-sent.
    for (int f = 0; f <= kDL_ISO8583_MAX_FIELD_IDX; ++f) {
      if (f == 1) continue;
      const DL_ISO8583_MSG_FIELD &a = msg.field[f], &b = again.field[f];
      Check((a.ptr == nullptr) == (b.ptr == nullptr) && a.len == b.len);
      Check(a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0);
    }
    DL_ISO8583_MSG_Free(&again);
  }
  DL_ISO8583_MSG_Free(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535) return 0;
  DL_ISO8583_HANDLER h87, h93;
  DL_ISO8583_DEFS_1987_GetHandler(&h87);
  DL_ISO8583_DEFS_1993_GetHandler(&h93);
  RoundTrip(h87, data, size);
  RoundTrip(h93, data, size);
  return 0;
}
