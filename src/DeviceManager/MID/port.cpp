// Serial ports: each call is one platform call with its result mapped to
// the legacy code.
#include "port.h"

#include "mid_support.h"
#include "osal.h"

namespace {

// Channels PortOpen accepts; any other channel, 10 among them, gets 2 without a platform call.
constexpr uint8_t AvailablePort[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};

// Platform result to legacy code, e.g. -1004 becomes 5; PortRet hands map_code 255 as the code for
// results not listed here.
constexpr mid::CodePair PortRetTable[] = {
    {0, 0}, {-1006, 3}, {-1004, 5}, {-1005, 240}, {-1003, 254},
};

}  // namespace

extern "C" {

// Only negative results are logged, under the platform call's name.
int PortRet(const char* name, int platform_result) {
  if (platform_result < 0) MIDLOG(MID_ERR, "%s: %d", name, platform_result);
  return mid::map_code(PortRetTable, platform_result, 255);
}

int PortOpen(uint8_t channel, const char* attr) {
  for (uint8_t c : AvailablePort)
    if (c == channel) return PortRet("OsPortOpen", OsPortOpen(channel, attr));
  return 2;
}

// The platform's result is not looked at, so closing always reports 0.
int PortClose(uint8_t channel) {
  OsPortClose(channel);
  return 0;
}

int PortSend(uint8_t channel, uint8_t ch) { return PortRet("OsPortSend", OsPortSend(channel, &ch, 1)); }

int PortRecv(uint8_t channel, uint8_t* ch, uint32_t timeout_ms) {
  int r = OsPortRecv(channel, ch, 1, static_cast<int>(timeout_ms));
  if (r < 0) return PortRet("OsPortRecv", r);
  // A read that returns no byte gives 255, the same code as an unlisted failure; one received byte
  // gives 0.
  return r == 0 ? 255 : 0;
}

int PortReset(uint8_t channel) { return PortRet("OsPortReset", OsPortReset(channel)); }

int PortSends(uint8_t channel, const uint8_t* data, uint16_t len) {
  return PortRet("OsPortSend", OsPortSend(channel, data, len));
}

int PortTxPoolCheck(uint8_t channel) { return PortRet("PortTxPoolCheck", OsPortCheckTx(channel)); }

int PortRecvs(uint8_t channel, uint8_t* buf, uint16_t max_len, uint16_t timeout_ms) {
  // A non-negative r is the byte count, at most max_len; a platform -1004 comes back as -5.
  int r = OsPortRecv(channel, buf, max_len, timeout_ms);
  // A failure must not read as a byte count.
  if (r < 0) return -PortRet("OsPortRecv", r);
  return r;
}

// The arguments are ignored and 0 is returned.
int SetHeartBeat(int, int, int, uint16_t) { return 0; }

}  // extern "C"
