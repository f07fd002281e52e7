// Purchase id: the terminal's stored purchase code followed by the digits the
// cardholder enters.
#include <cstdio>
#include <cstring>

#include "cfg_file.h"
#include "srv_data_entry.h"
#include "ui_keypad.h"
#include "ui_msg.h"

extern "C" void getPurchaseCode(char* code) {
  PurchaseInfo info{};
  // A missing, unreadable or empty store gives the code of no store.
  if (!cfgFile_ReadPurchaseInfoSpec(&info) || info.szCode[0] == '\0') std::snprintf(info.szCode, sizeof info.szCode, "000");
  info.szCode[sizeof info.szCode - 1] = '\0';
  std::memcpy(code, info.szCode, sizeof info.szCode);
}

extern "C" int onlineSrvGetPurcahseID(char* purchaseId) {
  char digits[31] = "";
  {
    srv::KeySoundForPage sound;
    if (uiKeyPadInputnumPage(digits, UI_LABEL_IDENTIFIED_PURCHASE_TITLE, UI_LABEL_PURCHASE_ID, 1, 30, 15000) !=
        UI_PAGE_OK)
      return 0;
  }
  char code[sizeof(PurchaseInfo::szCode)];
  getPurchaseCode(code);
  std::snprintf(purchaseId, 36, "%s%s", code, digits);
  return 1;
}
