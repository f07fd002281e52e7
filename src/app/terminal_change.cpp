// The terminal change and the removal of the old terminal's files.
#include <openssl/crypto.h>

#include <cstring>

#include "app.h"
#include "cfg_file.h"
#include "cfg_manual.h"
#include "cfg_ring.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "management.h"
#include "rep_reports.h"
#include "settings_printouts.h"
#include "trn_records.h"
#include "trn_store_forward.h"
#include "ui_msg.h"

namespace {

// What an approved change to another terminal id leaves behind of the old
// terminal: its transactions, receipts, PIN and settlement accounts.
constexpr const char* kOldTerminalFiles[] = {
    "TRNLOG.DAT",  "ONTRNRPURCHASE.DAT", "ONTRNRBILL.DAT", "ONTRNTOPUOP.DAT", "ONTRNCHARGE.DAT", "TERMPIN.TXT",
    "ONREVREP.DAT", "gvar.dat",          "DATAUNSUCC.DAT", "MLTACCINFO.DAT",  "ACTMLTACC.DAT",
    "UNSUCCOLD.DAT",
};

// The merchant's erasure of the transactions.
constexpr const char* kTransactionFiles[] = {
    "TRNLOG.DAT", "ONTRNRPURCHASE.DAT", "ONTRNRBILL.DAT", "ONTRNTOPUOP.DAT", "ONTRNCHARGE.DAT",
};

// Every file of the application.
constexpr const char* kAllFiles[] = {
    "MERCHANTCFG.DAT",  "TERMCONFIG.DAT",    "CONNCONFIG.TXT",        "CASHCONNCONFIG.TXT",
    "CHANGETERMCONNCONFIG.TXT", "TERMPIN.TXT", "TRNLOG.DAT",          "ONREVREP.DAT",
    "ONTRNRPURCHASE.DAT", "ONTRNRPURCHASEWITHID.DAT", "PURCHASEINFO.DAT", "ONTRNRBILL.DAT",
    "ONTRNTOPUOP.DAT",  "ONADVICE.DAT",      "gvar.dat",              "TMSCONNCONFIG.TXT",
    "ONTRNCHARGE.DAT",  "DATAUNSUCC.DAT",    "MLTACCINFO.DAT",        "ACTMLTACC.DAT",
    "ONTRNINTERNETPKG.DAT", "ONTRNTHIRDPARTY.DAT", "LASTTRNRPURCHASES.DAT", "SWSVPIN.DAT",
    CFG_FILE_SCHEDULE,  "LIMITAMOUNT.DAT",   "UNSUCCOLD.DAT",
};

// In this order; a file that is not there is skipped, and so is `kept`.
template <size_t N>
void removeFiles(const char* const (&names)[N], const char* kept = nullptr) {
  for (const char* name : names)
    if (!kept || std::strcmp(name, kept) != 0) (void)dmgFile_Remove(name);
}

// The next daily change falls on a later day than this one.
void renewSchedule() {
  dmgBasic_GetStrDate(sGVar.schedule.szDate);
  dmgBasic_GetStrTime(sGVar.schedule.szTime);
  (void)cfgFile_UpdateAutoSchedule(&sGVar.schedule);
}

// A stored reversal or advice goes to the switch before the terminal
// changes: sent after the change it would carry the new merchant id with the
// old terminal id. False while one is still pending.
bool sendPendingFirst() {
  AdviceRecord rec;
  if (!onlineSrvTrnCheckAdviceExistence() || onlineSrvTrnGetAdviceTrnInfo(&rec) != 1) return true;
  uiDisplayShowMessageWithID(rec.byKind == TRN_ADVICE ? UI_BOX_SENDING_ADVICE : UI_BOX_SENDING_REVERSAL, UI_WAIT_NONE,
                             0);
  OPENSSL_cleanse(&rec, sizeof rec);
  // Nothing is connected yet: the sender opens and closes its own connection.
  if (onlineSrvTrnSendSafTransactions(0) == 0) (void)onlineSrvTrnSendSafTransactions(0);
  return !onlineSrvTrnCheckAdviceExistence();
}

}  // namespace

