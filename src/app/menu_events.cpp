// The menu dispatcher: the event id of a row chosen in the terminal menus
// runs its action. An id without an entry does nothing.
#include <cstring>

#include "app.h"
#include "app_shell.h"
#include "cfg_file.h"
#include "cfg_manual.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "dmg_wifi.h"
#include "management.h"
#include "rep_last_receipt.h"
#include "rep_reports.h"
#include "trn_records.h"
#include "trn_store_forward.h"
#include "settings_printouts.h"
#include "ui_icons.h"
#include "ui_msg.h"

namespace {

// Does nothing on terminals without WiFi. A result of 0 from cfgManual_WifiLink shows the saved
// message; any other result only redraws the signal icon.
void wifiLink() {
  if (!dmgNet_IsWifiSupported()) return;
  if (cfgManual_WifiLink(1) == 0)
    uiDisplayShowMessageWithID(UI_BOX_SETTINGS_SAVED, UI_WAIT_ENTER_ESC, 5000);
  else WifiDispSignal();
}

void cashLinkSettings() {
  // The TCP server listens on the port read at start-up: a TCP mode needs a
  // restart to take the new settings.
  if (cfgApp_EditCashConnection(1) == 1 && sGVar.cashConn.byLinkMode != CASH_SERIAL) {
    uiDisplayShowMessageWithID(UI_BOX_RESTART_TERMINAL, UI_WAIT_ENTER_ESC, 5000);
    // The reboot follows whichever key closes the message, or its timeout.
    dmgBasic_Reboot();
  }
}

// Shared by the three link-medium menus: after a successful save the new link takes effect only
// through this restart.
void restartAfterSave() {
  uiDisplayShowMessageWithID(UI_BOX_RESTARTING, UI_WAIT_ENTER, 2000);
  dmgBasic_Reboot();
}

void tranLinkMediumMenu() {
  TranConnConfig saved{};
  // Without a saved link file there is nothing to restore, so the menu is not offered.
  if (dmgFile_GetSize("CONNCONFIG.TXT") == 0) return;
  if (!cfgFile_ReadTranConnConfig(&saved)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
    return;
  }
  // A nonzero result means the menu was left. The copy read before the menu replaces whatever it
  // changed in sGVar.tranConn.
  if (cfgManual_TranNetMenu() != 0) {
    sGVar.tranConn = saved;
    return;
  }
  DispSignal();
  // A failed save also restores the earlier link. A successful one restarts the terminal.
  if (cfgManual_SaveTranConnectionConfig(1) == 0) sGVar.tranConn = saved;
  else restartAfterSave();
}

void changeTermLinkMediumMenu() {
  ChangeTermConnConfig saved{};
  // When the file is missing, saved stays zeroed. A cancelled menu or a failed save then leaves
  // sGVar.changeTermConn all zeros.
  if (dmgFile_GetSize("CHANGETERMCONNCONFIG.TXT") > 0 && !cfgFile_ReadChangeTerminalConnConfig(&saved)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 20000);
    return;
  }
  const bool accepted = cfgManual_ChangeTerminalNetMenu() == 0;
  // A restart follows only when the menu was accepted and the save succeeded. Every other outcome
  // falls through to the restore below.
  if (accepted && cfgManual_SaveChangeTerminalConnectionConfig(1) != 0) {
    uiDisplayShowMessageWithID(UI_BOX_SETTINGS_SAVED, UI_WAIT_ENTER_ESC, 20000);
    restartAfterSave();
    return;
  }
  std::memset(&sGVar.changeTermConn, 0, sizeof sGVar.changeTermConn);
  sGVar.changeTermConn = saved;
}

void tmsLinkMediumMenu() {
  // A negative result leaves. Unlike the other two menus, nothing in memory is put back when the
  // save fails.
  if (cfgManual_TmsNetMenu() < 0) return;
  DispSignal();
  if (cfgManual_SaveTmsConnectionConfig(1) != 0) restartAfterSave();
}

