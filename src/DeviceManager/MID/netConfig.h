/* Legacy Ethernet settings: addresses, DHCP, PPPoE, ARP, speed and duplex,
 * all on the platform's Ethernet link. */
#ifndef POSVANE_MID_NETCONFIG_H
#define POSVANE_MID_NETCONFIG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int getEthRet(const char* name, int platform_result);
/* Address texts of at most 15 characters; output buffers hold 16 bytes. */
int EthSet(const char* ip, const char* mask, const char* gateway, const char* dns);
int EthGet(char* ip, char* mask, char* gateway, char* dns, int32_t* link_state);
int DhcpStart(void);
int DhcpStop(void);
int DhcpCheck(void);
int CheckEthStatus(int mode);
int EthSetRateDuplexMode(int mode);
int NetAddStaticArp(const char* ip, const uint8_t* mac);
int arpGet(const char* ifname, const char* ip, uint8_t* mac);
int EthGetFirstRouteMac(const char* ip, uint8_t* out, int size);
int PppoeLogin(const char* name, const char* password, int link, int timeout_ms);
int PppoeLogout(void);
int PppoeCheck(void);

#ifdef __cplusplus
}
#endif
#endif
