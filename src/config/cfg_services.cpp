// Merchant record file and the zero-padded address texts.
#include "cfg_services.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MIDfile.h"

extern "C" {

int FormatIPAddress(char* text) {
  if (!text || text[0] == '\0') return 0;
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
  char out[CFG_IP_TEXT_SIZE];
  std::snprintf(out, sizeof out, "%03d.%03d.%03d.%03d", std::atoi(group[0]), std::atoi(group[1]),
                std::atoi(group[2]), std::atoi(group[3]));
  std::memcpy(text, out, sizeof out);
  return 0;
}

int cfgFile_UpdateMerchantSpec(const MerchantSpec* spec) {
  if (!spec) return 0;
  int fd = MIDopen("MERCHANTCFG.DAT", static_cast<unsigned char>(O_RDWR | O_CREAT));
  if (fd < 0) return 0;
  const bool ok = seek(fd, 0, 0) == 0 && MIDwrite(fd, spec, sizeof *spec) == static_cast<int>(sizeof *spec);
  if (MIDclose(fd) != 0 || !ok) return 0;
  if (spec != &sGVar.merchant) std::memcpy(&sGVar.merchant, spec, sizeof *spec);
  return 1;
}

}  // extern "C"
