// Control socket: line commands from tests and the simulator console.
#include "sim/ctl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/screen.h"
#include "sim/sim.h"

namespace sim::ctl {
namespace {
struct Command {
  std::string help;
  Handler handler;
};
struct Client {
  int fd;
  std::string pending;  // bytes of an unfinished line
};
constexpr size_t kLineMax = 4096;
constexpr size_t kClientsMax = 16;

std::mutex g_mutex;
std::map<std::string, Command, std::less<>> g_commands;
int g_listen_fd = -1;
std::string g_path;
std::vector<Client> g_clients;
std::atomic<bool> g_stop{false};
int g_wake_fd = -1;  // eventfd whose write ends a serving thread's poll at once

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Built-in commands: keys, screen text and screenshots.
std::string cmd_key(std::string_view args) {
  int code = keys::code_of(trim(args));
  if (code < 0) return "error unknown key";
  keys::post(code);
  return {};
}

std::string cmd_keyfate(std::string_view) {
  static constexpr const char* kNames[] = {"none", "waiting", "taken", "dropped"};
  return kNames[static_cast<int>(keys::last_fate())];
}

std::string cmd_screen(std::string_view) { return screen::text(); }

std::string cmd_changes(std::string_view) { return std::to_string(screen::changes()); }

std::string cmd_snap(std::string_view args) {
  std::string_view file = trim(args);
  if (file.empty()) return "error file name missing";
  // Screenshots stay inside the sim root's "snap" folder.
  if (file.find('/') != std::string_view::npos || file == "." || file == "..") return "error plain file name expected";
  std::string path = resolve("/sim/snap/") + std::string(file);
  if (!screen::save_png(path)) return "error no screen";
  return path;
}

std::string cmd_touch(std::string_view args) {
  int x = 0, y = 0;
  std::string a(trim(args));
  if (std::sscanf(a.c_str(), "%d %d", &x, &y) != 2) return "error x y expected";
  return screen::touch(x, y) ? std::string() : "error nothing there";
}

std::string cmd_help(std::string_view) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string out;
  for (const auto& [name, cmd] : g_commands) out += name + " " + cmd.help + "\n";
  return out;
}

void add_builtins_locked() {
  if (!g_commands.empty()) return;
  g_commands["key"] = {"<code|name>: press a key", cmd_key};
  g_commands["keyfate"] = {": what became of the newest key: waiting, taken, dropped (or none)", cmd_keyfate};
  g_commands["screen"] = {": the texts on the screen", cmd_screen};
  g_commands["changes"] = {": a count that grows whenever the screen may have changed", cmd_changes};
  g_commands["snap"] = {"<file.png>: save a screenshot under sim/snap", cmd_snap};
  g_commands["touch"] = {"<x> <y>: touch the screen", cmd_touch};
  g_commands["help"] = {": this list", cmd_help};
}

bool send_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

void add_command(std::string_view name, std::string_view help, Handler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  add_builtins_locked();
  g_commands[std::string(name)] = Command{std::string(help), std::move(handler)};
}

std::string execute(std::string_view line) {
  line = trim(line);
  size_t sp = line.find_first_of(" \t");
  std::string_view name = line.substr(0, sp);
  std::string_view args = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    add_builtins_locked();
    auto it = g_commands.find(name);
    if (it != g_commands.end()) handler = it->second.handler;
  }
  if (!handler) return "error unknown command\n";
  std::string reply = handler(args);
  if (reply.compare(0, 5, "error") == 0) {
    if (reply.back() != '\n') reply += '\n';
    return reply;
  }
  if (!reply.empty() && reply.back() != '\n') reply += '\n';
  return reply + "ok\n";
}

std::string socket_path() { return resolve("/sim/ctl.sock"); }

bool start() {
  std::lock_guard<std::mutex> lock(g_mutex);
  add_builtins_locked();
  if (g_listen_fd >= 0) return true;
  std::string path = socket_path();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path || !make_parent_dirs(path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());  // a socket left by an earlier run
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  ::chmod(path.c_str(), 0600);  // only this user drives the terminal
  g_listen_fd = fd;
  g_path = path;
  g_stop = false;
  return true;
}

