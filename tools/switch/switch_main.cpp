// Test switch: an ISO 8583 host on 127.0.0.1 for tests and scripts/run.
//
//   switch [--port N] [--control-port N] [--cards FILE] [--script FILE]
//          [--rule "KIND ACTION [ARG]"]... [--settings FILE] [--log FILE]
//          [--state FILE] [--clock MMDDhhmmss] [--tls-cert FILE --tls-key FILE]
//
// Port 0 (the default) lets the system choose; the ports it got are printed
// first on standard output as "port N" and "control N". Each request gets a
// one-line log entry (card number masked) on standard error and in --log;
// the control's log starts with the last entries the --log file holds. With
// --state the card balances, the reference number counter and the approved
// debits are read from FILE at the start (when it is there) and written to
// it after each request, so a switch started again goes on where it was.
// With --tls-cert (a PEM certificate, or a chain with the switch's first)
// and --tls-key the terminal port also answers TLS (1.0 and up), told apart
// from plain TCP by the connection's first byte; the files are read at each
// TLS connection, and the log entries of such a connection end " over
// TLSv1.x". Without them a TLS connection is logged and hung up.
//
// The control port takes one command a line and ends each answer with "ok"
// or "error ...": "rule KIND ACTION [ARG]", "clear", "rules", "reload" (the
// --script file again), "log [N]" (the last N entries), "balance NAME" (a
// card's balance in rials). A line that is no command ends the connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_file.h"
#include "settings.h"
#include "switch_host.h"
#include "terminal_link.h"

namespace {

using testswitch::Host;
using testswitch::Outcome;
using testswitch::TerminalLink;

constexpr size_t kLogKept = 500;
constexpr size_t kLineMax = 4096;

struct State {
  std::mutex mu;
  Host* host = nullptr;
  std::string script_path;
  std::string state_path;
  testswitch::TlsFiles tls;
  std::deque<std::string> log;
  FILE* log_file = nullptr;
};
State g;

void Log(const std::string& entry) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
  const std::string line = stamp + entry;
  std::lock_guard<std::mutex> lock(g.mu);
  g.log.push_back(line);
  if (g.log.size() > kLogKept) g.log.pop_front();
  std::fprintf(stderr, "%s\n", line.c_str());
  if (g.log_file) {
    std::fprintf(g.log_file, "%s\n", line.c_str());
    std::fflush(g.log_file);
  }
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// Writes the host's state whole (temporary file, then renamed over the old
// one), so a kill leaves the old state or the new. Called under g.mu.
bool SaveState() {
  if (g.state_path.empty()) return true;
  const std::string text = g.host->SaveState();
  return WriteFileWhole(g.state_path.c_str(), text.data(), text.size()) == 0;
}

// The last kLogKept entries of the log file, for the control's "log".
void LoadLogTail(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    g.log.push_back(line);
    if (g.log.size() > kLogKept) g.log.pop_front();
  }
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One terminal connection, plain or TLS: frames in, replies out, until it
// closes.
void ServeTerminal(int fd) {
  TerminalLink link(fd);
  std::string why;
  if (!link.Open(g.tls, &why)) {
    if (!why.empty()) Log(why);
    return;
  }
  const std::string note = link.LogNote();
  for (;;) {
    uint8_t head[2];
    if (!link.ReadAll(head, 2)) break;
    const size_t len = static_cast<size_t>(head[0]) << 8 | head[1];
    std::vector<uint8_t> body(len);
    if (len > 0 && !link.ReadAll(body.data(), len)) {
      Log("frame cut short by the terminal's close" + note);
      break;
    }
    Outcome out;
    {
      std::lock_guard<std::mutex> lock(g.mu);
      out = g.host->Handle(body.data(), body.size());
      // Kept before the reply goes: a reference number sent is never given again.
      if (!SaveState()) out.log += " (state not saved: " + std::string(std::strerror(errno)) + ")";
    }
    Log(out.log + note);
    if (out.close) break;
    if (!out.reply) continue;
    if (out.delay_ms > 0) Sleep(out.delay_ms);
    bool sent;
    if (out.split) {
      // Length and the first TPDU bytes first, the rest after a pause.
      const size_t first = out.frame.size() < 5 ? out.frame.size() : 5;
      sent = link.WriteAll(out.frame.data(), first);
      Sleep(out.split_pause_ms);
      sent = sent && link.WriteAll(out.frame.data() + first, out.frame.size() - first);
    } else {
      sent = link.WriteAll(out.frame.data(), out.frame.size());
    }
    if (!sent) break;
  }
}

std::string Control(const std::string& line) {
  std::istringstream words(line);
  std::string cmd;
  words >> cmd;
  std::string rest;
  std::getline(words, rest);
  std::string err;
  if (cmd == "rule") {
    std::lock_guard<std::mutex> lock(g.mu);
    return g.host->script().Set(rest, &err) ? "ok\n" : "error " + err + "\n";
  }
  if (cmd == "clear") {
    std::lock_guard<std::mutex> lock(g.mu);
    g.host->script().Clear();
    return "ok\n";
  }
  if (cmd == "rules") {
    std::lock_guard<std::mutex> lock(g.mu);
    return g.host->script().Listing() + "ok\n";
  }
  if (cmd == "reload") {
    std::string text;
    std::lock_guard<std::mutex> lock(g.mu);
    if (g.script_path.empty()) return "error no script file\n";
    if (!ReadFile(g.script_path, &text)) return "error cannot read the script file\n";
    return g.host->script().Load(text, &err) ? "ok\n" : "error " + err + "\n";
  }
  if (cmd == "log") {
    size_t n = kLogKept;
    std::istringstream(rest) >> n;
    std::lock_guard<std::mutex> lock(g.mu);
    std::string out;
    const size_t skip = g.log.size() > n ? g.log.size() - n : 0;
    for (size_t i = skip; i < g.log.size(); ++i) out += g.log[i] + "\n";
    return out + "ok\n";
  }
  if (cmd == "balance") {
    std::string name;
    std::istringstream(rest) >> name;
    std::lock_guard<std::mutex> lock(g.mu);
    const testswitch::Card* card = g.host->CardByName(name);
    if (!card) return "error no card '" + name + "'\n";
    return std::to_string(card->balance) + "\nok\n";
  }
  return "error unknown command (rule, clear, rules, reload, log, balance)\n";
}

void ServeControl(int fd) {
  std::string pending;
  char buf[512];
  for (;;) {
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    pending.append(buf, static_cast<size_t>(r));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string answer = Control(line);
      if (!WriteAll(fd, reinterpret_cast<const uint8_t*>(answer.data()), answer.size())) {
        ::close(fd);
        return;
      }
      // A line that is no command ends the connection: text of another
      // protocol (a web page posting to this port) runs none of its lines.
      if (answer.compare(0, 21, "error unknown command") == 0) {
        ::close(fd);
        return;
      }
    }
    if (pending.size() > kLineMax) break;
  }
  ::close(fd);
}

