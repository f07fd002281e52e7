// Terminal-management download against the platform client's stand-in: the
// settings it was handed for each medium, and "TRLDA.DAT", the messages and
// the reboot for each result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cfg_file.h"
#include "config_fixture.h"
#include "dmg_wifi.h"
#include "osal_wl.h"
#include "rendox.h"
#include "temp_root.h"
#include "tms_download.h"
#include "ui_msg.h"

namespace {
// Message ids shown by the two display wraps, in call order; -1 marks a box built from a record
// rather than from an id.
std::vector<int> g_boxes;
// The second line of the last record-built box. Only that wrap sets it, so the loop below clears
// it after each case.
std::string g_box_lines;
// Each test zeroes this before a download, so rebooted() reflects that run alone.
int g_reboots = 0;
}  // namespace

// The reboot goes through the platform's system service, which the test
// program does not run: it is counted here.
extern "C" void __wrap_dmgBasic_Reboot(void) { ++g_reboots; }

// Only the id is kept; the other arguments are ignored and 0 is returned each time.
extern "C" int __wrap_uiDisplayShowMessageWithID(int32_t id, uint8_t, uint32_t) {
  g_boxes.push_back(id);
  return 0;
}
extern "C" int __wrap_uiDisplayShowMessage(const MsgRecord* rec, uint8_t, uint32_t) {
  g_boxes.push_back(-1);
  g_box_lines = std::string(rec->line2);
  return 0;
}
// A fixed signal answer, so the wifi case runs the same way on any host.
extern "C" int __wrap_dmgCheckSigWifi(void) { return 2; }
// Fills the netIf addresses and returns 1. The LAN case then expects them, zero-padded, as the
// first and last two texts handed to the client.
extern "C" int __wrap_dmgNet_SaveTerminalEthernetConfig(void) {
  std::snprintf(sGVar.tmsConn.link.netIf.szIp, 16, "%s", "192.168.1.7");
  std::snprintf(sGVar.tmsConn.link.netIf.szMask, 16, "%s", "255.255.255.0");
  std::snprintf(sGVar.tmsConn.link.netIf.szGateway, 16, "%s", "192.168.1.1");
  return 1;
}

