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
#include "private_file.h"

extern "C" {

// Null `name`, or null `data` with a nonzero size, gives -1 before any path lookup, and so does an
// empty path from FileGetPath; otherwise the result of WriteFileWhole is returned as it is.
int cfgFile_WriteWhole(const char* name, const void* data, uint32_t size) {
  if (!name || (!data && size > 0)) return -1;
  const std::string path = FileGetPath(name);
  if (path.empty()) return -1;
  return WriteFileWhole(path.c_str(), data, size);
}

int FormatIPAddress(char* text) {
  if (!text || text[0] == '\0') return -1;
  const size_t len = strnlen(text, CFG_IP_TEXT_SIZE);
  if (len >= CFG_IP_TEXT_SIZE) return -1;
  char group[4][4] = {};
  int n = 0, k = 0;
  // The loop runs through the terminating NUL, so the last group closes the same way the dots
  // close the others.
  for (size_t i = 0; i <= len; ++i) {
    const char c = text[i];
    if (c == '.' || c == '\0') {
      // An empty group (a leading, doubled or trailing dot) or a fifth group is refused.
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
  // The result is built in `out` first, so `text` changes only after every check has passed.
  // "%03d" of a value from 0 to 255 always gives 3 digits. That makes 15 characters plus the NUL,
  // exactly the 16 bytes copied back.
  char out[CFG_IP_TEXT_SIZE];
  std::snprintf(out, sizeof out, "%03d.%03d.%03d.%03d", std::atoi(group[0]), std::atoi(group[1]),
                std::atoi(group[2]), std::atoi(group[3]));
  std::memcpy(text, out, sizeof out);
  return 0;
}

int cfgFile_UpdateMerchantSpec(const MerchantSpec* merchant) {
  if (!merchant) return 0;
  if (cfgFile_WriteWhole("MERCHANTCFG.DAT", merchant, sizeof *merchant) != 0) return 0;
  // The copy is skipped when the caller passed the live record itself. The live record changes
  // only after the file write succeeded.
  if (merchant != &sGVar.merchant) std::memcpy(&sGVar.merchant, merchant, sizeof *merchant);
  return 1;
}

}  // extern "C"
