// Files of the second platform's driver library over the host file system.
// Every call that changes a file is a point where the simulated power may
// fail (POSVANE_SIM_POWER_CUT): a write is then done only in part, a
// truncation, deletion or rename not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "qd_driver.h"
#include "second_paths.h"
#include "sim/sim.h"

namespace second {

// Every name is a file of the terminal, under its root: "xxxx\NAME" is
// xxxx/NAME there, "\NAME" and "NAME" are NAME. A name that climbs out of
// the root maps to "", which names no file.
std::string host_path(const char* platform_path) {
  std::string p(platform_path ? platform_path : "");
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || sim::climbs_out(p)) return {};
  return sim::root() + (p.front() == '/' ? "" : "/") + p;
}

}  // namespace second

extern "C" {

int qd_file_open(const char* path, int flags, int mode) {
  SIM_FAULT_RETURN("qd_file_open");
  std::string host = second::host_path(path);
  if (host.empty()) return -1;
  if (flags & O_CREAT) sim::make_parent_dirs(host);
  return ::open(host.c_str(), flags | O_CLOEXEC, mode);
}

int qd_file_close(int fd) { return ::close(fd); }

int qd_file_lseek(int fd, int offset, int whence) {
  SIM_FAULT_RETURN("qd_file_lseek");
  off_t r = ::lseek(fd, offset, whence);
  return r < 0 ? -1 : static_cast<int>(r);
}

int qd_file_read(int fd, void* buf, int len) {
  SIM_FAULT_RETURN("qd_file_read");
  if (len < 0) return -1;
  return static_cast<int>(::read(fd, buf, static_cast<size_t>(len)));
}

int qd_file_write(int fd, const void* buf, int len) {
  SIM_FAULT_RETURN("qd_file_write");
  if (len < 0) return -1;
  if (sim::power::cut_now()) {
    (void)!::write(fd, buf, static_cast<size_t>(len / 2));
    sim::power::cut();
  }
  return static_cast<int>(::write(fd, buf, static_cast<size_t>(len)));
}

int qd_file_unlink(const char* path) {
  SIM_FAULT_RETURN("qd_file_unlink");
  std::string host = second::host_path(path);
  if (host.empty()) return -1;
  if (sim::power::cut_now()) sim::power::cut();
  return ::unlink(host.c_str());
}

int qd_file_truncate(int fd, int len) {
  SIM_FAULT_RETURN("qd_file_truncate");
  if (sim::power::cut_now()) sim::power::cut();
  return ::ftruncate(fd, len);
}

int qd_file_fsync(int fd) {
  SIM_FAULT_RETURN("qd_file_fsync");
  return sim::power::host_flush() ? ::fsync(fd) : 0;
}

int qd_file_rename(const char* from, const char* to) {
  SIM_FAULT_RETURN("qd_file_rename");
  if (!from || !to) return -1;
  if (sim::power::cut_now()) sim::power::cut();
  const std::string target = second::host_path(to);
  if (::rename(second::host_path(from).c_str(), target.c_str()) != 0) return -1;
  sim::sync_folder(target);
  return 0;
}

int qd_file_mkdir(const char* name) {
  SIM_FAULT_RETURN("qd_file_mkdir");
  if (!name || !*name || std::string_view(name).find("..") != std::string_view::npos) return -1;
  std::string host = second::host_path((std::string(name) + "\\x").c_str());
  host.resize(host.size() - 2);
  if (::mkdir(host.c_str(), 0700) == 0) return 0;
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

}  // extern "C"
