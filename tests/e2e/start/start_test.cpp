// The whole program started on a root that a run cut short or an earlier
// build left: the temporary file of a replacement that never took place is
// gone before the terminal reaches its idle page, and a records' journal of
// an earlier build keeps it from going on at all. Also what the logs of a
// start hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "day_log.h"
#include "terminal_process.h"

namespace {

class Start : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.start()) << t_.error();
    ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();
  }
  std::string data(const std::string& name) const { return t_.root() + "/data/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(data(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  bool exists(const std::string& name) const { return access(data(name).c_str(), F_OK) == 0; }
  std::string dayLog() const { return testsupport::dayLogText(t_.root()); }

  e2e::Terminal t_;
};

TEST_F(Start, RecordsJournalOfAnEarlierBuildStopsTheTerminal) {
  put("steps.jnl", std::string("STJ1", 4) + std::string(40, 'b'));
  put("DATAUNSUCC.DAT.tmp", "half a record");
  ASSERT_TRUE(t_.restart()) << t_.error();
  ASSERT_TRUE(t_.waitForScreen("scripts/run --fresh")) << t_.recentScreens();
  EXPECT_FALSE(t_.waitForLast("POSVANE TEST SHOP", 3000));
  EXPECT_TRUE(exists("steps.jnl"));
  EXPECT_TRUE(exists("DATAUNSUCC.DAT.tmp"));
  EXPECT_NE(dayLog().find("steps.jnl holds 44 bytes of the records' journal of an earlier build"), std::string::npos)
      << dayLog();
  // It waits to be switched off, and says it did not run.
  ASSERT_EQ(kill(t_.pid(), SIGTERM), 0);
  EXPECT_EQ(t_.waitExit(10000), 1);

  // An empty journal holds nothing: the terminal goes on without it, and
  // without the leftover.
  put("steps.jnl", "");
  ASSERT_TRUE(t_.restart()) << t_.error();
  ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();
  EXPECT_FALSE(exists("steps.jnl"));
  EXPECT_FALSE(exists("DATAUNSUCC.DAT.tmp"));
}

// What a person repairing the terminal reads after a start: the day log,
// kept at the terminal's own level (errors only), names the repair of the
// start; no line of either log names the folder the program was built in;
// and the OS log's machine model line names the model the prepared root
// gives.
TEST_F(Start, LogsOfAStartNameTheRepairAndNoBuildFolder) {
  put("ONADVICE.DAT.tmp", "half a record");
  ASSERT_TRUE(t_.restart()) << t_.error();
  ASSERT_TRUE(t_.waitForLast("POSVANE TEST SHOP")) << t_.recentScreens();
  EXPECT_FALSE(exists("ONADVICE.DAT.tmp"));
  const std::string day = dayLog();
  const size_t repair = day.find("/ONADVICE.DAT.tmp: left by a replacement a power cut stopped; removed");
  ASSERT_NE(repair, std::string::npos) << day;
  const size_t head = day.rfind('\n', repair) + 1;  // npos + 1 is 0: the first line
  EXPECT_EQ(day.compare(head, 29, "../src/app/record_folder.cpp("), 0) << day.substr(head, repair - head);

  std::ifstream in(t_.root() + "/sim/oslog.txt");
  const std::string os((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(day.find(POSVANE_SOURCE_DIR), std::string::npos) << day;
  EXPECT_EQ(os.find(POSVANE_SOURCE_DIR), std::string::npos) << os;
  int models = 0;
  std::istringstream lines(os);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(": temp:");
    if (at == std::string::npos) continue;
    ++models;
    EXPECT_EQ(line.substr(at + 7), "S8") << line;
  }
  EXPECT_GT(models, 0) << os;
}

}  // namespace
