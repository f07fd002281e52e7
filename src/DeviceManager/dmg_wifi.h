/* Wi-Fi join of the device API: scan, let the user choose a network and type
 * its password (or take the stored network), join, take the address by DHCP,
 * make Wi-Fi the default route and keep the network in "WIFIPARA.DAT". The
 * file holds the network's key as the platform needs it to join again; it is
 * created readable by the owner only and its key is never logged or shown. */
#ifndef POSVANE_DMG_WIFI_H
#define POSVANE_DMG_WIFI_H

#include <stdint.h>

#include "cfg_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_WIFI_FILE "WIFIPARA.DAT"
#define DMG_WIFI_PAGE_ROWS 8
#define DMG_WIFI_SSID_SHOWN 16  /* characters of a name shown in the list */
#define DMG_WIFI_BACK 8          /* Back pressed in the password entry */

/* Mode 1 lets the user choose, mode 0 joins the stored network. 0 joined,
 * -1 failed or cancelled, 8 Back in the password entry. */
int dmgSearchWifi(WifiPara* para, uint8_t dhcp, uint8_t* level, uint8_t mode);
/* Joins for the transaction link and puts the address into the interface
 * blocks of the transaction, management and cash-register records. */
int dmgNet__WifiSetConnection(uint8_t mode);
int dmgNet__WifiSetTmsConnection(uint8_t mode);
/* 0 with the stored record (all zero when it cannot be opened), -1 when the
 * file is empty or cannot be read. */
int dmgGetWifiPara(WifiPara* out);
/* Stores the record whole: 0, or -1. */
int dmgSetWifiPara(const WifiPara* para);
/* Signal level 0-3, or a negative code when not joined. */
int dmgCheckSigWifi(void);
int wifi_release(void);
int dmgNet_IsWifiSupported(void);
void wifi_show_page(void);
int dmgNet_WifiState(void);
void dmgNetGetWifiSSID(void);

#ifdef __cplusplus
}
#endif
#endif
