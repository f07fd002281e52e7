// The management requests: each checks its precondition, connects, runs one
// exchange through the transaction engine and closes, showing its own
// failure box when the exchange did not succeed.
#include <cstdio>
#include <cstring>

#include "cfg_file.h"
#include "conn_manager.h"
#include "management.h"
#include "settings_printouts.h"
#include "trn_engine.h"
#include "ui_msg.h"

namespace {

// How a request tells the user it failed.
enum class Failure {
  KeyFetch,      // line 98 with the code; no reply at all: message 153
  MerchantInfo,  // line 99 with the code, or "no response" without one
  CreateError,   // message 48
  Init,          // line 99 with the code
};

struct Request {
  uint8_t type;
  bool needsKeys;
  bool connectingShownFirst;  // message 38 before connecting, else after
  bool needsApproval;         // else any reply read is success
  Failure failure;
};

constexpr Request kLogon{TRN_LOGON, true, false, true, Failure::KeyFetch};
constexpr Request kMerchantInfo{TRN_MERCHANT_INFO, false, true, false, Failure::MerchantInfo};
constexpr Request kResetPassword{TRN_RESET_PASSWORD, false, false, true, Failure::CreateError};
constexpr Request kPosInit{TRN_TERMINAL_INIT, true, false, true, Failure::Init};
constexpr Request kChangeTerminal{TRN_CHANGE_TERMINAL, false, false, true, Failure::KeyFetch};
constexpr Request kTerminalInfo{TRN_TERMINAL_INFO, false, true, false, Failure::Init};

// Title "error", the first line, and the response code (or, where the
// request says so, "no response" when none came).
void showFailureBox(int line1, uint8_t rc, bool noResponseLine) {
  MsgRecord rec;
  std::memset(&rec, 0, sizeof rec);
  uiMsgGetMessage(UI_LABEL_ERROR, 0, rec.title);
  uiMsgGetMessage(line1, 0, rec.line1);
  if (noResponseLine && rc == TRN_RC_NO_REPLY) {
    uiMsgGetMessage(UI_LABEL_NO_RESPONSE, 0, rec.line2);
  } else {
    char label[UI_LABEL_SIZE] = {};
    uiMsgGetMessage(UI_LABEL_ERROR_CODE, 0, label);
    std::snprintf(rec.line2, sizeof rec.line2, "%s %d", label, rc);
  }
  uiDisplayShowMessage(&rec, UI_WAIT_ENTER_ESC, 5000);
}

void showFailure(Failure f, uint8_t rc) {
  switch (f) {
    case Failure::KeyFetch:
      if (rc == TRN_RC_NO_REPLY)
        uiDisplayShowMessageWithID(UI_BOX_NO_CONNECTION, UI_WAIT_ENTER_ESC, 20000);
      else
        showFailureBox(UI_LABEL_KEY_DOWNLOAD_TRANSACTION, rc, false);
      break;
    case Failure::MerchantInfo:
      showFailureBox(UI_LABEL_MERCHANT_INFO_TRANSACTION, rc, true);
      break;
    case Failure::CreateError:
      uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_CREATE_ERROR, UI_WAIT_ENTER, 5000);
      break;
    case Failure::Init:
      showFailureBox(UI_LABEL_MERCHANT_INFO_TRANSACTION, rc, false);
      break;
  }
}

void showConnecting(uint8_t type) {
  uiDisplayShowMessageWithID(UI_BOX_CONNECTING, UI_WAIT_NONE, type == TRN_CHANGE_TERMINAL ? 20000 : 5000);
}

int run(const Request& r, bool ask, uint8_t keepIdentity) {
  TrnRequest req;
  TrnResponse resp;
  std::memset(&req, 0, sizeof req);
  std::memset(&resp, 0, sizeof resp);
  if (r.needsKeys && !sGVar.terminal.byKeysInjected) {
    uiDisplayShowMessageWithID(UI_BOX_INJECT_KEYS, UI_WAIT_ENTER_ESC, 5000);
    return 0;
  }
  if (ask && uiDisplayShowMessageWithID(UI_BOX_FETCH_CONFIGURATION_QUESTION, UI_WAIT_ENTER_ESC, 20000) != UI_MSG_ENTER)
    return 0;

  const bool changeTerminal = r.type == TRN_CHANGE_TERMINAL;
  if (r.connectingShownFirst) showConnecting(r.type);
  const int connected = changeTerminal ? connConnectToChangeTerminal() : connConnectToSwitch();
  if (connected != CONN_OK) {
    uiDisplayShowMessageWithID(connGetErrMsgId(connected), UI_WAIT_ENTER, 5000);
    return 0;
  }
  req.byType = r.type;
  req.byKeepIdentity = keepIdentity;
  if (!r.connectingShownFirst) showConnecting(r.type);
  const bool done = onlineSrvTrnDotransaction(&req, &resp) == 1;
  const bool approved = done && (!r.needsApproval || resp.byResponseCode == 0);
  // An approved change whose new settings were not taken changed nothing:
  // it is not reported as done.
  const bool ok = approved && !resp.bySettingsNotTaken;
  if (!approved)
    showFailure(r.failure, resp.byResponseCode);
  else if (!ok)
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
  if (changeTerminal)
    ChangeTerminalconnDisconnect();
  else
    connDisconnect();
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int Logon(uint8_t ask) { return run(kLogon, ask != 0, 0); }
int MerchantInfo(void) { return run(kMerchantInfo, false, 0); }
int ResetPassword(void) { return run(kResetPassword, false, 0); }
int PosInit(void) { return run(kPosInit, false, 0); }
int ChangeTerminal(uint8_t automatic) { return run(kChangeTerminal, false, automatic ? 1 : 0); }
int GetTerminalInfo(void) { return run(kTerminalInfo, false, 0); }

int LogonTransaction(void) {
  if (Logon(1) != 1) return 0;
  TermConfig rec = sGVar.terminal;
  rec.byTerminalActive = 1;
  if (cfgFile_UpdateTerminalConfig(&rec) != 1) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
    return 0;
  }
  uiDisplayShowMessageWithID(UI_BOX_START_UP_DONE, UI_WAIT_ENTER_ESC, 5000);
  printTerminalConfigReport(0);
  return 1;
}

}  // extern "C"
