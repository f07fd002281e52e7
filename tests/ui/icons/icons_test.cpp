// Status-bar icons for each medium from the links' state.
#include <gtest/gtest.h>

#include <cstring>

#include "cfg_records.h"
#include "ui_env.h"
#include "ui_icons.h"

using namespace uitest;

namespace {
class Icons : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    std::memset(&sGVar, 0, sizeof sGVar);
    // sGVar is zeroed above, so every link medium starts at 0. The recorder is cleared, so the
    // first check sees only calls made by the test.
    iconCalls().clear();
  }
  // Returns the recorded (first, second) pairs and clears them, so each expectation sees only the
  // calls since the previous one.
  std::vector<std::pair<int, int>> calls() {
    auto c = iconCalls();
    iconCalls().clear();
    return c;
  }
};
using Calls = std::vector<std::pair<int, int>>;
}  // namespace

TEST_F(Icons, WifiLevel) {
  for (int level : {0, 1, 2, 3}) {
    overrides().wifiLevel = level;
    WifiDispSignal();
    EXPECT_EQ(calls(), (Calls{{12, level}}));
  }
  // A negative level is reported as 0, not passed through.
  overrides().wifiLevel = -5;
  WifiDispSignal();
  EXPECT_EQ(calls(), (Calls{{12, 0}}));
}

TEST_F(Icons, EthernetOnlyWhenAHostLinkIsOnLan) {
  overrides().ethernet = 0;
  EthernetDispSignal();
  EXPECT_TRUE(calls().empty());
  sGVar.changeTermConn.link.byMedium = CONN_LAN;  // not one of the two links looked at
  EthernetDispSignal();
  EXPECT_TRUE(calls().empty());
  sGVar.tranConn.link.head.byMedium = CONN_LAN;
  EthernetDispSignal();
  EXPECT_EQ(calls(), (Calls{{13, 1}}));
  // A negative ethernet status records the same first value with 0; a status of 0 records it with
  // 1.
  overrides().ethernet = -1;
  EthernetDispSignal();
  EXPECT_EQ(calls(), (Calls{{13, 0}}));
  sGVar.tranConn.link.head.byMedium = CONN_GPRS;
  sGVar.tmsConn.link.head.byMedium = CONN_LAN;
  overrides().ethernet = 0;
  EthernetDispSignal();
  EXPECT_EQ(calls(), (Calls{{13, 1}}));
}

TEST_F(Icons, MobileSignalOnlyWhenAHostLinkIsOnGprs) {
  overrides().wlResult = 0;
  overrides().wlLevel = 4;
  DispSignal();
  EXPECT_TRUE(calls().empty());
  sGVar.tmsConn.link.head.byMedium = CONN_GPRS;
  DispSignal();
  EXPECT_EQ(calls(), (Calls{{2, 4}}));
  // A negative wlResult records 0 even though wlLevel is still 4.
  overrides().wlResult = -3;
  DispSignal();
  EXPECT_EQ(calls(), (Calls{{2, 0}}));
}
