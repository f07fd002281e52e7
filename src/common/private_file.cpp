/*
 * Creates and replaces files with mode 0600, and makes renames durable by flushing the folder that
 * holds them. RenameDurably and CommitTempFile end in SyncParentFolder. SyncParentFolder flushes
 * the folder at once or, while a file step is open on this thread, notes it in the thread-local
 * t_step. FileStepEnd then flushes each noted folder once, when the outermost step closes.
 * SyncFileData flushes the noted folders before the file's data, and a deferred flush that fails
 * stays in t_step.failed until FileStepEnd reports it. WriteFileWhole writes a ".tmp" sibling and
 * hands it to CommitTempFile, which flushes, closes and renames it.
 */
#include "private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// The open file step of this thread: its depth, the folders it owes a
// flush, and the error of the first folder flush that failed in it.
struct Step {
  // Counts nested FileStepBegin calls; 0 means no step is open, so folder flushes happen at once.
  int depth = 0;
  // Kept free of duplicates by SyncParentFolder and flushed in the order first noted.
  std::vector<std::string> folders;
  // Set by FlushNotedFolders only while depth > 0, and cleared by FileStepEnd after it reports the
  // value.
  int failed = 0;
};
thread_local Step t_step;

std::string FolderOf(const char* path) {
  const std::string p(path);
  const size_t slash = p.rfind('/');
  // For example "a/b.txt" gives "a", "/x" gives "/", and "x" with no slash gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

// 0, or -1 with errno set when the folder cannot be opened or flushed.
int FlushFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = ::fsync(fd);
  // Saved because close may overwrite errno before the caller reads it.
  const int e = errno;
  ::close(fd);
  errno = e;
  return r == 0 ? 0 : -1;
}

// Flushes every folder noted; -1 with the first error when one failed, which
// the step then also reports at its end.
int FlushNotedFolders() {
  std::vector<std::string> folders;
  // Swapping empties the list before flushing, so a folder whose flush fails is not retried and
  // later notes start afresh.
  folders.swap(t_step.folders);
  int first = 0;
  for (const std::string& dir : folders)
    if (FlushFolder(dir) != 0 && first == 0) first = errno;
  if (first == 0) return 0;
  // Inside a step the failure is kept, so the outermost FileStepEnd still reports it even when the
  // caller of SyncFileData ignores its -1.
  if (t_step.depth > 0 && t_step.failed == 0) t_step.failed = first;
  errno = first;
  return -1;
}

}  // namespace

extern "C" FILE* OpenPrivateFile(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // The '+' may be the second character ("r+") or the third ("wb+"); mode[1] is tested first so a
  // one-character mode is not read past its NUL.
  const bool plus = mode[1] == '+' || (mode[1] && mode[2] == '+');
  int flags;
  switch (mode[0]) {
    case 'w': flags = O_CREAT | O_TRUNC | (plus ? O_RDWR : O_WRONLY); break;
    case 'a': flags = O_CREAT | O_APPEND | (plus ? O_RDWR : O_WRONLY); break;
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    default: errno = EINVAL; return nullptr;
  }
  // Mode 0600 is used only when O_CREAT makes a new file; an existing file keeps its mode.
  const int fd = ::open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // When fdopen fails no FILE owns the descriptor, so it is closed here.
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

extern "C" int SyncParentFolder(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  std::string dir = FolderOf(path);
  // With no step open the folder is flushed now and its result returned.
  if (t_step.depth == 0) return FlushFolder(dir);
  if (std::find(t_step.folders.begin(), t_step.folders.end(), dir) == t_step.folders.end())
    t_step.folders.push_back(std::move(dir));
  return 0;
}

extern "C" void FileStepBegin(void) { ++t_step.depth; }

extern "C" int FileStepEnd(void) {
  // An end without a begin returns 0 and leaves depth at 0; an inner end only decrements.
  if (t_step.depth == 0 || --t_step.depth > 0) return 0;
  const int r = FlushNotedFolders();
  const int failed = t_step.failed;
  t_step.failed = 0;
  if (r == 0 && failed == 0) return 0;
  // A failure recorded earlier in the step takes priority for errno over one from this final
  // flush.
  errno = failed != 0 ? failed : errno;
  return -1;
}

extern "C" int SyncFileData(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  // The renames noted earlier in the step reach the disk before this file's data does; outside a
  // step the list is empty.
  if (FlushNotedFolders() != 0) return -1;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = ::fdatasync(fd);
  const int e = errno;
  ::close(fd);
  errno = e;
  return r;
}

extern "C" int RenameDurably(const char* from, const char* to) {
  if (!from || !to) {
    errno = EINVAL;
    return -1;
  }
  if (::rename(from, to) != 0) return -1;
  return SyncParentFolder(to);
}

extern "C" int CommitTempFile(int fd, const char* tmp, const char* path) {
  if (!tmp || !path) {
    if (fd >= 0) ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // The new content is whole on the disk before it takes the file's place.
  bool ok = ::fsync(fd) == 0;
  // The fsync error is kept. A close failure replaces it only when fsync succeeded, so the first
  // error is the one reported.
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tmp, path) != 0) {
    ok = false;
    e = errno;
  }
  // Either the rename failed or it was never tried, so `path` is untouched and only the temporary
  // file is removed.
  if (!ok) {
    ::unlink(tmp);
    errno = e;
    return -1;
  }
  // After a successful rename a -1 from here leaves the new content in place.
  return SyncParentFolder(path);
}

extern "C" int WriteFileWhole(const char* path, const void* data, size_t size) {
  if (!path || !*path || (!data && size > 0)) {
    errno = EINVAL;
    return -1;
  }
  // The temporary file is beside the target, so the rename stays in one folder; a leftover from an
  // earlier failed call is truncated.
  const std::string tmp = std::string(path) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    // An interrupted write is retried with the same pointer and size.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that makes no progress is reported as EIO, so the loop cannot spin.
      const int e = n == 0 ? EIO : errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      return -1;
    }
    // Short writes advance through the buffer: 10 bytes written of 100 leave 90 for the next
    // write.
    p += n;
    size -= static_cast<size_t>(n);
  }
  // CommitTempFile closes fd in every case, so it is not closed here.
  return CommitTempFile(fd, tmp.c_str(), path);
}
