// Environment store: the one-time take-over of an old store, 128-byte
// records, and the ini accessor beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../mid_fixture.h"
#include "../mid_test_support.h"
#include "sim_power_cut.h"
#include "sys.h"

namespace {

// Builds one 128-byte record as the store holds it, with the name from byte 0, the value from byte
// 8 and zeros elsewhere; record("LANG", "fa") puts "LANG" in bytes 0 to 3 and "fa" in bytes 8 and
// 9.
std::string record(const std::string& name, const std::string& value) {
  std::string r(128, '\0');
  r.replace(0, name.size(), name);
  r.replace(8, value.size(), value);
  return r;
}

// Each test starts from a reset environment module and a data folder in the working directory,
// where the tests place the store as data/ENVFILE.
class Env : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    MidEnvReset();
    mkdir("data", 0700);
  }
};

TEST_F(Env, FirstReadOfAnExistingStoreSucceeds) {
  midtest::write_file("data/ENVFILE", record("LANG", "fa") + record("SHOP", "12"));
  char value[128] = "x";
  EXPECT_EQ(GetEnv("SHOP", value), 0);
  EXPECT_STREQ(value, "12");
  EXPECT_EQ(GetEnv("SHO", value), 1);  // the whole name, terminator included
  EXPECT_EQ(GetEnv("NONE", value), 1);
}

// With all three present, the records of EnvFile become the store: EnvFile and a.env are removed,
// and the record that was only in ENVFILE can no longer be found.
TEST_F(Env, OldStoresAreTakenOverOnce) {
  midtest::write_file("data/ENVFILE", record("OLD", "1"));
  midtest::write_file("data/EnvFile", record("NEW", "2"));
  midtest::write_file("data/a.env", record("DOT", "3"));
  char value[128];
  EXPECT_EQ(GetEnv("NEW", value), 0);
  EXPECT_STREQ(value, "2");
  EXPECT_FALSE(midtest::exists("data/EnvFile"));
  EXPECT_FALSE(midtest::exists("data/a.env"));
  EXPECT_EQ(GetEnv("OLD", value), 1);
}

TEST_F(Env, DotEnvFileBecomesTheStore) {
  midtest::write_file("data/x.env", record("DOT", "3"));
  char value[128];
  EXPECT_EQ(GetEnv("DOT", value), 0);
  EXPECT_STREQ(value, "3");
  EXPECT_TRUE(midtest::exists("data/ENVFILE"));
}

// Replacing LANG keeps the store at one record, while a new name appends one.
TEST_F(Env, PutEnvReplacesOrAppendsOnCopiesOfTheCallersTexts) {
  midtest::write_file("data/ENVFILE", record("LANG", "fa"));
  EXPECT_EQ(PutEnv("LANG", "en"), 0);
  EXPECT_EQ(midtest::slurp("data/ENVFILE").size(), 128u);
  char name[] = "TERMINALID";  // 10 characters: stored under 7
  std::string long_value(150, 'v');
  EXPECT_EQ(PutEnv(name, long_value.c_str()), 0);
  EXPECT_STREQ(name, "TERMINALID");  // the caller's text is not cut
  EXPECT_EQ(long_value.size(), 150u);
  const std::string file = midtest::slurp("data/ENVFILE");
  ASSERT_EQ(file.size(), 256u);  // grew by one record
  // The name field holds 7 characters and a terminator, and the value field the remaining 120
  // bytes, so 150 characters keep 119 plus a terminator at byte 255.
  EXPECT_EQ(file.substr(128, 8), std::string("TERMINA\0", 8));
  EXPECT_EQ(file.substr(136, 120), std::string(119, 'v') + '\0');
  char value[128];
  // The full ten-character name still finds the record stored under its first seven characters.
  EXPECT_EQ(GetEnv("TERMINALID", value), 0);
  EXPECT_EQ(std::string(value), std::string(119, 'v'));
  EXPECT_EQ(GetEnv("LANG", value), 0);
  EXPECT_STREQ(value, "en");
}

