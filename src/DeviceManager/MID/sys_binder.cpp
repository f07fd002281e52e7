// Binder service "MID.APP.SER" of the main application and its clients.
#include "sys_binder.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "MIDfile.h"
#include "MIDpub.h"
#include "cbinder.h"
#include "libc_power.h"
#include "mid_support.h"
#include "osal.h"
#include "settings.h"

namespace {
// The service's identity token: its address is what matters.
int s1_token;

binder_state* bs = nullptr;  // service side
std::atomic<bool> g_stop{false};
std::mutex g_thread_mutex;
std::thread* g_thread = nullptr;  // never destroyed: a joinable thread must not die at exit

// Client side, cached for the life of the process.
binder_state* g_BinderState = nullptr;
uint32_t g_BinderSrv = 0;

constexpr size_t kTextMax = 1024;  // copy of request 2's text
constexpr size_t kPathMax = 256;   // file paths
constexpr size_t kNameMax = 128;   // parameter, application and interface names
constexpr uint32_t kSleepMaxS = 10;  // longest sleep of request 4
// How long the serving thread waits for a call before it looks at the stop
// flag again when no call came (a stop's own call did not get through).
constexpr int kServeWaitMs = 2000;

// Codes that change the terminal, or hold the service for as long as the
// caller likes (a sleep, a write into the caller's descriptor that may
// block); only allowed callers may use them.
bool needs_allowed_caller(uint32_t code) {
  switch (code) {
    case BINDER_REQ_SLEEP:
    case BINDER_REQ_WRITE_FD:
    case BINDER_REQ_SET_TIME:
    case BINDER_REQ_REBOOT:
    case BINDER_REQ_POWER_OFF:
    case BINDER_REQ_INSTALL_APP:
    case BINDER_REQ_INSTALL_PARAM:
    case BINDER_REQ_INSTALL_FONT:
    case BINDER_REQ_INSTALL_PUK:
    case BINDER_REQ_UNINSTALL:
      return true;
    default:
      return false;
  }
}

// The allow-list: user ids separated by commas or blanks; "self" is the
// user this program runs as.
bool uid_allowed(uint32_t uid) {
  char list[256];
  if (SettingsGetString("binder:allowed_uids", list, sizeof list) < 0) return false;
  const uint32_t self = static_cast<uint32_t>(::geteuid());
  char* save = nullptr;
  for (char* tok = strtok_r(list, ", \t", &save); tok; tok = strtok_r(nullptr, ", \t", &save)) {
    if (std::strcmp(tok, "self") == 0) {
      if (uid == self) return true;
      continue;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(tok, &end, 10);
    if (errno == 0 && end != tok && *end == '\0' && v == uid) return true;
  }
  return false;
}

// A string item copied into a text of `cap` bytes; false when it is missing
// or longer than the text (a cut path or name would name something else).
bool take_string(binder_io* msg, char* out, size_t cap) {
  uint32_t len = 0;
  const char* s = bio_get_string8(msg, &len);
  if (!s) {
    MIDLOG(MID_ERR, "bio_get_string8 return null");
    return false;
  }
  if (len >= cap) {
    MIDLOG(MID_ERR, "binder string item of %u bytes refused (limit %zu)", len, cap - 1);
    return false;
  }
  std::memcpy(out, s, len + 1);
  return true;
}

int digit_pair(const char* p) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

void refuse(binder_txn* txn, binder_io* reply) {
  MIDLOG(MID_ERR, "binder request %u from uid %u (pid %d) refused: uid not allowed", txn->code, txn->sender_euid,
         txn->sender_pid);
  switch (txn->code) {
    case BINDER_REQ_SET_TIME:
      bio_put_uint32(reply, 255);
      break;
    case BINDER_REQ_REBOOT:
    case BINDER_REQ_POWER_OFF:
      bio_put_uint32(reply, static_cast<uint32_t>(-1));
      break;
    default:
      bio_put_uint32(reply, static_cast<uint32_t>(BINDER_REFUSED));
  }
}

// sync, a pause for the flush, then the reboot call.
uint32_t restart_or_power_off(int cmd) {
  PlatSync();
  OsSleep(2000);
  return static_cast<uint32_t>(PlatReboot(cmd));
}

// Client: a ready binder and service handle, obtained once and kept.
binder_state* client_state() { return BinderStart() ? g_BinderState : nullptr; }

// One client request with the reply's first number; -1 on a failed call.
struct Call {
  binder_io msg{}, reply{};
  unsigned iodata[4096 / 4];
  Call() { bio_init(&msg, iodata, sizeof iodata, 4); }
  bool send(uint32_t code, uint32_t* result) {
    if (binder_call(g_BinderState, &msg, &reply, g_BinderSrv, code) != 0) return false;
    *result = bio_get_uint32(&reply);
    binder_done(g_BinderState, &msg, &reply);
    return true;
  }
};

// The path rule of the file calls, on a copy the request can keep.
bool path_of(const char* name, char* out, size_t cap) {
  const char* p = FileGetPath(name);
  if (!p || !*p || std::strlen(p) >= cap) return false;
  std::memcpy(out, p, std::strlen(p) + 1);
  return true;
}

// Install-style client: one path item (plus `before` numbers), reply number.
int send_file_request(const char* caller, uint32_t code, const char* name, const uint32_t* before, int nbefore,
                      const char* fail_fmt) {
  char path[kPathMax];
  if (!client_state() || !path_of(name, path, sizeof path)) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return -1;
  }
  Call c;
  for (int i = 0; i < nbefore; ++i) bio_put_uint32(&c.msg, before[i]);
  bio_put_string8(&c.msg, path);
  uint32_t result = 0;
  if (!c.send(code, &result)) {
    MIDLOG(MID_ERR, fail_fmt, -1);
    return -2;
  }
  if (result != 0) MIDLOG(MID_ERR, "%s return %d", caller, static_cast<int>(result));
  return static_cast<int>(result);
}

// Ends the serving thread's wait for a call: a no-op call to the service,
// which the thread serves and then finds the stop flag set.
void wake_server() {
  binder_state* client = binder_start(1);
  if (!client) return;
  const uint32_t target = svcmgr_lookup(client, BINDER_SERVICE_MANAGER, MID_BINDER_SERVICE);
  unsigned data[4];
  binder_io msg{}, reply{};
  bio_init(&msg, data, sizeof data, 0);
  if (target != 0 && binder_call(client, &msg, &reply, target, BINDER_REQ_NOP) == 0) binder_done(client, &msg, &reply);
  binder_close(client);
}

}  // namespace

