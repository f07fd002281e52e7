// Descriptor waits on the sim clock.
#include "fd_wait.h"

#include <poll.h>

#include <algorithm>

#include "osal.h"
#include "sim/sim.h"

namespace first {

bool wait_readable(int fd, int timeout_ms, int virtual_poll_ms) {
  OS_TIMER t;
  OsTimerSet(&t, static_cast<unsigned>(std::max(timeout_ms, 0)));
  for (;;) {
    const bool virt = sim::clock::is_virtual();
    const unsigned left = OsTimerCheck(&t);
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, left == 0 ? 0 : virt ? virtual_poll_ms : static_cast<int>(left));
    if (r > 0) return true;
    // A real-time poll that timed out has waited all that was left; only an
    // interrupted one goes round again.
    if (left == 0 || (r == 0 && !virt)) return false;
    if (virt) OsSleep(std::min(left, 10u));
  }
}

}  // namespace first
