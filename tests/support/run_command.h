// Runs a shell command (peer programs such as iconv, fribidi, openssl, the
// simulator console) and captures what it writes to its standard output.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct CommandResult {
  int status = -1;  // as pclose gives it; -1 when the command could not start
  std::string out;
  // 0 when the command ran and exited with 0.
  bool ok() const { return status == 0; }
  // The exit code, -1 when the command did not exit normally.
  int exit_code() const { return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline CommandResult run_command(const std::string& cmd) {
  CommandResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

// Output of a shell command; its exit status is not looked at.
inline std::string shell(const std::string& cmd) { return run_command(cmd).out; }

}  // namespace testsupport
