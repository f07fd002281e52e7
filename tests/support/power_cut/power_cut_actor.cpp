// Does file changes named on its command line in the current folder, for the
// tests of the power-cut library (run under it). Each argument is a step:
//   put:NAME:TEXT       create or empty NAME and write TEXT, no flush
//   putsync:NAME:TEXT   the same, then fsync on the write-only descriptor
//   append:NAME:TEXT    add TEXT at the end of NAME, no flush
//   stdio:NAME:TEXT     write NAME through stdio (not counted), no flush
//   fsync:NAME          fsync NAME (a file or a folder) on a read-only descriptor
//   fdatasync:NAME      the same with fdatasync
//   rename:FROM:TO      unlink:NAME      mkdir:NAME
//   arm                 create the file POSVANE_POWER_CUT_ARM names
// Exit 0 when every step was done, 1 when one failed (the library ends the
// process with its own code at the cut).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool writeAll(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool put(const std::string& name, const std::string& text, int flags, bool flush) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, text) && (!flush || fsync(fd) == 0);
  return close(fd) == 0 && ok;
}

bool flush(const std::string& name, int (*how)(int)) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = how(fd) == 0;
  return close(fd) == 0 && ok;
}

bool step(const std::string& s) {
  const size_t c1 = s.find(':'), c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
  const std::string op = s.substr(0, c1);
  const std::string a = c1 == std::string::npos ? "" : s.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1);
  const std::string b = c2 == std::string::npos ? "" : s.substr(c2 + 1);
  if (op == "put") return put(a, b, O_TRUNC, false);
  if (op == "putsync") return put(a, b, O_TRUNC, true);
  if (op == "append") return put(a, b, O_APPEND, false);
  if (op == "fsync") return flush(a, fsync);
  if (op == "fdatasync") return flush(a, fdatasync);
  if (op == "rename") return rename(a.c_str(), b.c_str()) == 0;
  if (op == "unlink") return unlink(a.c_str()) == 0;
  if (op == "mkdir") return mkdir(a.c_str(), 0700) == 0;
  if (op == "stdio") {
    FILE* f = std::fopen(a.c_str(), "w");
    return f && std::fputs(b.c_str(), f) >= 0 && std::fclose(f) == 0;
  }
  if (op == "arm") {
    const char* arm = std::getenv("POSVANE_POWER_CUT_ARM");
    FILE* f = arm ? std::fopen(arm, "w") : nullptr;
    return f && std::fclose(f) == 0;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!step(argv[i])) {
      std::fprintf(stderr, "step %s failed: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
