// The GPRS data link of the device API over the MID wireless module.
#include <cstdint>

#include "dmg_net.h"
#include "dmg_net_link.h"
#include "dmg_ui_hooks.h"
#include "osal.h"
#include "wireless.h"
#include "sys.h"
#include "ui.h"

namespace {
constexpr uint32_t kNoticeMs = 5000;
// Shares timer number 4 with the Wi-Fi join wait.
constexpr uint8_t kTimerGprs = 4;
constexpr uint16_t kGprsWaitUnits = 600;  // 100 ms units: 60 s
}  // namespace

namespace dmg::net {

// Polls WlPppCheck with no time limit. A result of 0 ends the wait, and 1 shows the search notice
// only the first time. A negative code restarts the module, and any other code is polled again at
// once.
int gprs_wait(const char* apn, const char* sim_pin) {
  bool shown = false;
  for (;;) {
    const int r = WlPppCheck();
    if (r == 0) return 0;
    if (r == 1) {
      if (!shown) dmgUi_Show(DMG_UI_GPRS_SEARCH, 0, kNoticeMs);
      shown = true;
    } else if (r < 0) {
      // A restart that ends with a nonzero code, including the module state it reports last, ends
      // the wait with that code.
      const int s = dmgNet_InitGPRSModule(apn, sim_pin);
      if (s != 0) return s;
      dmgUi_Show(DMG_UI_GPRS_SEARCH, 0, kNoticeMs);
    }
  }
}

}  // namespace dmg::net

extern "C" {

int dmgNet_CheckConnStatus(void) {
  switch (WlPppCheck()) {
    case 0: return 0;
    case 1: return 1;
    default: return 2;
  }
}

// When the PPP link is already up this returns 0 without touching the module. WlInit codes -208
// and -209 become 2 and 1, and any other failure becomes 3.
int dmgNet_InitWirelessModule(const char* sim_pin) {
  if (WlPppCheck() == 0) return 0;
  switch (WlInit(sim_pin)) {
    case 0: return 0;
    case -208: return 2;
    case -209: return 1;
    default: return 3;
  }
}

int dmgNet_InitGPRSModule(const char* apn, const char* sim_pin) {
  // The application takes the module's lock here and keeps it.
  (void)OsWlCheck();
  (void)OsWlUnLock();
  (void)OsWlLock();
  (void)OsWlLogout();
  while (OsWlCheck() == 2) OsSleep(100);
  int r = WlSelSim(0);
  if (r == 0) r = WlInit(sim_pin);
  if (r == 0) r = WlPppLogin(apn, "", "", 1, 60000, 3600);
  if (r != 0) return r;
  // Waits up to 60 s for the link and stops early once it is up. Running out is not reported as
  // such: the caller gets OsWlCheck's code either way.
  TimerSet(kTimerGprs, kGprsWaitUnits);
  while (TimerCheck(kTimerGprs) != 0) {
    if (WlPppCheck() == 0) {
      dmgNet_DisplaySignal();
      break;
    }
  }
  return OsWlCheck();
}

void dmgNet_DisplaySignal(void) {
  uint8_t level = 0;
  if (WlGetSignal(&level) != 0) level = 0;
  ScrSetIcon(2, level);
}

}  // extern "C"
