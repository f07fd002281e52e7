// A fresh terminal root per test, so tests can run side by side.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim/sim.h"

class SimRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/posvane-first-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    sim::set_root(root_);
    sim::fault::clear();
    sim::clear_events();
  }
  void TearDown() override {
    sim::clock::set_virtual(false);
    sim::fault::clear();
    sim::set_root("");
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  // Output of a shell command (peer programs such as iconv and fribidi).
  static std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
  std::string root_;
};
