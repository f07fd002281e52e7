// System module: start of the device layer, devices, sound, power, timers,
// terminal information and the legacy calls without function here.
#include "sys.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDfile.h"
#include "libc_proc.h"
#include "mid_support.h"
#include "osal.h"
#include "sys_binder.h"
#include "ui.h"
#include "private_file.h"

extern "C" {
#include <iniparser/iniparser.h>
}

namespace {
// Stays true until SystemInit has run once. MidSysReset sets it back, so the next SystemInit
// installs the crash handlers and opens the devices again.
std::atomic<bool> bFirst{true};

// Countdown set by TimerSet; start and end are tick counts, at 100 ticks to each tenth of a
// second.
struct Timer {
  uint32_t start;
  uint32_t end;
  uint32_t remaining;  // tenths of a second
};
// Indexed by the timer id and zero-initialized, so a timer that was never set reads as expired.
std::array<Timer, MID_TIMER_COUNT> g_timer_list{};

struct MachModel {
  unsigned char code;
  const char* name;
};
// Terminal models by factory name. 16, 25 and 26 are the models the device
// API tells apart; V7K1 has the touch buttons.
constexpr MachModel g_MachModels[] = {
    {1, "S1"},     {2, "S2"},     {3, "S3"},     {4, "S3P"},    {5, "S5"},     {6, "S6"},     {7, "S7"},
    {8, "S8"},     {9, "M1"},     {10, "M2"},    {11, "M3"},    {12, "M5"},    {14, "W5"},    {15, "W7"},
    {16, "W9H3"},  {17, "W9"},    {18, "W10"},   {19, "V5"},    {20, "V6"},    {22, "V7"},    {23, "V8"},
    {24, "V7K1"},  {25, "J9M"},   {26, "J7R"},   {128, "Q1"},   {129, "Q2"},   {130, "Q3"},   {131, "Q5"},
    {132, "Q6"},   {133, "Q7"},   {134, "Q8"},   {135, "Q9"},   {136, "Q10"},  {137, "Q12"},
};
// Adding or removing a model fails the build until this count is updated.
static_assert(sizeof g_MachModels / sizeof g_MachModels[0] == 34, "34 models");

// The value of a property ("" when unset) and the property call's result.
int prop(const char* name, char (&value)[OS_PROP_VALUE_MAX]) {
  // Cleared first, so a failed or empty lookup leaves "" rather than stack bytes.
  std::memset(value, 0, sizeof value);
  return OsRegGetValue(name, value);
}

// A one-character value such as "0" counts as absent; only two or more characters count as
// present.
bool longer_than_one(const char* name) {
  char v[OS_PROP_VALUE_MAX];
  prop(name, v);
  return std::strlen(v) > 1;
}

bool equals(const char* name, const char* text) {
  char v[OS_PROP_VALUE_MAX];
  prop(name, v);
  return std::strcmp(v, text) == 0;
}

// Present when the property call returns a positive value, whatever the text.
bool has_value(const char* name) {
  char v[OS_PROP_VALUE_MAX];
  return prop(name, v) > 0;
}

// True when OsGetSysVer writes a non-empty string for the given kind.
bool has_version(int kind) {
  char v[64] = {};
  OsGetSysVer(kind, v);
  return v[0] != '\0';
}

// A property of up to 31 characters into the caller's 32 bytes.
void read_serial(const char* property, char* out) {
  if (!out) return;
  char v[OS_PROP_VALUE_MAX];
  prop(property, v);
  // At most 31 characters plus the terminator are written, so a longer property is cut.
  std::snprintf(out, 32, "%.31s", v);
}

// This application's information file: "info" put after the first 9
// characters of the working directory ("/data/app") and "/appinfo" added.
bool own_appinfo_path(std::string* out) {
  // For example, the working directory "/data/app/pay" gives "/data/appinfo/pay/appinfo". A
  // directory shorter than 9 characters, or a failed lookup, yields false.
  char cwd[MID_PATH_MAX];
  if (!PlatGetCwd(cwd, sizeof cwd) || std::strlen(cwd) < 9) return false;
  std::string dir = cwd;
  *out = dir.substr(0, 9) + "info" + dir.substr(9) + "/appinfo";
  return true;
}

// Reads at most 32 bytes, so the terminator stays inside the 33-byte buffer. A missing file gives
// "".
std::string read_stamp() {
  char stamp[33] = {};
  FILE* f = std::fopen(MID_START_STAMP, "rb");
  if (!f) return "";
  size_t n = std::fread(stamp, 1, 32, f);
  std::fclose(f);
  stamp[n] = '\0';
  return stamp;
}
}  // namespace

