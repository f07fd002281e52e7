// Per-test working folder and terminal root for the MID device tests, with
// readers of what the MID log and the platform log received.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "MIDlog.h"
#include "sim/sim.h"

class MidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/posvane-mid-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    sim::set_root(dir_);
    sim::fault::clear();
    sim::clear_events();
    MIDLogInit(3, 255, -1);  // trace lines too, so tests see everything logged
  }
  void TearDown() override {
    sim::clock::set_virtual(false);
    sim::fault::clear();
    sim::set_root("");
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  // Everything the MID log and the platform log hold so far.
  std::string logs() const { return shell("cat ./log/* ./sim/oslog.txt 2>/dev/null"); }
  static std::string shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
  std::string dir_;
  std::string old_cwd_;
};
