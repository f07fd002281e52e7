// On-chip flash of the second platform as one file under the sim root
// ("/flash/onchip.bin"), created erased (all 0xFF). Erase works in whole
// pages; a write can only clear bits, so a write without erase shows up.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "osl_pub.h"
#include "qd_driver.h"
#include "sim/sim.h"

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool in_range(uint32_t address, int len) {
  return len >= 0 && address <= QD_FLASH_SIZE && static_cast<uint32_t>(len) <= QD_FLASH_SIZE - address;
}

// Opens the flash file, creating it erased when missing.
bool open_flash(Fd& f) {
  std::string path = sim::resolve("/flash/onchip.bin");
  sim::make_parent_dirs(path);
  f.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (f.fd < 0) return false;
  off_t size = ::lseek(f.fd, 0, SEEK_END);
  if (size < QD_FLASH_SIZE) {
    std::vector<unsigned char> ff(QD_FLASH_SIZE - static_cast<size_t>(size), 0xFF);
    if (::pwrite(f.fd, ff.data(), ff.size(), size) != static_cast<ssize_t>(ff.size())) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int qd_onchip_flash_read(void* buf, uint32_t address, int len) {
  SIM_FAULT_RETURN("qd_onchip_flash_read");
  if (!buf || !in_range(address, len)) return -1;
  Fd f;
  if (!open_flash(f)) return -1;
  return ::pread(f.fd, buf, static_cast<size_t>(len), address) == len ? 0 : -1;
}

int qd_onchip_flash_erase(uint32_t address, int len) {
  SIM_FAULT_RETURN("qd_onchip_flash_erase");
  if (!in_range(address, len)) return -1;
  uint32_t first = address / QD_FLASH_PAGE * QD_FLASH_PAGE;
  uint32_t end = (address + static_cast<uint32_t>(len) + QD_FLASH_PAGE - 1) / QD_FLASH_PAGE * QD_FLASH_PAGE;
  if (end > QD_FLASH_SIZE) end = QD_FLASH_SIZE;
  Fd f;
  if (!open_flash(f)) return -1;
  std::vector<unsigned char> ff(end - first, 0xFF);
  if (sim::power::cut_now()) {
    // The power fails half-way through the erase.
    (void)::pwrite(f.fd, ff.data(), ff.size() / 2, first);
    sim::power::cut();
  }
  return ::pwrite(f.fd, ff.data(), ff.size(), first) == static_cast<ssize_t>(ff.size()) ? 0 : -1;
}

int qd_onchip_flash_write(const void* buf, uint32_t address, int len) {
  SIM_FAULT_RETURN("qd_onchip_flash_write");
  if (!buf || !in_range(address, len)) return -1;
  Fd f;
  if (!open_flash(f)) return -1;
  std::vector<unsigned char> cur(static_cast<size_t>(len));
  if (::pread(f.fd, cur.data(), cur.size(), address) != len) return -1;
  const unsigned char* in = static_cast<const unsigned char*>(buf);
  for (size_t i = 0; i < cur.size(); i++) cur[i] &= in[i];
  if (sim::power::cut_now()) {
    // The power fails half-way through the write.
    (void)::pwrite(f.fd, cur.data(), cur.size() / 2, address);
    sim::power::cut();
  }
  return ::pwrite(f.fd, cur.data(), cur.size(), address) == len ? 0 : -1;
}

int osl_onchip_flash_write(const void* buf, uint32_t address, int len) {
  return qd_onchip_flash_write(buf, address, len);
}

}  // extern "C"
