// Sync and reboot as the device layer calls them, recorded instead of done.
#include "libc_power.h"

#include <cerrno>

#include "sim/sim.h"

extern "C" void PlatSync(void) { sim::record("sync"); }

extern "C" int PlatReboot(int cmd) {
  SIM_FAULT_RETURN("reboot");
  if (cmd == PLAT_REBOOT_CMD_RESTART) {
    sim::record("reboot", "restart");
    sim::power::restart_if_enabled();
    return 0;
  }
  if (cmd == static_cast<int>(PLAT_REBOOT_CMD_POWER_OFF)) {
    sim::record("poweroff", "power-off");
    return 0;
  }
  errno = EINVAL;
  return -1;
}
