// Daily log of the MID layer: line head, level filter, day files and their
// rotation, the size cap, the state file and the error codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "../mid_test_support.h"
#include "MIDfile.h"
#include "MIDlog.h"

namespace {

using midtest::exists;
using midtest::slurp;

constexpr int64_t kDayMs = 86400000;
const int64_t kNoon21May = midtest::utc_ms(2024, 5, 21, 9, 30, 5, 123);

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MidLogReset();
    midtest::fix_clock(kNoon21May);
  }
  void advance_days(int days) { sim::clock::set_wall_ms(sim::clock::wall_ms() + days * kDayMs); }

  // The 20-byte state file, as stored.
  std::string state() { return slurp("./loginfo.dat"); }
  int count() { return static_cast<unsigned char>(state().at(1)); }
  std::string oldest() { return state().substr(8, 8); }

  midtest::WorkDir work_;
};

int mode_of(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST_F(LogTest, LinesCarryTheHeadByteForByte) {
  const mode_t old_mask = ::umask(022);  // the usual mask: the log must not follow it
  ASSERT_EQ(MIDLogInit(3, 30, -1), 0);
  EXPECT_EQ(LogWrite(1, "../src/DeviceManager/MID/file.c", 42, "open return %d, P1=%s", -1, "x"), 0);
  EXPECT_EQ(LogWrite(2, "a.c", 7, "w"), 0);
  EXPECT_EQ(LogWrite(3, "b.c", 0, "t%s", ""), 0);
  EXPECT_EQ(LogWrite(0x81, "c.c", 9, "no head %d", 5), 0);
  EXPECT_EQ(slurp("./log/20240521.log"),
            "../src/DeviceManager/MID/file.c(42) 09:30:05:123 [error]:open return -1, P1=x\n"
            "a.c(7) 09:30:05:123 [warning]:w\n"
            "b.c(0) 09:30:05:123 [trace]:t\n"
            "no head 5\n");
  // Only the terminal's own user reads the log.
  EXPECT_EQ(mode_of("./log"), 0700);
  EXPECT_EQ(mode_of("./log/20240521.log"), 0600);
  ::umask(old_mask);
}

TEST_F(LogTest, LevelAboveConfiguredIsRefusedAndNothingWritten) {
  EXPECT_EQ(LogWrite(1, "a.c", 1, "before init"), LOG_ERR_LEVEL);  // record still all zero
  ASSERT_EQ(MIDLogInit(255, 255, -1), 0);                           // every start: level 1
  EXPECT_EQ(LogWrite(2, "a.c", 1, "warn"), LOG_ERR_LEVEL);
  EXPECT_STREQ(LogGetLastErrMsg(), "Current Level[2] > system level[1]");
  EXPECT_EQ(LogWrite(0x83, "a.c", 1, "trace, no head"), LOG_ERR_LEVEL);
  EXPECT_FALSE(exists("./log/20240521.log"));
  EXPECT_EQ(LogWrite(1, nullptr, 1, "x"), LOG_ERR_PARAM);
  EXPECT_STREQ(LogGetLastErrMsg(), "WriteLog parameter 2[pszFileName] is NULL");
}

TEST_F(LogTest, MissingStateFileIsCreatedWithItsDefaults) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  const std::string expected("\x01\x00\x1e\x00\x00\x90\x01\x00"
                             "20240520"
                             "\x00\x00\x00\x00",
                             20);
  EXPECT_EQ(state(), expected);  // level 1, 0 files, 30 files, 102400 bytes, yesterday
  struct stat st {};
  ASSERT_EQ(::stat("./loginfo.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(exists("./log"));
  EXPECT_FALSE(exists("./loginfo.dat.tmp"));

  // A later start keeps the stored size when given -1 and takes 255 files.
  ASSERT_EQ(MIDLogInit(255, 255, -1), 0);
  EXPECT_EQ(static_cast<unsigned char>(state()[2]), 255);
  EXPECT_EQ(state().substr(4, 4), std::string("\x00\x90\x01\x00", 4));
}

TEST_F(LogTest, ShortOrUnopenableStateFileGivesItsCode) {
  midtest::write_file("./loginfo.dat", std::string(19, '\0'));
  EXPECT_EQ(MIDLogInit(1, 30, -1), LOG_ERR_SHORT_STATE);
  ::unlink("./loginfo.dat");
  ASSERT_EQ(::mkdir("./loginfo.dat", 0755), 0);  // exists but cannot be opened for writing
  EXPECT_EQ(MIDLogInit(1, 30, -1), LOG_ERR_OPEN);
}

TEST_F(LogTest, LogFolderThatCannotBeMadeGives10909) {
  ASSERT_EQ(::symlink("./nowhere/log", "./log"), 0);  // dangling: not writable, mkdir fails
  EXPECT_EQ(MIDLogInit(1, 30, -1), LOG_ERR_MKDIR);
}

TEST_F(LogTest, FirstLineOfADayCountsTheNewFile) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  EXPECT_EQ(LogWrite(1, "a.c", 1, "one"), 0);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(LogWrite(1, "a.c", 2, "two"), 0);
  EXPECT_EQ(count(), 1);
  advance_days(1);
  EXPECT_EQ(LogWrite(1, "a.c", 3, "next day"), 0);
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(exists("./log/20240521.log"));
  EXPECT_TRUE(exists("./log/20240522.log"));
}

TEST_F(LogTest, RotationPastThirtyFilesDeletesTheOldest) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  for (int day = 0; day < 30; ++day) {
    ASSERT_EQ(LogWrite(1, "a.c", day, "day %d", day), 0);
    advance_days(1);
  }
  EXPECT_EQ(count(), 30);
  EXPECT_EQ(oldest(), "20240520");
  // Day 31: the count passes the maximum and the first day's file goes.
  ASSERT_EQ(LogWrite(1, "a.c", 31, "day 31"), 0);
  EXPECT_EQ(count(), 30);
  EXPECT_EQ(oldest(), "20240521");
  EXPECT_FALSE(exists("./log/20240521.log"));
  EXPECT_TRUE(exists("./log/20240522.log"));
  EXPECT_TRUE(exists("./log/20240620.log"));
  advance_days(1);
  ASSERT_EQ(LogWrite(1, "a.c", 32, "day 32"), 0);
  EXPECT_FALSE(exists("./log/20240522.log"));
  EXPECT_EQ(oldest(), "20240522");
}

