// Which files and folders a test program flushed to the disk: link it with
// tests/support/sync_trace.cpp and -Wl,--wrap=fsync,--wrap=fdatasync; each
// call is recorded by the path its descriptor names, in order.
#pragma once
#include <string>
#include <vector>

namespace synctrace {
struct Sync {
  std::string path;  // absolute, as /proc/self/fd shows it
  bool data_only;    // fdatasync rather than fsync
};
std::vector<Sync> taken();  // the flushes since the last call, then forgets them
}  // namespace synctrace
