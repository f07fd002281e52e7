// Wi-Fi join: the network list in pages, the password by security type, the
// stored "WIFIPARA.DAT" byte for byte, the signal levels and the addresses
// handed to the connection records.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dmg_ui_standin.h"
#include "dmg_wifi.h"
#include "mid_fixture.h"
#include "osal.h"
#include "sim/screen.h"
#include "ui.h"

// The toolkit's Wi-Fi key page, scripted: the result and the text it accepts.
namespace {
// The scripted page's return value; only 0 makes it write g_page_text into the caller's buffer.
int g_page_result = 0;
std::string g_page_text;
// What the caller's buffer held when the page opened, so a test can check that no stored key was
// shown.
std::string g_page_prefill;
int g_page_calls = 0;

// Checks the 1 to 15 character bounds the join asks for, then records the call and the prefill. On
// result 0 it writes at most 15 characters plus the terminator.
int scriptedKeyPage(uint8_t min_len, uint8_t max_len, char* text) {
  ++g_page_calls;
  EXPECT_EQ(min_len, 1);
  EXPECT_EQ(max_len, 15);
  g_page_prefill = text;
  if (g_page_result == 0) std::snprintf(text, 16, "%s", g_page_text.c_str());
  return g_page_result;
}
constexpr DmgUiHooks kHooks = {dmgUiStandinShow, scriptedKeyPage};
}  // namespace

namespace {

// Info, Word56 and Word60 get fixed values that StoredRecordIsByteExact expects back at file
// offsets 181, 204 and 208.
ST_WIFI_AP ap(const std::string& ssid, int rssi, int sec = 0, int key_needed = 0) {
  ST_WIFI_AP a{};
  std::snprintf(a.Ssid, sizeof a.Ssid, "%s", ssid.c_str());
  std::snprintf(a.Info, sizeof a.Info, "%s", ("info-" + ssid).c_str());
  a.Word56 = 0x01020304;
  a.Word60 = 2437;
  a.Rssi = rssi;
  a.SecType = sec;
  a.KeyNeeded = key_needed;
  return a;
}

// Networks "AP01".."APnn", the first the strongest, listed weakest first so
// the list must sort them.
std::vector<ST_WIFI_AP> numbered(int n) {
  std::vector<ST_WIFI_AP> v;
  // Counts down so the weakest is pushed first: for n = 3 the scan reads AP03(-33), AP02(-32),
  // AP01(-31).
  for (int i = n; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "AP%02d", i);
    v.push_back(ap(name, -30 - i));
  }
  return v;
}

class DmgWifiTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    // mkdir must return 0, so data must not exist yet; WIFIPARA.DAT is written inside it.
    ASSERT_EQ(mkdir("data", 0700), 0);
    simctl::wifi::reset();
    simctl::net::reset();
    ASSERT_EQ(MidScrInit(), 0);
    MidStatusbarStopThreads();
    sim::keys::clear();
    sim::screen::clear_log();
    sim::clock::set_virtual(true, 10);
    // Zeroed so the connection records start with empty addresses; tests set only the fields they
    // need, such as the medium.
    std::memset(&sGVar, 0, sizeof sGVar);
    g_page_result = 0;
    g_page_text.clear();
    g_page_prefill.clear();
    g_page_calls = 0;
    dmgUi_SetHooks(&kHooks);
    // The address DHCP leaves on the Wi-Fi link.
    OsNetSetConfig(4, "192.168.1.50", "255.255.255.0", "192.168.1.1", "192.168.1.2");
  }
  void TearDown() override {
    MidScrDestory();
    simctl::wifi::reset();
    simctl::net::reset();
    MidTest::TearDown();
  }
  static void keys(const std::string& digits_or_esc) {
    // 'E' posts 223, '0' posts 11 and '1' to '9' post 2 to 10, so "03" posts 11 then 4.
    for (char c : digits_or_esc) sim::keys::post(c == 'E' ? 223 : c == '0' ? 11 : 2 + (c - '1'));
  }
  // How often each list row was drawn.
  static int drawn(const std::string& row) {
    // Matches the row inside double quotes, so "1.Home(-40)" and its bracketed form
    // "[1.Home(-40)]" are counted apart.
    int n = 0;
    for (const auto& e : sim::screen::draw_log())
      if (e.find("\"" + row + "\"") != std::string::npos) ++n;
    return n;
  }
  static std::string file() {
    // A missing file reads as an empty string, which PasswordPageResultsAndFailures uses to see
    // that nothing was stored.
    std::ifstream f("data/WIFIPARA.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static std::string joined_ssid() {
    // The SSID sits NUL terminated at the start of the record handed to the join; no join yet
    // gives an empty string.
    const auto p = simctl::wifi::last_param();
    return p.empty() ? "" : std::string(reinterpret_cast<const char*>(p.data()));
  }
  static std::string messages() {
    std::string s;
    for (const auto& e : sim::events())
      if (e.kind == "uimsg") s += e.detail + ";";
    return s;
  }
};

