// The GPRS and dial-up paths of the host links against the wireless-module
// and modem stand-ins, with a loopback peer at the far end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dmg_net.h"
#include "mid_fixture.h"
#include "net_peers.h"
#include "osal.h"
#include "osal_modem.h"
#include "osal_wl.h"
#include "modem.h"

namespace {

// Prefixes the body with its length as two big-endian bytes. A 9-byte body gives "\0\x09" followed
// by the body.
std::string frame(const std::string& body) {
  std::string f(2, '\0');
  f[0] = static_cast<char>(body.size() >> 8);
  f[1] = static_cast<char>(body.size() & 0xFF);
  return f + body;
}

class DmgMediaTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    std::memset(&sGVar, 0, sizeof sGVar);
    // -1 marks that no link is open. Tests check it stays or returns to -1 after failures.
    m_comm_sock = -1;
    simctl::wl::reset();
    simctl::modem::reset();
    // No line-state thread polling the modem beside the test (it would take
    // the faults the test arms).
    mid::modem_icon_stop = true;
    OsModemSwitchPower(1);  // as the device opening at start-up does
    OsModemOpen();
    sim::clock::set_virtual(true);
  }
  void TearDown() override {
    dmgNet_CloseConnection();
    simctl::wl::reset();
    simctl::modem::reset();
    MidTest::TearDown();
  }
  // Joins UI message details with ';' so a test can search for one message.
  static std::string messages() {
    std::string s;
    for (const auto& e : sim::events())
      if (e.kind == "uimsg") s += e.detail + ";";
    return s;
  }
  // Makes the transaction link dial-up with this number and prefix kind. A number longer than
  // szPhone is cut to fit.
  static void dial_up(const char* phone, uint8_t prefix_kind) {
    auto& l = sGVar.tranConn.link;
    l.head.byMedium = CONN_DIALUP;
    std::snprintf(l.szPhone, sizeof l.szPhone, "%s", phone);
    l.byPrefixKind = prefix_kind;
  }
  // True when any entry contains s, so a modem command can match even with text around it.
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
      if (x.find(s) != std::string::npos) return true;
    return false;
  }
};

// ---- GPRS ------------------------------------------------------------------

TEST_F(DmgMediaTest, GprsStartsTheLinkThenConnects) {
  simctl::wl::set_sim_pin("1234");
  // The peer reads one byte, which keeps it connected until the client closes.
  TcpPeer peer([](int fd) { TcpPeer::read_n(fd, 1); });
  auto& t = sGVar.tranConn;
  std::snprintf(t.szApn, sizeof t.szApn, "%s", "mcinet");
  std::snprintf(t.szSimPin, sizeof t.szSimPin, "%s", "1234");
  t.link.head.byMedium = CONN_GPRS;
  std::snprintf(t.link.head.szIp, sizeof t.link.head.szIp, "%s", "127.0.0.1");
  t.link.head.dwPort = static_cast<uint32_t>(peer.port());
  // The status is 2 before the wireless link is started and 0 once the connect has started it.
  EXPECT_EQ(dmgNet_CheckConnStatus(), 2);  // down before the start
  ASSERT_EQ(dmgNet_TranConnect(&t.link.head), 0) << logs();
  EXPECT_EQ(simctl::wl::last_login().apn, "mcinet");
  // The connect logs in with the record's APN and a 60,000 ms time-out.
  EXPECT_EQ(simctl::wl::last_login().timeout_ms, 60000);
  EXPECT_NE(messages().find("gprs-search mode=0"), std::string::npos) << messages();
  EXPECT_EQ(dmgNet_CheckConnStatus(), 0);
  // With the link already up, the wrong PIN 9999 is never tried and the call returns 0.
  EXPECT_EQ(dmgNet_InitWirelessModule("9999"), 0);  // already up: the PIN is not tried
  EXPECT_EQ(logs().find("1234"), std::string::npos);  // no SIM PIN in the logs
}

