// The merchant's settings dialogs over TermConfig: merchant copy, digital
// receipt, keypad sound and the sleep time. Each reads the file, asks, asks
// to save, and writes the record whole (which also refreshes sGVar).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "app_shell.h"
#include "cfg_file.h"
#include "dmg_keypad.h"
#include "ui_keypad.h"
#include "ui_msg.h"

namespace {

constexpr uint16_t kDefaultSleepMinutes = 4;

// Which TermConfig flag a switch dialog edits, and its prompt.
struct SwitchDialog {
  int32_t promptId;
  uint8_t TermConfig::*field;
};
// The digital-receipt and keypad-sound prompts are labels 78 and 53, whose
// catalogue texts read "identified purchase" and "date".
constexpr SwitchDialog kMerchantCopy{UI_LABEL_PRINT_MERCHANT_RECEIPT, &TermConfig::byMerchantCopy};
constexpr SwitchDialog kDigitalReceipt{UI_LABEL_IDENTIFIED_PURCHASE, &TermConfig::byDigitalReceipt};
constexpr SwitchDialog kKeypadSound{UI_LABEL_DATE, &TermConfig::byKeypadSound};

// Row values of the switch list: "active" is 0, "inactive" 1.
constexpr uint16_t kRowActive = 0;
constexpr uint16_t kRowInactive = 1;

bool confirmSave() {
  return uiDisplayShowMessageWithID(UI_BOX_SAVE_SETTINGS_QUESTION, UI_WAIT_ENTER_ESC, 5000) == UI_MSG_ENTER;
}

int saveRecord(TermConfig* rec) {
  if (!cfgFile_UpdateTerminalConfig(rec)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
    return 0;
  }
  uiDisplayShowMessageWithID(UI_BOX_SETTINGS_SAVED, UI_WAIT_ENTER_ESC, 5000);
  return 1;
}

int runSwitchDialog(const SwitchDialog& d) {
  TermConfig rec{};
  if (!cfgFile_ReadTerminalConfig(&rec)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
    return 255;
  }
  ListItem rows[2] = {};
  uiMsgGetMessage(UI_LABEL_ENABLED, 0, rows[0].text);
  rows[0].value = kRowActive;
  uiMsgGetMessage(UI_LABEL_DISABLED, 0, rows[1].text);
  rows[1].value = kRowInactive;
  uint16_t chosen = rec.*d.field == 1 ? kRowActive : kRowInactive;
  if (uiKeyPadSelectListItem(UI_LABEL_TERMINAL_SETTINGS, d.promptId, rows, 2, &chosen) != UI_PAGE_OK) return 0;
  rec.*d.field = chosen == kRowActive ? 1 : 0;
  if (!confirmSave()) return 0;
  return saveRecord(&rec);
}

}  // namespace

extern "C" int cfgManual_SetMerchantReceiptStatus(void) { return runSwitchDialog(kMerchantCopy); }

extern "C" int cfgManual_SetDigitalReceipt(void) { return runSwitchDialog(kDigitalReceipt); }

extern "C" int cfgManual_SetKeypadSound(void) {
  int r = runSwitchDialog(kKeypadSound);
  if (r == 1) {
    if (sGVar.terminal.byKeypadSound == 1) dmgKeypad_SoundOn();
    else dmgKeypad_SoundOff();
  }
  return r;
}

extern "C" int cfgManual_SetSleepTime(void) {
  TermConfig rec{};
  if (!cfgFile_ReadTerminalConfig(&rec)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
    return 0;
  }
  char text[UI_NUMERIC_CAP + 1] = {};
  std::snprintf(text, sizeof text, "%u", rec.wSleepMinutes != 0 ? rec.wSleepMinutes : kDefaultSleepMinutes);
  if (uiKeyPadGetNumeric(UI_LABEL_TERMINAL_SETTINGS, UI_LABEL_TIME_IN_MINUTES, 1, 4, 1, 0, 15000, text) != UI_PAGE_OK)
    return 0;
  if (!confirmSave()) return 0;
  uint16_t minutes = static_cast<uint16_t>(std::strtoul(text, nullptr, 10));
  sGVar.terminal.wSleepMinutes = minutes;
  rec.wSleepMinutes = minutes;
  return saveRecord(&rec);
}
