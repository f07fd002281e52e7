/* What the device API shows while it joins a network or dials, and the Wi-Fi
 * key it asks for. The device API lies below the user interface toolkit, so
 * it does not call the toolkit: the toolkit registers a table of its calls at
 * start-up (uiRegisterDeviceHooks) and the device API calls through it. With
 * no table registered nothing is shown and no key is asked for. */
#ifndef POSVANE_DMG_UI_HOOKS_H
#define POSVANE_DMG_UI_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device API's notices; the toolkit decides which box shows each. */
typedef enum {
  DMG_UI_PLEASE_WAIT,          /* Ethernet settings by DHCP */
  DMG_UI_GPRS_SEARCH,          /* GPRS link coming up */
  DMG_UI_DIALLING,             /* dial-up line being dialled */
  DMG_UI_NO_OUTSIDE_LINE,      /* dial-up without a line number */
  DMG_UI_WIFI_SEARCHING,       /* Wi-Fi scan */
  DMG_UI_WIFI_NO_NETWORK,      /* the scan found nothing */
  DMG_UI_WIFI_CONNECTING,      /* joining the chosen network */
  DMG_UI_WIFI_CONNECT_FAILED,  /* joining failed, or Wi-Fi is not the medium */
  DMG_UI_NOTICE_COUNT
} DmgUiNotice;

typedef struct {
  /* Shows `notice`; wait modes and results as uiDisplayShowMessageWithID:
   * 0 Enter, 1 time-out (or no wait), 2 Esc, 3 Back. */
  int (*show)(DmgUiNotice notice, uint8_t mode, uint32_t timeout_ms);
  /* Text page showing '*' for every character but the one being typed.
   * Results: 0 accepted, 1 time-out, 2 cancel, 3 back. */
  int (*askWifiKey)(uint8_t min_len, uint8_t max_len, char* key);
} DmgUiHooks;

/* Registers the table (kept by pointer: it must outlive its use); NULL removes it. */
void dmgUi_SetHooks(const DmgUiHooks* hooks);
/* Through the registered table. Without one: dmgUi_Show returns 1 (as a box
 * that does not wait) and dmgUi_AskWifiKey 2 (cancel). */
int dmgUi_Show(DmgUiNotice notice, uint8_t mode, uint32_t timeout_ms);
int dmgUi_AskWifiKey(uint8_t min_len, uint8_t max_len, char* key);

#ifdef __cplusplus
}
#endif
#endif
