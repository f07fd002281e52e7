// Dial-up HDLC transaction link of the device API over the MID modem.
#include <cstdio>
#include <cstring>

#include "dmg_net.h"
#include "dmg_net_link.h"
#include "dmg_ui_hooks.h"
#include "modem.h"
#include "sys.h"

namespace {

constexpr uint32_t kNoticeMs = 5000;
constexpr uint16_t kAtTimeoutMs = 5000;
constexpr int kPreDialWaits = 5;
constexpr size_t kModemFrameSize = 2048;

// Speed code of the dial record by prefix kind: 1200, 2400 or 9600 bit/s
// synchronous; kind 1 and anything unknown take the first.
uint8_t speed_code(uint8_t prefix_kind) {
  switch (prefix_kind) {
    case 2: return 0x25;
    case 3: return 0x45;
    default: return 0x05;
  }
}

ModemDialPara dial_record() {
  const uint8_t bytes[10] = {0, 0, 20, 0, 70, 5, speed_code(sGVar.tranConn.link.byPrefixKind), 1, 6, 0};
  ModemDialPara p{};
  static_assert(sizeof p == sizeof bytes, "ten-byte dial record");
  std::memcpy(&p, bytes, sizeof bytes);
  return p;
}

void phone_number(char (&out)[sizeof(LinkBlock::szPhone) + 1]) {
  const auto& phone = sGVar.tranConn.link.szPhone;
  size_t n = strnlen(phone, sizeof phone);
  std::memcpy(out, phone, n);
  out[n] = '\0';
}

// The line's state on a call placed ahead: 0 up, else a connect code.
int wait_predialled() {
  int waits = 0;
  for (;;) {
    const int r = ModemCheck();
    switch (r) {
      case 0: return 0;
      case 10: continue;  // still dialling
      case 3: case 51: return DMG_NET_DIAL_BUSY;
      case 4: case 5: OnHook(); return DMG_NET_DIAL_NO_LINE;
      case 13: OnHook(); return DMG_NET_DIAL_HUNG_UP;
      default:
        if (waits == kPreDialWaits) return DMG_NET_FAILED;
        ++waits;
        DelayMs(1000);
    }
  }
}

}  // namespace

namespace dmg::net {

int dial_connect() {
  auto& link = sGVar.tranConn.link;
  if (link.dwPreDial != 0) {
    link.dwPreDial = 0;
    return wait_predialled();
  }
  char number[sizeof link.szPhone + 1];
  phone_number(number);
  ModemDialPara para = dial_record();
  OnHook();
  ModemExCommand("AT-STE=0", nullptr, 0, kAtTimeoutMs);
  hdlc_modem_ex_set();
  const int r = ModemDial(&para, number, 1);
  if (r == 3 || r == 51) return DMG_NET_DIAL_BUSY;
  if (r == 4 || r == 5) return DMG_NET_DIAL_NO_LINE;
  // The modem could not be opened: nothing is dialling.
  if (r == 255) return DMG_NET_FAILED;
  DelayMs(1000);
  if (r == 13) {
    OnHook();
    return DMG_NET_DIAL_HUNG_UP;
  }
  return 0;
}

int dial_send(const uint8_t* data, uint32_t length) {
  if (!data || length > 0xFFFF) return DMG_NET_FAILED;
  const auto n = static_cast<uint16_t>(length);
  int r = ModemTxd(data, n);
  if (r == 1) {
    ModemReset();
    DelayMs(1000);
    r = ModemTxd(data, n);
  }
  return r != 0 ? DMG_NET_FAILED : 1;
}

int dial_receive(uint8_t* buf, uint32_t max, uint32_t* length) {
  if (!buf || !length) return DMG_NET_FAILED;
  uint8_t frame[kModemFrameSize];
  uint16_t n = 0;
  int r;
  while ((r = ModemRxd(frame, &n)) == 12) {
  }
  // A frame that does not fit the caller's buffer is not cut short.
  if (r != 0 || n == 0 || n > max) return DMG_NET_FAILED;
  std::memcpy(buf, frame, n);
  *length = n;
  return 0;
}

}  // namespace dmg::net

extern "C" {

int hdlc_modem_ex_set(void) {
  char cmd[32];
  std::snprintf(cmd, sizeof cmd, "AT!4879=%x", 0x1d);
  const int a = ModemExCommand(cmd, nullptr, 0, kAtTimeoutMs);
  std::snprintf(cmd, sizeof cmd, "ATS91=%d", 10);
  const int b = ModemExCommand(cmd, nullptr, 0, kAtTimeoutMs);
  return a < 0 || b < 0 ? -1 : 0;
}

int dmgNet_StartPerDialing(void) {
  auto& link = sGVar.tranConn.link;
  // Only a dial-up line can be set up ahead; other media have nothing to do.
  if (link.head.byMedium != CONN_DIALUP) return 0;
  char number[sizeof link.szPhone + 1];
  phone_number(number);
  if (number[0] == '\0') {
    dmgUi_Show(DMG_UI_NO_OUTSIDE_LINE, 3, kNoticeMs);
    return DMG_NET_FAILED;
  }
  dmgUi_Show(DMG_UI_DIALLING, 0, kNoticeMs);
  if (link.dwPreDial != 0) return DMG_NET_FAILED;
  ModemDialPara para = dial_record();
  OnHook();
  hdlc_modem_ex_set();
  const int r = ModemDial(&para, number, 0);
  if (r == 0 || r == 6) {
    link.dwPreDial = 1;
    return 0;
  }
  return r;
}

}  // extern "C"
