// Power cuts at a chosen write, for tests of what survives one, and the
// restart a runner carries out.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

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

void restart_if_enabled() {
  const char *env = std::getenv("POSVANE_SIM_RESTART");
  if (env && std::strcmp(env, "exit") == 0) ::_exit(kRestartExit);
}

bool host_flush() {
  const char *env = std::getenv("POSVANE_SIM_NO_FLUSH");
  return !env || std::strcmp(env, "1") != 0;
}

}  // namespace power
}  // namespace sim
