/* Legacy contact-card calls. Slot byte: bits 0-2 the channel (0, 2, 3, 4, 5
 * accepted), bits 3-7 card options. Results are unsigned legacy codes. */
#ifndef POSVANE_MID_ICCARD_H
#define POSVANE_MID_ICCARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint8_t Command[4]; /* CLA INS P1 P2 */
  uint16_t Lc;
  uint8_t DataIn[512];
  uint16_t Le;
} IccApduSend;

typedef struct {
  uint16_t LenOut;
  uint8_t DataOut[512];
  uint8_t SWA;
  uint8_t SWB;
} IccApduResp;

extern int32_t iAutorespFlag;

int getICCErrorNO(int platform_result);
int IccInit(uint8_t slot, uint8_t* atr);
int IccClose(uint8_t slot);
int IccAutoResp(uint8_t slot, uint8_t flag);
int IccIsoCommand(uint8_t slot, const IccApduSend* send, IccApduResp* resp);
int IccDetect(uint8_t slot);

#ifdef __cplusplus
}
namespace mid {
/* Card options of a slot byte as the platform's option byte. */
uint8_t icc_option_byte(uint8_t slot);
}
#endif
#endif
