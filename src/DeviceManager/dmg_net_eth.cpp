// Ethernet settings by DHCP, the Ethernet reachability check and the fitted
// network hardware of the device API.
#include <cstring>

#include "dmg_net.h"
#include "dmg_ui_hooks.h"
#include "netConfig.h"
#include "osal.h"

namespace {

constexpr uint32_t kNoticeMs = 5000;
constexpr int kDhcpChecks = 60;
constexpr unsigned kDhcpCheckMs = 100;
// A public resolver that answers pings: the Ethernet link counts as reaching
// the outside when it answers.
constexpr char kPingAddress[] = "8.8.8.8";
constexpr int kPingTimeoutMs = 3000;

void take_block(const NetIfConfig& block) {
  std::memcpy(&sGVar.tranConn.link.netIf, &block, sizeof block);
  std::memcpy(&sGVar.cashConn.netIf, &block, sizeof block);
}

// 1 when the property reads with a value other than "0".
int property_set_not_zero(const char* name) {
  char value[OS_PROP_VALUE_MAX] = {0};
  return OsRegGetValue(name, value) != 0 && std::strncmp(value, "0", 128) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int dmgNet_SaveTerminalEthernetConfig(void) {
  NetIfConfig block{};
  dmgUi_Show(DMG_UI_PLEASE_WAIT, 0, kNoticeMs);
  if (CheckEthStatus(0) != 0) return 0;
  DhcpStart();
  for (int i = 0; i < kDhcpChecks; ++i) {
    OsSleep(kDhcpCheckMs);
    if (DhcpCheck() == 0) {
      int32_t link = 0;
      EthGet(block.szIp, block.szMask, block.szGateway, block.szDns, &link);
      take_block(block);
      return 1;
    }
  }
  // No lease: the interface is set from the cleared block.
  if (EthSet(block.szIp, block.szMask, block.szGateway, nullptr) != 0) return 0;
  take_block(block);
  return 1;
}

int dmgCheckSigEthernet(void) {
  if (sGVar.tranConn.link.head.byMedium != CONN_LAN) return -1;
  return OsNetPing(kPingAddress, kPingTimeoutMs);
}

int dmgNet_IsGPRSSupported(void) { return property_set_not_zero("ro.fac.radio"); }
int dmgNet_IsHDLCSupported(void) { return property_set_not_zero("ro.fac.modem"); }
int dmgNet_IsEthernetSupported(void) { return property_set_not_zero("ro.fac.eth"); }

}  // extern "C"
