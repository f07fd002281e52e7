// The boxes and the key page the toolkit lends the device API.
#include "dmg_ui_hooks.h"
#include "ui_keypad.h"
#include "ui_layer_hooks.h"
#include "ui_msg.h"

namespace {

// The box of each device notice, in the order of DmgUiNotice.
constexpr int32_t kNoticeBoxes[] = {
    UI_BOX_PLEASE_WAIT,    UI_BOX_SEARCHING_GPRS,  UI_BOX_DIALLING,        UI_BOX_ENTER_OUTSIDE_LINE_FIRST,
    UI_BOX_WIFI_SEARCHING, UI_BOX_NO_NETWORK_FOUND, UI_BOX_WIFI_CONNECTING, UI_BOX_WIFI_CONNECT_FAILED,
};
static_assert(sizeof kNoticeBoxes / sizeof kNoticeBoxes[0] == DMG_UI_NOTICE_COUNT, "a box for every device notice");

int showNotice(DmgUiNotice notice, uint8_t mode, uint32_t timeoutMs) {
  if (notice < 0 || notice >= DMG_UI_NOTICE_COUNT) return UI_MSG_TIMEOUT;
  return uiDisplayShowMessageWithID(kNoticeBoxes[notice], mode, timeoutMs);
}

int askWifiKey(uint8_t minLen, uint8_t maxLen, char* key) {
  return uiKeyPadGetAlphabeticMasked(UI_LABEL_WIFI, UI_LABEL_ENTER_PASSWORD, minLen, maxLen, key);
}

constexpr DmgUiHooks kDeviceHooks = {showNotice, askWifiKey};

}  // namespace

extern "C" void uiRegisterDeviceHooks(void) { dmgUi_SetHooks(&kDeviceHooks); }