// The pending-advice check comes first, so a terminal with nothing stored gets its own message
// rather than the deleted one.
void deleteStoredAdvice() {
  if (!onlineSrvTrnCheckAdviceExistence()) {
    uiDisplayShowMessageWithID(UI_BOX_NOTHING_PENDING, UI_WAIT_ENTER_ESC, 20000);
    return;
  }
  onlineSrvTrnDelAdvice();
  uiDisplayShowMessageWithID(UI_BOX_PENDING_DELETED, UI_WAIT_ENTER_ESC, 20000);
}

// The dispatcher runs the first entry whose id matches the event. An id missing from the table
// runs nothing.
struct MenuAction {
  int32_t id;
  void (*run)();
};

// Settings print-outs join this table with their module.
constexpr MenuAction kMenuActions[] = {
    {11, [] { zarvChangeTerminal(0); }},
    {13, [] { injectZarvKey(); }},
    {14, [] { changeTerminalPin(); }},
    {15, [] { resetTerminalPin(); }},
    {16, wifiLink},
    {31, [] { cfgManual_SetMerchantReceiptStatus(); }},
    {32, [] { cfgManual_SetKeypadSound(); }},
    {33, [] { printTerminalConfigReport(1); }},
    {34, [] { printConnectionConfigReport(); }},
    {35, [] { cfgManual_GetTranConnectionConfig(1); }},
    {37, [] { cfgManual_GetchangeTerminalConnectionConfig(1); }},
    {38, [] { printChangeTerminalConnectionConfigReport(PRN_CHANGE_TERM_LINK); }},
    {39, [] { sendSafMenue(); }},
    {40, cashLinkSettings},
    {41, [] { cfgManual_SetDigitalReceipt(); }},
    {42, [] { cfgManual_GetTmsConnectionConfig(1); }},
    {43, [] { printTmsConnectionConfig(sGVar.merchant, sGVar.tmsConn); }},
    {50, [] { cfgManual_RemoveTransaction(); }},
    {51, [] { cfgManual_SetSleepTime(); }},
    {120, tranLinkMediumMenu},
    {122, changeTermLinkMediumMenu},
    {124, tmsLinkMediumMenu},
    {126, deleteStoredAdvice},
    // Reprints and statements.
    {211, [] { repTrn_LastTransactionReports(TRN_PURCHASE, 0); }},
    {212, [] { repTrn_LastTransactionReports(TRN_BILL_PAYMENT, 0); }},
    {213, [] { repTrn_LastTransactionReports(TRN_TOPUP, 0); }},
    {214, [] { repTrn_LastTransactionReports(TRN_CHARGE, 0); }},
    {216, [] { repTrn_ReportsWithTrace(); }},
    {222, [] { repTrn_BillReports(REP_KIND_TOTAL, 0); }},
    {223, [] { repTrn_BillReports(REP_KIND_SUMMARY, 0); }},
    {2211, [] { repTrn_BillReports(3, TRN_PURCHASE); }},
    {2212, [] { repTrn_BillReports(4, TRN_BILL_PAYMENT); }},
    {2213, [] { repTrn_BillReports(5, TRN_TOPUP); }},
    {2214, [] { repTrn_BillReports(6, TRN_CHARGE); }},
    {2217, [] { repTrn_BillReports(7, TRN_PURCHASE_WITH_ID); }},
};

}  // namespace

extern "C" int handelMenueEvent(int32_t event) {
  // Without a printer a statement's lines are collected for the screen.
  const bool collect = dmgBasic_NotSupportPrinter() == 1;
  // The buffer is cleared only when it was allocated here.
  if (collect && newDisplayReportBuffer()) memsetDisplayReportBuffer();
  for (const MenuAction& a : kMenuActions)
    if (a.id == event) {
      a.run();
      break;
    }
  // After any event, whether or not its action used the buffer, the buffer is wiped and then
  // freed.
  if (collect) {
    memsetDisplayReportBuffer();
    freeDisplayReportBuffer();
  }
  // The result is 0 whatever the action did.
  return 0;
}
