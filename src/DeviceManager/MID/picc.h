/* Legacy contactless and Mifare calls. Results are unsigned legacy codes
 * (convert_return_code); argument errors give 1. */
#ifndef POSVANE_MID_PICC_H
#define POSVANE_MID_PICC_H

#include <stdint.h>

#include "ICcard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Legacy parameter record: bytes 0-4 driver version, 5-14 driver date, then
 * flag/value pairs at fixed offsets (a flag of 1 marks a valid value). */
typedef struct {
  uint8_t raw[50];
} PiccPara;

/* Size the other-data output of PiccDetect must have: a length byte and up
 * to 255 bytes. */
#define PICC_OTHER_SIZE 256
/* Size of the serial-number output: a length byte and up to 10 bytes. */
#define PICC_SERIAL_SIZE 11

uint8_t convert_return_code(int platform_result);
int PiccOpen(void);
int PiccSetup(uint8_t mode, PiccPara* para);
int PiccDetect(uint8_t mode, uint8_t* card_type, uint8_t* serial, uint8_t* cid, uint8_t* other);
int PiccIsoCommand(uint8_t cid, const IccApduSend* send, IccApduResp* resp);
int PiccRemove(uint8_t mode, uint8_t cid);
int PiccClose(void);
int M1Authority(uint8_t type, uint8_t block, const uint8_t* pwd, const uint8_t* serial);
int M1ReadBlock(uint8_t block, uint8_t* data);
int M1WriteBlock(uint8_t block, const uint8_t* data);
int M1Operate(uint8_t op, uint8_t block, uint8_t* value, uint8_t update_block);
void PiccLight(uint8_t a, uint8_t b);
int PiccInitFelica(uint8_t rate, uint8_t polarity);
int PiccCmdExchange(uint32_t len, const uint8_t* in, uint32_t* out_len, uint8_t* out);

#ifdef __cplusplus
}
#endif
#endif
