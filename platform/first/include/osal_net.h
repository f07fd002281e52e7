/* Simulated platform: network configuration, DHCP, PPPoE, name look-up,
 * ping and the default route (OsNet*, OsPppoe*). Everything is kept in
 * memory: the host's interfaces, routes and resolver are never touched.
 * Links: 1 Ethernet, 3 wireless PPP, 4 Wi-Fi, 5 and 6 others. */
#ifndef POSVANE_OSAL_NET_H
#define POSVANE_OSAL_NET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NET_ERR_DHCP_BUSY (-3305)   /* DHCP has not finished */
#define NET_ERR_NO_CONFIG (-3307)   /* the link has no address yet */
#define NET_ERR_DNS (-3308)         /* name not resolved */
#define NET_ERR_LINK (-3309)        /* no such link */
#define NET_ERR_PING (-3310)        /* no answer within the time-out */
#define NET_ERR_PPPOE (-3316)       /* PPPoE login failed */

/* Address texts are dotted IPv4, at most 15 characters; output buffers hold
 * at least 16 bytes. */
int OsNetSetConfig(int Link, const char* Ip, const char* Mask, const char* Gateway, const char* Dns);
int OsNetGetConfig(int Link, char* Ip, char* Mask, char* Gateway, char* Dns);
int OsNetStartDhcp(int Link);
int OsNetStopDhcp(int Link);
/* 0 once DHCP has given the link its addresses, NET_ERR_DHCP_BUSY before. */
int OsNetCheckDhcp(int Link);
int OsNetAddArp(int Link, const char* Ip, const uint8_t* Mac);
int OsPppoeLogin(const char* Name, const char* Password, int Link, int TimeoutMs);
int OsPppoeLogout(void);
int OsPppoeCheck(void);
/* Resolves a name to a dotted address text (at most IpSize bytes with NUL). */
int OsNetDns(const char* Name, char* Ip, int IpSize, int TimeoutMs);
/* Answer time in ms, or NET_ERR_PING once the time-out has passed. */
int OsNetPing(const char* Ip, int TimeoutMs);
int OsNetSetRoute(int Link);
/* The link of the default route. */
int OsNetGetRoute(void);
/* 1 when the link is up, 0 when down. */
int OsNetLinkState(int Link);

#ifdef __cplusplus
}

#include <string>

namespace simctl::net {
/* Names the simulated resolver knows ("localhost" always resolves). */
void add_host(const std::string& name, const std::string& ip);
/* Addresses that answer a ping (loopback always does). */
void add_reachable(const std::string& ip);
void set_link_up(int link, bool up);
/* Addresses DHCP hands out for the link. */
void set_dhcp_lease(int link, const std::string& ip, const std::string& mask, const std::string& gw,
                    const std::string& dns);
std::string pppoe_user();
void reset();
}  // namespace simctl::net
#endif
#endif
