// Files of the device API: modes, handles, counts, sizes and the copying
// rename, on real files in a fresh terminal root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cfg_services.h"
#include "MIDfile.h"
#include "dmg_file.h"
#include "mid_fixture.h"
#include "private_file.h"
#include "sim_power_cut.h"
#include "sync_trace.h"

namespace {

class DmgFileTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    ASSERT_EQ(mkdir("data", 0700), 0);
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream("data/" + name, std::ios::binary) << bytes;
  }
  static std::string get(const std::string& name) {
    std::ifstream f("data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(DmgFileTest, OpenModes) {
  put("OLD.DAT", "previous");
  const struct {
    const char* name;
    uint8_t mode;
    int result;
    const char* content_after;  // null: file must not exist
  } cases[] = {
      {"MISSING.DAT", 1, ENOENT, nullptr},   // 1 and 2 need the file
      {"MISSING.DAT", 2, ENOENT, nullptr},
      {"OLD.DAT", 1, 0, "previous"},
      {"NEW4.DAT", 4, 0, ""},                // 4 creates
      {"OLD.DAT", 4, 0, "previous"},         // and keeps what is there
      {"OLD.DAT", 8, 0, ""},                 // 8 starts afresh
      {"NEW8.DAT", 8, 0, ""},
      {"X.DAT", 3, EINVAL, nullptr},         // no flags defined for other modes
      {"X.DAT", 0, EINVAL, nullptr},
      {"X.DAT", 16, EINVAL, nullptr},
  };
  for (const auto& c : cases) {
    int32_t h = -5;
    EXPECT_EQ(dmgFile_Open(c.name, c.mode, &h), c.result) << c.name << " mode " << int(c.mode);
    if (c.result == 0) {
      EXPECT_GE(h, 1);
      EXPECT_EQ(dmgFile_Close(h), 0);
      EXPECT_EQ(get(c.name), c.content_after);
    } else {
      EXPECT_EQ(h, -5);
      EXPECT_NE(access(("data/" + std::string(c.name)).c_str(), F_OK), 0);
    }
  }
}

// A rewrite cut by a power failure at each of its writes, or failing there,
// leaves the old file; the file changes only when the handle is closed.
TEST_F(DmgFileTest, CutRewriteKeepsTheOldFile) {
  const std::string old(500, 'o');
  put("R.DAT", old);
  const std::string piece(200, 'n');
  auto rewrite = [&piece] {
    int32_t h = 0;
    if (dmgFile_Open("R.DAT", DMG_FILE_REWRITE, &h) != 0) return 1;
    for (int i = 0; i < 3; i++)
      if (dmgFile_Write(h, piece.data(), static_cast<uint32_t>(piece.size())) != 0) return 1;
    return dmgFile_Close(h);
  };
  // Cut where a write starts, or a write done in part and failing.
  for (long cut : {0L, 200L, 400L, 100L, 599L}) {
    int rc = 0;
    const bool killed = testsupport::RunWithWriteCut(cut, rewrite, &rc);
    EXPECT_TRUE(killed || rc == 1) << cut;
    EXPECT_EQ(get("R.DAT"), old) << cut;
    EXPECT_EQ(get("R.DAT.tmp").size(), static_cast<size_t>(cut)) << cut;  // in its own writes
  }
  int32_t h = 0;
  ASSERT_EQ(dmgFile_Open("R.DAT", DMG_FILE_REWRITE, &h), 0);
  ASSERT_EQ(dmgFile_Write(h, piece.data(), 200), 0);
  EXPECT_EQ(get("R.DAT"), old);  // not before the close
  ASSERT_EQ(dmgFile_Close(h), 0);
  EXPECT_EQ(get("R.DAT"), piece);
  EXPECT_FALSE(std::ifstream("data/R.DAT.tmp").good());
}

TEST_F(DmgFileTest, HandleIsDescriptorPlusOne) {
  close(0);  // this case runs in its own process
  int32_t h = 0;
  ASSERT_EQ(dmgFile_Open("A.DAT", 4, &h), 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(dmgFile_Close(1), 0);
  EXPECT_EQ(fcntl(0, F_GETFD), -1);
  EXPECT_EQ(dmgFile_Close(1), EBADF);  // the error number of the failing close
}

TEST_F(DmgFileTest, RecordPatternAndCounts) {
  int32_t h = 0;
  ASSERT_EQ(dmgFile_Open("REC.DAT", 8, &h), 0);
  std::vector<uint8_t> big(70000, 0x5A);
  EXPECT_EQ(dmgFile_Write(h, big.data(), 65536), EINVAL);  // refused, not cut to 0
  EXPECT_EQ(dmgFile_Write(h, big.data(), 70000), EINVAL);  // nor to 4,464
  EXPECT_EQ(dmgFile_Write(h, big.data(), 65535), 0);
  EXPECT_EQ(dmgFile_Seek(h, 10, 0), 0);
  EXPECT_EQ(dmgFile_Write(h, "abc", 3), 0);
  EXPECT_EQ(dmgFile_Seek(h, -3, 2), 0);
  uint8_t buf[16] = {0};
  EXPECT_EQ(dmgFile_Read(h, buf, sizeof buf), 0);  // short read at the end is fine
  EXPECT_EQ(buf[0], 0x5A);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(dmgFile_Read(h, buf, 65536), EINVAL);
  EXPECT_EQ(dmgFile_Seek(h, -1, 0), EINVAL);
  EXPECT_EQ(dmgFile_Truncate(h, 13), 0);
  EXPECT_EQ(dmgFile_Close(h), 0);
  EXPECT_EQ(dmgFile_GetSize("REC.DAT"), 13u);
  EXPECT_EQ(get("REC.DAT").substr(10), "abc");

  // A write that cannot be done reports the system's error number.
  ASSERT_EQ(dmgFile_Open("REC.DAT", 1, &h), 0);
  EXPECT_EQ(dmgFile_Write(h + 7, "x", 1), EBADF);
  EXPECT_EQ(dmgFile_Close(h), 0);
}

TEST_F(DmgFileTest, NamesSizesAndRemoval) {
  const std::string name51(51, 'N'), name52(52, 'N');
  int32_t h = 0;
  EXPECT_EQ(dmgFile_Open(name51.c_str(), 4, &h), 0);
  EXPECT_EQ(dmgFile_Close(h), 0);
  EXPECT_EQ(dmgFile_Open(name52.c_str(), 4, &h), ENAMETOOLONG);
  EXPECT_EQ(dmgFile_GetSize("NONE.DAT"), 0u);  // missing reads as empty
  put("S.DAT", "12345");
  EXPECT_EQ(dmgFile_GetSize("S.DAT"), 5u);
  EXPECT_EQ(dmgFile_ClearContent("S.DAT"), 0);
  EXPECT_EQ(dmgFile_GetSize("S.DAT"), 0u);
  EXPECT_EQ(access("data/S.DAT", F_OK), 0);
  synctrace::taken();
  EXPECT_EQ(dmgFile_Remove("S.DAT"), 0);
  // The removal is on the disk when the call returns: its folder was flushed.
  const auto syncs = synctrace::taken();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].path.substr(syncs[0].path.rfind('/')), "/data");
  EXPECT_EQ(dmgFile_Remove("S.DAT"), ENOENT);
  EXPECT_TRUE(synctrace::taken().empty());
}

