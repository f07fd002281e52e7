/* Legacy serial-port calls. Results are unsigned legacy codes: 0 success,
 * 2 channel not available, 3, 5, 240, 254 from the platform table, 255 for
 * any other failure. PortRecvs returns a byte count, or a failure as the
 * negated legacy code. */
#ifndef POSVANE_MID_PORT_H
#define POSVANE_MID_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int PortRet(const char* name, int platform_result);
int PortOpen(uint8_t channel, const char* attr);
int PortClose(uint8_t channel);
int PortSend(uint8_t channel, uint8_t ch);
int PortRecv(uint8_t channel, uint8_t* ch, uint32_t timeout_ms);
int PortReset(uint8_t channel);
int PortSends(uint8_t channel, const uint8_t* data, uint16_t len);
int PortTxPoolCheck(uint8_t channel);
int PortRecvs(uint8_t channel, uint8_t* buf, uint16_t max_len, uint16_t timeout_ms);
int SetHeartBeat(int a, int b, int c, uint16_t d);

#ifdef __cplusplus
}
#endif
#endif
