// The purchase-code page: the code that starts every purchase id.
#include <cstring>

#include "app_shell.h"
#include "cfg_file.h"
#include "management.h"
#include "srv_data_entry.h"
#include "ui_keypad.h"
#include "ui_msg.h"

namespace {
constexpr int kTitle = 611;
constexpr int kPrompt = 612;
constexpr uint8_t kCodeLength = 3;
}  // namespace

extern "C" int onlineSrvGetPurcahseCode(int) {
  PurchaseInfo info{};
  getPurchaseCode(info.szCode);
  if (uiKeyPadGetAlphabetic(kTitle, kPrompt, kCodeLength, kCodeLength, info.szCode) != UI_PAGE_OK) return 0;
  if (cfgFile_UpdatePurchaseInfoSpec(&info) != 1) {
    uiDisplayShowMessageWithID(app::msg::kWriteError, UI_WAIT_ENTER, 5000);
    return 0;
  }
  uiDisplayShowMessageWithID(app::msg::kSettingsDone, UI_WAIT_ENTER_ESC, 5000);
  return 1;
}
