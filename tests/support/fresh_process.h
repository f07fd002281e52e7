// Cases about what a library does on its first use in a process (state it
// keeps inside a shared library, where no fixture can reach it) run in a new
// process of the test program: the case starts with POSVANE_FRESH_PROCESS_CASE,
// which runs this one case again in that process (through the emulator in a
// cross build) and passes on its result. The program may run whole, shuffled
// and repeated.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_command.h"

namespace testsupport {

// True in the new process that runs one case for its parent.
inline bool InFreshProcess() { return std::getenv("POSVANE_FRESH_PROCESS") != nullptr; }

// Runs the current case in a new process of this program; a failure there
// fails the case here, with what the new process printed.
inline void RunCaseInFreshProcess() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  char self[4096] = {0};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string cmd = std::string("POSVANE_FRESH_PROCESS=1 ") + POSVANE_RUN_PREFIX + "'" + self +
                          "' --gtest_filter='" + name + "' --gtest_color=no 2>&1";
  const CommandResult r = run_command(cmd);
  const std::string& out = r.out;
  EXPECT_EQ(r.status, 0) << name << " in a new process:\n" << out;
  // A filter that matched nothing would pass unseen.
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace testsupport

// First statement of a case that must start in a process of its own.
#define POSVANE_FRESH_PROCESS_CASE()               \
  if (!::testsupport::InFreshProcess()) {          \
    ::testsupport::RunCaseInFreshProcess();        \
    return;                                        \
  }
