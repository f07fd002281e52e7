// Wi-Fi link screens of the connection settings: join through the device
// API's Wi-Fi page and report how it went.
#include "cfg_manual.h"
#include "dmg_wifi.h"
#include "ui_msg.h"

namespace {

constexpr uint32_t kBoxMs = 5000;

// Joined (540, no wait), joining failed (541) or no network found (542).
int report(int result) {
  static constexpr struct {
    int result;
    int32_t msg;
    uint8_t wait;
  } kOutcomes[] = {{0, UI_BOX_WIFI_CONNECTED, 0}, {8, UI_BOX_WIFI_CONNECT_FAILED, 2}, {7, UI_BOX_NO_NETWORK_FOUND, 2}};
  for (const auto& o : kOutcomes)
    if (o.result == result) uiDisplayShowMessageWithID(o.msg, o.wait, kBoxMs);
  return result;
}

}  // namespace

extern "C" {

int cfgManual_WifiLink(uint8_t search) { return report(dmgNet__WifiSetConnection(search)); }
int cfgManual_TmsWifiLink(uint8_t search) { return report(dmgNet__WifiSetTmsConnection(search)); }

}  // extern "C"