TEST_F(LogTest, WithMaximum255TheCountWrapsAndNothingIsDeleted) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  ASSERT_EQ(LogWrite(1, "a.c", 1, "old day"), 0);
  // Count stored as 254, as after a long run.
  std::string s = state();
  s[1] = static_cast<char>(254);
  midtest::write_file("./loginfo.dat", s);
  ASSERT_EQ(MIDLogInit(255, 255, -1), 0);
  advance_days(1);
  ASSERT_EQ(LogWrite(1, "a.c", 2, "x"), 0);
  EXPECT_EQ(count(), 255);
  advance_days(1);
  ASSERT_EQ(LogWrite(1, "a.c", 3, "x"), 0);
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(exists("./log/20240521.log"));
}

TEST_F(LogTest, DayFileAboveTheCapTakesNoMoreLinesThatDay) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  const std::string chunk(999, 'x');  // 1000 bytes a line with the line feed
  for (int i = 0; i < 103; ++i) ASSERT_EQ(LogWrite(0x81, "a.c", i, "%s", chunk.c_str()), 0) << i;
  // 103,000 bytes: the line that crossed 102,400 was still taken.
  EXPECT_EQ(LogWrite(1, "a.c", 1, "refused"), LOG_ERR_TOO_LONG);
  EXPECT_STREQ(LogGetLastErrMsg(), "Current log file too long[103000>102400]");
  EXPECT_EQ(slurp("./log/20240521.log").size(), 103000u);
  advance_days(1);
  EXPECT_EQ(LogWrite(1, "a.c", 1, "taken"), 0);
  EXPECT_NE(slurp("./log/20240522.log").find("taken"), std::string::npos);
}

TEST_F(LogTest, HexDumpBreaksBeforeEveryThirtiethByte) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  unsigned char data[31];
  for (int i = 0; i < 31; ++i) data[i] = static_cast<unsigned char>(0xE1 + i);
  ASSERT_EQ(LogWriteHex(0x81, "a.c", 1, data, 31), 0);
  EXPECT_EQ(slurp("./log/20240521.log"),
            "Length=[31], data=[\n"
            "E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE \n"
            "FF ]\n");
  EXPECT_EQ(LogWriteHex(1, "a.c", 1, data, 0), LOG_ERR_PARAM);
  EXPECT_STREQ(LogGetLastErrMsg(), "WriteLogHex parameter 5[iParaLen] is 0");
  EXPECT_EQ(LogWriteHex(1, "a.c", 1, nullptr, 3), LOG_ERR_PARAM);
}

