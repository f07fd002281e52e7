// Application packages: which names install, what is refused, and what the
// platform is asked; the clock request.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "dmg_basic.h"
#include "mid_fixture.h"

namespace {

class DmgInstallTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    // The program runs in its application folder, so "./data" is the
    // package folder the install path names.
    ASSERT_EQ(system("mkdir -p data/app/POSVANE/data"), 0);
    ASSERT_EQ(chdir("data/app/POSVANE"), 0);
  }
  static std::string installs() {
    std::string s;
    for (const auto& e : sim::events())
      if (e.kind == "install") s += e.detail + ";";
    return s;
  }
};

TEST_F(DmgInstallTest, PackagesByName) {
  std::ofstream("data/pos.aip.v2") << "pkg";
  EXPECT_EQ(dmgBasic_InstallAppFile("pos.aip.v2"), 0);  // ".aip" need not end the name
  EXPECT_NE(installs().find("/data/app/POSVANE/data/pos.aip.v2"), std::string::npos) << installs();
  EXPECT_NE(access("data/pos.aip.v2", F_OK), 0);  // removed after the install

  sim::clear_events();
  std::ofstream("data/readme.txt") << "x";
  EXPECT_EQ(dmgBasic_InstallAppFile("readme.txt"), 1);
  EXPECT_EQ(dmgBasic_InstallAppFile(nullptr), 1);
  EXPECT_EQ(installs(), "");

  // Names that could lead out of the data folder, or do not fit the path.
  const std::string long_name = std::string(180, 'a') + ".aip";
  for (const std::string& bad : {std::string("../../../etc/x.aip"), std::string("sub/x.aip"),
                                 std::string("..x.aip"), long_name}) {
    EXPECT_EQ(dmgBasic_InstallAppFile(bad.c_str()), -1) << bad;
  }
  EXPECT_EQ(installs(), "");

  // A missing package: the platform's refusal comes back unchanged.
  const int r = dmgBasic_InstallAppFile("missing.aip");
  EXPECT_NE(r, 0);
  EXPECT_NE(r, 1);
}

TEST_F(DmgInstallTest, ClockTextMustHoldTwelveDigits) {
  EXPECT_EQ(dmgBasic_SetStrDate("2612081305"), 255);
  EXPECT_EQ(dmgBasic_SetStrDate(nullptr), 255);
}

}  // namespace
