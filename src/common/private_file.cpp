#include "private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// The open file step of this thread: its depth and the folders it owes a
// flush.
struct Step {
  int depth = 0;
  std::vector<std::string> folders;
};
thread_local Step t_step;

std::string FolderOf(const char* path) {
  const std::string p(path);
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

void FlushFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void FlushNotedFolders() {
  std::vector<std::string> folders;
  folders.swap(t_step.folders);
  for (const std::string& dir : folders) FlushFolder(dir);
}

}  // namespace

extern "C" FILE* OpenPrivateFile(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  const bool plus = mode[1] == '+' || (mode[1] && mode[2] == '+');
  int flags;
  switch (mode[0]) {
    case 'w': flags = O_CREAT | O_TRUNC | (plus ? O_RDWR : O_WRONLY); break;
    case 'a': flags = O_CREAT | O_APPEND | (plus ? O_RDWR : O_WRONLY); break;
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    default: errno = EINVAL; return nullptr;
  }
  const int fd = ::open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

extern "C" void SyncParentFolder(const char* path) {
  if (!path) return;
  std::string dir = FolderOf(path);
  if (t_step.depth == 0) {
    FlushFolder(dir);
  } else if (std::find(t_step.folders.begin(), t_step.folders.end(), dir) == t_step.folders.end()) {
    t_step.folders.push_back(std::move(dir));
  }
}

extern "C" void FileStepBegin(void) { ++t_step.depth; }

extern "C" void FileStepEnd(void) {
  if (t_step.depth == 0) return;
  if (--t_step.depth == 0) FlushNotedFolders();
}

extern "C" int SyncFileData(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  FlushNotedFolders();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = ::fdatasync(fd);
  const int e = errno;
  ::close(fd);
  errno = e;
  return r;
}

extern "C" int WriteFileWhole(const char* path, const void* data, size_t size) {
  if (!path || !*path || (!data && size > 0)) {
    errno = EINVAL;
    return -1;
  }
  const std::string tmp = std::string(path) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const auto* p = static_cast<const unsigned char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      size -= static_cast<size_t>(n);
    } else if (n == 0) {
      errno = EIO;
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return -1;
  }
  SyncParentFolder(path);
  return 0;
}