extern "C" {

int zarvChangeTerminal(uint8_t automatic) {
  (void)injectZarvKey();
  if (!sendPendingFirst()) {
    if (automatic) renewSchedule();
    return 0;
  }
  const int kept = cfgManual_setTerminalConfig();
  if (kept != 1) {
    if (automatic) renewSchedule();
    return kept;
  }
  const int result = ChangeTerminal(automatic);
  if (result != 1) {
    if (automatic) renewSchedule();
    return result;
  }
  if (cfgManual_ChangeTerminal(automatic) == 1) {
    TermConfig rec = sGVar.terminal;
    rec.byTerminalActive = 1;
    rec.byPrevIdentity = 0;
    if (cfgFile_UpdateTerminalConfig(&rec) != 1) {
      // Not marked active on disk, the change is not done: no restart. The
      // old identity has served its statement, so reports speak for the
      // new one from here on.
      sGVar.terminal.byPrevIdentity = 0;
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
      if (automatic) renewSchedule();
      return 0;
    }
    if (automatic) {
      renewSchedule();
    } else {
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_CHANGE_DONE, UI_WAIT_ENTER_ESC, 20000);
      printChangeTerminalConnectionConfigReport(PRN_CHANGE_TERM_DONE);
      uiDisplayShowMessageWithID(UI_BOX_RESTART_TERMINAL, UI_WAIT_ENTER_ESC, 20000);
    }
    dmgBasic_Reboot();
  }
  return result;
}

int cfgManual_ChangeTerminal(uint8_t) {
  // Reports printed from here on show the old identity.
  sGVar.terminal.byPrevIdentity = 1;
  const MerchantSpec& m = sGVar.merchant;
  if (m.szPrevTerminalId[0] == '\0' ||
      std::strncmp(m.szPrevTerminalId, m.szTerminalId, sizeof m.szTerminalId) == 0)
    return 1;
  // A log whose statement did not print whole stays: it is the only record
  // of those transactions.
  const bool printed = repTrn_AllBillReportsPrinted() == 1;
  removeFiles(kOldTerminalFiles, printed ? nullptr : TRNLOG_FILE);
  return 1;
}

int cfgManual_RemoveTransaction(void) {
  if (uiDisplayShowMessageWithID(UI_BOX_ERASE_ALL_REPORTS_QUESTION, UI_WAIT_ENTER_ESC, 5000) != UI_MSG_ENTER) return 1;
  // Nothing is erased unless the statement of what goes printed whole.
  if (repTrn_AllBillReportsPrinted() != 1) return 1;
  removeFiles(kTransactionFiles);
  // The terminal goes on selling: its log starts again empty, not missing.
  (void)cFile_InitFiles();
  // So does a ring of the last purchases that can take no record (full, its
  // newest record not to be told), which would hold back every card.
  if (cFile_CanAddRecord(LASTTRN_FILE) != 1) {
    (void)dmgFile_Remove(LASTTRN_FILE);
    (void)cFile_InitFiles();
  }
  uiDisplayShowMessageWithID(UI_BOX_ALL_TRANSACTIONS_ERASED, UI_WAIT_ENTER_ESC, 5000);
  return 1;
}

int cfgManual_RemoveAllZarvFiles(void) {
  removeFiles(kAllFiles);
  uiDisplayShowMessageWithID(UI_BOX_TERMINAL_CHANGE_DONE, UI_WAIT_ENTER_ESC, 5000);
  uiDisplayShowMessageWithID(UI_BOX_RESTART_TERMINAL, UI_WAIT_ENTER_ESC, 5000);
  dmgBasic_Reboot();
  return 1;
}

int checkSerialTerminal(void) {
  char serial[DMG_SERIAL_SIZE] = {};
  dmgBasic_GetTerminalSerialNumber(serial);
  return serial[0] == 'p' || serial[0] == 'P' ? 1 : 0;
}

}  // extern "C"
