// Test helpers for the MID layer: a fresh working folder per test and a
// fixed wall clock on the simulator's virtual time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "sim/sim.h"
#include "temp_root.h"

namespace midtest {

// Runs the test in a new temporary folder that is also the terminal root;
// local time is UTC.
class WorkDir {
 public:
  WorkDir() : dir_(testsupport::make_temp_dir("posvane_mid")) {
    EXPECT_FALSE(dir_.empty());
    old_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);
    sim::set_root(dir_);
  }
  ~WorkDir() {
    std::filesystem::current_path(old_);
    sim::set_root("");
    testsupport::remove_temp_dir(dir_);
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_, old_;
  testsupport::ScopedEnv tz_{"TZ", "UTC0"};
};

inline int64_t utc_ms(int y, int mon, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<int64_t>(::timegm(&tm)) * 1000 + ms;
}

// Virtual time that stands still unless a test moves it.
inline void fix_clock(int64_t epoch_ms) {
  sim::clock::set_virtual(true, 0);
  sim::clock::set_wall_ms(epoch_ms);
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace midtest
