/* Simulated platform: Wi-Fi (OsWifi*). Access points, the network joined and
 * its signal are kept in memory and scripted by tests; nothing touches the
 * host's interfaces. Addresses come from the network calls of osal_net.h
 * (link 4). */
#ifndef POSVANE_OSAL_WIFI_H
#define POSVANE_OSAL_WIFI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WIFI_ERR_NO_AP (-3352)     /* not joined to any network */
#define WIFI_ERR_NOT_OPEN (-3354)  /* Wi-Fi not opened */
#define WIFI_ERR_JOIN (-3355)      /* the network refused the join */
#define WIFI_PARAM_SIZE 868        /* bytes of the join parameter record */

/* One access point of a scan, 76 bytes, little-endian words. */
typedef struct {
  char Ssid[33];
  char Info[23];     /* the access point's second text */
  int32_t Word56;
  int32_t Word60;
  int32_t Rssi;      /* dBm */
  int32_t SecType;
  int32_t KeyNeeded;
} ST_WIFI_AP;

int OsWifiOpen(void);
int OsWifiClose(void);
/* Fills up to MaxCount entries; the number of access points found. */
int OsWifiScan(ST_WIFI_AP* Aps, int MaxCount);
/* Starts joining the network of the parameter record (WIFI_PARAM_SIZE bytes,
 * the SSID text first). */
int OsWifiConnect(const void* Param, int TimeoutMs);
int OsWifiDisconnect(void);
/* 0 joined (the SSID, second text and signal in dBm into the outputs that
 * are given), 1 still joining, or a negative code. */
int OsWifiCheck(char* Ssid, char* Info, int* Rssi);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace simctl::wifi {
/* What the next scans find. */
void set_aps(const std::vector<ST_WIFI_AP>& aps);
/* Checks a join needs before it is up (default 2); a negative value makes
 * every join fail after the checks. */
void set_checks_to_join(int n);
/* The parameter record of the last join. */
std::vector<uint8_t> last_param();
bool is_open();
void reset();
}  // namespace simctl::wifi
#endif
#endif
