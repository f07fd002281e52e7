// A fresh terminal root for each test, so tests can run side by side: its own
// folder under $TMPDIR (default /tmp; optionally also the working folder), the
// simulator's root, no armed faults and no recorded events; all undone
// afterwards. POSVANE_KEEP_TEST_ROOT=1 keeps every folder for inspection and
// prints where it is.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "run_command.h"
#include "sim/sim.h"

namespace testsupport {

// A new folder "<$TMPDIR or /tmp>/<prefix>-XXXXXX"; "" on failure.
inline std::string make_temp_dir(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : "";
}

// Removes a folder made by make_temp_dir, unless POSVANE_KEEP_TEST_ROOT is set.
inline void remove_temp_dir(const std::string& dir) {
  if (dir.empty()) return;
  const char* keep = std::getenv("POSVANE_KEEP_TEST_ROOT");
  if (keep && *keep && std::string(keep) != "0") {
    std::fprintf(stderr, "kept test folder %s\n", dir.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Sets an environment variable (TZ, ...) for the life of the object and puts
// back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
    tzset();
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
    tzset();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempRoot {
 public:
  // Makes a new folder, enters it when `enter` is set and makes it the
  // simulator's root. Returns the folder, "" on failure.
  std::string open(const char* prefix, bool enter) {
    dir_ = make_temp_dir(prefix);
    if (dir_.empty()) return "";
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
    remove_temp_dir(dir_);
    dir_.clear();
    old_cwd_.clear();
  }

 private:
  std::string dir_;
  std::string old_cwd_;
};

}  // namespace testsupport
