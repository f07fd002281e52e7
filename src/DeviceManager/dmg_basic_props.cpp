// Fitted hardware and identity from the platform's properties, and the
// calls of the basic services that need nothing below them.
#include <cstdlib>
#include <cstring>

#include "dmg_basic.h"

namespace {

// compare is the character count passed to strncmp against "0".
struct Capability {
  const char* property;
  size_t compare;  // characters compared with "0"; 0: any value counts
};

// Any readable radio property counts, even "0".
constexpr Capability kGprs{"ro.fac.radio", 0};
// 120 exceeds the two bytes of "0", so the whole value must equal "0" for the part to count as
// absent: "0" gives 0, "01" or "1" gives 1.
constexpr Capability kLan{"ro.fac.eth", 120};
constexpr Capability kWifi{"ro.fac.wifi", 50};
constexpr Capability kHdlc{"ro.fac.modem", 120};

int fitted(const Capability& c) {
  char value[OS_PROP_VALUE_MAX] = {0};
  // A result of 0 from OsRegGetValue counts as not fitted, whatever value was written.
  if (OsRegGetValue(c.property, value) == 0) return 0;
  return c.compare == 0 || std::strncmp(value, "0", c.compare) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int dmgBasic_IsGprsSupported(void) { return fitted(kGprs); }
int dmgBasic_IsLanSupported(void) { return fitted(kLan); }
int dmgBasic_IsWifiSupported(void) { return fitted(kWifi); }
int dmgBasic_IsHdlcSupported(void) { return fitted(kHdlc); }

char* dmgBasic_GetTerminalSerialNumber(char* out) {
  std::memset(out, 0, 4);
  char value[OS_PROP_VALUE_MAX] = {0};
  OsRegGetValue("ro.fac.sn", value);
  // At most 31 characters plus the NUL, so out needs DMG_SERIAL_SIZE bytes.
  const size_t n = strnlen(value, DMG_SERIAL_SIZE - 1);
  std::memcpy(out, value, n);
  out[n] = '\0';
  return out;
}

int dmgBasic_GetImei(char* out) { return OsRegGetValue("persist.sys.tm.imei", out); }

void dmgBasic_GetAppVersion(char* out) { std::memcpy(out, DMG_APP_VERSION, sizeof DMG_APP_VERSION); }
void dmgBasic_SetAppVersion(const char*) {}
void dmgBasic_GetSimNumber(char*) {}

uint8_t dmgBasic_BatteryCheck(void) {
  const int r = OsCheckBattery();
  // Platform levels 0..7 are accepted; 7 is reported as 6, anything outside as 255.
  if (r < 0 || r > 7) return 255;
  return static_cast<uint8_t>(r == 7 ? 6 : r);
}

int dmgBasic_CheckCharger(void) { return -1; }
void dmgBasic_PowerOff(void) { OsPowerOff(); }
void dmgBasic_Sleep(int) {}

uint8_t dmgBasic_TorvNotSupportPrinter(void) { return 0; }
uint8_t dmgBasic_NotSupportPrinter(void) { return dmgBasic_TorvNotSupportPrinter(); }
void torv_cp1256_utf8_convert(const char*, char*, int) {}

void* dmgBasic_AllocateMemory(uint32_t size) { return std::malloc(size); }
void dmgBasic_FreeMemory(void* block) { std::free(block); }
void* dmgBasic_calloc(uint32_t, uint32_t) { return nullptr; }

}  // extern "C"
