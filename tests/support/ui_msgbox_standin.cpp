// The toolkit's message box for test programs of the device API that do not
// link the toolkit: it records what was asked (simulator event "uimsg") and
// waits for nothing. Compiled into the test programs, never into a library.
#include <cstdio>

#include "dmg_ui_hooks.h"
#include "sim/sim.h"

extern "C" int uiDisplayShowMessageWithID(int32_t id, uint8_t mode, uint32_t timeout_ms) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "id=%d mode=%u ms=%u", static_cast<int>(id), mode,
                static_cast<unsigned>(timeout_ms));
  sim::record("uimsg", detail);
  return 1;
}