namespace {

class TmsTest : public ConfigTest {
 protected:
  // sGVar is zeroed before the head address and port are set. The virtual clock is fixed before
  // any download so that the times written into TRLDA.DAT are known.
  void SetUp() override {
    ConfigTest::SetUp();
    // UTC keeps the fixed wall-clock value rendering as the same local time on every host.
    tz_.emplace("TZ", "UTC");
    std::memset(&sGVar, 0, sizeof sGVar);
    simctl::rendox::reset();
    g_boxes.clear();
    g_box_lines.clear();
    sim::clock::set_virtual(true);
    sim::clock::set_wall_ms(1710922530000LL);  // 2024-03-20 08:15:30 UTC, 1403/01/01
    auto& h = sGVar.tmsConn.link.head;
    std::snprintf(h.szIp, sizeof h.szIp, "%s", "010.020.030.040");
    h.dwPort = 8580;
  }
  void TearDown() override {
    simctl::rendox::reset();
    simctl::wl::reset();
    tz_.reset();
    ConfigTest::TearDown();
  }
  static bool rebooted() { return g_reboots > 0; }
  std::optional<testsupport::ScopedEnv> tz_;  // TZ as it was, put back afterwards
};

// Pads to the 15 bytes each TRLDA.DAT field takes; for example, "08:15:30" gets 7 NULs. s must be
// at most 15 characters.
std::string padded(const std::string& s) { return s + std::string(15 - s.size(), '\0'); }

TEST_F(TmsTest, EachClientResultIsReportedAndOnlySuccessWritesTheFileAndReboots) {
  // The columns are the client's code, the result expected from tmsRemoteDownload, the single box
  // id and the record box's line. A client code of -5 returns 5 but shows "- 5 ", so the sign
  // survives only in the message.
  const struct {
    int client, result, box;
    const char* line;
  } cases[] = {
      {0, 0, 89, ""},
      {RENDOX_NO_TASK, 0, 141, ""},
      {7, 7, -1, " 7 "},
      {-5, 5, -1, "- 5 "},
  };
  // SetUp runs once for the whole loop, so each case resets the medium, the counters and the file
  // itself.
  for (const auto& c : cases) {
    sGVar.tmsConn.link.head.byMedium = CONN_LAN;
    simctl::rendox::set_result(c.client);
    g_reboots = 0;
    g_boxes.clear();
    // Removes a file written by an earlier success case, so the exists check fails only for this
    // case.
    std::remove("data/TRLDA.DAT");
    EXPECT_EQ(tmsRemoteDownload(), c.result) << c.client;
    EXPECT_EQ(g_boxes, std::vector<int>{c.box}) << c.client;
    EXPECT_EQ(g_box_lines, c.line) << c.client;
    EXPECT_EQ(rebooted(), c.client == 0) << c.client;
    EXPECT_TRUE(simctl::rendox::seen().styled);
    if (c.client == 0) {
      EXPECT_EQ(file_bytes("TRLDA.DAT"),
                padded("1403/01/01") + padded("08:15:30") + padded("2024/03/20") + padded("08:15:30"));
    } else {
      EXPECT_FALSE(exists("TRLDA.DAT")) << c.client;
    }
    g_box_lines.clear();
  }
}

// A download record that cannot be written is reported before the success
// box; the update is in place, so the terminal still reboots.
TEST_F(TmsTest, DownloadRecordThatCannotBeWrittenIsReported) {
  sGVar.tmsConn.link.head.byMedium = CONN_LAN;
  simctl::rendox::set_result(0);
  g_reboots = 0;
  // The record is written through a temporary file; a folder in its place
  // makes the write fail.
  ASSERT_EQ(std::system("mkdir -p data/TRLDA.DAT.tmp"), 0);
  // The failed record still gives result 0, with one extra box before the success box.
  EXPECT_EQ(tmsRemoteDownload(), 0);
  EXPECT_FALSE(exists("TRLDA.DAT"));
  EXPECT_EQ(g_boxes, (std::vector<int>{4, 89}));
  EXPECT_TRUE(rebooted());
}

TEST_F(TmsTest, SettingsFollowTheManagementMedium) {
  TmsConnConfig& t = sGVar.tmsConn;
  std::snprintf(t.szApn, sizeof t.szApn, "%s", "mcinet");
  std::snprintf(t.szSimPin, sizeof t.szSimPin, "%s", "1234");
  std::snprintf(t.link.szPhone, sizeof t.link.szPhone, "%s", "02188888888");
  std::snprintf(t.link.szPrefix, sizeof t.link.szPrefix, "%s", "9");
  WifiPara w{};
  // Fields are placed by byte offset; the 4-byte security and key-needed values are copied in host
  // byte order.
  auto* raw = reinterpret_cast<uint8_t*>(&w);
  std::memcpy(raw + WIFIPARA_SSID, "Shop", 4);
  std::memcpy(raw + WIFIPARA_AP_TEXT, "ap-info", 7);
  const uint32_t security = 8, needed = 1;
  std::memcpy(raw + WIFIPARA_SECURITY, &security, 4);
  std::memcpy(raw + WIFIPARA_KEY_NEEDED, &needed, 4);
  std::memcpy(raw + WIFIPARA_KEY_TEXT, "secret-key", 10);
  ASSERT_EQ(dmgSetWifiPara(&w), 0);

  // The dial text joins the prefix and phone as "9,02188888888;". LAN passes the head port twice
  // and the head IP among its addresses. The wifi bytes start with the security value 8 and the
  // key-needed value 1.
  const struct {
    uint8_t medium, type;
    std::vector<std::string> texts;
    std::vector<uint16_t> ports;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {CONN_DIALUP, RENDOX_COMM_DIAL, {"9,02188888888;"}, {}, {0x00, 0x20, 0x14, 0x58, 0x46, 0x05, 0xFF, 0x01, 0x41, 0x70, 60}},
      {CONN_LAN, RENDOX_COMM_LAN, {"192.168.001.007", "010.020.030.040", "255.255.255.000", "192.168.001.001"}, {8580, 8580}, {}},
      {CONN_WIFI, RENDOX_COMM_WIFI, {"Shop", "ap-info", "secret-key", "010.020.030.040"}, {8580}, {8, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    t.link.head.byMedium = c.medium;
    // A no-task result returns 0 and writes no file, so only the handed-over settings differ
    // between media.
    simctl::rendox::set_result(RENDOX_NO_TASK);
    EXPECT_EQ(tmsRemoteDownload(), 0);
    const auto s = simctl::rendox::seen();
    EXPECT_EQ(s.comm_type, c.type);
    EXPECT_EQ(s.ff, 0xFF);
    EXPECT_EQ(s.zero, 0);
    EXPECT_EQ(s.texts, c.texts) << int(c.medium);
    EXPECT_EQ(s.ports, c.ports) << int(c.medium);
    EXPECT_EQ(s.bytes, c.bytes) << int(c.medium);
  }
}

TEST_F(TmsTest, GprsLoginFailureStopsBeforeTheClient) {
  sGVar.tmsConn.link.head.byMedium = CONN_GPRS;
  // With no SIM the login fails before the client is reached, so seen() reports zero calls and the
  // two boxes come from the login path.
  simctl::wl::reset();
  simctl::wl::set_sim_present(false);
  EXPECT_EQ(tmsRemoteDownload(), -1);
  EXPECT_EQ(simctl::rendox::seen().calls, 0);
  EXPECT_EQ(g_boxes, (std::vector<int>{31, 2}));
  EXPECT_FALSE(exists("TRLDA.DAT"));
}

}  // namespace
