// Program start: platform properties, devices, background, first-time load,
// network preparation and the idle countdowns, then the main loop until a
// stop is asked for.
#include <openssl/crypto.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app.h"
#include "app_shell.h"
#include "cfg_file.h"
#include "conn_manager.h"
#include "cfg_manual.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "pcpos.h"
#include "dmg_keypad.h"
#include "dmg_net.h"
#include "dmg_ped.h"
#include "osal.h"
#include "printf.h"
#include "settings.h"
#include "sys.h"
#include "sys_binder.h"
#include "ui.h"
#include "ui_icons.h"
#include "ui_layer_hooks.h"
#include "ui_msg.h"
#include "xui.h"

namespace {

// The cash-register server looks at its stop flag every 50 ms, and once a
// second while it waits for an address: a bound on its end, not a pace.
constexpr int kServerEndMs = 3000;
constexpr int kServerPollMs = 10;

// The application runs its own dimming and sleep, so the platform's are off.
constexpr const char* kPlatformProperties[] = {"persist.sys.qlb.enable", "persist.sys.backlighttime",
                                               "persist.sys.sleeptime", "persist.sys.sleepwaiting",
                                               "persist.sys.console.enable"};

void drawBackground() {
  XuiWindow* root = XuiRootCanvas();
  const bool narrow = root && root->width < 320;
  CLcdBgDrawImg(0, 0, narrow ? "./res/bg_240x320.png" : "./res/bg_320x240.png");
}

void prepareNetwork() {
  initWlForCheckSingal();
  const uint8_t tran = sGVar.tranConn.link.head.byMedium;
  const uint8_t tms = sGVar.tmsConn.link.head.byMedium;
  const uint8_t cash = sGVar.cashConn.byLinkMode;
  if (tran == CONN_LAN || cash == CASH_TCP_LAN || tms == CONN_LAN) dmgNet_SaveTerminalEthernetConfig();
  if (tran == CONN_WIFI || tms == CONN_WIFI || cash == CASH_TCP_WIFI) {
    if (cfgManual_WifiLink(0) == 0) WifiDispSignal();
  }
}

// A key of the payment service provider, from the settings file; wiped when
// it goes out of scope.
template <size_t N>
struct PspKey {
  uint8_t bytes[N] = {};
  bool ok = false;
  explicit PspKey(const char* setting) { ok = SettingsGetHex(setting, bytes, N) == static_cast<int>(N); }
  ~PspKey() { OPENSSL_cleanse(bytes, N); }
};

}  // namespace

extern "C" int injectZarvKey(void) {
  PspKey<16> pinKey("ped:psp_pin_key");
  PspKey<8> dataKey("ped:psp_data_key");
  uint8_t kcv[9] = {};
  // The terminal counts as loaded only when the pad took both keys.
  const bool loaded = pinKey.ok && dataKey.ok && dmgPed_Inject3DesPlainKey(2, 1, pinKey.bytes, kcv) == 0 &&
                      dmgPed_InjectDesPlainKey(4, 1, dataKey.bytes, kcv) == 0;
  OPENSSL_cleanse(kcv, sizeof kcv);
  if (!loaded) return 0;
  TermConfig rec = sGVar.terminal;
  rec.byKeysInjected = 1;
  return cfgFile_UpdateTerminalConfig(&rec);
}

extern "C" int event_main(int) { return 0; }

extern "C" void appRegisterLayerHooks(void) {
  static constexpr UiMenuGuards kGuards = {checkTerminalPin, peCheckSupervisorPassword};
  uiRegisterDeviceHooks();
  uiSetMenuGuards(&kGuards);
}

extern "C" int ulmos_main(void) {
  appRegisterLayerHooks();
  for (const char* name : kPlatformProperties) OsRegSetValue(name, "0");
  SystemInit();
  dmgMag_MagTek_Close();
  dmgMag_MagTek_Open();
  dmgMag_MagTek_Flush();
  drawBackground();
  ArNumberType(1);
  dmgDisp_ClearScreen(255);
  uiDisplayShowMessageWithID(UI_BOX_PLEASE_WAIT, UI_WAIT_NONE, 0);
  if (FirstTimeTerminalLoad() < 0) {
    // Records it cannot trust: the terminal shows why and does nothing else
    // until it is stopped, then ends as a stopped terminal does.
    while (!appStopRequested()) OsSleep(100);
    if (!appLoopEnded())
      for (;;) pause();
    appStopBackground();
    return 1;
  }
  network_server_setup();
  char model[5] = {};
  dmgBasic_GetTerminalModel(model);
  app::setTerminalModel(model);
  prepareNetwork();
  g_dwAutoSettLastDate = dmgBasic_GetDate();
  g_dwAutoSettLastTime = dmgBasic_GetTime();
  appRearmIdleCountdowns();
  main_menu_btn_on();
  appMainLoopReset();
  while (!appStopRequested()) appMainLoopPass();
  // When the stop signal's thread has given up waiting for the loop, it is
  // ending the program: this thread must not free anything under it.
  if (!appLoopEnded())
    for (;;) pause();
  appIdleButtonsOff();
  appStopBackground();
  return 0;
}

extern "C" void appStopBackground(void) {
  // The threads read the screen, the cash link's records and the binder's
  // state, which the program's end frees: each stops first.
  cashServerStop();
  for (int waited = 0; cashServerRunning() > 0 && waited < kServerEndMs; waited += kServerPollMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(kServerPollMs));
  MidBinderServiceStop();
  Mid_CloseDevice(0);
}