TEST_F(DmgMediaTest, GprsStartFailureEndsTheConnect) {
  simctl::wl::set_sim_pin("1234");
  auto& t = sGVar.tranConn;
  std::snprintf(t.szSimPin, sizeof t.szSimPin, "%s", "0000");
  t.link.head.byMedium = CONN_GPRS;
  // PIN 0000 against a SIM that wants 1234: the module's -209 comes back unchanged, and no socket
  // is opened.
  EXPECT_EQ(dmgNet_TranConnect(&t.link.head), -209);  // the module's code for a refused PIN
  EXPECT_EQ(m_comm_sock, -1);
}

TEST_F(DmgMediaTest, WirelessModuleStartCodes) {
  simctl::wl::set_sim_pin("1234");
  // The start codes map to small numbers: a refused PIN gives 1 and a missing SIM gives 2. A
  // single failing OsWlInit gives 3, and the retry after it succeeds.
  EXPECT_EQ(dmgNet_InitWirelessModule("0000"), 1);  // -209
  simctl::wl::set_sim_present(false);
  EXPECT_EQ(dmgNet_InitWirelessModule("1234"), 2);  // -208
  simctl::wl::set_sim_present(true);
  sim::fault::set("OsWlInit", -1001, 1);
  EXPECT_EQ(dmgNet_InitWirelessModule("1234"), 3);
  EXPECT_EQ(dmgNet_InitWirelessModule("1234"), 0);
  // One OsWlCheck answer of 1 makes the connection status 1.
  sim::fault::set("OsWlCheck", 1, 1);
  EXPECT_EQ(dmgNet_CheckConnStatus(), 1);  // connecting
}

// ---- dial-up ------------------------------------------------------------------

TEST_F(DmgMediaTest, PreDialledCallCarriesAFrame) {
  // Both frames are a 5-byte header and message text behind the two-byte length.
  const std::string request = frame(std::string("\x60\x00\x01\x00\x00", 5) + "0200");
  const std::string reply = frame(std::string("\x60\x00\x00\x00\x01", 5) + "0210-approved");
  std::string seen;
  // The peer reads exactly the request's bytes, writes the reply in one piece, then waits for the
  // close.
  TcpPeer peer([&](int fd) {
    seen = TcpPeer::read_n(fd, request.size());
    TcpPeer::write_pieces(fd, reply, {});
    TcpPeer::read_n(fd, 1);
  });
  simctl::modem::set_peer(peer.port());
  simctl::modem::set_checks_to_connect(3);
  dial_up("021888", 3);
  ASSERT_EQ(dmgNet_StartPerDialing(), 0);
  // dwPreDial is 1 while the pre-dialled call is being placed.
  EXPECT_EQ(uint32_t{sGVar.tranConn.link.dwPreDial}, 1u);
  EXPECT_EQ(simctl::modem::last_number(), "021888");
  const auto cmds = simctl::modem::ex_commands();
  EXPECT_TRUE(has(cmds, "AT!4879=1d"));
  EXPECT_TRUE(has(cmds, "ATS91=10"));
  EXPECT_FALSE(has(cmds, "AT-STE=0"));  // pre-dialling sends no AT-STE
  EXPECT_NE(messages().find("dialling mode=0"), std::string::npos);
  EXPECT_EQ(dmgNet_StartPerDialing(), -1);  // a call is already being placed

  // The connect takes over the pre-dialled call and sets dwPreDial back to 0.
  ASSERT_EQ(dmgNet_TranConnect(&sGVar.tranConn.link.head), 0) << logs();
  EXPECT_EQ(uint32_t{sGVar.tranConn.link.dwPreDial}, 0u);
  // Over dial-up the send reports 1, not the number of bytes.
  EXPECT_EQ(dmgNet_Send(nullptr, 0, nullptr, reinterpret_cast<const uint8_t*>(request.data()),
                        static_cast<uint32_t>(request.size())),
            1);
  uint8_t buf[500];
  uint32_t len = 0;
  ASSERT_EQ(dmgNet_Receive(buf, sizeof buf, &len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), reply);
  EXPECT_EQ(seen, request);
  // Hangs up before TearDown closes the connection.
  OnHook();
}

