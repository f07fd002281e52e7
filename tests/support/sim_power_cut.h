// Work run in a child process whose simulated power fails at a chosen write
// (POSVANE_SIM_POWER_CUT): tests run it for cut = 1, 2, ... until a run ends
// without a cut, and look after each cut at what the work left behind.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace testsupport
