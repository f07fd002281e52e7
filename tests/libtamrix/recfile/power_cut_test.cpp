// Record files under power cuts: a run of changes (create, adds, an update,
// a delete by key, a parameter file, the file created again over itself) is
// cut at every file write, rename and deletion in turn. After each cut the
// files must be as the uncut run left them after some step, the index must
// lead every key to its record, and the rest of the run must go through.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tamrix_fixture.h"
#include "sim_power_cut.h"
#include "tamrix.h"

namespace {

constexpr char kData[] = "xxxx\\cut.dat";
constexpr char kParam[] = "xxxx\\cut.par";

ExFileDesc desc(int recLen) {
  ExFileDesc d{};
  d.recLen = recLen;
  d.key1Off = 1;
  d.key1Len = 3;
  d.key2Off = 4;
  d.key2Len = 2;
  d.indexFlag = 1;
  std::strncpy(d.fileName, kData, sizeof d.fileName - 1);
  return d;
}

std::vector<unsigned char> rec(const char* k1, const char* k2, char fill) {
  std::vector<unsigned char> r(10, static_cast<unsigned char>(fill));
  std::memcpy(r.data(), k1, 3);
  std::memcpy(r.data() + 3, k2, 2);
  return r;
}

int create(int recLen) {
  ExFileDesc d = desc(recLen);
  return Ex_File_CreatFile(&d);
}

const std::vector<std::function<int()>>& steps() {
  static const auto a1 = rec("AAA", "11", '1'), b = rec("BBB", "22", '2'), a2 = rec("AAA", "33", '3'),
                    c = rec("CCC", "44", '4'), d = rec("DDD", "55", '5');
  static const std::vector<std::function<int()>> s = {
      [] { return create(10); },
      [] { return Ex_File_AddRecByName(kData, a1.data()); },
      [] { return Ex_File_AddRecByName(kData, b.data()); },
      [] { return Ex_File_AddRecByName(kData, a2.data()); },
      [] { return Ex_File_AddRecByName(kData, c.data()); },
      [] { return Ex_File_UpdateRecByName(kData, 2, d.data()); },
      [] { return Ex_File_DelRecByName(kData, "AAA", nullptr); },
      [] { return Ex_File_SaveParam(kParam, "old", 4, 3); },
      [] { return Ex_File_SaveParam(kParam, "newer", 2, 5); },
      [] { return create(12); },
  };
  return s;
}

class RecFilePowerCut : public TamrixTest {
 protected:
  // What a step leaves: the data file and the parameter file, byte for byte.
  std::vector<unsigned char> state() const {
    auto s = slurp("xxxx/cut.dat");
    s.push_back('|');
    auto p = slurp("xxxx/cut.par");
    s.insert(s.end(), p.begin(), p.end());
    return s;
  }

  // Runs the steps in a child whose power fails at write `cut`.
  static int run_cut(int cut) {
    return testsupport::RunWithPowerCut(cut, [] {
      for (const auto& step : steps())
        if (step() != 0) return 1;
      return 0;
    });
  }

  // Every key of every record leads to that record, and the index file is
  // the one its records give (entry n: n big-endian, key 1, key 2).
  void expect_index_leads_to_records(int cut) {
    int count = 0;
    ASSERT_EQ(Ex_File_GetRecSum(kData, &count), 0) << "cut " << cut;
    const int recLen = (static_cast<int>(slurp("xxxx/cut.dat").size()) - EX_FILE_HEADER_SIZE) / (count ? count : 1);
    std::vector<unsigned char> want;
    for (int n = 1; n <= count; n++) {
      std::vector<unsigned char> r(static_cast<size_t>(recLen)), found(r.size());
      ASSERT_EQ(Ex_File_ReadRecByName(kData, n, r.data()), 0) << "cut " << cut;
      int no = 0;
      ASSERT_EQ(Ex_File_FindRec(kData, r.data(), r.data() + 3, n, found.data(), &no), 0) << "cut " << cut;
      EXPECT_EQ(no, n) << "cut " << cut;
      EXPECT_EQ(found, r) << "cut " << cut;
      want.push_back(0);
      want.push_back(static_cast<unsigned char>(n));
      want.insert(want.end(), r.begin(), r.begin() + 5);
    }
    unsigned char out[12];
    EXPECT_EQ(Ex_File_FindRec(kData, "ZZZ", nullptr, 1, out, nullptr), -1) << "cut " << cut;
    EXPECT_EQ(tohex(slurp("xxxx/cut.idx")), tohex(want)) << "cut " << cut;
  }
};

TEST_F(RecFilePowerCut, EveryWriteCutLeavesAStepsFilesWithTheirIndex) {
  // The uncut run, with what each step leaves.
  std::vector<std::vector<unsigned char>> after{state()};
  for (const auto& step : steps()) {
    ASSERT_EQ(step(), 0);
    after.push_back(state());
  }
  const auto last = after.back();

  int cut = 1;
  for (;; cut++) {
    std::filesystem::remove_all(host("xxxx"));
    const int rc = run_cut(cut);
    if (rc == 0) break;  // the run had fewer writes than this
    ASSERT_EQ(rc, testsupport::kPowerCutExit) << "cut " << cut;
    // The latest step whose files these are (the steps all leave different
    // files); the steps after it are done again.
    const auto now = state();
    size_t done = after.size();
    for (size_t k = after.size(); k-- > 0;)
      if (after[k] == now) {
        done = k;
        break;
      }
    ASSERT_LT(done, after.size()) << "cut " << cut << " left files of no step";
    if (done >= 1) expect_index_leads_to_records(cut);
    for (size_t k = done; k < steps().size(); k++) ASSERT_EQ(steps()[k](), 0) << "cut " << cut << " step " << k;
    EXPECT_EQ(state(), last) << "cut " << cut;
    expect_index_leads_to_records(cut);
    ASSERT_FALSE(HasFailure());
  }
  EXPECT_GT(cut, 30);  // the index and the data of every step were cut
}

}  // namespace