// Flushes taken as "name" (a file's data) or "name/" (a folder).
std::vector<std::string> Flushes() {
  std::vector<std::string> out;
  for (const auto& s : synctrace::taken()) {
    const std::string name = s.path.substr(s.path.rfind('/') + 1);
    struct stat st{};
    const bool folder = stat(s.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back(folder ? name + "/" : name);
  }
  return out;
}

TEST_F(DmgFileTest, StepFlushesItsFolderOnceAtItsEnd) {
  put("GONE.DAT", "x");
  put("RING.DAT", "ring");
  synctrace::taken();
  {
    FileStep step;
    int32_t h = 0;
    ASSERT_EQ(dmgFile_Open("REC.DAT", 8, &h), 0);
    ASSERT_EQ(dmgFile_Write(h, "abc", 3), 0);
    ASSERT_EQ(dmgFile_Close(h), 0);
    ASSERT_EQ(cfgFile_WriteWhole("FLAGS.DAT", "\1\0", 2), 0);
    {
      FileStep inner;  // nested: only the outermost end flushes
      ASSERT_EQ(dmgFile_Remove("GONE.DAT"), 0);
    }
    // Made at once: a reader inside the step already sees every change.
    EXPECT_EQ(get("REC.DAT"), "abc");
    EXPECT_EQ(get("FLAGS.DAT"), std::string("\1\0", 2));
    EXPECT_NE(access("data/GONE.DAT", F_OK), 0);
    // Each replaced file's data is flushed before its rename, the folder not yet.
    EXPECT_EQ(Flushes(), (std::vector<std::string>{"REC.DAT.tmp", "FLAGS.DAT.tmp"}));

    // A change in place is flushed only after the folder, so it cannot
    // survive without the renames and the removal made before it.
    ASSERT_EQ(SyncFileData("data/RING.DAT"), 0);
    EXPECT_EQ(Flushes(), (std::vector<std::string>{"data/", "RING.DAT"}));
    ASSERT_EQ(cfgFile_WriteWhole("FLAGS.DAT", "\0\0", 2), 0);

    // Another thread's changes are not put off by this thread's step.
    std::thread([] { ASSERT_EQ(cfgFile_WriteWhole("OTHER.DAT", "o", 1), 0); }).join();
    EXPECT_EQ(Flushes(), (std::vector<std::string>{"FLAGS.DAT.tmp", "OTHER.DAT.tmp", "data/"}));
    step.end();
    EXPECT_EQ(Flushes(), (std::vector<std::string>{"data/"}));
  }
  // Ended early, the step's scope ends with no second flush; outside a step
  // every folder flush is at once again.
  EXPECT_TRUE(Flushes().empty());
  ASSERT_EQ(dmgFile_Remove("OTHER.DAT"), 0);
  EXPECT_EQ(Flushes(), (std::vector<std::string>{"data/"}));
}

// A change whose folder cannot be flushed may not survive a power cut: the
// replacement, removal or copy that made it has failed, at once or, inside
// a file step, at the step's end.
TEST_F(DmgFileTest, FailedFolderFlushIsAFailedChange) {
  put("GONE.DAT", "x");
  put("RING.DAT", "ring");
  put("SRC.DAT", "copied");
  const struct {
    const char* name;
    std::function<int()> change;  // 0 when it reports success
  } cases[] = {
      {"whole write", [] { return cfgFile_WriteWhole("FLAGS.DAT", "\1", 1); }},
      {"rewrite handle", [] {
         int32_t h = 0;
         if (dmgFile_Open("REC.DAT", DMG_FILE_REWRITE, &h) != 0 || dmgFile_Write(h, "abc", 3) != 0) return -2;
         return dmgFile_Close(h);
       }},
      {"removal", [] { return dmgFile_Remove("GONE.DAT"); }},
      {"copy", [] { return CopyFile("data/SRC.DAT", "data/COPY.DAT", 0600); }},
      {"rename", [] { return MIDrename("SRC.DAT", "MOVED.DAT"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    synctrace::FolderFlushesFail failing(EIO);
    EXPECT_NE(c.change(), 0);
    EXPECT_EQ(access("data/FLAGS.DAT.tmp", F_OK), -1);
  }
  synctrace::FolderFlushesFail failing(EIO);
  {
    // In a step the folder is flushed at its end, which reports it; a flush
    // in place inside the step reports it at once, and the end again.
    FileStep step;
    EXPECT_EQ(cfgFile_WriteWhole("FLAGS.DAT", "\2", 1), 0);
    EXPECT_EQ(SyncFileData("data/RING.DAT"), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(cfgFile_WriteWhole("FLAGS.DAT", "\3", 1), 0);
    EXPECT_FALSE(step.end());
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(step.end());  // already ended
  }
  synctrace::failFolderFlushes(0);
  FileStep step;
  EXPECT_EQ(cfgFile_WriteWhole("FLAGS.DAT", "\4", 1), 0);
  EXPECT_TRUE(step.end());  // a failure belongs to its own step
}

TEST_F(DmgFileTest, RenameCopiesInPiecesAndDeletes) {
  std::string content;
  for (int i = 0; i < 1300; ++i) content += static_cast<char>('a' + i % 26);  // 512 + 512 + 276
  put("OLD.DAT", content);
  put("NEW.DAT", "stale and longer than nothing");
  EXPECT_EQ(dmgFile_Rename("OLD.DAT", "NEW.DAT"), 0);
  EXPECT_EQ(get("NEW.DAT"), content);
  EXPECT_NE(access("data/OLD.DAT", F_OK), 0);

  EXPECT_EQ(dmgFile_Rename("MISSING.DAT", "NEW.DAT"), 0);  // nothing to move
  EXPECT_EQ(get("NEW.DAT"), content);

  // Onto itself: the file stays as it was.
  EXPECT_EQ(dmgFile_Rename("NEW.DAT", "NEW.DAT"), 0);
  EXPECT_EQ(get("NEW.DAT"), content);
}

}  // namespace
