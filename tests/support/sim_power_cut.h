// Work run in a child process whose power fails at a chosen write: a write
// of the simulated platform (POSVANE_SIM_POWER_CUT), or any write of the
// program that takes a file past a size. Tests look after each cut at what
// the work left behind.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

constexpr int kPowerCutExit = 86;  // the exit code of a simulated power cut

// Runs `work` in a forked child with the power failing at write `cut`; the
// child's exit code: kPowerCutExit when cut, else 0 when `work` returned 0
// and 1 when not; -1 when the child did not end normally. The flushes to
// the host's disk are left out in the child: a simulated cut ends only the
// process, and the host keeps what it wrote.
inline int RunWithPowerCut(int cut, const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("POSVANE_SIM_POWER_CUT", std::to_string(cut).c_str(), 1);
    setenv("POSVANE_SIM_NO_FLUSH", "1", 1);
    _exit(work() == 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs `work` in a forked child that ends, as the power failing does, in
// the first write that would take any file past `bytes` bytes: that write
// puts only the bytes up to the limit in the file (the system's file-size
// limit, whose signal ends the process). True when the child was cut so;
// false when it ended by itself (`*rc` then holds its exit code, as above).
inline bool RunWithWriteCut(long bytes, const std::function<int()>& work, int* rc = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    std::signal(SIGXFSZ, SIG_DFL);
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(2);
    _exit(work() == 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    if (rc) *rc = -1;
    return false;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) return true;
  if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

}  // namespace testsupport
