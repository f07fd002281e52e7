/*
 * Wraps fsync and fdatasync so each call first appends the path its descriptor names to a shared,
 * mutex-guarded list, which taken() hands over and empties; when failFolderFlushes has set a
 * nonzero error, fsync of a folder returns -1 with that errno instead of flushing.
 */
#include "sync_trace.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {
std::mutex g_mutex;
std::vector<synctrace::Sync> g_syncs;
std::atomic<int> g_folder_error{0};

void record(int fd, bool data_only) {
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink does not end the text with a NUL, so n gives its length; on failure the path is
  // recorded empty.
  const ssize_t n = readlink(link, path, sizeof path - 1);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_syncs.push_back({n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(), data_only});
}
bool isFolder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

namespace synctrace {
void failFolderFlushes(int error) { g_folder_error = error; }

std::vector<Sync> taken() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<Sync> out;
  out.swap(g_syncs);
  return out;
}
}  // namespace synctrace

extern "C" {
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __wrap_fsync(int fd) {
  record(fd, false);
  // The error is read once, so the test and errno use the same value.
  if (const int e = g_folder_error; e != 0 && isFolder(fd)) {
    errno = e;
    return -1;
  }
  return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
  record(fd, true);
  return __real_fdatasync(fd);
}
}