TEST_F(DmgMediaTest, PreDialOnlyOnDialUpAndWithANumber) {
  // On LAN pre-dialling returns 0 and dials nothing. On dial-up an empty number gives -1 and a
  // 5,000 ms no-outside-line message with mode 3.
  sGVar.tranConn.link.head.byMedium = CONN_LAN;
  EXPECT_EQ(dmgNet_StartPerDialing(), 0);  // other media: nothing to do, the sale goes on
  EXPECT_EQ(simctl::modem::last_number(), "");
  dial_up("", 1);
  EXPECT_EQ(dmgNet_StartPerDialing(), -1);
  EXPECT_NE(messages().find("no-outside-line mode=3 ms=5000"), std::string::npos) << messages();
}

TEST_F(DmgMediaTest, DialCodes) {
  dial_up("021888", 1);
  // Direct dial: the modem's answer to the call.
  const struct {
    int platform;
    int result;
  } direct[] = {{-3102, DMG_NET_DIAL_BUSY}, {-3106, DMG_NET_DIAL_BUSY}, {-3103, DMG_NET_DIAL_NO_LINE},
                {-3104, DMG_NET_DIAL_NO_LINE}, {-3105, DMG_NET_DIAL_HUNG_UP}, {0, 0}};
  // Faults are cleared on each row, so only that row's armed OsModemConnect code is seen. The last
  // row arms none and connects.
  for (const auto& c : direct) {
    sim::fault::clear();
    if (c.platform != 0) sim::fault::set("OsModemConnect", c.platform, 1);
    EXPECT_EQ(dmgNet_TranConnect(&sGVar.tranConn.link.head), c.result) << c.platform;
  }
  // Direct dialling sends AT-STE=0, which pre-dialling does not.
  EXPECT_TRUE(has(simctl::modem::ex_commands(), "AT-STE=0"));
  // A modem that cannot be opened dials nothing: a failure, not a connection.
  sim::fault::clear();
  // Two failing opens and a failing check mean no call is placed, and the connect reports -1
  // rather than 0.
  sim::fault::set("OsModemOpen", -1001, 2);
  sim::fault::set("OsModemCheck", -1006, 1);
  EXPECT_EQ(dmgNet_TranConnect(&sGVar.tranConn.link.head), -1);
  // Waiting on a pre-dialled call: the line's state.
  const struct {
    int platform;
    int result;
  } waiting[] = {{-3102, DMG_NET_DIAL_BUSY},    {-3106, DMG_NET_DIAL_BUSY},   {-3103, DMG_NET_DIAL_NO_LINE},
                 {-3105, DMG_NET_DIAL_HUNG_UP}, {MODEM_STATE_ON_HOOK, -1}};
  // Each row marks a call as pre-dialled and arms the line state. The connect must map that state
  // and set dwPreDial back to 0 whatever the result, including on-hook, which gives -1.
  for (const auto& c : waiting) {
    sim::fault::clear();
    sGVar.tranConn.link.dwPreDial = 1;
    sim::fault::set("OsModemCheck", c.platform);
    EXPECT_EQ(dmgNet_TranConnect(&sGVar.tranConn.link.head), c.result) << c.platform;
    EXPECT_EQ(uint32_t{sGVar.tranConn.link.dwPreDial}, 0u);
  }
  sim::fault::clear();
}

TEST_F(DmgMediaTest, DialRecordSpeedByPrefixKind) {
  const struct {
    uint8_t kind;
    const char* rate;
  } cases[] = {{1, "1200"}, {2, "2400"}, {3, "9600"}, {0, "1200"}, {7, "1200"}};
  for (const auto& c : cases) {
    dial_up("5551234", c.kind);
    // Cleared so each row dials, instead of being refused because the previous row's call is still
    // marked.
    sGVar.tranConn.link.dwPreDial = 0;
    dmgNet_StartPerDialing();
    EXPECT_EQ(std::string(simctl::modem::last_dial().rate).substr(0, 4), c.rate) << int(c.kind);
  }
}

}  // namespace