extern "C" {

// Installs OsSaveCrashReport for each listed signal, replacing any handler already there.
void CrashReportInit(void) {
  for (int sig : {SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, 16 /* stack fault */, SIGPIPE})
    std::signal(sig, OsSaveCrashReport);
}

// Gives 1 only when the working directory equals MID_MAIN_APP_DIR exactly. A trailing slash or a
// failed lookup gives 0.
int ChkIfPosvane(void) {
  char cwd[MID_PATH_MAX];
  return PlatGetCwd(cwd, sizeof cwd) && std::strcmp(cwd, MID_MAIN_APP_DIR) == 0 ? 1 : 0;
}

// Logging is always started. Flag 0 also starts the screen, matching Mid_CloseDevice, where flag 0
// destroys it.
void Mid_OpenDevice(unsigned char flag) {
  MIDLogInit(255, 255, -1);
  if (flag == 0) MidScrInit();
  OsPedOpen();
  OsIccOpen(0);
}

void Mid_CloseDevice(unsigned char flag) {
  OsPedClose();
  OsIccClose(0);
  OsMsrClose();
  OsPrnClose();
  OsPortClose(0);
  OsPortClose(1);
  OsModemClose();
  OsWlLogout();
  if (flag == 0) MidScrDestory();
}

// Returns 255 when the stamp file already holds the program file's modification time. Otherwise it
// writes that time and returns 0, so 0 marks the first start after the program file changed and
// 255 every start after that. A missing app name or a failed stat also returns 0, without writing.
unsigned char SystemInit(void) {
  const bool first = bFirst.load();
  const bool mainApp = ChkIfPosvane() != 0;
  if (first) {
    CrashReportInit();
    // One main application serves a terminal. A second one stops here,
    // before it opens a device or starts a thread: ending the process while
    // the status-bar threads draw would free the screen under their feet.
    if (mainApp) {
      // A negative result means the service could not be published; the process then exits with
      // status 1.
      const int published = MidBinderServiceStart();
      if (published < 0) {
        MIDLogInit(255, 255, -1);
        MIDLOG(MID_ERR, "svcmgr_publish return %d: another main application serves this terminal", published);
        std::fprintf(stderr,
                     "posvane: the system service %s cannot be published (%d); another posvane is running on this "
                     "terminal, this one stops\n",
                     MID_BINDER_SERVICE, published);
        std::exit(1);
      }
    }
    Mid_OpenDevice(0);
  }
  // This part runs on every call, not only the first.
  if (mainApp) {
    chmodDir("/data/appinfo", 0700);
    MIDLOG(MID_TRACE, "This is main app");
  }
  bFirst = false;

  if (::access("./data", W_OK) != 0) ::mkdir("./data", 0700);
  const std::string stamp = read_stamp();

  std::string info_path;
  char bin[MID_PATH_MAX] = {};
  if (own_appinfo_path(&info_path)) {
    // The name comes from the app:bin key. A missing file or key leaves bin empty, and the call
    // returns 0 below.
    dictionary* d = iniparser_load(mid::host_path(info_path.c_str()).c_str());
    if (d) {
      std::snprintf(bin, sizeof bin, "%s", iniparser_getstring(d, "app:bin", ""));
      iniparser_freedict(d);
    }
  }
  if (!bin[0]) {
    MIDLOG(MID_ERR, "SystemInit: Failed to read app name");
    return 0;
  }
  OsLogSetTag(bin);
  struct stat st {};
  // The program file's name is relative to the working directory.
  if (::stat(bin, &st) != 0) {
    MIDLOG(MID_ERR, "SystemInit: Failed to read app info");
    return 0;
  }
  char digits[32] = {};
  // A modification time of 0 or less leaves digits empty. For example, an mtime of 12345 gives
  // "12345", and a stamp file holding exactly those five bytes makes the call return 255.
  if (st.st_mtime > 0) std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(st.st_mtime));
  if (stamp == digits) return 255;
  FILE* f = OpenPrivateFile(MID_START_STAMP, "wb");
  if (!f) {
    MIDLOG(MID_ERR, "SystemInit: Failed to create SYSTEMINIDATA");
    return 0;
  }
  size_t len = std::strlen(digits);
  bool ok = std::fwrite(digits, 1, len, f) == len;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) MIDLOG(MID_ERR, "SystemInit: Failed to create SYSTEMINIDATA");
  return 0;
}