// With no store, both calls give 1; a 100-byte file, shorter than one record, is reported as an
// error.
TEST_F(Env, BrokenOrMissingStoresFail) {
  char value[128];
  EXPECT_EQ(GetEnv("X", value), 1);
  EXPECT_EQ(PutEnv("X", "1"), 1);
  EXPECT_NE(logs().find("NO ENV FILE"), std::string::npos);
  midtest::write_file("data/ENVFILE", std::string(100, 'a'));
  EXPECT_EQ(GetEnv("X", value), 1);
  EXPECT_NE(logs().find("Env file error"), std::string::npos);
}

TEST_F(Env, IniAccessorLeavesTheRecordStoreWhole) {
  const std::string store = record("LANG", "fa") + record("SHOP", "12");
  midtest::write_file("data/ENVFILE", store);
  // On a record store, the ini writer gives 1 and leaves every byte as it was.
  EXPECT_EQ(PutIni("LANG", "en"), 1);
  EXPECT_EQ(midtest::slurp("data/ENVFILE"), store);
  char value[128];
  EXPECT_EQ(GetEnv("SHOP", value), 0);
}

TEST_F(Env, IniAccessorReadsAndWritesItsSection) {
  midtest::write_file("data/ENVFILE", "[TORV]\nlang = fa\n");
  char value[128];
  // Section TORV is read, and the upper-case key finds the lower-case "lang".
  EXPECT_EQ(GetIni("LANG", value), 0);
  EXPECT_STREQ(value, "fa");
  const mode_t old_mask = ::umask(022);
  EXPECT_EQ(PutIni("SHOP", "Cafe 12"), 0);
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat("data/ENVFILE", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // owner-only whatever the mask
  EXPECT_EQ(GetIni("SHOP", value), 0);
  EXPECT_STREQ(value, "Cafe 12");
  EXPECT_EQ(GetIni("LANG", value), 0);
  EXPECT_EQ(GetIni("NONE", value), 1);
  EXPECT_NE(logs().find("iniparser_getstring[TORV:NONE]"), std::string::npos);
}
// The store and the ini form cut by a power failure in their writes: the old
// file stays whole.
TEST_F(Env, CutWritesKeepTheOldStore) {
  // The file-size limit holds for every file the child writes, the log too:
  // trace lines (which carry the source path) must not reach it first.
  MIDLogInit(LOG_LEVEL_ERROR, 255, -1);
  const std::string store = record("LANG", "fa") + record("SHOP", "12");
  midtest::write_file("data/ENVFILE", store);
  // The 256-byte store plus the appended 128-byte TERM record makes 384 bytes, so a cut of 383
  // stops one byte short; in every case only ENVFILE.tmp holds the bytes written, and ENVFILE
  // keeps its old content.
  for (long cut : {0L, 100L, 383L}) {
    EXPECT_TRUE(testsupport::RunWithWriteCut(cut, [] { return PutEnv("TERM", "77"); })) << cut;
    EXPECT_EQ(midtest::slurp("data/ENVFILE"), store) << cut;
    EXPECT_EQ(midtest::slurp("data/ENVFILE.tmp").size(), static_cast<size_t>(cut)) << cut;
  }
  const std::string ini = "[torv]\nlang = fa\n";
  midtest::write_file("data/ENVFILE", ini);
  for (long cut : {0L, 10L}) {
    EXPECT_TRUE(testsupport::RunWithWriteCut(cut, [] { return PutIni("SHOP", "12"); })) << cut;
    EXPECT_EQ(midtest::slurp("data/ENVFILE"), ini) << cut;
  }
  // After the cut runs, an uncut write succeeds, and the file holds the old key beside the new
  // one.
  ASSERT_EQ(PutIni("SHOP", "12"), 0);
  char value[128];
  ASSERT_EQ(GetIni("LANG", value), 0);
  EXPECT_STREQ(value, "fa");
  ASSERT_EQ(GetIni("SHOP", value), 0);
  EXPECT_STREQ(value, "12");
}

}  // namespace
