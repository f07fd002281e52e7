// A terminal whose transaction and change-terminal links both reach the test
// switch (a peer process on loopback), with its keys in the PIN pad and its
// identity on disk.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "app_fakes.h"
#include "cfg_file.h"
#include "cfg_records.h"
#include "cfg_ring.h"
#include "dmg_ped.h"
#include "osal_ped.h"
#include "peer_process.h"
#include "settings.h"
#include "sim/printer.h"
#include "sim/sim.h"
#include "switch_process.h"
#include "sys_binder.h"
#include "trn_file_records.h"
#include "ui_env.h"

namespace mgmttest {

// Whole-file writes of the file named here fail, after the first `passing`
// of them have gone through (only those `when` picks, when it is set);
// empty: every write goes through.
struct FailingWrites {
  std::string name;
  int passing = 0;
  std::function<bool(const void* data, size_t size)> when;
};
// The terminal record's write that marks the terminal active.
inline FailingWrites ActiveMarkFails() {
  return {"TERMCONFIG.DAT", 0, [](const void* data, size_t size) {
            return size == sizeof(TermConfig) && static_cast<const TermConfig*>(data)->byTerminalActive == 1;
          }};
}
inline FailingWrites& failingWrites() {
  static FailingWrites f;
  return f;
}

template <size_t N>
void Set(char (&dst)[N], const char* s) {
  std::snprintf(dst, N, "%s", s);
}

// Every file of the data folder with its content.
inline std::map<std::string, std::string> DataFiles() {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator("data"))
    if (e.is_regular_file()) out[e.path().filename().string()] = apptest::dataFile(e.path().filename().string());
  return out;
}

class SwitchTerminal : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    sGVar = GlobalVars{};
    std::memset(g_vars, 0, GVAR_COUNT);
    uitest::overrides().battery = 5;
    uitest::overrides().preDial = 0;
    MerchantSpec& m = sGVar.merchant;
    Set(m.szTerminalId, "11112222");
    Set(m.szMerchantId, "000000000999999");
    Set(m.szShopNameHex, "4f4c44");
    Set(m.szMerchantLine2, "OLD LINE");
    sGVar.terminal.byKeysInjected = 1;
    sGVar.terminal.dwTrnSerial = 40;
    Set(sGVar.schedule.szDate, "20261212");
    Set(sGVar.schedule.szTime, "090000");
    settings_ = dir_ + "/settings.ini";
    SettingsSetPath(settings_.c_str());
    simctl::ped::reset();
    uint8_t data[8];
    ASSERT_EQ(SettingsGetHex("ped:psp_data_key", data, sizeof data), 8);
    ASSERT_EQ(dmgPed_InjectDesPlainKey(4, 1, data, nullptr), 0);
    // Restarts go through the system service, which the simulator records.
    ASSERT_EQ(MidBinderServiceStart(), 0);
    for (int i = 0; i < 500 && !BinderStart(); ++i) usleep(10'000);
    ASSERT_EQ(BinderStart(), 1);
    switch_ = std::make_unique<testsupport::SwitchProcess>(POSVANE_SWITCH,
                                                           std::string(POSVANE_SOURCE_DIR) + "/tools/switch/cards.txt");
    switch_->set_dir(dir_);
    // The replies keep the terminal's clock where the test put it.
    ASSERT_TRUE(switch_->Start({"--clock", "1212120000"}));
    LinkHead& h = sGVar.tranConn.link.head;
    h.byMedium = CONN_LAN;
    Set(h.szIp, "127.000.000.001");
    h.dwPort = static_cast<uint32_t>(switch_->port());
    const char* nii[] = {"0003", "0004", "0005", "0006"};
    for (int i = 0; i < 4; ++i) Set(h.szNiiText[i], nii[i]);
    LinkHead& c = sGVar.changeTermConn.link;
    c.byMedium = CONN_LAN;
    Set(c.szIp, "127.000.000.001");
    c.dwPort = h.dwPort;
    ASSERT_EQ(cfgFile_UpdateMerchantSpec(&sGVar.merchant), 1);
    ASSERT_EQ(cfgFile_UpdateTerminalConfig(&sGVar.terminal), 1);
    ASSERT_EQ(cfgFile_UpdateTranConnConfig(&sGVar.tranConn), 1);
    ASSERT_EQ(cfgFile_UpdateChangeTerminalConnConfig(&sGVar.changeTermConn), 1);
    ASSERT_EQ(cfgFile_UpdateAutoSchedule(&sGVar.schedule), 1);
    sim::printer::reset();
    sim::clear_events();
  }
  void TearDown() override {
    failingWrites() = {};
    switch_.reset();
    MidBinderServiceStop();
    SettingsSetPath(nullptr);
    simctl::ped::reset();
    AppEnv::TearDown();
  }
  // Lines of the switch's log holding `what`.
  int Logged(const std::string& what) {
    const std::string log = switch_->Log();
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }
  void Rule(const std::string& rule) { ASSERT_EQ(switch_->Control("rule " + rule), "ok\n"); }
  // A link that no one answers: a loopback port that refuses connections.
  uint32_t ClosedPort() const { return static_cast<uint32_t>(refusing_.port()); }
  static int TimesShown(int id) {
    int n = 0;
    for (int b : apptest::seen().boxes) n += b == id;
    return n;
  }
  bool Shown(int id) const {
    for (int b : apptest::seen().boxes)
      if (b == id) return true;
    return false;
  }
  static bool Drawn(const std::string& text) {
    for (const auto& d : uitest::drawnTexts())
      if (uitest::asciiDigits(d.text).find(text) != std::string::npos) return true;
    return false;
  }
  // Every printed page's transcript, digits as ASCII.
  static std::string Paper() {
    std::string all;
    for (const auto& page : sim::printer::printed_pages()) {
      std::ifstream f(page + ".txt");
      all += uitest::asciiDigits(std::string(std::istreambuf_iterator<char>(f), {}));
    }
    return all;
  }
  // One approved purchase of 15,000 rials in the transaction log.
  static void LogPurchase() {
    ASSERT_EQ(cFile_InitFiles(), 1);
    TrnLogRecord r{};
    r.byType = 2;
    Set(r.szMaskedPan, "603799******7893");
    Set(r.szAmount, "15000");
    r.dwStan = 31;
    Set(r.szDate, "20261212");
    Set(r.szTime, "110000");
    Set(r.szRrn, "608000000031");
    Set(r.szApprovalCode, "123456");
    ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, &r), 1);
  }
  static int Reboots() {
    int n = 0;
    for (const auto& e : sim::events()) n += e.kind == "reboot";
    return n;
  }
  std::string settings_;
  std::unique_ptr<testsupport::SwitchProcess> switch_;
  RefusingPort refusing_;
};

}  // namespace mgmttest
