// Setting the clock, restarting, and installing an application package.
#include <cstdio>
#include <cstring>

#include "dmg_basic.h"
#include "dmg_file.h"
#include "hexbcd.h"
#include "strhelp.h"
#include "sys_binder.h"

extern "C" {

int dmgBasic_SetStrDate(const char* digits) {
  // Twelve digits are read; a shorter text is refused as the clock would be.
  if (!digits || strnlen(digits, 12) < 12) return 255;
  // Six BCD bytes and the two spare bytes the clock request carries.
  uint8_t time8[8] = {0};
  utlASCII_BCD(time8, digits, 12, 1);
  return SetTime(time8);
}

void dmgBasic_Reboot(void) { (void)Reboot(); }

int dmgBasic_InstallAppFile(const char* name) {
  if (!name || isContain(name, ".aip") != 0) return 1;
  // A bare name of the data folder: nothing that could point elsewhere.
  if (std::strchr(name, '/') || std::strstr(name, "..")) return -1;
  char path[200];
  const int n = std::snprintf(path, sizeof path, "/data/app/POSVANE/data/%s", name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
  const int r = OsInstallFile("", path, 1);
  if (r != 0) return r;
  dmgFile_Remove(name);
  dmgBasic_Reboot();
  return 0;
}

}  // extern "C"
