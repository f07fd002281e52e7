// Wireless module: SIM, signal and PPP state in memory, and an AT responder
// on a pseudo-terminal standing for the multiplexer channel "/dev/mux1".
#include "osal_wl.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "osal.h"
#include "sim/sim.h"

namespace {

// The simulated module's state: tests and OsWlSwitchPower set power and SIM presence, OsWlInit
// sets started, login and logout set online, and at_seen keeps every command the AT responder
// received.
struct WlState {
  std::mutex mu;
  std::string pin;
  bool sim_present = true;
  bool powered = true;
  bool started = false;
  bool online = false;
  int signal = 4;
  int sim_no = 0;
  simctl::wl::Login login;
  std::vector<std::string> at_seen;
};

WlState& st() {
  static WlState s;
  return s;
}

// One pseudo-terminal pair. The serve thread reads the master; the slave stays open so its input
// queue can be measured; link is the symlink path. replies maps an exact command text, line ending
// included, to chunks written back in order.
struct AtModule {
  int master = -1;
  int slave = -1;
  std::string link;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::map<std::string, std::vector<std::string>> replies;
};

// g_at_mu guards only the g_at pointer. The module itself is used by its own thread, and by
// stop_at_module only after the join.
std::mutex g_at_mu;
AtModule* g_at = nullptr;

int pending(int slave) {
  int n = 0;
  // FIONREAD reports the bytes waiting in the slave's input queue; if the ioctl fails, n stays 0.
  ioctl(slave, FIONREAD, &n);
  return n;
}

// Writes one chunk and waits until the reader has taken all of it.
void write_chunk(AtModule* m, const std::string& chunk) {
  if (write(m->master, chunk.data(), chunk.size()) < 0) return;
  usleep(2000);  // lets the bytes reach the terminal side's input queue
  // Polls every 0.5 ms, for about 10 s at most, until the slave queue is empty or stop is set. The
  // next chunk is therefore not written before the reader has taken this one.
  for (int i = 0; i < 20000 && !m->stop && pending(m->slave) > 0; ++i) usleep(500);
}

void serve(AtModule* m) {
  std::string line;
  while (!m->stop) {
    pollfd p{m->master, POLLIN, 0};
    // The 20 ms timeout makes the loop check the stop flag regularly even with no input.
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[512];
    ssize_t n = read(m->master, buf, sizeof buf);
    if (n <= 0) continue;
    line.append(buf, static_cast<size_t>(n));
    // A command ends with CR (optionally followed by LF).
    for (;;) {
      size_t cr = line.find('\r');
      if (cr == std::string::npos) break;
      size_t end = cr + 1;
      // "AT\r\n" is taken whole, LF included. An "AT\r" at the very end of the buffer waits up to
      // 20 ms for an LF and is otherwise taken as "AT\r". Reply keys must match the form actually
      // sent.
      if (end < line.size() && line[end] == '\n') end++;
      else if (end == line.size()) {
        // Wait briefly for a trailing LF.
        pollfd q{m->master, POLLIN, 0};
        if (poll(&q, 1, 20) > 0) {
          ssize_t k = read(m->master, buf, sizeof buf);
          if (k > 0) line.append(buf, static_cast<size_t>(k));
          // Bytes read here beyond the LF stay in line for the next pass of the loop.
          if (end < line.size() && line[end] == '\n') end++;
        }
      }
      std::string cmd = line.substr(0, end);
      line.erase(0, end);
      {
        std::lock_guard<std::mutex> g(st().mu);
        st().at_seen.push_back(cmd);
      }
      auto it = m->replies.find(cmd);
      if (it == m->replies.end()) {
        // Any command without a scripted reply gets ERROR.
        write_chunk(m, "\r\nERROR\r\n");
      } else {
        for (const auto& chunk : it->second) write_chunk(m, chunk);
      }
    }
  }
}

}  // namespace

extern "C" {

int OsWlInit(const char* SimPin) {
  SIM_FAULT_RETURN("OsWlInit");
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().powered) return WL_ERR_POWER;
  if (!st().sim_present) return WL_ERR_NO_SIM;
  // A PIN set by a test must match exactly. With no PIN set, any SimPin is accepted, null
  // included.
  if (!st().pin.empty() && (!SimPin || st().pin != SimPin)) return WL_ERR_PIN;
  st().started = true;
  return 0;
}

