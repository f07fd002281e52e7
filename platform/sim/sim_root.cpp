// Terminal root folder of the simulator.
#include "sim/sim.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {
std::mutex g_root_mutex;
std::string g_root_override;
}  // namespace

// set_root's override wins over POSVANE_SIM_ROOT, which wins over "."; the lock is held only while
// the override is read.
std::string root() {
  {
    std::lock_guard<std::mutex> lock(g_root_mutex);
    if (!g_root_override.empty()) return g_root_override;
  }
  const char* env = std::getenv("POSVANE_SIM_ROOT");
  if (env && *env) return env;
  return ".";
}

// An empty directory turns the override off again, because root() treats empty as unset.
void set_root(std::string_view dir) {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  g_root_override.assign(dir);
}

bool climbs_out(std::string_view path) {
  // Each '/'-separated component is checked, the last included, since start may equal the size.
  // "/a/../b" climbs out; "/a..b" does not.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string resolve(std::string_view platform_path) {
  if (climbs_out(platform_path)) return {};
  // A relative path comes back unchanged, not under the root. An absolute one is prefixed:
  // "/sim/x" with root "." gives "./sim/x".
  if (platform_path.empty() || platform_path.front() != '/') return std::string(platform_path);
  return root() + std::string(platform_path);
}

bool make_parent_dirs(const std::string& host_path) {
  // The search starts at index 1 so a leading '/' is not made. "./a/f" makes "." then "./a";
  // folders that already exist pass.
  for (size_t pos = host_path.find('/', 1); pos != std::string::npos; pos = host_path.find('/', pos + 1)) {
    std::string dir = host_path.substr(0, pos);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void sync_folder(const std::string& host_path) {
  if (!power::host_flush()) return;
  const size_t slash = host_path.rfind('/');
  // With no slash the folder is "."; a slash at index 0 means "/".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  // Syncing the folder makes a finished rename last across a power cut; POSVANE_SIM_NO_FLUSH=1
  // skips it.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool replace_file(const std::string& host_path, std::string_view bytes) {
  if (host_path.empty() || !make_parent_dirs(host_path)) return false;
  const std::string tmp = host_path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The O_CREAT mode applies only to a new file and is masked by umask; fchmod also resets a .tmp
  // left over from before.
  bool ok = ::fchmod(fd, 0600) == 0;
  // The first cut point leaves a half-written .tmp and the old target untouched.
  if (ok && power::cut_now()) {
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    power::cut();
  }
  // Short writes are resumed and EINTR retried; a write of 0 bytes counts as failure.
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && (!power::host_flush() || ::fsync(fd) == 0);
  // close runs even after a failed write, so the descriptor is never left open.
  ok = ::close(fd) == 0 && ok;
  // The second cut point comes once .tmp is complete and synced but not yet renamed.
  if (ok && power::cut_now()) power::cut();
  if (!ok || ::rename(tmp.c_str(), host_path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  sync_folder(host_path);
  return true;
}

}  // namespace sim
