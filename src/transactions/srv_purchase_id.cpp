// Purchase id: the terminal's stored purchase code followed by the digits the
// cardholder enters.
#include <cstdio>
#include <cstring>

#include "cfg_file.h"
#include "srv_data_entry.h"
#include "ui_keypad.h"

extern "C" int onlineSrvGetPurcahseID(char* purchaseId) {
  char digits[31] = "";
  {
    srv::KeySoundForPage sound;
    if (uiKeyPadInputnumPage(digits, 609, 610, 1, 30, 15000) != UI_PAGE_OK) return 0;
  }
  PurchaseInfo code{};
  if (!cfgFile_ReadPurchaseInfoSpec(&code) || code.szCode[0] == '\0') std::snprintf(code.szCode, sizeof code.szCode, "000");
  code.szCode[sizeof code.szCode - 1] = '\0';
  std::snprintf(purchaseId, 36, "%s%s", code.szCode, digits);
  return 1;
}