// Returns the module to its unstarted state: every timer expires, the next SystemInit counts as
// the first, and MidEnvReset runs.
void MidSysReset(void) {
  bFirst = true;
  g_timer_list = {};
  MidEnvReset();
}

void DelayMs(unsigned int ms) { OsSleep(ms); }

void Beep(void) { OsBeep(7, 500); }

void Beef(unsigned char tone, unsigned short ms) { OsBeep(tone, ms); }

void BeepF(unsigned char tone, unsigned short ms) { Beef(tone, ms); }

// Levels 0 to 6 pass through, 7 is reported as 6, and anything outside 0..7, errors included,
// becomes 255.
unsigned char BatteryCheck(void) {
  int r = OsCheckBattery();
  if (r < 0 || r > 7) return 255;
  return static_cast<unsigned char>(r == 7 ? 6 : r);
}

void PciGetRandom(unsigned char* out8) {
  if (out8) OsGetRandom(out8, 8);
}

// The mode is ignored. The result is -2 when the platform reports OS_ERR_SYS_SLEEP and 3
// otherwise.
int SysSleep(unsigned char mode) {
  (void)mode;
  return OsSysSleep() == OS_ERR_SYS_SLEEP ? -2 : 3;
}

// Out-of-range ids are ignored. The cap of 65535 tenths keeps 100 * tenths within 32 bits. For
// example, 50 tenths gives end = start + 5000 and remaining 50.
void TimerSet(unsigned char id, unsigned int tenths) {
  if (id >= MID_TIMER_COUNT) return;
  if (tenths > 65535) tenths = 65535;
  Timer& t = g_timer_list[id];
  t.start = OsGetTickCount();
  t.end = t.start + 100u * tenths;
  t.remaining = (t.end - t.start) / 100u;
}

unsigned int TimerCheck(unsigned char id) {
  if (id >= MID_TIMER_COUNT) return 0;
  Timer& t = g_timer_list[id];
  // A timer at zero stays at zero without reading the tick count.
  if (t.remaining == 0) return 0;
  // Signed difference: correct across the tick counter's wrap.
  const int32_t left = static_cast<int32_t>(t.end - OsGetTickCount());
  // For example, end 0x00000010 with the tick at 0xFFFFFFF0 is 32 ticks away, which reports 0
  // tenths. A tick 250 past end gives -250 and also 0, and 750 ticks to go reports 7.
  t.remaining = left < 0 ? 0u : static_cast<uint32_t>(left) / 100u;
  return t.remaining;
}

// The match is case-insensitive, so "w9" gives 17. An unknown or null name gives -1.
int MidModelCode(const char* name) {
  if (!name) return -1;
  for (const auto& m : g_MachModels)
    if (strcasecmp(m.name, name) == 0) return m.code;
  return -1;
}

