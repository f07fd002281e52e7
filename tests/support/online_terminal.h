// The terminal of the online-flow tests and of the purchase benchmark: the
// transaction files, an active terminal with its keys injected, the PIN
// pad's keys taken from the terminal's settings (which the test switch reads
// too), the test switch on a loopback port with the test cards, and the
// transaction link pointed at it. For programs built with the toolkit's test
// environment (ui_env.h) and the application's headers; the program defines
// POSVANE_SWITCH and POSVANE_SOURCE_DIR.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cfg_records.h"
#include "cfg_ring.h"
#include "conn_manager.h"
#include "dmg_ped.h"
#include "osal_ped.h"
#include "settings.h"
#include "sim/printer.h"
#include "sim/sim.h"
#include "switch_process.h"
#include "trn_file_records.h"
#include "ui_env.h"

namespace testsupport {

class OnlineTerminal {
 public:
  ~OnlineTerminal() { stop(); }

  // Sets the terminal up in the terminal root dir (the current folder, its
  // ./data made): "" when done, else what failed.
  std::string start(const std::string& dir) {
    if (cFile_InitFiles() != 1) return "transaction files not made";  // the log rings, as start-up makes them
    std::memset(&sGVar, 0, sizeof sGVar);
    std::memset(g_vars, 0, GVAR_COUNT);
    sGVar.terminal.byKeysInjected = 1;
    sGVar.terminal.byTerminalActive = 1;
    sGVar.terminal.byKeypadSound = 1;
    uitest::overrides().battery = 5;
    uitest::overrides().preDial = 0;
    std::snprintf(sGVar.merchant.szTerminalId, sizeof sGVar.merchant.szTerminalId, "12345678");
    std::snprintf(sGVar.merchant.szMerchantId, sizeof sGVar.merchant.szMerchantId, "000000000123456");

    settings_ = dir + "/settings.ini";  // where the switch reads the keys
    SettingsSetPath(settings_.c_str());
    uint8_t pin[16], data[8];
    if (SettingsGetHex("ped:psp_pin_key", pin, sizeof pin) != 16 ||
        SettingsGetHex("ped:psp_data_key", data, sizeof data) != 8)
      return "PIN pad keys not in the settings";
    simctl::ped::reset();
    if (dmgPed_Inject3DesPlainKey(2, 1, pin, nullptr) != 0 ||  // PIN key, slot 3
        dmgPed_InjectDesPlainKey(4, 1, data, nullptr) != 0)    // data key, slot 4
      return "PIN pad keys not injected";

    switch_ = std::make_unique<SwitchProcess>(POSVANE_SWITCH, std::string(POSVANE_SOURCE_DIR) + "/tools/switch/cards.txt");
    switch_->set_dir(dir);
    if (!switch_->Start({})) return "test switch did not start";
    LinkHead& h = sGVar.tranConn.link.head;
    h.byMedium = CONN_LAN;
    h.byAddrType = 0;
    std::snprintf(h.szIp, sizeof h.szIp, "127.0.0.1");
    h.dwPort = static_cast<uint32_t>(switch_->port());
    const char* nii[] = {"0003", "0004", "0005", "0006"};  // purchase, bill, charge, top-up
    for (int i = 0; i < 4; ++i) std::snprintf(h.szNiiText[i], sizeof h.szNiiText[i], "%s", nii[i]);
    sim::printer::reset();
    return "";
  }

  // The switch stopped, the settings path and the PIN pad put back.
  void stop() {
    switch_.reset();
    SettingsSetPath(nullptr);
    simctl::ped::reset();
  }

  // The running switch (null before start() and after stop()).
  SwitchProcess* peer() { return switch_.get(); }
  // Stops only the switch, leaving the terminal as it is.
  void stopSwitch() { switch_.reset(); }

 private:
  std::string settings_;
  std::unique_ptr<SwitchProcess> switch_;
};

// The beeps that tell the outcome of a transaction, in order.
inline std::vector<std::string> outcomeTones() {
  static const std::set<std::string> kOutcome = {"tone=6 ms=500", "tone=7 ms=1200", "tone=6 ms=200", "tone=7 ms=800"};
  std::vector<std::string> tones;
  for (const auto& e : sim::events())
    if (e.kind == "beep" && kOutcome.count(e.detail)) tones.push_back(e.detail);
  return tones;
}

}  // namespace testsupport