extern "C" {

char* strtoupper(char* text) {
  if (!text) return nullptr;
  char* p = text;
  for (; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return p;
}

int mySetTime(const unsigned char* bcd) {
  if (!bcd) return 255;
  char digits[13];
  MIDPubBcd2Asc0(bcd, 6, digits);
  int f[6];
  for (int i = 0; i < 6; ++i) {
    f[i] = digit_pair(digits + 2 * i);
    if (f[i] < 0) {
      MIDLOG(MID_ERR, "mySetTime: not a BCD time");
      return 255;
    }
  }
  OS_TIME t{};
  t.year = 2000 + f[0];
  t.month = f[1];
  t.day = f[2];
  t.hour = f[3];
  t.minute = f[4];
  t.second = f[5];
  t.week = 1;
  int r = OsSetTime(&t);
  if (r != 0) {
    MIDLOG(MID_ERR, "OsSetTime return %d", r);
    return 255;
  }
  return 0;
}

int GetNetlinkStatus(const char* ifname) {
  if (!ifname) return -1;
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    MIDLOG(MID_ERR, "socket return %d, error=%d", s, errno);
    return -1;
  }
  ethtool_value value{};
  value.cmd = ETHTOOL_GLINK;
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%.15s", ifname);
  ifr.ifr_data = reinterpret_cast<char*>(&value);
  // Only asks: the interface is not changed.
  int r = ::ioctl(s, SIOCETHTOOL, &ifr);
  int err = errno;
  ::close(s);
  if (r < 0) {
    MIDLOG(MID_ERR, "ioctl error, error=%d", err);
    return -1;
  }
  return value.data ? 1 : 0;
}

int s1_handler(binder_state* state, binder_txn* txn, binder_io* msg, binder_io* reply) {
  (void)state;
  if (!txn || !msg || !reply) return -1;
  const uint32_t code = txn->code;
  if (code < 1 || code > 15) return -1;
  if (needs_allowed_caller(code)) {
    if (!uid_allowed(txn->sender_euid)) {
      refuse(txn, reply);
      return 0;
    }
    MIDLOG(MID_ERR, "binder request %u from uid %u (pid %d) accepted", code, txn->sender_euid, txn->sender_pid);
  }
  char path[kPathMax], name[kNameMax];
  switch (code) {
    case BINDER_REQ_ADD: {
      uint32_t a = bio_get_uint32(msg);
      uint32_t b = bio_get_uint32(msg);
      bio_put_uint32(reply, a + b);
      return 0;
    }
    case BINDER_REQ_UPPER: {
      uint32_t len = 0;
      const char* s = bio_get_string8(msg, &len);
      if (!s) {
        MIDLOG(MID_ERR, "bio_get_string8 return NULL");
        return -1;
      }
      char text[kTextMax];
      std::snprintf(text, sizeof text, "%s", s);  // longer texts are cut to the copy
      strtoupper(text);
      bio_put_uint32(reply, 0);
      bio_put_string8(reply, text);
      return 0;
    }
    case BINDER_REQ_ECHO: {
      uint32_t len = 0;
      const void* p = bio_get_buffer(msg, &len);
      (void)bio_get_uint32(msg);
      bio_put_uint32(reply, 0);
      bio_put_buffer(reply, p, p ? len : 0);
      return 0;
    }
    case BINDER_REQ_SLEEP: {
      uint32_t secs = bio_get_uint32(msg);
      if (secs > kSleepMaxS) {
        MIDLOG(MID_ERR, "binder sleep of %u s cut to %u s", secs, kSleepMaxS);
        secs = kSleepMaxS;
      }
      OsSleep(secs * 1000u);
      bio_put_uint32(reply, 0);
      return 0;
    }
    case BINDER_REQ_WRITE_FD: {
      int fd = bio_get_fd(msg);
      uint32_t len = 0;
      const void* p = bio_get_buffer(msg, &len);
      ssize_t n = (fd >= 0 && p) ? ::write(fd, p, len) : -1;
      bio_put_uint32(reply, static_cast<uint32_t>(static_cast<int32_t>(n)));
      return 0;
    }
    case BINDER_REQ_SET_TIME: {
      uint32_t len = 0;
      const auto* p = static_cast<const unsigned char*>(bio_get_buffer(msg, &len));
      bio_put_uint32(reply, (p && len >= 6) ? static_cast<uint32_t>(mySetTime(p)) : 255u);
      return 0;
    }
    case BINDER_REQ_REBOOT:
      bio_put_uint32(reply, restart_or_power_off(PLAT_REBOOT_CMD_RESTART));
      return 0;
    case BINDER_REQ_POWER_OFF:
      bio_put_uint32(reply, restart_or_power_off(static_cast<int>(PLAT_REBOOT_CMD_POWER_OFF)));
      return 0;
    case BINDER_REQ_INSTALL_APP:
      if (!take_string(msg, path, sizeof path)) return -1;
      bio_put_uint32(reply, static_cast<uint32_t>(OsInstallFile("", path, 1)));
      return 0;
    case BINDER_REQ_INSTALL_PARAM:
      if (!take_string(msg, path, sizeof path) || !take_string(msg, name, sizeof name)) return -1;
      (void)bio_get_uint32(msg);
      bio_put_uint32(reply, static_cast<uint32_t>(OsInstallFile(name, path, 2)));
      return 0;
    case BINDER_REQ_INSTALL_FONT:
      if (!take_string(msg, path, sizeof path)) return -1;
      bio_put_uint32(reply, static_cast<uint32_t>(OsInstallFile("", path, 3)));
      return 0;
    case BINDER_REQ_NOP:
      return 0;
    case BINDER_REQ_INSTALL_PUK:
      (void)bio_get_uint32(msg);
      (void)bio_get_uint32(msg);
      if (!take_string(msg, path, sizeof path)) return -1;
      bio_put_uint32(reply, static_cast<uint32_t>(OsInstallFile("uspuk0", path, 4)));
      return 0;
    case BINDER_REQ_UNINSTALL:
      if (!take_string(msg, name, sizeof name)) return -1;
      bio_put_uint32(reply, static_cast<uint32_t>(OsUninstallFile(name, 1)));
      return 0;
    case BINDER_REQ_LINK_STATE:
      if (!take_string(msg, name, sizeof name)) return -1;
      bio_put_uint32(reply, static_cast<uint32_t>(GetNetlinkStatus(name)));
      return 0;
  }
  return -1;
}

int MidBinderServiceOpen(void) {
  if (bs) return 0;
  bs = binder_start(1);
  if (!bs) {
    MIDLOG(MID_ERR, "binder_start return NULL");
    return -1;
  }
  int r = svcmgr_publish(bs, BINDER_SERVICE_MANAGER, MID_BINDER_SERVICE, &s1_token);
  if (r < 0) {
    MIDLOG(MID_ERR, "svcmgr_publish return %d", r);
    binder_close(bs);
    bs = nullptr;
    return r;
  }
  binder_add_target(bs, &s1_token, s1_handler);
  return 0;
}

int MidBinderServiceServeOnce(int timeout_ms) { return bs ? binder_serve_once(bs, timeout_ms) : -1; }

void MidBinderServiceClose(void) {
  binder_close(bs);
  bs = nullptr;
}

void* binder_server2(void* unused) {
  (void)unused;
  // MidBinderServiceStart has published the service before it started this
  // thread, and has told its caller when it could not.
  if (MidBinderServiceOpen() < 0) return nullptr;
  // Long waits: a stop wakes the thread with a call of its own.
  while (!g_stop.load()) MidBinderServiceServeOnce(kServeWaitMs);
  MidBinderServiceClose();
  return nullptr;
}

int MidBinderServiceStart(void) {
  std::lock_guard<std::mutex> lock(g_thread_mutex);
  if (g_thread) return 0;
  // Published on the caller's thread, so that a refusal reaches the caller
  // before any thread runs.
  const int published = MidBinderServiceOpen();
  if (published < 0) return published;
  g_stop = false;
  g_thread = new std::thread([] { binder_server2(nullptr); });
  return 0;
}

void MidBinderServiceStop(void) {
  std::lock_guard<std::mutex> lock(g_thread_mutex);
  if (!g_thread) return;
  g_stop = true;
  wake_server();
  g_thread->join();
  delete g_thread;
  g_thread = nullptr;
}

void MidBinderReset(void) {
  MidBinderServiceStop();
  binder_close(g_BinderState);
  g_BinderState = nullptr;
  g_BinderSrv = 0;
}

int BinderStart(void) {
  if (!g_BinderState) {
    g_BinderState = binder_start(1);
    if (!g_BinderState) MIDLOG(MID_ERR, "binder_start return NULL");
  }
  if (g_BinderState && !g_BinderSrv) {
    g_BinderSrv = svcmgr_lookup(g_BinderState, BINDER_SERVICE_MANAGER, MID_BINDER_SERVICE);
    if (!g_BinderSrv) MIDLOG(MID_ERR, "svcmgr_lookup return NULL");
  }
  return (g_BinderState && g_BinderSrv) ? 1 : 0;
}

int FileToApp(const char* name) {
  if (!name) {
    MIDLOG(MID_ERR, "FileToApp P1 is null");
    return -1;
  }
  return send_file_request("FileToApp", BINDER_REQ_INSTALL_APP, name, nullptr, 0, "binder_call return %d");
}

int FileToParam(const char* file, const char* param_name, int flag) {
  char path[kPathMax], pname[kPathMax];
  if (!file || !param_name || (flag != 0 && flag != 1) || !client_state() || !path_of(file, path, sizeof path) ||
      !path_of(param_name, pname, sizeof pname)) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return -1;
  }
  Call c;
  bio_put_string8(&c.msg, path);
  bio_put_string8(&c.msg, pname);
  bio_put_uint32(&c.msg, static_cast<uint32_t>(flag));
  uint32_t result = 0;
  if (!c.send(BINDER_REQ_INSTALL_PARAM, &result)) {
    MIDLOG(MID_ERR, "binder_call call return %d", -1);
    return -2;
  }
  if (result != 0) MIDLOG(MID_ERR, "FileToParam return %d", static_cast<int>(result));
  return static_cast<int>(result);
}

