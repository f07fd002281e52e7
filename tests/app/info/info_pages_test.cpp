// The version, information and about pages as drawn on the simulated
// screen: labels and values per line, "unknown" for unset identity fields,
// the IMEI line only with a wireless module, the shop name's font size and
// the wait (any key, or 20 s on the virtual clock).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "app.h"
#include "app_fakes.h"
#include "cfg_records.h"
#include "osal.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "ui_env.h"

namespace {

const std::string kUnknown = "نامشخص";

// Texts per screen line, right-aligned label first when a line holds two.
std::map<int, std::vector<uitest::Drawn>> lines() {
  std::map<int, std::vector<uitest::Drawn>> out;
  for (const auto& d : uitest::screenTexts()) out[d.line()].push_back(d);
  return out;
}

std::string valueAt(int line) {
  auto l = lines();
  return l[line].size() >= 2 ? l[line][1].text : std::string("<none>");
}

class InfoPages : public uitest::UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    ASSERT_EQ(std::system("mkdir -p data"), 0);
    sGVar = GlobalVars{};
    OsRegSetValue("ro.fac.sn", "N4X8000123");
    OsRegSetValue("persist.sys.tm.imei", "356938035643809");
  }
  // The page flushes the keypad before it waits, so the key comes with the flush.
  void closeWithKey() { uitest::script({"enter"}); }
};

TEST_F(InfoPages, AboutPageOfATerminalNeverSetUp) {
  closeWithKey();
  EXPECT_NE(torvAboutInfo(), 0);
  auto l = lines();
  for (int line = 0; line <= 6; ++line) EXPECT_EQ(l[line].size(), 2u) << line;  // label and value
  EXPECT_EQ(valueAt(0), kUnknown);
  EXPECT_EQ(valueAt(1), kUnknown);  // shop name
  EXPECT_EQ(valueAt(2), "N4X8");
  EXPECT_EQ(valueAt(3), "N4X8000123");
  EXPECT_EQ(valueAt(4), "356938035643809");
  EXPECT_EQ(valueAt(5), kUnknown);  // merchant id
  EXPECT_EQ(l[5].at(1).size, 20);
  EXPECT_EQ(valueAt(6), kUnknown);  // card-reader code
}

TEST_F(InfoPages, MerchantIdLosesItsLeadingZeros) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  for (const Case& c : {Case{"000000123456789", "123456789"}, Case{"000000000000000", ""}, Case{"987", "987"}}) {
    sim::screen::clear_log();
    std::snprintf(sGVar.merchant.szMerchantId, sizeof sGVar.merchant.szMerchantId, "%s", c.stored);
    closeWithKey();
    torvAboutInfo();
    auto l = lines();
    const std::string shown = l[5].size() >= 2 ? l[5][1].text : "";
    EXPECT_EQ(shown, c.shown) << c.stored;
  }
}

TEST_F(InfoPages, ShopNameFontFollowsItsLength) {
  std::snprintf(sGVar.merchant.szTerminalId, sizeof sGVar.merchant.szTerminalId, "12345678");
  for (auto [length, font] : {std::pair{14, 23}, std::pair{16, 20}, std::pair{19, 20}, std::pair{21, 17},
                              std::pair{30, 17}}) {
    sim::screen::clear_log();
    std::string hex;
    for (int i = 0; i < length; ++i) hex += "41";  // Iran System 'A'
    std::snprintf(sGVar.merchant.szShopNameHex, sizeof sGVar.merchant.szShopNameHex, "%s", hex.c_str());
    closeWithKey();
    torvAboutInfo();
    auto l = lines();
    ASSERT_GE(l[1].size(), 2u) << length;
    EXPECT_EQ(l[1][1].text, std::string(length, 'A'));
    EXPECT_EQ(l[1][1].size, font) << length;
    EXPECT_EQ(valueAt(0), "12345678");
  }
}

TEST_F(InfoPages, InformationPageWithAndWithoutWirelessModule) {
  std::snprintf(sGVar.merchant.szTerminalId, sizeof sGVar.merchant.szTerminalId, "12345678");
  closeWithKey();
  torvDisplayInfo();
  auto l = lines();
  EXPECT_EQ(l[0].at(0).text, "Terminal Info");
  EXPECT_EQ(valueAt(1), "N4X8000123");
  EXPECT_EQ(valueAt(2), "356938035643809");
  EXPECT_EQ(valueAt(3), "N4X8");
  EXPECT_EQ(valueAt(4), "12345678");

  OsRegSetValue("persist.sys.tm.imei", "");
  sim::screen::clear_log();
  closeWithKey();
  torvDisplayInfo();
  EXPECT_EQ(valueAt(2), "N4X8");
  EXPECT_EQ(valueAt(3), "12345678");
  EXPECT_EQ(valueAt(4), kUnknown);
  EXPECT_TRUE(lines()[5].empty());  // no active-account file, no account line
}

TEST_F(InfoPages, VersionPage) {
  closeWithKey();
  torvDisplayVersion();
  auto l = lines();
  EXPECT_EQ(l[1].at(0).text, "Software Info");
  EXPECT_EQ(l[2].at(0).text, "ورژن:N4X8");
  EXPECT_EQ(l[3].at(0).text, "تاريخ نسخه03/11/13");
  EXPECT_EQ(l[4].at(0).text, "PSP: ZARV");
}

TEST_F(InfoPages, PageClosesAfterTwentySecondsWithoutAKey) {
  const uint64_t start = sim::clock::mono_ms();
  EXPECT_EQ(displayVersion(), 0);
  const uint64_t waited = sim::clock::mono_ms() - start;
  EXPECT_GE(waited, 20000u);
  EXPECT_LT(waited, 21000u);
}

}  // namespace
