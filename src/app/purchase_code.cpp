// The purchase-code page: the code that starts every purchase id.
#include <cstring>

#include "app_shell.h"
#include "cfg_file.h"
#include "management.h"
#include "srv_data_entry.h"
#include "ui_keypad.h"
#include "ui_msg.h"

namespace {
constexpr uint8_t kCodeLength = 3;
}  // namespace

// The stored code is shown as the entry's starting text and must be exactly three characters; Esc
// or a failed save returns 0, and only a saved code returns 1.
extern "C" int onlineSrvGetPurcahseCode(int) {
  PurchaseInfo info{};
  getPurchaseCode(info.szCode);
  if (uiKeyPadGetAlphabetic(UI_LABEL_PURCHASE_ID_TAG, UI_LABEL_ENTER_TAG, kCodeLength, kCodeLength, info.szCode) !=
      UI_PAGE_OK)
    return 0;
  if (cfgFile_UpdatePurchaseInfoSpec(&info) != 1) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
    return 0;
  }
  uiDisplayShowMessageWithID(UI_BOX_SETTINGS_SAVED, UI_WAIT_ENTER_ESC, 5000);
  return 1;
}
