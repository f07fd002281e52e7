#include "private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "file_journal.h"

namespace {

// The open file step of this thread: its depth, the folders it owes a
// flush, and its changes in folders a journal keeps.
struct Step {
  int depth = 0;
  std::vector<std::string> folders;
  std::vector<fjournal::Change> changes;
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

// Commits this thread's journaled changes, one batch a folder. Where a
// journal fails, its files and folder are flushed instead. 0, or -1.
int CommitChanges() {
  std::vector<fjournal::Change> changes;
  changes.swap(t_step.changes);
  int result = 0;
  while (!changes.empty()) {
    const std::string dir = FolderOf(changes.front().path.c_str());
    std::vector<fjournal::Change> mine, rest;
    for (fjournal::Change& c : changes) (FolderOf(c.path.c_str()) == dir ? mine : rest).push_back(std::move(c));
    changes.swap(rest);
    if (fjournal::Commit(dir, mine) != 0) {
      for (const fjournal::Change& c : mine) {
        const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::fsync(fd) != 0) result = -1;
        if (fd >= 0) ::close(fd);
      }
      FlushFolder(dir);
    }
  }
  return result;
}

// Notes a change of `path` in a journaled folder `dir` in this thread's
// step: whole (replaced or removed), or in place over a range.
void NoteChange(const std::string& dir, const char* path, bool whole, uint32_t offset = 0, uint32_t size = 0) {
  fjournal::Change* c = nullptr;
  bool folderSeen = false;
  for (fjournal::Change& x : t_step.changes) {
    folderSeen = folderSeen || FolderOf(x.path.c_str()) == dir;
    if (x.path == path) c = &x;
  }
  if (!folderSeen) fjournal::Hold(dir);
  if (!c) {
    t_step.changes.push_back(fjournal::Change{path, false, {}});
    c = &t_step.changes.back();
  }
  if (whole) {
    c->whole = true;
    c->ranges.clear();
  } else if (!c->whole && size > 0) {
    c->ranges.emplace_back(offset, size);
  }
}

bool HasRanges(const char* path) {
  for (const fjournal::Change& c : t_step.changes)
    if (c.path == path) return !c.ranges.empty();
  return false;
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

extern "C" int FileJournalOpen(const char* folder) {
  if (!folder || !*folder) {
    errno = EINVAL;
    return -1;
  }
  return fjournal::Open(folder);
}

extern "C" void FileJournalCloseAll(void) { fjournal::CloseAll(); }

extern "C" int PrepareFileChange(const char* path) {
  if (!path || !*path) return 0;
  const std::string dir = FolderOf(path);
  if (!fjournal::Covers(dir)) return 0;
  // Bytes written in place in this step are not kept yet: what the journal
  // keeps of the file before it is replaced must not hold them.
  if (HasRanges(path)) CommitChanges();
  return fjournal::Prepare(dir, path) == 0 ? 1 : 0;
}

extern "C" void PrepareFileWrite(const char* path) {
  if (!path || !*path || !fjournal::Covers(FolderOf(path))) return;
  for (const fjournal::Change& c : t_step.changes)
    if (c.whole) {
      CommitChanges();
      return;
    }
}

extern "C" void NoteFileWrite(const char* path, uint32_t offset, uint32_t size) {
  if (!path || !*path) return;
  const std::string dir = FolderOf(path);
  if (fjournal::Covers(dir)) NoteChange(dir, path, false, offset, size);
}

extern "C" void SyncParentFolder(const char* path) {
  if (!path) return;
  std::string dir = FolderOf(path);
  if (fjournal::Covers(dir)) {
    NoteChange(dir, path, true);
    if (t_step.depth == 0) CommitChanges();
    return;
  }
  if (t_step.depth == 0) {
    FlushFolder(dir);
  } else if (std::find(t_step.folders.begin(), t_step.folders.end(), dir) == t_step.folders.end()) {
    t_step.folders.push_back(std::move(dir));
  }
}

extern "C" void FileStepBegin(void) { ++t_step.depth; }

extern "C" void FileStepEnd(void) {
  if (t_step.depth == 0) return;
  if (--t_step.depth == 0) {
    FlushNotedFolders();
    CommitChanges();
  }
}

extern "C" int SyncFileData(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  const std::string dir = FolderOf(path);
  if (fjournal::Covers(dir)) {
    // Changes in place that nobody noted are kept whole.
    if (!HasRanges(path)) NoteChange(dir, path, true);
    return t_step.depth == 0 ? CommitChanges() : 0;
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
  // Under a journal the new content is kept by it, not flushed here.
  const bool journaled = PrepareFileChange(path) == 1;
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
  ok = ok && (journaled || ::fsync(fd) == 0);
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
