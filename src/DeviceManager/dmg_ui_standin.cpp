// Stand-ins for the toolkit's message box and masked text page, used until the
// toolkit is linked: they record what was asked and wait for nothing.
#include <cstdio>

#include "dmg_ui_hooks.h"
#include "sim/sim.h"

extern "C" {

__attribute__((weak)) int uiDisplayShowMessageWithID(int32_t id, uint8_t mode, uint32_t timeout_ms) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "id=%d mode=%u ms=%u", static_cast<int>(id), mode,
                static_cast<unsigned>(timeout_ms));
  sim::record("uimsg", detail);
  return 1;
}

__attribute__((weak)) int uiKeyPadGetAlphabeticMasked(int32_t title_id, int32_t prompt_id, uint8_t, uint8_t,
                                                      char*) {
  char detail[48];
  std::snprintf(detail, sizeof detail, "title=%d prompt=%d", static_cast<int>(title_id), static_cast<int>(prompt_id));
  sim::record("uitext", detail);
  return 2;
}

}  // extern "C"
