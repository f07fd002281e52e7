/* Status-bar connection icons brought up to date from the links' state. */
#ifndef POSVANE_UI_ICONS_H
#define POSVANE_UI_ICONS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Wi-Fi icon (12) at the reported level 0-3; 0 when the query fails. */
void WifiDispSignal(void);
/* Ethernet icon (13), 1 when reachable, when a host link is on LAN. */
void EthernetDispSignal(void);
/* Mobile signal icon (2) at the modem's level when a host link is on GPRS. */
void DispSignal(void);

#ifdef __cplusplus
}
#endif
#endif
