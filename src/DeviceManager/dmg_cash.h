/* The cash register's serial port: channel 11 at 9600 baud, 8 data bits, no
 * parity, 1 stop bit. */
#ifndef POSVANE_DMG_CASH_H
#define POSVANE_DMG_CASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_CASH_PORT 11
#define DMG_CASH_BAUD 9600
#define DMG_CASH_RECV_TIMEOUT_MS 100

/* Closes and reopens the port; results are not looked at. */
void dmgCash_OpenSerialPort(void);
/* Sends the whole buffer: the port module's result. */
int dmgCash_SerialSendData(const uint8_t* data, uint16_t length);
/* Byte count, 0 when nothing came within 100 ms, or a negative code. */
int dmgCash_SerialReceiveData(uint8_t* buf, uint16_t max);
int dmgCash_ResetSerialPort(void);
int dmgCash_GetSerialBufferCount(void);

#ifdef __cplusplus
}
#endif
#endif
