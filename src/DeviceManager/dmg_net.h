/* Host connections of the device API: the transaction link to the payment
 * switch, the change-terminal link and the terminal-management link, on the
 * medium their connection record chooses (1 GPRS, 2 Wi-Fi, 3 dial-up HDLC,
 * 4 LAN), plain TCP or TLS. The three links share one socket (m_comm_sock)
 * and one TLS record (sslHandle), so one of them is open at a time. Also the
 * GPRS data link, the Ethernet settings and the cash register's frames.
 * Everything runs on the main thread. */
#ifndef POSVANE_DMG_NET_H
#define POSVANE_DMG_NET_H

#include <stdint.h>

#include "cfg_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Connect results besides 0 and the TLS wrapper's -100 to -102. */
#define DMG_NET_CONNECT_FAILED 4   /* socket, name, address, time-out or TCP connect */
#define DMG_NET_DIAL_BUSY (-3)     /* modem 3 or 51 */
#define DMG_NET_DIAL_NO_LINE (-6)  /* modem 4 or 5 */
#define DMG_NET_DIAL_HUNG_UP (-7)  /* modem 13 */
#define DMG_NET_FAILED (-1)

/* Connect time-outs of the links (ms). */
#define DMG_NET_TRAN_TIMEOUT_MS 40000
#define DMG_NET_CHANGE_TERM_TIMEOUT_MS 60000
#define DMG_NET_TMS_TIMEOUT_MS 500000
#define DMG_NET_TLS_TIMEOUT_MS 20000

extern int32_t m_comm_sock;

/* ---- transaction link ------------------------------------------------- */
/* `block` is the address group of the transaction record (from its
 * address-type byte on). 0 connected, else a code above. */
int dmgNet_TranConnect(const LinkHead* block);
int CreateTransactionConnectionSSL(void);
/* Sends all `length` bytes: the count sent (1 on dial-up), -1 on failure.
 * The first three arguments are not used. */
int dmgNet_Send(const char* addr, int port, const char* apn, const uint8_t* data, uint32_t length);
/* Receives one reply frame (2-byte big-endian length and what it counts,
 * gathered over as many reads as it takes) into `buf` of `max` bytes: 0 with
 * *length set, or -1 after closing the connection. */
int dmgNet_Receive(uint8_t* buf, uint32_t max, uint32_t* length);
void dmgNet_CloseConnection(void);

/* ---- change-terminal link --------------------------------------------- */
int dmgNet_ChangeTerminalConnect(const LinkHead* block);
int CreateChangeTerminalConnectionSSL(void);
int dmgNet_ChangeTerminalSend(const char* addr, int port, const char* apn, const uint8_t* data, uint32_t length);
int dmgNet_ChangeTerminalReceive(uint8_t* buf, uint32_t max, uint32_t* length);
void dmgNet_ChangeTerminalCloseConnection(void);

/* ---- terminal-management link (never TLS on connect) ------------------ */
int dmgNetCreateTmsConnection(void);
int dmgNet_TmsSend(const char* addr, int port, const char* apn, const uint8_t* data, uint32_t length);
/* Reads until the buffer is full, the peer closes or a read fails: 0 with
 * *length set when anything came, else -1. */
int dmgNet_TmsReceive(uint8_t* buf, uint32_t max, uint32_t* length);

/* ---- GPRS ---------------------------------------------------------------- */
/* 0 connected, 1 connecting, 2 down. */
int dmgNet_CheckConnStatus(void);
/* 0 up or started; 2 wrong SIM PIN, 1 (module code -209), 3 other. */
int dmgNet_InitWirelessModule(const char* sim_pin);
int dmgNet_InitGPRSModule(const char* apn, const char* sim_pin);
void dmgNet_DisplaySignal(void);

/* ---- dial-up ------------------------------------------------------------- */
/* Dials the switch ahead of the transaction on a dial-up medium; 0 for every
 * other medium. */
int dmgNet_StartPerDialing(void);
int hdlc_modem_ex_set(void);

/* ---- Ethernet and reachability ------------------------------------------ */
/* DHCP on the Ethernet link, the addresses into the transaction and cash
 * records' interface blocks: 1 done, 0 failed. */
int dmgNet_SaveTerminalEthernetConfig(void);
int dmgCheckSigEthernet(void);
int dmgNet_IsGPRSSupported(void);
int dmgNet_IsHDLCSupported(void);
int dmgNet_IsEthernetSupported(void);

/* ---- cash register ------------------------------------------------------- */
int dmgCash_GetBufferCount(void);
int dmgNet_CashReceiveData(uint8_t* buf, uint32_t length);
/* Writes the whole frame; the count written or a negative code. */
int dmgNet_CashSendData(const uint8_t* data, uint32_t length);
int dmgNet_GetNetSelect(void);
void dmgNet_SetNetSelect(int select);

#ifdef __cplusplus
}

#include <atomic>
/* The accepted cash-register TCP connection (-1 when none), written by the
 * shell's server thread. */
extern std::atomic<int> g_con_sck;
#endif
#endif
