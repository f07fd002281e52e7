// Working directory as a platform path.
#include "libc_proc.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "osal.h"
#include "sim/sim.h"

namespace {
// Returns "" when the path cannot be resolved.
std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}
}  // namespace

extern "C" char* PlatGetCwd(char* buf, unsigned int size) {
  if (!buf || size == 0) return nullptr;
  std::string cwd = real(".");
  std::string root = real(sim::root());
  std::string platform;
  // The working folder maps to a platform path only when it lies strictly below the root: with
  // root /tmp/r, cwd /tmp/r/data/app gives "/data/app". The '/' test rejects /tmp/rx, and the root
  // itself falls back.
  if (!cwd.empty() && !root.empty() && cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
      cwd[root.size()] == '/') {
    platform = cwd.substr(root.size());
  } else {
    char value[OS_PROP_VALUE_MAX];
    platform = OsRegGetValue("sim.app.dir", value) > 0 ? value : "/data/app/POSVANE";
  }
  // Returns nullptr when the path and its NUL don't fit.
  if (platform.size() >= size) return nullptr;
  std::memcpy(buf, platform.c_str(), platform.size() + 1);
  return buf;
}
