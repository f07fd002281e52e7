/* Legacy socket calls: argument checks (-8), failed system calls (-6) and
 * the platform's network results through the socket table. */
#ifndef POSVANE_MID_NETPORT_H
#define POSVANE_MID_NETPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An IPv4 socket address as the legacy calls pass it: 16 opaque bytes. */
typedef struct {
  uint8_t data[16];
} NetSockAddr;

#define NET_ERR_ARG (-8)
#define NET_ERR_SYS (-6)

int NetSocket(int domain, int type, int protocol);
int NetConnect(int sock, const NetSockAddr* addr, int addrlen);
int NetBind(int sock, const NetSockAddr* addr, int addrlen);
int NetListen(int sock, int backlog);
int NetAccept(int sock, NetSockAddr* addr, int* addrlen);
int NetSend(int sock, const void* buf, int len, int flags);
int NetRecv(int sock, void* buf, int len, int flags);
int NetSendto(int sock, const void* buf, int len, int flags, const NetSockAddr* addr, int addrlen);
int NetRecvfrom(int sock, void* buf, int len, int flags, NetSockAddr* addr, int* addrlen);
int NetCloseSocket(int sock);
int SockAddrSet(NetSockAddr* addr, const char* ip, uint16_t port);
int SockAddrGet(const NetSockAddr* addr, char* ip, uint16_t* port);
int DnsResolve(const char* name, char* ip, int size);
int NetPing(const char* ip, int timeout_ms, int unused);
int RouteSetDefault(int link);
int RouteGetDefault(void);
int NetDevGet(int link, char* ip, char* mask, char* gateway, char* dns);
int Netioctl(int sock, int cmd, int arg);
/* Normalises a dotted address ("010.1.2" -> "10.1.2.0"); `out` holds 16 bytes. */
int filter_epactal_zero(char* out, const char* text);
int NetiNetRet(int platform_result);

#ifdef __cplusplus
}
#endif
#endif
