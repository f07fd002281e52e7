// File calls of the MID layer: the path rule, results and errno, the log
// lines of failures, the directory helpers and the copies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../mid_test_support.h"
#include "MIDfile.h"
#include "MIDlog.h"
#include "sim_power_cut.h"

namespace {

using midtest::exists;
using midtest::slurp;
using midtest::write_file;

// Virtual time is fixed so the log file is named for that day and every log line carries
// 09:30:05:000; ./data is made fresh in each work directory.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    midtest::fix_clock(midtest::utc_ms(2024, 5, 21, 9, 30, 5, 0));
    ASSERT_EQ(::mkdir("./data", 0755), 0);
  }
  // The day's log with the line numbers of the source taken out.
  std::string log_text() {
    // The position after file.c is replaced with N, so the expected text does not depend on where
    // in file.c the failing call sits.
    return std::regex_replace(slurp("./log/20240521.log"), std::regex(R"(file\.c\(\d+\))"), "file.c(N)");
  }
  midtest::WorkDir work_;
};

// A bare name goes under ./data/, and names with a directory part are kept as given; "./data/" is
// 7 characters, so 7 + 250 + 1 for the terminator = 258 exceeds 256 and gives an empty path.
TEST(FilePathRule, Table) {
  const std::string long_name(250, 'n');
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {nullptr, ""},
      {"TRNLOG.DAT", "./data/TRNLOG.DAT"},
      {"./loginfo.dat", "./loginfo.dat"},
      {"/data/appinfo/x/appinfo", "/data/appinfo/x/appinfo"},
      {"res/bg.png", "res/bg.png"},
      {long_name.c_str(), ""},  // "./data/" + 250 characters does not fit 256 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(FileGetPath(c.name), c.path) << (c.name ? c.name : "(null)");
}

// FileGetPath returns a pointer into its own buffer; two threads compare their own results 20000
// times each, so a buffer shared between threads would show up as a mismatch.
TEST(FilePathRule, EachThreadKeepsItsOwnPath) {
  auto worker = [](const char* name, const std::string want, bool* ok) {
    // The loop stops at the first mismatch.
    for (int i = 0; i < 20000 && *ok; ++i) {
      const char* p = FileGetPath(name);
      *ok = want == p;
    }
  };
  bool ok_a = true, ok_b = true;
  std::thread a(worker, "A.DAT", "./data/A.DAT", &ok_a), b(worker, "/x/B.DAT", "/x/B.DAT", &ok_b);
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
}

