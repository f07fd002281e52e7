// A whole terminal for end-to-end tests: a fresh terminal root, the test
// switch started on 127.0.0.1 (the port it chose written into the
// transaction link record), the real posvane program started on the
// simulator, and its control socket. Everything stops with the object.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "switch_process.h"

namespace e2e {

class Terminal {
 public:
  Terminal();
  ~Terminal();
  // Starts the switch and posvane; false (with a reason in error()) when
  // either does not come up.
  bool start();
  const std::string& error() const { return error_; }
  const std::string& root() const { return root_; }

  // One control command; the reply without its final "ok" line, or the
  // error line.
  std::string command(const std::string& line);
  // Presses a key and waits until the screen has changed (a page reads its
  // keys one at a time and flushes the queue in between); false after `ms`.
  bool keyAndWait(const std::string& key, int ms = 30000);
  // Waits until the screen shows `text` (UTF-8); false after `ms` of real time.
  bool waitForScreen(const std::string& text, int ms = 60000);
  // One command to the switch's control port ("rule purchase decline51", ...).
  std::string switchCommand(const std::string& line);
  // Texts of the printed pages so far, oldest first.
  std::vector<std::string> printedPages() const;
  bool waitForPages(size_t count, int ms = 90000);

 private:
  std::string root_;
  std::string error_;
  std::unique_ptr<testsupport::SwitchProcess> switch_;
  pid_t posvane_pid_ = -1;
  int ctl_fd_ = -1;
};

}  // namespace e2e
