// Which files and folders a test program flushed to the disk: link it with
// tests/support/sync_trace.cpp and -Wl,--wrap=fsync,--wrap=fdatasync; each
// call is recorded by the path its descriptor names, in order. A test can
// also make the flushes of folders fail, as a failing disk does.
#pragma once
#include <string>
#include <vector>

namespace synctrace {
struct Sync {
  std::string path;  // absolute, as /proc/self/fd shows it
  bool data_only;    // fdatasync rather than fsync
};
std::vector<Sync> taken();  // the flushes since the last call, then forgets them
// From now on every fsync of a folder fails with `error` (0: they succeed
// again); the flush is still recorded.
void failFolderFlushes(int error);
// Fails folder flushes for the life of the object.
struct FolderFlushesFail {
  explicit FolderFlushesFail(int error) { failFolderFlushes(error); }
  ~FolderFlushesFail() { failFolderFlushes(0); }
  FolderFlushesFail(const FolderFlushesFail&) = delete;
  FolderFlushesFail& operator=(const FolderFlushesFail&) = delete;
};
}  // namespace synctrace