int serve_once(int timeout_ms) {
  std::vector<pollfd> fds;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_listen_fd < 0) return -1;
    fds.push_back({g_listen_fd, POLLIN, 0});
    for (const auto& c : g_clients) fds.push_back({c.fd, POLLIN, 0});
    if (g_wake_fd >= 0) fds.push_back({g_wake_fd, POLLIN, 0});
  }
  int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready <= 0) return 0;

  std::vector<std::pair<int, std::string>> lines;  // fd, command line
  std::vector<int> closed;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_listen_fd < 0) return -1;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto it = std::find_if(g_clients.begin(), g_clients.end(), [&](const Client& c) { return c.fd == fds[i].fd; });
      if (it == g_clients.end()) continue;
      // Reads what is waiting, a bounded amount per pass.
      for (int chunk = 0; chunk < 16; ++chunk) {
        char buf[1024];
        ssize_t n = ::recv(it->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
          closed.push_back(it->fd);
          break;
        }
        it->pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = it->pending.find('\n')) != std::string::npos) {
          lines.emplace_back(it->fd, it->pending.substr(0, nl));
          it->pending.erase(0, nl + 1);
        }
        if (it->pending.size() > kLineMax) {  // no line end in sight
          closed.push_back(it->fd);
          break;
        }
      }
    }
    if (fds[0].revents & POLLIN) {
      int fd;
      while ((fd = ::accept4(g_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        if (g_clients.size() >= kClientsMax) {
          ::close(fd);
          continue;
        }
        g_clients.push_back(Client{fd, {}});
      }
    }
  }
  // Commands run without the lock: handlers may register commands or block.
  for (const auto& [fd, line] : lines) {
    if (std::find(closed.begin(), closed.end(), fd) != closed.end()) continue;
    if (trim(line).empty()) continue;
    if (!send_all(fd, execute(line))) closed.push_back(fd);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int fd : closed) {
    auto it = std::find_if(g_clients.begin(), g_clients.end(), [&](const Client& c) { return c.fd == fd; });
    if (it != g_clients.end()) {
      ::close(fd);
      g_clients.erase(it);
    }
  }
  return static_cast<int>(lines.size());
}

void request_stop() { g_stop = true; }
bool stop_requested() { return g_stop; }

void run() {
  while (!g_stop && serve_once(100) >= 0) {
  }
}

void stop() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& c : g_clients) ::close(c.fd);
  g_clients.clear();
  if (g_listen_fd >= 0) {
    ::close(g_listen_fd);
    ::unlink(g_path.c_str());
  }
  g_listen_fd = -1;
  g_stop = true;
}

namespace {
std::atomic<bool> g_background{false};  // constant-initialised: set from static constructors
// The serving thread, and what the program's end needs to undo. Built before
// main, so destroyed only after the thread has been stopped.
std::thread g_server;
std::atomic<bool> g_server_ended{false};
struct stat g_bound {};

// Stops the serving thread, waiting for the commands it is running, and
// closes the socket. The file goes too, unless a program started since has
// put its own in its place.
void end_background() {
  if (g_server_ended.exchange(true)) return;
  g_stop = true;
  if (g_wake_fd >= 0) {
    const uint64_t one = 1;
    if (::write(g_wake_fd, &one, sizeof one) < 0) {
      // The poll's own time-out ends the wait.
    }
  }
  if (g_server.joinable()) {
    if (g_server.get_id() == std::this_thread::get_id())
      g_server.detach();  // the program ends from a command
    else
      g_server.join();
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& c : g_clients) ::close(c.fd);
    g_clients.clear();
    if (g_listen_fd >= 0) ::close(g_listen_fd);
    g_listen_fd = -1;
  }
  struct stat now {};
  const std::string path = socket_path();
  if (::stat(path.c_str(), &now) == 0 && now.st_ino == g_bound.st_ino && now.st_dev == g_bound.st_dev)
    ::unlink(path.c_str());
}

// Lives in the thread that opened the screen, the program's main thread. A
// thread's own objects are destroyed when it returns from main or calls
// exit, before any static object: the serving thread stops while everything
// its commands read (windows, key queue, PIN pad, the lists here) still
// stands.
struct EndBackgroundWithThread {
  ~EndBackgroundWithThread() { end_background(); }
};
}  // namespace

void enable_background() { g_background = true; }

void start_background_if_enabled() {
  if (!g_background) return;
  static std::once_flag once;
  std::call_once(once, [] {
    if (!start()) return;
    if (::stat(socket_path().c_str(), &g_bound) != 0) g_bound = {};
    g_wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_local EndBackgroundWithThread end_with_this_thread;
    (void)end_with_this_thread;
    // Another thread's exit ends the program too: then the serving thread
    // stops before the static objects built before it, at least. A
    // quick_exit destroys nothing, and still takes the socket away.
    std::atexit(end_background);
    std::at_quick_exit(end_background);
    g_server = std::thread([] {
      // Named so that measurements can tell the simulator's thread apart.
      pthread_setname_np(pthread_self(), "sim-ctl");
      // It waits for commands in long polls, so an idle terminal is not
      // woken for it; a stop wakes it through the eventfd.
      while (!stop_requested() && serve_once(1000) >= 0) {
      }
    });
  });
}
}  // namespace sim::ctl
