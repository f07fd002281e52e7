/* The connection manager: the one way the application reaches a host. It
 * reads the live connection records of sGVar, brings the medium up when it
 * has dropped (GPRS login, Wi-Fi re-join), shows the progress messages, opens
 * the connection through the device API, sends and receives whole messages,
 * closes, and turns every result into the message id the caller shows.
 *
 * The transaction type picks the link: CONN_TRN_CHANGE_TERMINAL uses the
 * change-terminal record, every other type the transaction record. Both links
 * share the device API's one socket or TLS session, so one is open at a time.
 * Main thread only. */
#ifndef POSVANE_CONN_MANAGER_H
#define POSVANE_CONN_MANAGER_H

#include <stdint.h>

#include "cfg_records.h"
#include "cfg_services.h" /* FormatIPAddress, CFG_IP_TEXT_SIZE */

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define CONN_OK 0
#define CONN_ERR_SIM_PIN 2        /* wrong SIM PIN (GPRS module start) */
#define CONN_ERR_NO_NETWORK 3     /* mobile network not reachable */
#define CONN_ERR_CONNECT 4        /* socket, DNS or connect failure */
#define CONN_ERR_SEND_MSG 5       /* send failure, for the message table */
#define CONN_ERR_IO (-1)          /* send or receive failure; a dial-up failure */
#define CONN_ERR_NOT_CONNECTED (-4)

/* The transaction type that selects the change-terminal link. */
#define CONN_TRN_CHANGE_TERMINAL 14

/* Bytes the buffer of connReceive must hold: a whole reply frame, its 2-byte
 * big-endian length and the most that length can count. */
#define CONN_RECEIVE_MAX (2u + 0xFFFFu)

/* Connect to the payment switch (transaction record) or the change-terminal
 * server; on failure the connection is closed and the code returned. */
int connConnectToSwitch(void);
int connConnectToChangeTerminal(void);

/* Bring the medium of the transaction, change-terminal or management record
 * up and open the connection to `block` (the record's own address group). */
int connConnect(const LinkHead* block);
int connConnectChangeTerminal(const LinkHead* block);
int connConnectToTms(const LinkHead* block);

/* Sends `length` bytes on the link of `type`: 0, -1 send failure, -4 not
 * connected (the device is then not touched). */
int connSend(const uint8_t* data, uint32_t length, int type);
/* Reads one whole reply frame (length prefix included) into `buf` of
 * CONN_RECEIVE_MAX bytes: 0 with *length set, -1 on failure (the device API
 * has then closed the connection). */
int connReceive(uint8_t* buf, uint32_t* length, int type);

/* Close the transaction or change-terminal connection; a second call, or a
 * call with nothing open, does nothing. */
void connDisconnect(void);
void ChangeTerminalconnDisconnect(void);

/* 0 when the link of `type` is usable, -4 otherwise. Over Wi-Fi the only
 * address pinged is the one in the setting "net:ping_address". */
int connCheckConnected(int type);

/* Message-box id for a result: 2 -> 28, 3 -> 29, 5 -> 44, anything else -> 32. */
int connGetErrMsgId(int code);

/* Start the wireless module with the transaction (or management) record's
 * SIM PIN; 0 or the module's error. The management one returns 0 at once
 * when the module was already started. */
int connInitWirelessModule(void);
int connTmsInitWirelessModule(void);

/* After a connection setting was saved, and from the main loop: restarts the
 * wireless module and, when a host link uses GPRS and the data link is down,
 * logs in again. 0 or an error code. */
int initWlForCheckSingal(void);

/* Removes the zero padding of a dotted IPv4 text ("010.000.000.001" ->
 * "10.0.0.1"), a zero octet keeping one "0". `out` holds CFG_IP_TEXT_SIZE
 * bytes. -1, with `out` untouched, when `in` is not an address. */
int connGenerateCorrectIp(const char* in, char* out);

/* Releases the wireless-module lock unless both the transaction and the
 * management link use GPRS. */
void closeWl(void);

/* The management link's twins (plain TCP, no caller in the application). */
int connTmsCrateConnection(void);
int connTmsSendData(const uint8_t* data, uint32_t length);
int connTmsReceiveData(uint8_t* buf, uint32_t max, uint32_t* length);

/* Program-wide: 1 once the wireless module has been started. Tests reset it. */
extern uint8_t g_byWirelessModuleStarted;

#ifdef __cplusplus
}
#endif
#endif
