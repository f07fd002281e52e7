/* Legacy dial-up modem calls. Results are legacy codes through ModemRet. */
#ifndef POSVANE_MID_MODEM_H
#define POSVANE_MID_MODEM_H

#include <pthread.h>
#include <stdint.h>

#include "osal_modem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Legacy dial record, ten bytes. */
typedef struct {
  uint8_t dial_mode;   /* 0: passed on */
  uint8_t flags;       /* 1: bit 0 and bit 2 used */
  uint8_t pause1;      /* 2 */
  uint8_t pause2;      /* 3 */
  uint8_t hold;        /* 4: passed on divided by 10 */
  uint8_t wait;        /* 5 */
  uint8_t line_setup;  /* 6: bits 5-6 synchronous rate, bit 7 asynchronous mode */
  uint8_t attempts;    /* 7 */
  uint8_t timeout;     /* 8 */
  uint8_t async_setup; /* 9: high nibble asynchronous rate, low nibble character format */
} ModemDialPara;

extern pthread_t tidModem;

int ModemRet(const char* name, int platform_result);
int ModemDial(const ModemDialPara* para, const char* number, uint8_t mode);
int ModemCheck(void);
int ModemTxd(const uint8_t* data, uint16_t len);
/* `buf` holds at least 2,048 bytes. */
int ModemRxd(uint8_t* buf, uint16_t* len);
int ModemReset(void);
int ModemAsyncGet(uint8_t* ch);
int OnHook(void);
int HangOff(void);
int ModemExCommand(const char* cmd, char* rsp, int rsp_size, uint16_t timeout_ms);
int PPPLogin(const char* name, const char* password, int auth, int timeout_ms);
int PPPLogout(void);
int PPPCheck(void);
void* DispModemIcon(void* arg);

#ifdef __cplusplus
}

#include <atomic>
namespace mid {
/* The platform's dial record for a legacy record (or none) and mode. */
ST_MODEM_DIAL modem_dial_record(const ModemDialPara* para, uint8_t mode);
/* Ends the line-state thread after its current pass (tests, shutdown). */
extern std::atomic<bool> modem_icon_stop;
/* How often the line-state thread was started. */
extern std::atomic<int> modem_icon_starts;
/* One pass of the line-state thread: checks the line, sets the icon. */
void modem_icon_pass();
}  // namespace mid
#endif
#endif
