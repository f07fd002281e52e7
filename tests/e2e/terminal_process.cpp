/*
 * Runs one terminal for end-to-end tests as child processes and talks to it over its control
 * socket. start() makes the root's folders and copies the images, starts the test switch, runs the
 * provisioning tool to its end against the switch's port, then calls launch(), which spawns
 * posvane and retries connecting to its socket; restart() stops only posvane and launches it again
 * on the same root. Every command is one line, answered by lines that end in "ok" or by an "error"
 * line, and every wait polls the screen through screen(), which keeps the recent distinct screens
 * for recentScreens(). running() reaps posvane once it has ended, records its exit code and clears
 * the pid, which makes the later waits return at once and stopProcess() do nothing.
 */
#include "terminal_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` in `dir` with `env` added; its standard output goes to `out`.
pid_t spawn(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
            const std::string& out) {
  // The parent gets fork's result as it is: the child's pid, or -1 when no child was made. In the
  // child every failure ends with _exit(127), so it never returns into the test's code or runs its
  // exit handlers.
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  // putenv keeps the pointer it is given instead of copying the text, so each entry is duplicated
  // to outlive the vector's strings; the copies last until exec replaces the process.
  for (const auto& e : env) putenv(strdup(e.c_str()));
  // Standard output and error both go to the one file, emptied first, so each run's file holds
  // only that run; if it cannot be opened the child keeps the test's own streams.
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execvp searches PATH for a bare name, which lets the first word of an emulator prefix be given
  // without a folder; with no prefix args[0] is the program's own path.
  execvp(args[0], args.data());
  _exit(127);
}

// Asks the process to end, polls up to 100 times at 50 ms (five seconds), then kills it and waits
// without a limit, so on return it has been reaped either way. A pid of 0 or below is skipped
// because kill with 0 or -1 would signal the whole process group or every process the test may
// signal.
void stopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The whole file as raw bytes; a file that cannot be opened gives an empty text, so error messages
// built from it just end after their colon.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Splits the emulator prefix of a cross build into words.
std::vector<std::string> prefixWords() {
  std::vector<std::string> out;
  // The whitespace-separated words of the build's prefix macro; an empty prefix gives no words and
  // the program is run directly.
  std::istringstream in(POSVANE_RUN_PREFIX);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Sends one command line and reads until the reply is complete: its last whole line is "ok", and
// then the lines before it are returned, or starts with "error", and then only that line is
// returned. For "a\nb\nok\n": end is 7, the newline before "ok" is at 3, start is 4, last is "ok",
// and "a\nb\n" comes back; a bare "ok\n" gives "", which callers compare with for success.
std::string lineCommand(int fd, const std::string& line) {
  std::string out = line + "\n";
  // MSG_NOSIGNAL turns a write to a closed socket into a failed send instead of a SIGPIPE that
  // would end the whole test binary; a short send counts as failure too.
  if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return "error send";
  std::string reply;
  char buf[4096];
  for (;;) {
    // A reply ends with a line "ok" or "error ...".
    size_t end = reply.size();
    // Only a reply that ends in a newline can be complete; a partial line waits for more data.
    if (end > 0 && reply[end - 1] == '\n') {
      size_t start = reply.rfind('\n', end - 2);
      start = start == std::string::npos ? 0 : start + 1;
      std::string last = reply.substr(start, end - 1 - start);
      if (last == "ok") return reply.substr(0, start);
      if (last.compare(0, 5, "error") == 0) return last;
    }
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Zero means the program closed the socket, for example because it ended; a negative value is
    // a failed receive. Both end the command with the same error text.
    if (n <= 0) return "error closed";
    reply.append(buf, static_cast<size_t>(n));
  }
}

// The screen without its first line, the status bar's clock, whose minute
// changes by itself.
std::string withoutClock(const std::string& screen) {
  // A screen with no newline has no lines after the clock and becomes empty.
  const size_t nl = screen.find('\n');
  return nl == std::string::npos ? std::string() : screen.substr(nl + 1);
}

}  // namespace

Terminal::Terminal() {
  // An empty root_ marks a temporary folder that could not be made; start() checks it before
  // anything else.
  root_ = testsupport::make_temp_dir("posvane-e2e");
}

