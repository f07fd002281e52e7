// A whole terminal for end-to-end tests: a fresh terminal root, the test
// switch started on 127.0.0.1 (the port it chose written into the
// transaction link record; plain TCP or TLS with the root's test CA), the real posvane program started on the
// simulator, and its control socket. Everything stops with the object.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "switch_process.h"

namespace e2e {

// A number as receipts and pages print it: Persian digits, no leading zeros.
inline std::string persianNumber(uint32_t n) {
  static const char* const kDigits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
  const std::string d = std::to_string(n);
  std::string out;
  for (char c : d) out += kDigits[c - '0'];
  return out;
}

// An amount as its page shows it: Persian digits in groups of three.
inline std::string shownAmount(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ",";
    out += persianNumber(static_cast<uint32_t>(digits[i] - '0'));
  }
  return out;
}

class Terminal {
 public:
  Terminal();
  ~Terminal();
  // Starts the switch and posvane (with `env` added to its environment);
  // false (with a reason in error()) when either does not come up.
  bool start(const std::vector<std::string>& env = {});
  // Stops posvane when it still runs and starts it again on the same root,
  // with `env` added to its environment ("NAME=value").
  bool restart(const std::vector<std::string>& env = {});
  // False once posvane has ended; exitCode() then tells how (128 + the
  // signal when a signal ended it).
  bool running();
  int exitCode() const { return exit_code_; }
  // Waits up to `ms` of real time for posvane to end; its exit code, or -1.
  int waitExit(int ms);
  pid_t pid() const { return posvane_pid_; }
  const std::string& error() const { return error_; }
  const std::string& root() const { return root_; }

  // One control command; the reply without its final "ok" line, or the
  // error line.
  std::string command(const std::string& line);
  // Presses a key and waits until the screen has changed (a page reads its
  // keys one at a time and flushes the queue in between); false after `ms`.
  bool keyAndWait(const std::string& key, int ms = 30000);
  // Presses a key until the screen shows `text`. A page drops the keys
  // pressed before it starts reading: a dropped key goes again at once, and
  // one that a page took goes again when `againMs` later the screen does not
  // show `text` (the page ignored it). False after `ms`.
  bool keyUntil(const std::string& key, const std::string& text, int againMs = 2000, int ms = 60000);
  // The same until `text` has left the screen.
  bool keyUntilGone(const std::string& key, const std::string& text, int againMs = 2000, int ms = 60000);
  // Waits until the screen shows `text` (UTF-8); false after `ms` of real
  // time, or at once when posvane has ended (as do the other waits).
  bool waitForScreen(const std::string& text, int ms = 60000);

  // One command to the switch's control port ("rule purchase decline51", ...).
  std::string switchCommand(const std::string& line);
  // Waits until `text` is the screen's last line (the idle page's shop
  // name, which other pages show higher up).
  bool waitForLast(const std::string& text, int ms = 60000);
  // The last screens the waits above saw, each different from the one
  // before, oldest first: what led to a wait that failed.
  std::string recentScreens() const;
  // Texts of the printed pages so far, oldest first.
  std::vector<std::string> printedPages() const;
  // Waits until a printed page holds both texts; false after `ms`. What
  // the test needs, not a count of pages: a receipt is several pages, and
  // the printer goes on after the page the test looks for.
  bool waitForPrinted(const std::string& a, const std::string& b, int ms = 90000);

 private:
  std::string root_;
  std::string error_;
  std::unique_ptr<testsupport::SwitchProcess> switch_;
  bool launch(const std::vector<std::string>& env);
  bool pressUntil(const std::string& key, const std::string& text, bool shown, int againMs, int ms);
  std::string screen();
  std::vector<std::string> seen_;
  pid_t posvane_pid_ = -1;
  int exit_code_ = -1;
  int ctl_fd_ = -1;
};

}  // namespace e2e