int Listen(int port, int* got) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t alen = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
    ::close(fd);
    return -1;
  }
  *got = ntohs(a.sin_port);
  return fd;
}

int Usage() {
  std::fprintf(stderr,
               "usage: switch [--port N] [--control-port N] [--cards FILE] [--script FILE]\n"
               "              [--rule \"KIND ACTION [ARG]\"]... [--settings FILE] [--log FILE]\n"
               "              [--state FILE] [--clock MMDDhhmmss] [--tls-cert FILE --tls-key FILE]\n");
  return 2;
}

bool Port(const char* s, int* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < 0 || v > 65535) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, control_port = 0;
  std::string cards_path = POSVANE_SWITCH_CARDS, settings_path = "./data/settings.ini", log_path, clock;
  std::vector<std::string> rules;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    if (a == "--port") {
      if (!Port(v, &port)) return Usage();
    } else if (a == "--control-port") {
      if (!Port(v, &control_port)) return Usage();
    } else if (a == "--cards") {
      cards_path = v;
    } else if (a == "--script") {
      g.script_path = v;
    } else if (a == "--rule") {
      rules.push_back(v);
    } else if (a == "--settings") {
      settings_path = v;
    } else if (a == "--log") {
      log_path = v;
    } else if (a == "--tls-cert") {
      g.tls.cert = v;
    } else if (a == "--tls-key") {
      g.tls.key = v;
    } else if (a == "--state") {
      g.state_path = v;
    } else if (a == "--clock") {
      clock = v;
      if (clock.size() != 10 || clock.find_first_not_of("0123456789") != std::string::npos) return Usage();
    } else {
      return Usage();
    }
  }
  if (g.tls.cert.empty() != g.tls.key.empty()) return Usage();

  std::string err;
  std::vector<testswitch::Card> cards;
  if (!testswitch::LoadCards(cards_path, &cards, &err)) {
    std::fprintf(stderr, "switch: %s\n", err.c_str());
    return 1;
  }
  // The PIN pad's keys, from the terminal's own settings file.
  testswitch::Keys keys;
  SettingsSetPath(settings_path.c_str());
  if (SettingsGetHex("ped:psp_pin_key", keys.pin.data(), keys.pin.size()) != 16 ||
      SettingsGetHex("ped:psp_data_key", keys.data.data(), keys.data.size()) != 8) {
    std::fprintf(stderr, "switch: no usable PIN pad keys in %s\n", settings_path.c_str());
    return 1;
  }
  static Host host(cards, keys);
  g.host = &host;
  host.set_clock(clock);
  std::string text;
  // No state file yet: the card table's balances and reference numbers from 1.
  if (!g.state_path.empty() && (::access(g.state_path.c_str(), F_OK) == 0 || errno != ENOENT) &&
      (!ReadFile(g.state_path, &text) || !host.LoadState(text, &err))) {
    std::fprintf(stderr, "switch: state %s: %s\n", g.state_path.c_str(), err.empty() ? "unreadable" : err.c_str());
    return 1;
  }
  if (!g.script_path.empty() && (!ReadFile(g.script_path, &text) || !host.script().Load(text, &err))) {
    std::fprintf(stderr, "switch: script %s: %s\n", g.script_path.c_str(), err.empty() ? "unreadable" : err.c_str());
    return 1;
  }
  for (const std::string& r : rules)
    if (!host.script().Set(r, &err)) {
      std::fprintf(stderr, "switch: %s\n", err.c_str());
      return 1;
    }
  if (!log_path.empty()) {
    LoadLogTail(log_path);
    int lfd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    g.log_file = lfd >= 0 ? ::fdopen(lfd, "a") : nullptr;
    if (!g.log_file) {
      std::fprintf(stderr, "switch: cannot open the log %s\n", log_path.c_str());
      return 1;
    }
  }

  int got = 0, control_got = 0;
  const int lfd = Listen(port, &got);
  const int cfd = Listen(control_port, &control_got);
  if (lfd < 0 || cfd < 0) {
    std::fprintf(stderr, "switch: cannot listen on 127.0.0.1\n");
    return 1;
  }
  host.identity().port = got;
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("port %d\ncontrol %d\n", got, control_got);
  std::fflush(stdout);

  pollfd fds[2] = {{lfd, POLLIN, 0}, {cfd, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::thread(i == 0 ? ServeTerminal : ServeControl, c).detach();
    }
  }
}