TEST_F(DmgWifiTest, SixteenNetworksPageByEight) {
  simctl::wifi::set_aps(numbered(16));
  keys("03");  // next page, third row: entry 11
  WifiPara rec{};
  uint8_t level = 2;
  ASSERT_EQ(dmgSearchWifi(&rec, 1, &level, 1), 0) << messages();
  for (int i = 1; i <= 8; ++i) {
    char row[32];
    // Row i of page 1 is AP i at -30 - i; row i of page 2 is entry i + 8, so its strength is -30 -
    // (i + 8) = -38 - i.
    std::snprintf(row, sizeof row, "%d.AP%02d(%d)", i, i, -30 - i);
    EXPECT_EQ(drawn(row), 1) << row;  // page 1: entries 1 to 8
    std::snprintf(row, sizeof row, "%d.AP%02d(%d)", i, i + 8, -38 - i);
    EXPECT_EQ(drawn(row), 1) << row;  // page 2: entries 9 to 16
  }
  EXPECT_EQ(joined_ssid(), "AP11");
}

TEST_F(DmgWifiTest, LastPageAndKeysThatRedraw) {
  simctl::wifi::set_aps(numbered(9));
  keys("021");  // page 2 has one entry: '2' redraws it, '1' takes entry 9
  WifiPara rec{};
  uint8_t level = 0;
  ASSERT_EQ(dmgSearchWifi(&rec, 1, &level, 1), 0);
  // Page 2 is drawn twice, by '0' and by '2', and no second row ever exists on it.
  EXPECT_EQ(drawn("1.AP09(-39)"), 2);
  EXPECT_EQ(drawn("2.AP10(-40)"), 0);
  EXPECT_EQ(joined_ssid(), "AP09");

  // One page only: '0' redraws it.
  sim::screen::clear_log();
  simctl::wifi::set_aps(numbered(3));
  keys("02");
  ASSERT_EQ(dmgSearchWifi(&rec, 1, &level, 1), 0);
  // '0' on the only page draws it again, so row 1 shows twice before '2' takes AP02.
  EXPECT_EQ(drawn("1.AP01(-31)"), 2);
  EXPECT_EQ(joined_ssid(), "AP02");
}

TEST_F(DmgWifiTest, NamesAsShownAndStored) {
  // Equal strengths keep the scan's order.
  simctl::wifi::set_aps({ap("ABCDEFGHIJKLMNOPQRST", -50), ap("100%free", -50), ap("Home", -40)});
  keys("3");
  WifiPara rec{};
  uint8_t level = 0;
  ASSERT_EQ(dmgSearchWifi(&rec, 1, &level, 1), 0);
  EXPECT_EQ(drawn("1.Home(-40)"), 1);
  // A name longer than 16 characters shows its first 16 and "..."; the '%' in the next name is
  // shown as written.
  EXPECT_EQ(drawn("2.ABCDEFGHIJKLMNOP...(-50)"), 1);
  EXPECT_EQ(drawn("3.100%free(-50)"), 1);
  EXPECT_EQ(joined_ssid(), "100%free");
  // The caller's record keeps the chosen SSID at WIFIPARA_SSID, and that is the network the next
  // call brackets.
  EXPECT_STREQ(reinterpret_cast<const char*>(&rec) + WIFIPARA_SSID, "100%free");
  // Next time the stored network stands in brackets.
  sim::screen::clear_log();
  keys("E");
  EXPECT_EQ(dmgSearchWifi(&rec, 1, &level, 1), -1);
  EXPECT_EQ(drawn("[3.100%free(-50)]"), 1);
  EXPECT_EQ(drawn("1.Home(-40)"), 1);
  EXPECT_FALSE(simctl::wifi::is_open());  // Esc in the list closes Wi-Fi
}