// The state cannot be stored: LogWrite returns the code, does not crash or
// call itself through the file module's own logging, and counts the day once
// the state can be stored again.
TEST_F(LogTest, UnwritableStateFileGivesAnErrorNotACrash) {
  ASSERT_EQ(MIDLogInit(3, 30, -1), 0);  // trace level: the file calls log too
  ASSERT_EQ(::mkdir("./loginfo.dat.tmp", 0755), 0);
  EXPECT_EQ(LogWrite(1, "a.c", 1, "lost"), LOG_ERR_OPEN);
  EXPECT_EQ(fexist("missing"), -1);  // logs at level 3 through the failing log
  EXPECT_EQ(count(), 0);
  ASSERT_EQ(::rmdir("./loginfo.dat.tmp"), 0);

  // The state file replaced by a folder: storing fails as a whole.
  midtest::write_file("./keep.dat", state());
  ASSERT_EQ(::unlink("./loginfo.dat"), 0);
  ASSERT_EQ(::mkdir("./loginfo.dat", 0755), 0);
  EXPECT_EQ(LogWrite(1, "a.c", 2, "lost"), LOG_ERR_WRITE_STATE);
  ASSERT_EQ(::rmdir("./loginfo.dat"), 0);
  ASSERT_EQ(::rename("./keep.dat", "./loginfo.dat"), 0);

  EXPECT_EQ(LogWrite(1, "a.c", 3, "kept"), 0);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(slurp("./log/20240521.log"), "a.c(3) 09:30:05:123 [error]:kept\n");
}

TEST_F(LogTest, RemovedLogFolderMakesLinesFail) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  ASSERT_EQ(::rmdir("./log"), 0);
  EXPECT_EQ(LogWrite(1, "a.c", 1, "x"), LOG_ERR_OPEN);
  EXPECT_STREQ(LogGetLastErrMsg(), "fopen file[./log/20240521.log] error,errno=[2]");
}

TEST_F(LogTest, UndeletableOldestFileGives10908AndDropsTheLine) {
  ASSERT_EQ(MIDLogInit(1, 1, -1), 0);
  // The oldest "day file" is a folder that is not empty: remove() fails.
  ASSERT_EQ(::mkdir("./log/20240521.log", 0755), 0);
  midtest::write_file("./log/20240521.log/x", "x");
  advance_days(1);
  ASSERT_EQ(LogWrite(1, "a.c", 1, "first of the day"), 0);  // count 1
  advance_days(1);
  EXPECT_EQ(LogWrite(1, "a.c", 2, "dropped"), LOG_ERR_REMOVE);
  EXPECT_EQ(slurp("./log/20240523.log"), "");
}

TEST_F(LogTest, QueryAndDeleteDayFiles) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  for (int day = 0; day < 3; ++day) {
    ASSERT_EQ(LogWrite(0x81, "a.c", 1, "123456789"), 0);  // 10 bytes a day
    advance_days(1);
  }
  char list[64] = "";
  ASSERT_EQ(LogQueAll(list, sizeof list), 0);
  EXPECT_STREQ(list, "20240521[10];20240522[10];20240523[10];");
  char small[20] = "";
  EXPECT_EQ(LogQueAll(small, sizeof small), LOG_ERR_PARAM);  // bounded: what fits stays
  EXPECT_STREQ(small, "20240521[10];");
  EXPECT_EQ(LogQueAll(nullptr, 10), LOG_ERR_PARAM);

  EXPECT_EQ(LogDelOne("20240601"), LOG_ERR_NO_FILE);
  EXPECT_EQ(LogDelOne("../../x"), LOG_ERR_PARAM);
  EXPECT_EQ(LogDelOne(nullptr), LOG_ERR_PARAM);
  ASSERT_EQ(LogDelOne("20240522"), 0);  // not the oldest: date kept
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(oldest(), "20240520");
  ASSERT_EQ(LogDelOne("20240521"), 0);  // the oldest: date moves to it
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(oldest(), "20240521");

  char first[9];
  ASSERT_EQ(GetFirstLog(first), 0);
  EXPECT_STREQ(first, "20240523");
  ASSERT_EQ(LogDelAll(), 0);
  EXPECT_FALSE(exists("./log/20240523.log"));
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(GetFirstLog(first), LOG_ERR_NONE_FOUND);
  EXPECT_STREQ(first, "00000000");
}

TEST_F(LogTest, DateHelpers) {
  char d[18];
  GetCurDate(d);
  EXPECT_STREQ(d, "20240521093005");
  GetCurDate2(d);
  EXPECT_STREQ(d, "20240521093005123");
  struct Case {
    const char* date;
    int days;
    const char* out;
  } cases[] = {
      {"20240228", 1, "20240229"}, {"20230228", 1, "20230301"}, {"20240101", -1, "20231231"},
      {"20241231", 1, "20250101"}, {"20240521093005", 0, "20240521"}, {"21000228", 1, "21000301"},
  };
  for (const Case& c : cases) {
    char out[9];
    CalDate(c.date, c.days, out);
    EXPECT_STREQ(out, c.out) << c.date << " " << c.days;
  }
  EXPECT_STREQ(LogGetVer(), "V1.0.0");
}

TEST_F(LogTest, ThreadsShareTheLogSafely) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) LogWrite(1, "t.c", t, "thread %d line %d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  const std::string text = slurp("./log/20240521.log");
  size_t lines = 0;
  for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; ++pos) ++lines;
  EXPECT_EQ(lines, 1600u);
  EXPECT_EQ(count(), 1);
}

}  // namespace
