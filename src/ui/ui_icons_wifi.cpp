// Status-bar icon of the Wi-Fi level (0 to 3; 0 when the query fails).
#include "ui_device.h"
#include "ui_icons.h"

extern "C" void WifiDispSignal(void) {
  constexpr unsigned char kIconWifi = 12;
  int level = dmgCheckSigWifi();
  ScrSetIcon(kIconWifi, static_cast<unsigned char>(level < 0 ? 0 : level));
}
