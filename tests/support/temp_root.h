// A fresh terminal root for each test, so tests can run side by side: its own
// folder under /tmp (optionally also the working folder), the simulator's
// root, no armed faults and no recorded events; all undone afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/sim.h"

namespace testsupport {

// Output of a shell command (peer programs such as iconv, fribidi, openssl).
inline std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TempRoot {
 public:
  // Makes "/tmp/<prefix>-XXXXXX", enters it when `enter` is set and makes it
  // the simulator's root. Returns the folder, "" on failure.
  std::string open(const char* prefix, bool enter) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return "";
    dir_ = tmpl;
    if (enter) {
      char cwd[4096];
      if (!getcwd(cwd, sizeof cwd) || chdir(dir_.c_str()) != 0) return "";
      old_cwd_ = cwd;
    }
    sim::set_root(dir_);
    sim::fault::clear();
    sim::clear_events();
    return dir_;
  }
  void close() {
    sim::clock::set_virtual(false);
    sim::fault::clear();
    sim::set_root("");
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    dir_.clear();
    old_cwd_.clear();
  }

 private:
  std::string dir_;
  std::string old_cwd_;
};

}  // namespace testsupport
