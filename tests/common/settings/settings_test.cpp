/*
 * Tests the settings store against a file in a fresh temporary folder. SetUp points the store at
 * it with SettingsSetPath, and TearDown sets the path back to null before removing the folder. The
 * tests cover creating a missing file with defaults and mode 0600, a write cut while it is
 * created, reading string, integer and hex values from a written file, and refusing malformed hex.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "settings.h"
#include "sim_power_cut.h"
#include "temp_root.h"

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::make_temp_dir("settings");
    ASSERT_FALSE(dir_.empty());
    path_ = (dir_ / "data" / "settings.ini").string();
    SettingsSetPath(path_.c_str());
  }
  void TearDown() override {
    SettingsSetPath(nullptr);
    testsupport::remove_temp_dir(dir_);
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsTest, MissingFileIsCreatedPrivateWithDefaults) {
  char v[16];
  // The 3 is the length of the default "1.2". The file is checked only after this read, which is
  // what creates it.
  ASSERT_EQ(SettingsGetString("tls:min_version", v, sizeof v), 3);
  EXPECT_STREQ(v, "1.2");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The new file is cut by a power failure in its writes: no file with values
// cut short stays, and the next start writes it whole.
TEST_F(SettingsTest, CutCreationLeavesNoPartOfTheFile) {
  char v[16];
  ASSERT_EQ(SettingsGetString("tls:min_version", v, sizeof v), 3);
  std::ifstream in(path_, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(whole.size(), 100u);
  // Each cut stops the writes after that many bytes: at 0, at 100 and one byte before the end. The
  // settings file must then not exist, and the .tmp file holds exactly the bytes written before
  // the cut.
  for (long cut : {0L, 100L, static_cast<long>(whole.size()) - 1}) {
    fs::remove(path_);
    auto read = [&v] { return SettingsGetString("tls:min_version", v, sizeof v) == 3 ? 0 : 1; };
    EXPECT_TRUE(testsupport::RunWithWriteCut(cut, read)) << cut;
    EXPECT_FALSE(fs::exists(path_)) << cut;
    EXPECT_EQ(fs::file_size(path_ + ".tmp"), static_cast<uintmax_t>(cut)) << cut;
  }
  // Without a cut, the next read writes the file again, byte for byte as before.
  ASSERT_EQ(SettingsGetString("tls:min_version", v, sizeof v), 3);
  std::ifstream again(path_, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), whole);
}

TEST_F(SettingsTest, FileValueWinsAndBadValuesFallBack) {
  fs::create_directories(dir_ / "data");
  std::ofstream(path_) << "[tls]\nmin_version = 1.0\n[x]\nn = 0x10\nbad = 12z\nhex = 0aFF\n";
  char v[16];
  EXPECT_EQ(SettingsGetString("tls:min_version", v, sizeof v), 3);
  EXPECT_STREQ(v, "1.0");
  // "0x10" is read as hex, giving 16. "12z" and a missing key both fall back to the default 7.
  EXPECT_EQ(SettingsGetInt("x:n", 7), 16);
  EXPECT_EQ(SettingsGetInt("x:bad", 7), 7);
  EXPECT_EQ(SettingsGetInt("x:none", 7), 7);
  unsigned char b[2];
  EXPECT_EQ(SettingsGetHex("x:hex", b, sizeof b), 2);
  EXPECT_EQ(b[0], 0x0a);
  EXPECT_EQ(b[1], 0xff);
  EXPECT_EQ(SettingsGetHex("x:hex", b, 1), -1);
  char small[3];
  // A 3-byte buffer cannot hold "1.0" and its NUL, so -1 comes back.
  EXPECT_EQ(SettingsGetString("tls:min_version", small, sizeof small), -1);
}

// Hex values with any character that is not a hex digit are refused whole
// and leave the output untouched.
TEST_F(SettingsTest, MalformedHexIsRefused) {
  fs::create_directories(dir_ / "data");
  const char* kBad[] = {"0g", "g0", "-1", "+1", "0x", "1 ", "0aF-"};
  std::string text = "[x]\n";
  for (size_t i = 0; i < sizeof kBad / sizeof kBad[0]; ++i) text += "k" + std::to_string(i) + " = \"" + kBad[i] + "\"\n";
  std::ofstream(path_) << text;
  for (size_t i = 0; i < sizeof kBad / sizeof kBad[0]; ++i) {
    // The 0x5A fill shows whether a refused value wrote any byte.
    unsigned char b[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    const std::string key = "x:k" + std::to_string(i);
    EXPECT_EQ(SettingsGetHex(key.c_str(), b, sizeof b), -1) << kBad[i];
    EXPECT_EQ(b[0], 0x5A) << kBad[i];
  }
}
