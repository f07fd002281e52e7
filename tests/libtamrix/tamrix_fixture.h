// Test fixture for libtamrix: a fresh simulator root per test, handed over
// through the environment as an application of the library would.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_root.h"

// Every test program of the library runs in a scratch root of its own, so
// even tests without the fixture below never write into the build folder.
class TamrixScratchRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = testsupport::make_temp_dir("tamrix-env");
    if (!dir_.empty()) setenv("POSVANE_SIM_ROOT", dir_.c_str(), 1);
  }
  void TearDown() override { testsupport::remove_temp_dir(dir_); }

 private:
  std::string dir_;
};
inline ::testing::Environment* const kTamrixScratchRoot = ::testing::AddGlobalTestEnvironment(new TamrixScratchRoot);

class TamrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::make_temp_dir("tamrix");
    ASSERT_FALSE(root_.empty());
    setenv("POSVANE_SIM_ROOT", root_.c_str(), 1);
  }
  void TearDown() override { testsupport::remove_temp_dir(root_); }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  std::vector<unsigned char> slurp(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string log_text() const {
    std::ifstream in(host("log/osl.log"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string root_;
};

inline std::vector<unsigned char> unhex(const std::string& h) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string tohex(const unsigned char* p, size_t n) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}
inline std::string tohex(const std::vector<unsigned char>& v) { return tohex(v.data(), v.size()); }
