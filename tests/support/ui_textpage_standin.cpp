// The toolkit's masked text page for test programs of the device API that do
// not link the toolkit: it records what was asked (simulator event "uitext")
// and cancels. Compiled into the test programs, never into a library.
#include <cstdio>

#include "dmg_ui_hooks.h"
#include "sim/sim.h"

extern "C" int uiKeyPadGetAlphabeticMasked(int32_t title_id, int32_t prompt_id, uint8_t, uint8_t, char*) {
  char detail[48];
  std::snprintf(detail, sizeof detail, "title=%d prompt=%d", static_cast<int>(title_id), static_cast<int>(prompt_id));
  sim::record("uitext", detail);
  return 2;
}