Terminal::~Terminal() {
  // The control socket is closed first, posvane stopped next and the switch released last, the
  // reverse of the order start() makes them in.
  if (ctl_fd_ >= 0) close(ctl_fd_);
  stopProcess(posvane_pid_);
  switch_.reset();
  // Kept with POSVANE_E2E_KEEP, or as every test's folder with
  // POSVANE_KEEP_TEST_ROOT (for the secrets scan over what tests wrote).
  if (!getenv("POSVANE_E2E_KEEP")) testsupport::remove_temp_dir(root_);
}

bool Terminal::start(const std::vector<std::string>& env) {
  // The comma expression stores the reason and returns false in one statement; every failure below
  // uses the same form.
  if (root_.empty()) return error_ = "no temporary folder", false;
  const std::string src = POSVANE_SOURCE_DIR, bin = POSVANE_BINARY_DIR;
  // One shell command makes res, data and sim and copies the source tree's PNG images into res; a
  // failure of either part gives a non-zero status.
  if (std::system(("mkdir -p '" + root_ + "/res' '" + root_ + "/data' '" + root_ + "/sim' && cp '" + src +
                   "'/res/*.png '" + root_ + "/res/'")
                      .c_str()) != 0)
    return error_ = "cannot prepare the root", false;

  // The switch chooses its ports; it shares the terminal's settings file
  // (the PIN pad's keys). Its TLS files are made by the provisioning below;
  // it reads them at each TLS connection.
  switch_ = std::make_unique<testsupport::SwitchProcess>(bin + "/tools/switch/switch", src + "/tools/switch/cards.txt");
  // The switch works in the root's data folder, which is also where its error file is read from
  // when it fails to start.
  switch_->set_dir(root_ + "/data");
  if (!switch_->Start({"--tls-cert", root_ + "/switch-tls.pem", "--tls-key", root_ + "/switch-tls.key"}))
    return error_ = "switch did not start: " + readFile(root_ + "/data/switch.err"), false;

  // A terminal as the provider delivers it, its link pointing at the switch.
  std::vector<std::string> prov = prefixWords();
  prov.push_back(bin + "/tools/provision/provision");
  prov.push_back(root_);
  prov.push_back(std::to_string(switch_->port()));
  // Provisioning runs to its end before posvane starts: its exit status must be 0, otherwise its
  // own output becomes the error text.
  pid_t p = spawn(prov, root_, {}, root_ + "/provision.out");
  int status = 0;
  if (waitpid(p, &status, 0) != p || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return error_ = "provision failed: " + readFile(root_ + "/provision.out"), false;

  return launch(env);
}

bool Terminal::launch(const std::vector<std::string>& env) {
  // Spawns posvane on the root and connects to its control socket, retrying every 20 ms for up to
  // 30 seconds, and gives up early once the program has ended.
  std::vector<std::string> pv = prefixWords();
  pv.push_back(POSVANE_BINARY_DIR "/src/app/posvane");
  // POSVANE_SIM_ROOT comes first and the caller's entries after it; putenv applies them in order,
  // so a caller's entry of the same name wins.
  std::vector<std::string> all = {"POSVANE_SIM_ROOT=" + root_};
  all.insert(all.end(), env.begin(), env.end());
  // Cleared before the spawn so an exit code kept from the previous run is never reported for this
  // one.
  exit_code_ = -1;
  posvane_pid_ = spawn(pv, root_, all, root_ + "/posvane.out");
  const std::string sock = root_ + "/sim/ctl.sock";
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::seconds(30);) {
    // A fresh socket for each attempt: one whose connect failed is closed, not reused.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    // The socket file of an earlier run refuses until the new program has
    // made its own.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      ctl_fd_ = fd;
      return true;
    }
    close(fd);
    if (!running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return error_ = "posvane did not start: " + readFile(root_ + "/posvane.out"), false;
}

// Closing and clearing the descriptor first keeps the destructor from closing it a second time.
// When running() has already reaped posvane its pid is -1 and stopProcess() does nothing, so a
// restart after the program ended on its own only launches it again.
bool Terminal::restart(const std::vector<std::string>& env) {
  if (ctl_fd_ >= 0) close(ctl_fd_);
  ctl_fd_ = -1;
  stopProcess(posvane_pid_);
  posvane_pid_ = -1;
  return launch(env);
}

// Any result of waitpid other than posvane's pid, 0 while it still runs, counts as running. Once
// it has ended the code is its exit status, or 128 plus the signal: a program ended by SIGKILL
// reports 137. The pid is cleared so later calls return false at once.
bool Terminal::running() {
  if (posvane_pid_ <= 0) return false;
  int status = 0;
  if (waitpid(posvane_pid_, &status, WNOHANG) != posvane_pid_) return true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  posvane_pid_ = -1;
  return false;
}

// Polls running() every 5 ms; when posvane was reaped earlier the stored exit code comes back at
// once, and -1 means it still runs after `ms`.
int Terminal::waitExit(int ms) {
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(ms);) {
    if (!running()) return exit_code_;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string Terminal::command(const std::string& line) { return lineCommand(ctl_fd_, line); }

// Records a screen only when it differs from the last one kept, and keeps at most the 12 newest,
// dropping the oldest.
std::string Terminal::screen() {
  std::string now = command("screen");
  if (seen_.empty() || seen_.back() != now) seen_.push_back(now);
  if (seen_.size() > 12) seen_.erase(seen_.begin());
  return now;
}

std::string Terminal::recentScreens() const {
  std::string out;
  for (const auto& s : seen_) out += "---- screen\n" + s;
  return out;
}

bool Terminal::keyAndWait(const std::string& key, int ms) {
  // The clock line is left out of both sides, so a minute turning while the key is handled is not
  // taken for the key's effect.
  const std::string before = withoutClock(screen());
  if (command("key " + key) != "") return false;
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(ms);) {
    if (withoutClock(screen()) != before) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool Terminal::keyUntil(const std::string& key, const std::string& text, int againMs, int ms) {
  return pressUntil(key, text, true, againMs, ms);
}

bool Terminal::keyUntilGone(const std::string& key, const std::string& text, int againMs, int ms) {
  return pressUntil(key, text, false, againMs, ms);
}

// Presses `key` and keeps pressing until the screen does or does not show `text`, as `shown` asks.
// A key reported dropped goes again at once; a taken key goes again only after `againMs` without
// the wanted screen, counted from the first poll that saw it taken; any other answer is waited on.
// With againMs 2000, a key seen taken at 100 ms while the screen still lacks `text` is pressed
// again at the first poll after 2100 ms.
bool Terminal::pressUntil(const std::string& key, const std::string& text, bool shown, int againMs, int ms) {
  if (command("key " + key) != "") return false;
  bool taken = false;
  auto takenAt = Clock::now();
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(ms);) {
    // What became of the key is asked before the screen is read: a key
    // that was dropped did nothing to the screen read after.
    const std::string fate = command("keyfate");
    if ((screen().find(text) != std::string::npos) == shown) return true;
    if (!running()) return false;
    if (fate == "taken\n" && !taken) {
      taken = true;
      takenAt = Clock::now();
    }
    // A key still waiting is not pressed twice: it would be read twice.
    const bool again = fate == "dropped\n" || (taken && Clock::now() - takenAt > std::chrono::milliseconds(againMs));
    if (again) {
      if (command("key " + key) != "") return false;
      // A new press starts its own wait for "taken".
      taken = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Matches only when `text` is the whole last line of a screen that ends with a newline: for
// "12:05\nSHOP\n" and text "SHOP" the end "\nSHOP\n" matches, while "SHOP" on a higher line or
// inside a longer last line does not.
bool Terminal::waitForLast(const std::string& text, int ms) {
  const std::string end = "\n" + text + "\n";
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(ms);) {
    const std::string now = screen();
    if (now.size() >= end.size() && now.compare(now.size() - end.size(), end.size(), end) == 0) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Terminal::waitForScreen(const std::string& text, int ms) {
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(ms);) {
    // Any occurrence counts, including one in the clock line.
    if (screen().find(text) != std::string::npos) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Terminal::switchCommand(const std::string& line) { return switch_->Control(line); }

// Reads every ".txt" file in sim/print, ordered by file name; a missing folder gives an empty
// list, and names of four characters or fewer are skipped.
std::vector<std::string> Terminal::printedPages() const {
  std::vector<std::string> names;
  if (DIR* d = opendir((root_ + "/sim/print").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> pages;
  for (const auto& n : names) pages.push_back(readFile(root_ + "/sim/print/" + n));
  return pages;
}

bool Terminal::waitForPrinted(const std::string& a, const std::string& b, int ms) {
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(ms);) {
    // All pages are read again on each poll, and both texts must be on one page.
    for (const auto& p : printedPages())
      if (p.find(a) != std::string::npos && p.find(b) != std::string::npos) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace e2e