int FileToFont(const char* name) {
  if (!name) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return -1;
  }
  return send_file_request("FileToFont", BINDER_REQ_INSTALL_FONT, name, nullptr, 0, "binder_call call return %d");
}

int FileToPuk(int first, int second, const char* name) {
  if (!name) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return -1;
  }
  const uint32_t nums[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(second)};
  return send_file_request("FileToPuk", BINDER_REQ_INSTALL_PUK, name, nums, 2, "binder_call return %d");
}

int DelAppFile(const char* name) {
  if (!name) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return -1;
  }
  return send_file_request("DelAppFile", BINDER_REQ_UNINSTALL, name, nullptr, 0, "binder_call call return %d");
}

unsigned char SetTime(const unsigned char* time8) {
  if (!time8 || !client_state()) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return 255;
  }
  Call c;
  bio_put_buffer(&c.msg, time8, 8);
  uint32_t result = 0;
  if (!c.send(BINDER_REQ_SET_TIME, &result)) {
    MIDLOG(MID_ERR, "binder_call call failed!");
    return 255;
  }
  return static_cast<unsigned char>(result & 0xFF);
}

int Reboot(void) {
  if (!client_state()) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return -1;
  }
  Call c;
  uint32_t result = 0;
  if (!c.send(BINDER_REQ_REBOOT, &result)) {
    MIDLOG(MID_ERR, "binder_call call failed!");
    return -1;
  }
  return static_cast<int>(result);
}

void PowerOff(void) {
  if (!client_state()) {
    MIDLOG(MID_ERR, "error! parameter error!");
    return;
  }
  Call c;
  uint32_t result = 0;
  if (!c.send(BINDER_REQ_POWER_OFF, &result)) MIDLOG(MID_ERR, "binder_call call failed!");
}

int FileToMonitor(const char* unused) {
  (void)unused;
  return -1;
}

}  // extern "C"
