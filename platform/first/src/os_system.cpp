// Sound, lights, power, random numbers, versions, applications and crash
// reports. Nothing here touches the host: effects are recorded as events.
#include "osal.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/sim.h"

namespace {
int property_int(const char* name, int fallback) {
  char value[OS_PROP_VALUE_MAX];
  if (OsRegGetValue(name, value) <= 0) return fallback;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  return (end == value || *end) ? fallback : static_cast<int>(v);
}

std::string event_text(const char* fmt, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

struct DefaultVersion {
  int kind;
  const char* text;
};
// Versions reported for the parts a simulated terminal has fitted.
constexpr std::array<DefaultVersion, 4> kDefaultVersions{{
    {1, "SIM-OS 1.0.0"},
    {7, "SIM-PED 1.0"},
    {8, "SIM-PCD 1.0"},
    {15, "SIM-RADIO 1.0"},
}};

// Crash report path, prepared outside the signal handler.
char g_crash_path[512];
}  // namespace

extern "C" int OsBeep(int tone, int duration_ms) {
  SIM_FAULT_RETURN("OsBeep");
  if (duration_ms < 0) return OS_ERR_PARAM;
  sim::record("beep", event_text("tone=%d ms=%d", tone, duration_ms));
  // The call returns when the tone ends, as the buzzer's does: what the
  // screen shows meanwhile stays up that long.
  sim::clock::sleep_ms(static_cast<uint64_t>(duration_ms));
  return 0;
}

extern "C" int OsSetKeyTone(int on, int volume) {
  SIM_FAULT_RETURN("OsSetKeyTone");
  sim::record("keytone", event_text("on=%d volume=%d", on, volume));
  return 0;
}

extern "C" int OsKbBacklight(int mode) {
  SIM_FAULT_RETURN("OsKbBacklight");
  sim::record("kblight", "mode=" + std::to_string(mode));
  return 0;
}

extern "C" int OsScrBrightness(int level) {
  SIM_FAULT_RETURN("OsScrBrightness");
  if (level < 0 || level > 8) return OS_ERR_PARAM;
  sim::record("brightness", "level=" + std::to_string(level));
  return 0;
}

extern "C" int OsCheckBattery(void) {
  SIM_FAULT_RETURN("OsCheckBattery");
  return property_int("sim.battery", 6);
}

extern "C" int OsPowerOff(void) {
  SIM_FAULT_RETURN("OsPowerOff");
  sim::record("poweroff");
  return 0;
}

extern "C" int OsReboot(void) {
  SIM_FAULT_RETURN("OsReboot");
  sim::record("reboot");
  sim::power::restart_if_enabled();
  return 0;
}

extern "C" int OsSysSleep(void) {
  SIM_FAULT_RETURN("OsSysSleep");
  if (property_int("sim.nosleep", 0) == 1) return OS_ERR_SYS_SLEEP;
  sim::record("syssleep");
  return 0;
}

extern "C" int OsSysSleepEx(int mode) {
  SIM_FAULT_RETURN("OsSysSleepEx");
  static constexpr const char* kStates[] = {"awake", "dim", "sleep"};
  static std::atomic<int> state{0};
  if (mode < 0 || mode > 2) return OS_ERR_PARAM;
  // Dimming and sleep are recorded each time; waking only from another state
  // (every key wakes the terminal).
  if (state.exchange(mode) != mode || mode != 0) sim::record("power", kStates[mode]);
  return 0;
}

extern "C" int OsGetRandom(unsigned char* buf, int len) {
  SIM_FAULT_RETURN("OsGetRandom");
  if (!buf || len < 0) return OS_ERR_PARAM;
  int done = 0;
  while (done < len) {
    ssize_t n = getrandom(buf + done, static_cast<size_t>(len - done), 0);
    if (n <= 0) return OS_ERR_FAIL;
    done += static_cast<int>(n);
  }
  return 0;
}

extern "C" int OsGetSysVer(int kind, char* out) {
  SIM_FAULT_RETURN("OsGetSysVer");
  if (!out) return OS_ERR_PARAM;
  out[0] = '\0';
  char name[OS_PROP_NAME_MAX + 1];
  std::snprintf(name, sizeof name, "sim.sysver.%d", kind);
  char value[OS_PROP_VALUE_MAX];
  const char* text = nullptr;
  if (OsRegGetValue(name, value) > 0) {
    text = value;
  } else {
    for (const auto& v : kDefaultVersions)
      if (v.kind == kind) text = v.text;
  }
  if (!text) return 0;
  size_t n = strnlen(text, 31);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

extern "C" int OsInstallFile(const char* name, const char* path, int type) {
  SIM_FAULT_RETURN("OsInstallFile");
  if (!name || !path || type < 1 || type > 4) return OS_ERR_PARAM;
  struct stat st {};
  if (::stat(sim::resolve(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return OS_ERR_NOT_FOUND;
  sim::record("install", "type=" + std::to_string(type) + " name=" + name + " path=" + path);
  return 0;
}

extern "C" int OsUninstallFile(const char* name, int type) {
  SIM_FAULT_RETURN("OsUninstallFile");
  if (!name || !*name || type < 1 || type > 4) return OS_ERR_PARAM;
  sim::record("uninstall", "type=" + std::to_string(type) + " name=" + name);
  return 0;
}

extern "C" int OsRunApp(const char* app_id, char** argv) {
  SIM_FAULT_RETURN("OsRunApp");
  if (!app_id || !*app_id) return OS_ERR_PARAM;
  std::string detail = app_id;
  for (char** a = argv; a && *a; ++a) detail += std::string(" ") + *a;
  sim::record("runapp", detail);
  return 0;
}

extern "C" void OsSaveCrashReport(int signo) {
  // Only async-signal-safe calls from here on.
  if (g_crash_path[0]) {
    int fd = ::open(g_crash_path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      char line[32] = "signal ";
      int pos = 7;
      char digits[12];
      int nd = 0;
      unsigned v = static_cast<unsigned>(signo);
      do {
        digits[nd++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v && nd < 11);
      while (nd) line[pos++] = digits[--nd];
      line[pos++] = '\n';
      ssize_t ignored = ::write(fd, line, static_cast<size_t>(pos));
      (void)ignored;
      ::close(fd);
    }
  }
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

// Fixes the crash report's path at start-up, while it is still safe to
// format text: the sim root of the environment (a root set later by a test
// is not followed by the handler).
namespace {
struct CrashPathInit {
  CrashPathInit() {
    const char* root = std::getenv("POSVANE_SIM_ROOT");
    std::snprintf(g_crash_path, sizeof g_crash_path, "%s/sim/crash.txt", root && *root ? root : ".");
  }
} g_crash_path_init;
}  // namespace
