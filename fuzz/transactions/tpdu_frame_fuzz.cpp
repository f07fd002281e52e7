// A reply frame from the switch as the exchange reads it: length prefix,
// TPDU head, message. Whatever is taken as whole must really be whole, and
// matching it to a request must be safe whatever fields it carries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "iso_msg_layer.h"
#include "trn_engine.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > TRN_REPLY_MAX) return 0;
  DL_ISO8583_MSG msg;
  Check(smlCostructIsoMsg(1987, &msg) == 1);
  if (trnUnpackReplyFrame(data, static_cast<unsigned int>(size), &msg) == 1) {
    Check(size >= TRN_FRAME_HEAD && static_cast<size_t>(data[0] << 8 | data[1]) == size - 2);
    TrnFieldImage sent;
    std::memset(&sent, 0, sizeof sent);
    std::memcpy(sent.szMti, "0200", 5);
    std::memcpy(sent.szField11, "000123", 7);
    std::memcpy(sent.szField41, "12345678", 9);
    (void)trnReplyMatchesRequest(&msg, &sent);
  }
  smlDisposeIsoMsg(&msg);
  return 0;
}