// Byte 0 is written only for a known model, so an unknown one keeps the caller's value. Byte 19 is
// OR-ed with 0x02 always, 0x01 for a touchscreen and 0x08 for Bluetooth, keeping bits already set.
// The result is MID_TERM_INFO_SIZE, or 0 for a null buffer.
int GetTermInfo(unsigned char* out) {
  if (!out) {
    MIDLOG(MID_ERR, "P1 is null");
    return 0;
  }
  char mach[OS_PROP_VALUE_MAX];
  prop("ro.fac.mach", mach);
  OsLog(3, nullptr, "temp:%s", mach);
  int code = MidModelCode(mach);
  if (code >= 0) out[0] = static_cast<unsigned char>(code);
  out[1] = longer_than_one("ro.fac.printer") ? 'T' : 0;
  out[2] = longer_than_one("ro.fac.modem") ? 1 : 0;
  out[3] = out[4] = out[5] = 1;
  out[6] = equals("ro.fac.usb.host", "1") ? 1 : 0;
  out[7] = equals("ro.fac.usb.device", "1") ? 1 : 0;
  out[8] = equals("ro.fac.eth", "1") ? 1 : 0;
  out[9] = has_value("ro.fac.radio") ? 1 : 0;
  out[10] = has_version(15) ? 1 : 0;
  out[11] = has_value("ro.fac.wifi") ? 1 : 0;
  out[12] = longer_than_one("ro.fac.pcd") ? 1 : 0;
  out[13] = out[14] = 1;
  out[15] = has_version(8) ? 1 : 0;
  out[16] = has_version(7) ? 1 : 0;
  out[17] = 0;
  // True only for that one radio value, whereas byte 9 is set for any radio value.
  out[18] = equals("ro.fac.radio", "RU509") ? 1 : 0;
  unsigned char flags = 0x02;
  if (has_value("ro.fac.touchscreen")) flags |= 0x01;
  if (has_value("ro.fac.bt")) flags |= 0x08;
  out[19] = static_cast<unsigned char>(out[19] | flags);
  MIDLOG(MID_TRACE, "GetTermInfo return:");
  LogWriteHex(MID_TRACE, __FILE__, __LINE__, out, MID_TERM_INFO_SIZE);
  return MID_TERM_INFO_SIZE;
}

void ReadSN(char* out) { read_serial("ro.fac.sn", out); }

void EXReadSN(char* out) { read_serial("ro.fac.exsn", out); }

// Writes a fixed 5-byte string, so out must hold at least 5 bytes.
int GetMidVersion(char* out) {
  if (!out) return -1;
  std::strcpy(out, "v2.1");
  return 0;
}

// Always reports no version text: out becomes "" and 0 is returned.
int ReadVerInfo(char* out) {
  if (out) out[0] = '\0';
  return 0;
}

int ReadFontLib(void) {
  MIDLOG(MID_WARN, "ReadFontLib called, return -1");
  return -1;
}

int SysConfig(void) {
  MIDLOG(MID_WARN, "SysConfig called, return 0");
  return 0;
}

void LedDisplay(void) { MIDLOG(MID_WARN, "LedDisplay called, empty function"); }

void SysIdle(void) { MIDLOG(MID_WARN, "SysIdle called, empty function"); }

int OnBase(void) { return 0; }

// Logs each byte up to the terminator as an escape, so "AB" is logged as \x41\x42.
void Getbuffer(const char* text) {
  if (!text) return;
  std::string hex;
  char item[8];
  for (const char* p = text; *p; ++p) {
    std::snprintf(item, sizeof item, "\\x%02x", static_cast<unsigned char>(*p));
    hex += item;
  }
  OsLog(3, nullptr, "%s", hex.c_str());
}

// Only a debug build with POSVANE_DEBUG_SERVER forks a gdbserver attached to this process; any
// other build logs and returns -1.
int start_debug(void) {
#if defined(POSVANE_DEBUG_SERVER) && !defined(NDEBUG)
  // Loopback only: the debugger server must not be reachable from the network.
  char pid[16];
  std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
  MIDLOG(MID_TRACE, "start_debug: gdbserver --attach 127.0.0.1:2345 %s", pid);
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::execlp("gdbserver", "gdbserver", "--attach", "127.0.0.1:2345", pid, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Gives the server five seconds to attach before returning. A gdbserver that cannot be executed
  // ends its child with status 127, and 0 is still returned.
  OsSleep(5000);
  ::waitpid(child, nullptr, WNOHANG);  // reaps a server that failed to start
  return 0;
#else
  MIDLOG(MID_WARN, "start_debug: not in this build");
  return -1;
#endif
}

}  // extern "C"