TEST_F(DmgWifiTest, StoredRecordIsByteExact) {
  // Security type 2 with KeyNeeded set asks for a key once; the 15 hex digits fill the page's
  // maximum.
  simctl::wifi::set_aps({ap("Office", -60, 2, 1), ap("Guest", -70)});
  g_page_text = "0123456789ABCDE";
  keys("1");
  WifiPara rec{};
  uint8_t level = 3;
  ASSERT_EQ(dmgSearchWifi(&rec, 1, &level, 1), 0);
  EXPECT_EQ(g_page_calls, 1);
  EXPECT_EQ(g_page_prefill, "");  // no key is put on the screen

  // Expected layout: a 148-byte head with a 1 at byte 0 and four 16-byte address strings at 1, 17,
  // 33 and 49, then the 868-byte platform record: 148 + 868 = 1016.
  std::string want(1016, '\0');
  auto put = [&](size_t at, const std::string& s) { want.replace(at, s.size(), s); };
  // Little-endian, so 2437 (0x985) is stored as 0x85 0x09 0x00 0x00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) want[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  want[0] = 1;
  put(1, "192.168.1.50");
  put(17, "255.255.255.0");
  put(33, "192.168.1.1");
  put(49, "192.168.1.2");
  put(148, "Office");
  put(181, "info-Office");
  put32(204, 0x01020304);
  put32(208, 2437);
  put32(212, 2);
  put32(216, 1);
  put(220, std::string("\x01\x23\x45\x67\x89\xAB\xCD\xE0", 8));  // hex digits packed, the odd one padded
  // Offset 380 holds the key length in characters, 15, not the 8 packed bytes.
  put32(380, 15);
  put32(384, 0);
  const std::string got = file();
  ASSERT_EQ(got.size(), 1016u);
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(static_cast<uint8_t>(got[i]), static_cast<uint8_t>(want[i])) << i;
  struct stat st {};
  ASSERT_EQ(stat("data/WIFIPARA.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_STREQ(rec.szIp, "192.168.1.50");  // the caller's record takes the address
  // The join was handed the same platform record.
  const auto p = simctl::wifi::last_param();
  ASSERT_EQ(p.size(), 868u);
  // Offset 72 of the platform record is file offset 148 + 72 = 220, so the packed key must be the
  // same bytes in both.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data()), 868).substr(72, 8), want.substr(220, 8));
  // Neither the key nor its first ten characters may appear in the logs.
  EXPECT_EQ(logs().find("0123456789ABCDE"), std::string::npos);
  EXPECT_EQ(logs().find("0123456789"), std::string::npos);
}

TEST_F(DmgWifiTest, PasswordPlaceBySecurityType) {
  const struct {
    int type;
    size_t at;         // where the text lands
    size_t len_at;     // where its length lands (0: none)
  } cases[] = {{5, 220, 284}, {7, 220, 284}, {9, 220, 284}, {6, 224, 0}, {8, 224, 0}, {10, 224, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(unlink("data/WIFIPARA.DAT") == 0 || errno == ENOENT, true);
    simctl::wifi::set_aps({ap("Net", -50, c.type, 1)});
    g_page_text = "secret-pass";
    keys("1");
    WifiPara rec{};
    uint8_t level = 0;
    ASSERT_EQ(dmgSearchWifi(&rec, 1, &level, 1), 0) << c.type;
    const std::string got = file();
    ASSERT_EQ(got.size(), 1016u);
    // The 12 bytes cover the 11 characters and the terminator after them.
    EXPECT_EQ(got.substr(c.at, 12), std::string("secret-pass\0", 12)) << c.type;
    if (c.len_at) {
      EXPECT_EQ(static_cast<uint8_t>(got[c.len_at]), 11) << c.type;
    }
    // Unlike the hex key of type 2, these types leave bytes 380 to 387 zero.
    EXPECT_EQ(got.substr(380, 8), std::string(8, '\0')) << c.type;
  }
}

TEST_F(DmgWifiTest, PasswordPageResultsAndFailures) {
  simctl::wifi::set_aps({ap("Net", -50, 5, 1)});
  WifiPara rec{};
  uint8_t level = 0;
  const struct {
    int page;
    int result;
  } pages[] = {{3, 8}, {2, -1}, {1, -1}};  // Back, Esc, time-out
  for (const auto& c : pages) {
    g_page_result = c.page;
    keys("1");
    EXPECT_EQ(dmgSearchWifi(&rec, 1, &level, 1), c.result) << c.page;
    EXPECT_TRUE(simctl::wifi::is_open()) << c.page;  // left open
  }
  EXPECT_EQ(file(), "");  // nothing stored

  g_page_result = 0;
  g_page_text = "x";
  // Only the next connect call fails, with -1001; the failure message carries mode 3 and 5000 ms,
  // and Wi-Fi is closed.
  sim::fault::set("OsWifiConnect", -1001, 1);
  keys("1");
  sim::clear_events();
  EXPECT_EQ(dmgSearchWifi(&rec, 1, &level, 1), -1);
  EXPECT_NE(messages().find("wifi-connect-failed mode=3 ms=5000"), std::string::npos) << messages();
  EXPECT_FALSE(simctl::wifi::is_open());

  simctl::wifi::set_checks_to_join(-1);  // never joins: 20 s later it gives up
  keys("1");
  sim::clear_events();
  EXPECT_EQ(dmgSearchWifi(&rec, 1, &level, 1), -1);
  EXPECT_NE(messages().find("wifi-connect-failed mode=0"), std::string::npos) << messages();
  EXPECT_FALSE(simctl::wifi::is_open());

  simctl::wifi::set_aps({});
  sim::clear_events();
  EXPECT_EQ(dmgSearchWifi(&rec, 1, &level, 1), -1);
  EXPECT_NE(messages().find("wifi-searching mode=0"), std::string::npos);
  EXPECT_NE(messages().find("wifi-no-network"), std::string::npos);
  sim::fault::set("OsWifiOpen", -1001, 1);
  EXPECT_EQ(dmgSearchWifi(&rec, 1, &level, 1), -1);
}

TEST_F(DmgWifiTest, SignalLevels) {
  simctl::wifi::set_aps({ap("Net", -76)});
  // Opened once; each case rescans with one network of the given strength and joins it again
  // before reading the level.
  ASSERT_EQ(OsWifiOpen(), 0);
  const struct {
    int rssi, level;
  } cases[] = {{-99, 1}, {-76, 1}, {-75, 2}, {-66, 2}, {-65, 3}, {0, 3}, {-100, 0}, {5, 0}};
  for (const auto& c : cases) {
    simctl::wifi::set_aps({ap("Net", c.rssi)});
    std::vector<uint8_t> param(868, 0);
    std::memcpy(param.data(), "Net", 3);
    simctl::wifi::set_checks_to_join(0);
    ASSERT_EQ(OsWifiConnect(param.data(), 1000), 0);
    EXPECT_EQ(dmgCheckSigWifi(), c.level) << c.rssi;
  }
  const struct {
    int answer, result;
  } codes[] = {{-1012, -4}, {-3354, -4}, {-3352, -10}, {-5, -5}};
  for (const auto& c : codes) {
    sim::fault::set("OsWifiCheck", c.answer, 1);
    EXPECT_EQ(dmgCheckSigWifi(), c.result) << c.answer;
  }
  // Busy five times in a row: the fifth answer is returned.
  sim::fault::set("OsWifiCheck", 1, 5);
  const uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(dmgCheckSigWifi(), 1);
  // Five busy answers take at least 4000 ms on the virtual clock, so dmgCheckSigWifi waits between
  // its checks.
  EXPECT_GE(sim::clock::mono_ms() - t0, 4000u);
  sim::fault::clear();
  EXPECT_EQ(dmgCheckSigWifi(), 0);  // -100 from the last case: still joined
}

TEST_F(DmgWifiTest, StoredRecordReadBack) {
  WifiPara out;
  // Filled with 0x55 so that the final compare shows every byte was read back.
  std::memset(&out, 0x55, sizeof out);
  EXPECT_EQ(dmgGetWifiPara(&out), -1);  // no file
  std::ofstream("data/WIFIPARA.DAT").close();
  EXPECT_EQ(dmgGetWifiPara(&out), -1);  // empty file
  WifiPara in{};
  in.byJoined = 1;
  std::snprintf(in.szIp, sizeof in.szIp, "%s", "10.0.0.7");
  ASSERT_EQ(dmgSetWifiPara(&in), 0);
  ASSERT_EQ(dmgGetWifiPara(&out), 0);
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
}

TEST_F(DmgWifiTest, WriteCutShortKeepsTheStoredRecord) {
  WifiPara a{};
  a.byJoined = 1;
  std::snprintf(a.szIp, sizeof a.szIp, "%s", "10.0.0.7");
  ASSERT_EQ(dmgSetWifiPara(&a), 0);
  WifiPara b{};
  std::memset(&b, 0x42, sizeof b);
  // Files limited to 16 bytes: the write stops short as at a power cut.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto prev = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{16, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &lim);
  const int r = dmgSetWifiPara(&b);
  // The limit and the handler are restored before any assertion, so a failing assertion cannot
  // leave them in force.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, prev);
  EXPECT_EQ(r, -1);
  WifiPara out{};
  ASSERT_EQ(dmgGetWifiPara(&out), 0);
  EXPECT_EQ(0, std::memcmp(&a, &out, sizeof a));
}

TEST_F(DmgWifiTest, JoinHandsTheAddressToTheRecords) {
  simctl::wifi::set_aps({ap("Shop", -55)});
  sGVar.tmsConn.link.head.byMedium = CONN_WIFI;
  keys("1");
  ASSERT_EQ(dmgNet__WifiSetConnection(0), 0);  // no stored network: the user chooses
  for (const char* ip : {sGVar.tranConn.link.netIf.szIp, sGVar.tmsConn.link.netIf.szIp, sGVar.cashConn.netIf.szIp})
    EXPECT_STREQ(ip, "192.168.001.050");
  // Then the stored network is joined again without asking.
  sim::keys::clear();
  sim::screen::clear_log();
  ASSERT_EQ(dmgNet__WifiSetConnection(0), 0);
  EXPECT_EQ(drawn("[1.Shop(-55)]") + drawn("1.Shop(-55)"), 0);
  EXPECT_EQ(joined_ssid(), "Shop");
  EXPECT_EQ(dmgNet__WifiSetTmsConnection(0), 0);

  // A search that fails leaves the records without an address.
  simctl::wifi::set_aps({});
  // Called with 1 and an empty scan, it returns -1 and the addresses are cleared to 16 zero bytes.
  EXPECT_EQ(dmgNet__WifiSetConnection(1), -1);
  EXPECT_EQ(std::string(sGVar.tranConn.link.netIf.szIp, 16), std::string(16, '\0'));
  EXPECT_EQ(std::string(sGVar.cashConn.netIf.szIp, 16), std::string(16, '\0'));

  // The management link on another medium is not joined.
  sGVar.tmsConn.link.head.byMedium = CONN_LAN;
  sim::clear_events();
  EXPECT_EQ(dmgNet__WifiSetTmsConnection(1), -1);
  EXPECT_NE(messages().find("wifi-connect-failed"), std::string::npos);
}

TEST_F(DmgWifiTest, SupportFromProperty) {
  // No ro.fac.wifi value and "0" both give 0; only "1" gives 1.
  EXPECT_EQ(dmgNet_IsWifiSupported(), 0);
  OsRegSetValue("ro.fac.wifi", "0");
  EXPECT_EQ(dmgNet_IsWifiSupported(), 0);
  OsRegSetValue("ro.fac.wifi", "1");
  EXPECT_EQ(dmgNet_IsWifiSupported(), 1);
  EXPECT_EQ(wifi_release(), 0);
  EXPECT_FALSE(simctl::wifi::is_open());
}

}  // namespace
