// Merchant record file and the zero-padded address texts.
#include "cfg_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDfile.h"

namespace {

// Flushes the folder holding `path`, so that a rename in it is on the disk.
void sync_folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

extern "C" {

int cfgFile_WriteWhole(const char* name, const void* data, uint32_t size) {
  if (!name || (!data && size > 0)) return -1;
  const std::string path = FileGetPath(name);
  if (path.empty()) return -1;
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<uint32_t>(n);
    }
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return -1;
  }
  sync_folder(path);
  return 0;
}


int FormatIPAddress(char* text) {
  if (!text || text[0] == '\0') return -1;
  const size_t len = strnlen(text, CFG_IP_TEXT_SIZE);
  if (len >= CFG_IP_TEXT_SIZE) return -1;
  char group[4][4] = {};
  int n = 0, k = 0;
  for (size_t i = 0; i <= len; ++i) {
    const char c = text[i];
    if (c == '.' || c == '\0') {
      if (k == 0 || n >= 4) return -1;
      group[n++][k] = '\0';
      k = 0;
    } else if (c >= '0' && c <= '9' && k < 3 && n < 4) {
      group[n][k++] = c;
    } else {
      return -1;
    }
  }
  if (n != 4) return -1;
  // The switch can send any text here: only an address is stored.
  for (const auto& g : group)
    if (std::atoi(g) > 255) return -1;
  char out[CFG_IP_TEXT_SIZE];
  std::snprintf(out, sizeof out, "%03d.%03d.%03d.%03d", std::atoi(group[0]), std::atoi(group[1]),
                std::atoi(group[2]), std::atoi(group[3]));
  std::memcpy(text, out, sizeof out);
  return 0;
}

int cfgFile_UpdateMerchantSpec(const MerchantSpec* merchant) {
  if (!merchant) return 0;
  if (cfgFile_WriteWhole("MERCHANTCFG.DAT", merchant, sizeof *merchant) != 0) return 0;
  if (merchant != &sGVar.merchant) std::memcpy(&sGVar.merchant, merchant, sizeof *merchant);
  return 1;
}

}  // extern "C"
