// Stands in for the toolkit in test programs of the device API that do not
// link it: registers a table of device hooks that records what was asked
// (simulator events "uimsg" and "uitext"), waits for nothing and cancels the
// key page. Compiled into the test programs, never into a library.
#include <cstdio>

#include "dmg_ui_standin.h"
#include "sim/sim.h"

namespace {

constexpr const char* kNotices[] = {"please-wait",   "gprs-search",       "dialling",         "no-outside-line",
                                    "wifi-searching", "wifi-no-network", "wifi-connecting", "wifi-connect-failed"};
static_assert(sizeof kNotices / sizeof kNotices[0] == DMG_UI_NOTICE_COUNT, "a name for every notice");

int askWifiKey(uint8_t minLen, uint8_t maxLen, char*) {
  char detail[48];
  std::snprintf(detail, sizeof detail, "wifi-key min=%u max=%u", minLen, maxLen);
  sim::record("uitext", detail);
  return 2;
}

constexpr DmgUiHooks kHooks = {dmgUiStandinShow, askWifiKey};
[[maybe_unused]] const bool kRegistered = (dmgUi_SetHooks(&kHooks), true);

}  // namespace

int dmgUiStandinShow(DmgUiNotice notice, uint8_t mode, uint32_t timeoutMs) {
  char detail[80];
  std::snprintf(detail, sizeof detail, "%s mode=%u ms=%u", notice < DMG_UI_NOTICE_COUNT ? kNotices[notice] : "?",
                mode, static_cast<unsigned>(timeoutMs));
  sim::record("uimsg", detail);
  return 1;
}
