/* Terminal-management client (libRendoxAPI) of the first platform. The
 * application hands it the communication settings and it runs a whole
 * download: 0 the update is in place, RENDOX_NO_TASK nothing is pending for
 * this terminal, any other value a failure. */
#ifndef PLATFORM_FIRST_RENDOX_H
#define PLATFORM_FIRST_RENDOX_H

#include <stdint.h>

#include "xui.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RENDOX_NO_TASK 1012

/* Communication types. */
#define RENDOX_COMM_DIAL 1
#define RENDOX_COMM_LAN 2
#define RENDOX_COMM_GPRS 3
#define RENDOX_COMM_WIFI 6

/* Communication settings; the pointers refer to the caller's buffers. On
 * the 32-bit terminals the record is 52 bytes. */
typedef struct {
  uint8_t byCommType;
  uint8_t pad0[3];
  uint8_t* pZero2;             /* 2 zero bytes */
  uint8_t byFF;
  uint8_t byZero;
  uint8_t pad1[10];
  char* pAppId;                /* 32 bytes */
  union {
    struct {
      char* pDial;             /* 1024 bytes: "prefix," number ";" */
      uint8_t* pModem;         /* 10 modem parameter bytes */
      uint8_t byTimeout;
      uint8_t pad[19];
    } dial;
    struct {
      char* pLocalIp;          /* 21 bytes each */
      uint16_t wPort;
      uint8_t pad0[2];
      char* pServerIp;
      uint16_t wServerPort;
      uint8_t pad1[2];
      char* pMask;
      char* pGateway;
      uint8_t pad2[4];
    } lan;
    struct {
      char* pApn;              /* 100 bytes */
      char* pApn2;             /* 100 bytes */
      char* pSimPin;           /* 100 bytes */
      char* pServerIp;         /* 21 bytes */
      uint16_t wPort;
      uint8_t pad[2];
      char* pSimPin2;          /* 21 bytes */
      uint8_t* pZero100;       /* 100 zero bytes */
    } gprs;
    struct {
      char* pSsid;             /* 100 bytes each */
      char* pApText;
      char* pKey;
      char* pServerIp;         /* 21 bytes */
      uint16_t wPort;
      uint8_t bySecurity;
      uint8_t byKeyNeeded;
      uint8_t byDhcp;
      uint8_t byKeyIndex;
      uint8_t pad[6];
    } wifi;
  } u;
} TmsCommConfig;

void RendoxSetStyle(XuiWindow* root);
int RendoxRemoteLoadApp(TmsCommConfig* settings);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace simctl::rendox {
/* What the client was given by the last download: the settings' plain
 * fields and the texts its pointers named (read as far as their NUL). */
struct Seen {
  int calls = 0;
  bool styled = false;
  uint8_t comm_type = 0, ff = 0, zero = 0;
  std::string app_id;
  std::vector<std::string> texts;   /* pointed texts, in field order */
  std::vector<uint16_t> ports;
  std::vector<uint8_t> bytes;       /* dial: timeout; Wi-Fi: 42..45; plus the modem bytes */
};
void set_result(int result);
Seen seen();
void reset();
}  // namespace simctl::rendox
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
#include <cstddef>
static_assert(sizeof(TmsCommConfig) == 52, "client settings");
static_assert(offsetof(TmsCommConfig, pAppId) == 20);
static_assert(offsetof(TmsCommConfig, u.gprs.pZero100) == 48);
static_assert(offsetof(TmsCommConfig, u.lan.pGateway) == 44);
static_assert(offsetof(TmsCommConfig, u.wifi.bySecurity) == 42);
static_assert(offsetof(TmsCommConfig, u.wifi.byKeyIndex) == 45);
static_assert(offsetof(TmsCommConfig, u.dial.byTimeout) == 32);
#endif
#endif
