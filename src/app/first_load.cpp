// First-time load: every configuration file that is missing (or empty) is
// written with its defaults, the present ones are read into sGVar, and the
// pending-work state of the transaction files is restored.
#include <cstdio>
#include <cstring>

#include "app.h"
#include "app_shell.h"
#include "cfg_file.h"
#include "cfg_ring.h"
#include "cfg_services.h"
#include "dmg_basic.h"
#include "dmg_cash.h"
#include "dmg_file.h"
#include "dmg_keypad.h"
#include "trn_files.h"
#include "trn_store_forward.h"
#include "ui_icons.h"
#include "ui_msg.h"

namespace {


// Server addresses the links start with, in the records' zero-padded form;
// the supervisor's link screens set the operator's own.
constexpr char kDefaultSwitchIp[] = "127.000.000.001";
constexpr char kDefaultChangeTermIp[] = "127.000.000.001";
constexpr char kDefaultTmsIp[] = "127.000.000.001";
constexpr uint32_t kSwitchPort = 17777;
constexpr uint32_t kChangeTermPort = 11112;
constexpr uint32_t kTmsPort = 8580;
constexpr char kDefaultApn[] = "mtnirancell";
constexpr char kDefaultLimit[] = "100000";
constexpr char kCardMenuFile[] = "CARDMENUE.DAT";
constexpr uint8_t kCardMenuFlags[5] = {0, 0, 0, 0, 1};

bool present(const char* name) { return dmgFile_GetSize(name) > 0; }

template <size_t N>
void setText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

void loadCashLink() {
  if (present("CASHCONNCONFIG.TXT")) {
    cfgFile_ReadCashConnConfig(&sGVar.cashConn);
    return;
  }
  cfgFile_UpdateCashConnConfig(&sGVar.cashConn);
  DispSignal();
}

void loadTerminal() {
  if (present("TERMCONFIG.DAT")) {
    cfgFile_ReadTerminalConfig(&sGVar.terminal);
    return;
  }
  TermConfig rec{};
  rec.byDigitalReceipt = 1;
  rec.wSleepMinutes = 4;
  sGVar.terminal = rec;
  cfgFile_UpdateTerminalConfig(&rec);
}

void loadTranLink() {
  TranConnConfig& c = sGVar.tranConn;
  if (present("CONNCONFIG.TXT")) {
    cfgFile_ReadTranConnConfig(&c);
  } else {
    setText(c.szApn, kDefaultApn);
    c.link.head.byMedium = CONN_GPRS;
    setText(c.link.head.szIp, kDefaultSwitchIp);
    c.link.head.dwPort = kSwitchPort;
    c.link.head.byTls = 1;
    cfgFile_UpdateTranConnConfig(&c);
    DispSignal();
  }
  // The switch link is always usable: an empty address or port takes the
  // default, and the record is written back.
  if (c.link.head.szIp[0] == '\0') setText(c.link.head.szIp, kDefaultSwitchIp);
  if (c.link.head.dwPort == 0) c.link.head.dwPort = kSwitchPort;
  if (!cfgFile_UpdateTranConnConfig(&c))
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
}

void loadChangeTermLink() {
  ChangeTermConnConfig& c = sGVar.changeTermConn;
  if (present("CHANGETERMCONNCONFIG.TXT")) {
    cfgFile_ReadChangeTerminalConnConfig(&c);
    return;
  }
  setText(c.szApn, kDefaultApn);
  c.link.byMedium = CONN_GPRS;
  setText(c.link.szIp, kDefaultChangeTermIp);
  c.link.dwPort = kChangeTermPort;
  c.link.byTls = 1;
  if (!cfgFile_UpdateChangeTerminalConnConfig(&c))
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
  DispSignal();
}

void loadTmsLink() {
  TmsConnConfig& c = sGVar.tmsConn;
  if (present("TMSCONNCONFIG.TXT")) {
    cfgFile_ReadTmsConnConfig(&c);
    return;
  }
  c.link.head.byMedium = CONN_GPRS;
  setText(c.link.head.szIp, kDefaultTmsIp);
  c.link.head.dwPort = kTmsPort;
  c.link.head.byTls = 0;
  if (!cfgFile_UpdateTmsConnConfig(&c))
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
  DispSignal();
}

void loadSchedule() {
  if (present("AUTOSCHODULE.DAT")) {
    cfgFile_ReadAutoSchedule(&sGVar.schedule);
    return;
  }
  dmgBasic_GetStrDate(sGVar.schedule.szDate);
  dmgBasic_GetStrTime(sGVar.schedule.szTime);
  cfgFile_UpdateAutoSchedule(&sGVar.schedule);
}

void loadLimit() {
  if (present("LIMITAMOUNT.DAT")) {
    cfgFile_ReadLimitAmount(&sGVar.limitAmount);
    return;
  }
  setText(sGVar.limitAmount.szAmount, kDefaultLimit);
  cfgFile_UpdateLimitAmount(&sGVar.limitAmount);
}

// The customer menu's flags are read by the service choice, not here. The
// file is written whole, so a cut write cannot leave a short file that would
// count as present.
bool makeCardMenu() {
  if (present(kCardMenuFile)) return true;
  return cfgFile_WriteWhole(kCardMenuFile, kCardMenuFlags, sizeof kCardMenuFlags) == 0;
}

}  // namespace

extern "C" int FirstTimeTerminalLoad(void) {
  std::memset(&sGVar, 0, sizeof sGVar);
  uiDisplayShowMessageWithID(UI_BOX_PLEASE_WAIT, UI_WAIT_NONE, 5000);
  if (!app::prepareRecordFolder()) return -1;
  loadCashLink();
  if (present("MERCHANTCFG.DAT")) cfgFile_ReadMerchantSpec(&sGVar.merchant);
  loadTerminal();
  loadTranLink();
  loadChangeTermLink();
  loadTmsLink();
  loadSchedule();
  loadLimit();
  // A card-menu file that cannot be made does not hold back the rest: the
  // ring files, key tone, pending work and cash-register port are needed all
  // the same.
  const bool cardMenu = makeCardMenu();
  cFile_InitFiles();
  // A log that cannot take a record is said at once, as at every card.
  (void)onlineSrvRepCheckTrnLogs();
  if (sGVar.terminal.byKeypadSound == 1) dmgKeypad_SoundOn();
  else dmgKeypad_SoundOff();
  (void)onlineSrvTrnCheckStoredAdvice();
  onlineSrvGetGlobalVariables();
  onlineSrvCheckUnPrintedReceipt();
  dmgCash_OpenSerialPort();
  return cardMenu ? 1 : 0;
}
