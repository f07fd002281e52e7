// A fresh terminal root with its "./data" folder for the configuration tests,
// and readers of the files they write.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_root.h"

// Runs `write` with files limited to `bytes`: a write past the limit stops
// short, as one cut off by a power failure does.
template <class F>
int with_file_limit(rlim_t bytes, F write) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto prev = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{bytes, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &lim);
  const int r = write();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, prev);
  return r;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.open("posvane-cfg", true).empty());
    ASSERT_EQ(mkdir("data", 0700), 0);
  }
  void TearDown() override { temp_.close(); }

  static std::string file_bytes(const std::string& name) {
    std::ifstream f("data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void put_file(const std::string& name, const std::string& bytes) {
    std::ofstream f("data/" + name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static bool exists(const std::string& name) {
    struct stat st{};
    return stat(("data/" + name).c_str(), &st) == 0;
  }

  testsupport::TempRoot temp_;
};
