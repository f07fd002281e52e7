/* Simulated platform: the dial-up modem and PPP over it (OsModem*,
 * OsPppom*). A dialled call comes up after a few line checks; its frames
 * then travel over a loopback TCP connection to a peer a test names. */
#ifndef POSVANE_OSAL_MODEM_H
#define POSVANE_OSAL_MODEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MODEM_ERR_NO_LINE (-3106)   /* no call, or the call dropped */
#define MODEM_ERR_NO_PEER (-3104)   /* the far end did not answer */
#define MODEM_ERR_POWER_OFF (-3220) /* the modem is switched off */
#define MODEM_STATE_DIALING 10      /* OsModemCheck: call being set up */
#define MODEM_STATE_ON_HOOK 11      /* OsModemCheck: no call */

/* Dial record: 128 bytes of 32-bit words and two 20-byte texts. */
typedef struct {
  int32_t dial_mode;
  int32_t async_mode;
  int32_t words_a[7];    /* byte offsets 8 to 32 */
  char rate[20];         /* "1200", "9600,V23C", ... */
  char format[20];       /* "8,n,1", ... */
  int32_t words_b[3];    /* byte offsets 76 to 84 */
  uint8_t reserved[40];
} ST_MODEM_DIAL;

int OsModemOpen(void);
int OsModemClose(void);
int OsModemSwitchPower(int On);
/* 0 connected, MODEM_STATE_DIALING, MODEM_STATE_ON_HOOK, or a negative code
 * (-1006 when the modem is not open). */
int OsModemCheck(void);
int OsModemConnect(const ST_MODEM_DIAL* Para, const char* Number);
int OsModemHangup(void);
int OsModemSend(const void* Data, int Len);
/* Waits up to TimeoutMs for data; the count, 0 when none came. */
int OsModemRecv(void* Buf, int MaxLen, int TimeoutMs);
/* AT command to the modem; "OK" into the response when one is asked for. */
int OsModemExCmd(const char* Cmd, char* Rsp, int RspSize, int TimeoutMs);
int OsPppomLogin(const char* Name, const char* Password, int Auth, int TimeoutMs);
int OsPppomLogout(void);
int OsPppomCheck(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace simctl::modem {
/* The far end: a TCP port on 127.0.0.1. */
void set_peer(int port);
/* Line checks a dialled call needs before it is up (default 3). */
void set_checks_to_connect(int n);
ST_MODEM_DIAL last_dial();
std::string last_number();
std::vector<std::string> ex_commands();
bool powered();
void reset();
}  // namespace simctl::modem
#endif
#endif
