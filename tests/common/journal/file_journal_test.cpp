// The records' journal played back: whole batches only, and never a name
// outside its folder. Batches are made here with zlib's CRC-32, so the
// journal's checksum is the standard one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "private_file.h"
#include "temp_root.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
// One entry replacing `name` by `data`, sealed as a batch.
std::string wholeBatch(const std::string& name, const std::string& data) {
  const std::string payload = std::string("\x01\x00", 2) + le(static_cast<uint32_t>(name.size()), 2) + le(0, 4) +
                              le(static_cast<uint32_t>(data.size()), 4) + name + data;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
  return le(0x314A5453, 4) + le(static_cast<uint32_t>(payload.size()), 4) + le(static_cast<uint32_t>(crc), 4) +
         payload;
}

class FileJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::make_temp_dir("posvane-journal");
    ASSERT_FALSE(root_.empty());
    dir_ = root_ + "/data";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  }
  void TearDown() override {
    FileJournalCloseAll();
    testsupport::remove_temp_dir(root_);
  }
  bool put(const std::string& name, const std::string& text) {
    return WriteFileWhole((dir_ + "/" + name).c_str(), text.data(), text.size()) == 0;
  }
  std::string root_, dir_;
};

// A power cut while the last batch was written: the batches before it are
// played back over files that lost their unflushed content, the torn one
// is not.
TEST_F(FileJournal, WholeBatchesArePlayedBackATornLastOneIsNot) {
  ASSERT_EQ(FileJournalOpen(dir_.c_str()), 0);
  {
    FileStep step;
    ASSERT_TRUE(put("a", "a1"));
    ASSERT_TRUE(put("c", "c1"));
  }
  ASSERT_TRUE(put("b", "b1"));
  const std::string journal = slurp(dir_ + "/steps.jnl");
  ASSERT_FALSE(journal.empty());
  FileJournalCloseAll();
  EXPECT_EQ(slurp(dir_ + "/steps.jnl"), "") << "a program that ends empties its journal";

  // The disk as a cut before any file's data was flushed leaves it.
  spit(dir_ + "/a", "");
  spit(dir_ + "/c", "");
  spit(dir_ + "/b", "");
  spit(dir_ + "/steps.jnl", journal.substr(0, journal.size() - 3));
  ASSERT_EQ(FileJournalOpen(dir_.c_str()), 0);
  EXPECT_EQ(slurp(dir_ + "/a"), "a1");
  EXPECT_EQ(slurp(dir_ + "/c"), "c1");
  EXPECT_FALSE(exists(dir_ + "/b")) << "b did not exist before its torn batch";
}

TEST_F(FileJournal, ABatchNamingAFileOutsideItsFolderIsRefused) {
  spit(dir_ + "/steps.jnl", wholeBatch("../escape", "x"));
  EXPECT_EQ(FileJournalOpen(dir_.c_str()), -1);
  EXPECT_FALSE(exists(root_ + "/escape"));
  // Refused, the folder is kept without a journal: its changes are flushed
  // one by one as before.
  EXPECT_TRUE(put("a", "a1"));
  EXPECT_EQ(slurp(dir_ + "/steps.jnl"), wholeBatch("../escape", "x"));

  spit(dir_ + "/steps.jnl", wholeBatch("x", "made elsewhere"));
  ASSERT_EQ(FileJournalOpen(dir_.c_str()), 0);
  EXPECT_EQ(slurp(dir_ + "/x"), "made elsewhere");
}

}  // namespace