TEST_F(FileTest, OpenFollowsThePathRule) {
  // A bare name is created under ./data with permission bits 0600.
  int fd = MIDopen("TRNLOG.DAT", 66);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(MIDwrite(fd, "abc", 3), 3);
  EXPECT_EQ(MIDclose(fd), 0);
  EXPECT_EQ(slurp("./data/TRNLOG.DAT"), "abc");
  struct stat st {};
  ASSERT_EQ(::stat("./data/TRNLOG.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  write_file("./loginfo.dat", "state");
  fd = MIDopen("./loginfo.dat", 2);
  ASSERT_GE(fd, 0);
  MIDclose(fd);

  // Absolute platform paths lie under the terminal root.
  ASSERT_EQ(::mkdir("./sub", 0755), 0);
  write_file("./sub/abs.bin", "root");
  // An absolute path is looked up under the working directory, which serves as the terminal root
  // here.
  fd = MIDopen("/sub/abs.bin", 2);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(MIDread(fd, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "root");
  MIDclose(fd);
  EXPECT_EQ(filesize("/sub/abs.bin"), 4);
}

TEST_F(FileTest, FailuresAreLoggedAndKeepErrno) {
  // At level 1 only error lines are written, so the failing remove (level 2) and access (level 3)
  // leave nothing.
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  EXPECT_EQ(MIDopen("NONE.DAT", 2), -1);
  // GetLastError returns the errno left by the failed call.
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_EQ(filesize("NONE.DAT"), -1);
  EXPECT_EQ(GetLastError(), ENOENT);
  EXPECT_EQ(MIDremove("NONE.DAT"), -1);  // level 2: not written at level 1
  EXPECT_EQ(fexist("NONE.DAT"), -1);     // level 3: not written at level 1
  EXPECT_EQ(MIDread(-1, nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), EBADF);
  // The open and stat lines show the mapped ./data path, while the read line shows the descriptor
  // and length.
  EXPECT_EQ(log_text(),
            "../src/DeviceManager/MID/file.c(N) 09:30:05:000 [error]:open return -1, errno=2,No such file or "
            "directory, P1=./data/NONE.DAT, P2=2\n"
            "../src/DeviceManager/MID/file.c(N) 09:30:05:000 [error]:stat return -1, errno=2,No such file or "
            "directory, P1=./data/NONE.DAT\n"
            "../src/DeviceManager/MID/file.c(N) 09:30:05:000 [error]:read return -1, errno=9,Bad file "
            "descriptor, P1=-1, P3=0\n");

  ASSERT_EQ(MIDLogInit(3, 30, -1), 0);
  EXPECT_EQ(fexist("NONE.DAT"), -1);
  EXPECT_EQ(MIDremove("NONE.DAT"), -1);
  const std::string text = log_text();
  // At level 3 the access and remove lines appear too, with the name as the caller gave it rather
  // than the mapped path.
  EXPECT_NE(text.find("[trace]:access return -1, errno=2,No such file or directory, P1=NONE.DAT\n"), std::string::npos);
  EXPECT_NE(text.find("[warning]:remove return -1, errno=2,No such file or directory, P1=NONE.DAT\n"),
            std::string::npos);
}

// The calls taking a name refuse a missing name and one whose path does not
// fit, each with its errno.
TEST_F(FileTest, NamesThatCannotBePathsFail) {
  // A name of MID_PATH_MAX characters cannot fit once it is made into a path, so each call fails
  // with ENAMETOOLONG.
  const std::string longName(MID_PATH_MAX, 'A');
  struct Call {
    const char* what;
    int (*call)(const char*);
  };
  const Call kCalls[] = {
      {"MIDopen", [](const char* n) { return MIDopen(n, 2); }},
      {"filesize", [](const char* n) { return filesize(n); }},
      {"MIDremove", [](const char* n) { return MIDremove(n); }},
      {"fexist", [](const char* n) { return fexist(n); }},
  };
  for (const Call& c : kCalls) {
    // errno is cleared before each call so a value left over from an earlier call cannot satisfy
    // the check.
    errno = 0;
    EXPECT_EQ(c.call(nullptr), -1) << c.what;
    EXPECT_EQ(GetLastError(), EFAULT) << c.what;
    errno = 0;
    EXPECT_EQ(c.call(longName.c_str()), -1) << c.what;
    EXPECT_EQ(GetLastError(), ENAMETOOLONG) << c.what;
  }
}

TEST_F(FileTest, SeekTellTruncateRemoveExist) {
  write_file("./data/F.DAT", "0123456789");
  const int fd = MIDopen("F.DAT", 2);
  ASSERT_GE(fd, 0);
  // seek returns 0 on success, not the new position; whence 0, 1 and 2 count from the start, the
  // current position and the end, giving 4, 4 + 2 = 6 and 10 - 1 = 9.
  EXPECT_EQ(seek(fd, 4, 0), 0);  // 0, not the position
  EXPECT_EQ(tell(fd), 4);
  EXPECT_EQ(seek(fd, 2, 1), 0);
  EXPECT_EQ(tell(fd), 6);
  EXPECT_EQ(seek(fd, -1, 2), 0);
  EXPECT_EQ(tell(fd), 9);
  // A position before the start of the file fails.
  EXPECT_LT(seek(fd, -100, 0), 0);
  EXPECT_EQ(MIDtruncate(fd, 3), 0);
  MIDclose(fd);
  EXPECT_EQ(filesize("F.DAT"), 3);
  EXPECT_EQ(fexist("F.DAT"), 0);
  EXPECT_EQ(MIDremove("F.DAT"), 0);
  EXPECT_EQ(fexist("F.DAT"), -1);
  // FileRet returns its second argument unchanged, whether it is positive or negative.
  EXPECT_EQ(FileRet("x", 5), 5);
  EXPECT_EQ(FileRet("x", -3), -3);
}

TEST_F(FileTest, FreeSizeSaturatesAndFailsWithoutTheFolder) {
  // freesize measures the folder data/app under the root and gives -1 while it is missing.
  EXPECT_EQ(freesize(), -1);  // "/data/app" missing under the root
  ASSERT_EQ(::mkdir("./data/app", 0755), 0);
  struct statfs st {};
  ASSERT_EQ(::statfs("./data/app", &st), 0);
  const unsigned long long bytes = static_cast<unsigned long long>(st.f_bfree) * st.f_bsize;
  const int got = freesize();
  // Free blocks times block size, capped at INT_MAX; the 1 MiB tolerance allows for free space
  // changing between the two reads.
  if (bytes > INT_MAX)
    EXPECT_EQ(got, INT_MAX);
  else
    EXPECT_NEAR(got, static_cast<double>(bytes), 1 << 20);
  EXPECT_GE(got, 0);
}

// A folder of two files, a link, and three sub-folders one of them hidden.
void make_tree(const std::string& root) {
  // Top level: two regular files, a link that is not counted as a file, two visible folders and
  // one hidden folder that is not counted.
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  write_file(root + "/a.txt", "alpha");
  write_file(root + "/b.bin", std::string(10000, 'b'));
  ASSERT_EQ(::symlink("a.txt", (root + "/link").c_str()), 0);
  for (const char* d : {"/d1", "/d2", "/.hidden"}) ASSERT_EQ(::mkdir((root + d).c_str(), 0755), 0);
  write_file(root + "/d1/c.txt", "gamma");
  ASSERT_EQ(::mkdir((root + "/d1/deep").c_str(), 0755), 0);
  write_file(root + "/d1/deep/e.txt", "epsilon");
  write_file(root + "/.hidden/h.txt", "secret");
}

TEST_F(FileTest, DirectoryCountsAndListings) {
  make_tree("./t");
  struct Case {
    const char* dir;
    int files, folders;
  } cases[] = {{"./t", 2, 2}, {"./t/d1", 1, 1}, {"./t/d2", 0, 0}, {"./missing", -1, -1}, {"/t", 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetDirFileNum(c.dir), c.files) << c.dir;
    EXPECT_EQ(GetDirFolderNum(c.dir), c.folders) << c.dir;
  }
  char names[4][MID_NAME_SLOT] = {};
  ASSERT_EQ(GetDirFileName("./t", names, 4), 0);
  // Directory order is not fixed, so names are compared as sets; slots past the last name stay
  // empty.
  EXPECT_EQ((std::set<std::string>{names[0], names[1]}), (std::set<std::string>{"a.txt", "b.bin"}));
  EXPECT_EQ(names[2][0], '\0');
  char folders[4][MID_NAME_SLOT] = {};
  ASSERT_EQ(GetDirFolderName("./t", folders, 4), 0);
  EXPECT_EQ((std::set<std::string>{folders[0], folders[1]}), (std::set<std::string>{"d1", "d2"}));
  // The listing stops at the caller's slot count.
  char one[2][MID_NAME_SLOT] = {};
  // With a slot count of 1 only one name is written and the next slot stays empty.
  ASSERT_EQ(GetDirFileName("./t", one, 1), 0);
  EXPECT_NE(one[0][0], '\0');
  EXPECT_EQ(one[1][0], '\0');
  EXPECT_EQ(GetDirFileName("./missing", names, 4), -1);
}

TEST_F(FileTest, CopyFileCases) {
  write_file("./src.bin", std::string(9000, 's') + "end");
  write_file("./dst.bin", std::string(20000, 'd'));
  // The old destination is longer than the source, so equal contents afterwards show it was
  // emptied before the copy.
  ASSERT_EQ(CopyFile("./src.bin", "./dst.bin", 0640), 0);  // existing destination emptied first
  EXPECT_EQ(slurp("./dst.bin"), slurp("./src.bin"));

  // A source that opens but cannot be read: the destination keeps its old
  // content and no part of a copy stays.
  ASSERT_EQ(::mkdir("./srcdir", 0755), 0);
  write_file("./dst2.bin", "old");
  // Opening a directory succeeds but reading it fails; the destination keeps "old" and no .tmp
  // file remains.
  EXPECT_EQ(CopyFile("./srcdir", "./dst2.bin", 0640), -1);
  EXPECT_EQ(slurp("./dst2.bin"), "old");
  EXPECT_FALSE(exists("./dst2.bin.tmp"));

  EXPECT_EQ(CopyFile("./nosuch", "./dst3.bin", 0640), -1);
  EXPECT_FALSE(exists("./dst3.bin"));

  // Onto itself: refused, the file keeps its content.
  EXPECT_EQ(CopyFile("./src.bin", "./src.bin", 0640), -1);
  EXPECT_EQ(slurp("./src.bin").size(), 9003u);

  // A destination that cannot be opened is left alone.
  ASSERT_EQ(::mkdir("./dstdir", 0755), 0);
  // A directory as the destination cannot be opened for writing, so the copy fails and the folder
  // is untouched.
  EXPECT_EQ(CopyFile("./src.bin", "./dstdir", 0640), -1);
  EXPECT_TRUE(std::filesystem::is_directory("./dstdir"));
}

// A copy cut by a power failure in its writes, or failing there, leaves the
// old destination.
TEST_F(FileTest, CutCopyKeepsTheOldDestination) {
  write_file("./src.bin", std::string(9000, 's'));
  write_file("./dst.bin", "old");
  // Cut where a write starts, or a write done in part and failing (the
  // failed copy then leaves no part of itself).
  for (long cut : {0L, 4096L, 8192L, 8999L}) {
    int rc = 0;
    const bool killed =
        testsupport::RunWithWriteCut(cut, [] { return CopyFile("./src.bin", "./dst.bin", 0600); }, &rc);
    EXPECT_EQ(slurp("./dst.bin"), "old") << cut;
    if (killed)
      EXPECT_EQ(slurp("./dst.bin.tmp").size(), static_cast<size_t>(cut)) << cut;  // in its own writes
    else
      EXPECT_TRUE(rc == 1 && !exists("./dst.bin.tmp")) << cut;
  }
  ASSERT_EQ(CopyFile("./src.bin", "./dst.bin", 0600), 0);
  EXPECT_EQ(slurp("./dst.bin"), slurp("./src.bin"));
  EXPECT_FALSE(exists("./dst.bin.tmp"));
}

TEST_F(FileTest, CopyFilesAndFolders) {
  ASSERT_EQ(MIDLogInit(1, 30, -1), 0);
  make_tree("./t");
  // Only regular files are copied into a flat folder: the link and the subfolders are skipped.
  ASSERT_EQ(CopyFiles("./t", "./flat", 0600), 0);
  EXPECT_EQ(slurp("./flat/a.txt"), "alpha");
  EXPECT_EQ(slurp("./flat/b.bin"), std::string(10000, 'b'));
  EXPECT_FALSE(exists("./flat/link"));
  EXPECT_FALSE(exists("./flat/d1"));

  ASSERT_EQ(::mkdir("./empty", 0755), 0);
  // An empty source still creates the destination and returns 0, though "GetDirFileNum return 0"
  // is logged at error level.
  EXPECT_EQ(CopyFiles("./empty", "./out", 0600), 0);
  EXPECT_TRUE(exists("./out"));
  // A missing source gives -1 and logs the failed access with its errno.
  EXPECT_EQ(CopyFiles("./missing", "./out", 0600), -1);
  const std::string text = log_text();
  EXPECT_NE(text.find("[error]:GetDirFileNum return 0\n"), std::string::npos);
  EXPECT_NE(text.find("[error]:access return error, errno = 2, P1=./missing\n"), std::string::npos);

  // CopyFolder recurses into visible subfolders, including empty ones, and skips hidden ones.
  ASSERT_EQ(CopyFolder("./t", "./copy", 0600), 0);
  EXPECT_EQ(slurp("./copy/d1/deep/e.txt"), "epsilon");
  EXPECT_EQ(slurp("./copy/d1/c.txt"), "gamma");
  EXPECT_TRUE(std::filesystem::is_directory("./copy/d2"));
  EXPECT_FALSE(exists("./copy/.hidden"));
  EXPECT_EQ(CopyFolder("./missing", "./copy2", 0600), -1);
  // A missing source leaves no destination behind.
  EXPECT_FALSE(exists("./copy2"));
}

TEST_F(FileTest, ChmodDirReachesFilesAndFolders) {
  make_tree("./t");
  // The mode is applied to the folder and to every file and visible folder below it, at every
  // depth.
  ASSERT_EQ(chmodDir("./t", 0700), 0);
  auto mode = [](const char* p) {
    struct stat st {};
    EXPECT_EQ(::stat(p, &st), 0) << p;
    return st.st_mode & 0777;
  };
  for (const char* p : {"./t", "./t/a.txt", "./t/d1", "./t/d1/c.txt", "./t/d1/deep/e.txt", "./t/d2"})
    EXPECT_EQ(mode(p), 0700u) << p;
  // The hidden folder keeps its mode, just as hidden folders are not counted as folders by
  // GetDirFolderNum.
  EXPECT_EQ(mode("./t/.hidden"), 0755u);  // hidden folders are not folders here
  EXPECT_EQ(chmodDir("./missing", 0700), -1);
}

}  // namespace
