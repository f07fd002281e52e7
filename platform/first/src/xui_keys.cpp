// GUI stand-in: the key queue.
#include "osal.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "xui.h"

extern "C" int XuiHasKey(void) {
  SIM_FAULT_RETURN("XuiHasKey");
  return sim::keys::has() ? 1 : 0;
}

extern "C" int XuiGetKey(void) {
  SIM_FAULT_RETURN("XuiGetKey");
  if (!XuiIsOpen()) return OS_ERR_NOT_OPEN;
  int code;
  // Waits in slices so that closing the library ends the wait.
  while (XuiIsOpen()) {
    if (sim::keys::wait(&code, 200)) return code;
  }
  return OS_ERR_NOT_OPEN;
}

extern "C" void XuiClearKey(void) { sim::keys::clear(); }
