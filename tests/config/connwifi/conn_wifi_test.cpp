// The Wi-Fi recovery of a connect on the platform's Wi-Fi stand-in: a
// terminal that lost its network joins the saved one again, then connects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "conn_manager.h"
#include "dmg_net.h"
#include "dmg_wifi.h"
#include "net_peers.h"
#include "osal.h"
#include "osal_net.h"
#include "osal_wifi.h"
#include "ui.h"

namespace {
std::vector<int> g_shown;
}  // namespace

extern "C" int __wrap_uiDisplayShowMessageWithID(int32_t id, uint8_t, uint32_t) {
  g_shown.push_back(id);
  return 1;
}

namespace {

class ConnWifiTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    std::memset(&sGVar, 0, sizeof sGVar);
    m_comm_sock = -1;
    g_shown.clear();
    simctl::wifi::reset();
    simctl::net::reset();
    ASSERT_EQ(MidScrInit(), 0);
    MidStatusbarStopThreads();
    sim::clock::set_virtual(true, 10);
    OsNetSetConfig(4, "192.168.1.50", "255.255.255.0", "192.168.1.1", "192.168.1.2");
  }
  void TearDown() override {
    connDisconnect();
    MidScrDestory();
    simctl::wifi::reset();
    simctl::net::reset();
    ConfigTest::TearDown();
  }
};

TEST_F(ConnWifiTest, LostNetworkIsJoinedAgainThenConnectedOnce) {
  ST_WIFI_AP ap{};
  std::snprintf(ap.Ssid, sizeof ap.Ssid, "%s", "Shop");
  ap.Rssi = -55;
  simctl::wifi::set_aps({ap});
  WifiPara saved{};
  std::memcpy(reinterpret_cast<uint8_t*>(&saved) + WIFIPARA_SSID, "Shop", 4);
  ASSERT_EQ(dmgSetWifiPara(&saved), 0);
  ASSERT_LT(dmgCheckSigWifi(), 0);  // not associated

  TcpPeer peer([](int fd) { TcpPeer::read_n(fd, 1); });
  auto& h = sGVar.tranConn.link.head;
  h.byMedium = CONN_WIFI;
  std::snprintf(h.szIp, sizeof h.szIp, "%s", "127.000.000.001");
  h.dwPort = static_cast<uint32_t>(peer.port());
  ASSERT_EQ(connConnectToSwitch(), 0);
  const auto p = simctl::wifi::last_param();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data())), "Shop");
  EXPECT_GE(dmgCheckSigWifi(), 0);
  EXPECT_EQ(g_shown.back(), 38);
  EXPECT_NE(std::find(g_shown.begin(), g_shown.end(), 540), g_shown.end());
  // The terminal's new address reached the interface block.
  EXPECT_STREQ(sGVar.tranConn.link.netIf.szIp, "192.168.001.050");
  // The peer reads until the terminal hangs up: hang up before it is joined.
  connDisconnect();
}

}  // namespace
