// Power cuts at a chosen write, for tests of what survives one.
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "sim/sim.h"

namespace sim {
namespace power {
namespace {
std::atomic<long> g_writes{0};
}  // namespace

bool cut_now() {
  const char *env = std::getenv("POSVANE_SIM_POWER_CUT");
  if (!env || !*env) return false;
  long at = std::strtol(env, nullptr, 10);
  return at > 0 && ++g_writes == at;
}

void cut() { ::_exit(kCutExit); }

}  // namespace power
}  // namespace sim
