/* Simulated platform: serial ports (OsPort*). Each opened channel is a
 * pseudo-terminal: the program holds the device side, and a test (or any
 * peer program) opens the terminal side named by simctl::port::peer_path. */
#ifndef POSVANE_OSAL_PORT_H
#define POSVANE_OSAL_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORT_CHANNEL_MAX 12

/* Attribute text "baud,data bits,parity,stop bits", e.g. "9600,8,n,1".
 * Results: 0, OS_ERR_PARAM (bad channel or attributes), OS_ERR_BUSY (already
 * open), OS_ERR_FAIL (no pseudo-terminal). */
int OsPortOpen(int Channel, const char* Attr);
int OsPortClose(int Channel);
/* 0 when all bytes were written; OS_ERR_NOT_OPEN, OS_ERR_PARAM. */
int OsPortSend(int Channel, const void* SendBuf, int SendLen);
/* Waits up to TimeoutMs for the first byte, then takes what has arrived (at
 * most RecvLen). Returns the count, 0 when nothing came in time. */
int OsPortRecv(int Channel, void* RecvBuf, int RecvLen, int TimeoutMs);
/* Discards what waits in both directions. */
int OsPortReset(int Channel);
/* 0 when everything sent has left. */
int OsPortCheckTx(int Channel);

#ifdef __cplusplus
}

#include <string>

namespace simctl::port {
/* Terminal side of an open channel ("" when closed). */
std::string peer_path(int channel);
/* The attribute text the channel was opened with. */
std::string attributes(int channel);
}  // namespace simctl::port
#endif
#endif
