// Status-bar icons of the Ethernet link and the mobile signal. Failed status
// queries show level 0.
#include "ui_icons.h"

#include "cfg_records.h"
#include "ui_device.h"

namespace {

constexpr unsigned char kIconSignal = 2;
constexpr unsigned char kIconEthernet = 13;

bool hostLinkOn(uint8_t medium) {
  return sGVar.tranConn.link.head.byMedium == medium || sGVar.tmsConn.link.head.byMedium == medium;
}

}  // namespace

extern "C" void EthernetDispSignal(void) {
  if (!hostLinkOn(CONN_LAN)) return;
  ScrSetIcon(kIconEthernet, dmgCheckSigEthernet() == 0 ? 1 : 0);
}

extern "C" void DispSignal(void) {
  if (!hostLinkOn(CONN_GPRS)) return;
  uint8_t level = 0;
  if (WlGetSignal(&level) != 0) level = 0;
  ScrSetIcon(kIconSignal, level);
}
