// Platform paths mapped under the simulator's terminal root.
#include "libc_path.h"

#include <cstring>

#include "sim/sim.h"

extern "C" char* PlatHostPath(const char* platform_path, char* buf, unsigned int size) {
  if (!platform_path || !buf || size == 0) return nullptr;
  // "" is a path that climbs out of the root or the working folder.
  const std::string host = sim::resolve(platform_path);
  if (host.empty() || host.size() >= size) return nullptr;
  std::memcpy(buf, host.c_str(), host.size() + 1);
  return buf;
}
