/*
 * Runs the console tool against a simulated control socket served on a second thread, and checks
 * its replies and exit status both for commands given as arguments and for a command piped in; the
 * simulator is torn down before the queued key is checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sim/ctl.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "temp_root.h"

namespace {
std::string run(const std::string& cmd, int* status) {
  const testsupport::CommandResult r = testsupport::run_command(cmd);
  *status = r.status;
  return r.out;
}
}  // namespace

TEST(SimConsole, SendsCommandsAndPrintsReplies) {
  const std::string root = testsupport::make_temp_dir("posvane-console");
  ASSERT_FALSE(root.empty());
  sim::set_root(root);
  ASSERT_TRUE(sim::ctl::start());
  sim::screen::set_sources(nullptr, [] { return std::string("Enter amount\n"); }, nullptr);
  std::thread server([] { sim::ctl::run(); });

  int status = -1;
  std::string out = run(std::string(POSVANE_RUN_PREFIX SIMCONSOLE) + " " + sim::ctl::socket_path() + " -- 'key enter' screen", &status);
  EXPECT_EQ(out, "ok\nEnter amount\nok\n");
  EXPECT_EQ(status, 0);
  out = run("printf 'key nosuch\\n' | " + std::string(POSVANE_RUN_PREFIX SIMCONSOLE) + " " + sim::ctl::socket_path(), &status);
  EXPECT_EQ(out, "error unknown key\n");
  EXPECT_NE(status, 0);

  // run() must return before join() can, so the stop is requested first and stop() comes after the
  // join.
  sim::ctl::request_stop();
  server.join();
  sim::ctl::stop();
  int code;
  // The key from 'key enter' is still queued after shutdown and reads back as 28.
  EXPECT_TRUE(sim::keys::take(&code));
  EXPECT_EQ(code, 28);
  sim::set_root("");
  testsupport::remove_temp_dir(root);
}