int OsWlGetSignal(void) {
  SIM_FAULT_RETURN("OsWlGetSignal");
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().started) return WL_ERR_NOT_INIT;
  return st().signal;
}

int OsWlLogin(const char* Apn, const char* User, const char* Password, int Auth, int TimeoutMs,
              int KeepAliveMs, int /*Reserved*/) {
  SIM_FAULT_RETURN("OsWlLogin");
  if (!Apn || !User || !Password) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().started) return WL_ERR_NOT_INIT;
  // Password is checked for null but is not part of the recorded login.
  st().login = {Apn, User, Auth, TimeoutMs, KeepAliveMs};
  st().online = true;
  return 0;
}

int OsWlLogout(void) {
  SIM_FAULT_RETURN("OsWlLogout");
  std::lock_guard<std::mutex> g(st().mu);
  st().online = false;
  return 0;
}

int OsWlCheck(void) {
  SIM_FAULT_RETURN("OsWlCheck");
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().started) return WL_ERR_NOT_INIT;
  return st().online ? 0 : WL_ERR_LINK_DOWN;
}

int OsWlSwitchPower(int On) {
  SIM_FAULT_RETURN("OsWlSwitchPower");
  std::lock_guard<std::mutex> g(st().mu);
  st().powered = On != 0;
  // Switching power off drops started and online, so OsWlInit must run again after power returns.
  if (!On) st().started = st().online = false;
  return 0;
}

int OsWlSelSim(int SimNo) {
  SIM_FAULT_RETURN("OsWlSelSim");
  if (SimNo < 0 || SimNo > 1) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  st().sim_no = SimNo;
  return 0;
}

}  // extern "C"

namespace simctl::wl {

void set_sim_pin(const std::string& pin) {
  std::lock_guard<std::mutex> g(st().mu);
  st().pin = pin;
}
void set_signal(int level) {
  std::lock_guard<std::mutex> g(st().mu);
  st().signal = level;
}
void set_sim_present(bool present) {
  std::lock_guard<std::mutex> g(st().mu);
  st().sim_present = present;
}
Login last_login() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().login;
}

// Replaces any running module. It opens and unlocks a pseudo-terminal master, opens the slave in
// raw mode so bytes pass unchanged, then links the resolved /dev/mux1 path to the slave. Each
// failure closes what was opened and returns false.
bool start_at_module(const std::map<std::string, std::vector<std::string>>& replies) {
  stop_at_module();
  auto* m = new AtModule;
  m->replies = replies;
  m->master = posix_openpt(O_RDWR | O_NOCTTY);
  if (m->master < 0 || grantpt(m->master) != 0 || unlockpt(m->master) != 0) {
    if (m->master >= 0) close(m->master);
    delete m;
    return false;
  }
  std::string pts = ptsname(m->master);
  m->slave = open(pts.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(m->slave, &t);
  cfmakeraw(&t);
  tcsetattr(m->slave, TCSANOW, &t);
  m->link = sim::resolve("/dev/mux1");
  sim::make_parent_dirs(m->link);
  // A leftover link is removed first, because symlink fails when the path already exists.
  unlink(m->link.c_str());
  if (symlink(pts.c_str(), m->link.c_str()) != 0) {
    close(m->slave);
    close(m->master);
    delete m;
    return false;
  }
  m->thread = std::thread(serve, m);
  std::lock_guard<std::mutex> g(g_at_mu);
  g_at = m;
  return true;
}

void stop_at_module() {
  AtModule* m;
  {
    std::lock_guard<std::mutex> g(g_at_mu);
    m = g_at;
    g_at = nullptr;
  }
  if (!m) return;
  // The serve loop, or write_chunk's wait, sees stop within its short poll, so the join returns.
  // The link and descriptors are removed only once the thread has finished.
  m->stop = true;
  m->thread.join();
  unlink(m->link.c_str());
  close(m->slave);
  close(m->master);
  delete m;
}

std::vector<std::string> at_commands() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().at_seen;
}

void reset() {
  // The module is stopped before taking st().mu, because serve takes that lock for each command
  // and the join would otherwise wait on it.
  stop_at_module();
  std::lock_guard<std::mutex> g(st().mu);
  st().pin.clear();
  st().sim_present = true;
  st().powered = true;
  st().started = st().online = false;
  st().signal = 4;
  st().sim_no = 0;
  st().login = {};
  st().at_seen.clear();
}

}  // namespace simctl::wl
