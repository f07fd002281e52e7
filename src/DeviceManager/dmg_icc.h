/* Contact chip card of the device API: a complete legacy wrapper kept for
 * the layer's users (the application itself reads cards elsewhere). */
#ifndef POSVANE_DMG_ICC_H
#define POSVANE_DMG_ICC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_CARD_PRESENT 1
#define DMG_CARD_ABSENT 2
#define DMG_CARD_SAM_SLOT 0

/* The application's command and response record. */
typedef struct {
  uint8_t header[4];   /* CLA INS P1 P2 */
  uint16_t lc;
  uint8_t data[512];
  uint16_t le;
  uint16_t resp_len;   /* filled on 90 00 */
  uint8_t sw1, sw2;
  uint8_t resp[512];
} DmgApdu;

/* The slot chosen by dmgICCInitSmartCard: 0x80 plus the slot number. */
extern uint8_t g_bySamSlot;

/* Powers the card in `slot` (0-15): the answer to reset into `atr` (at most
 * 128 bytes) and its length into *atr_len; IccInit's result. */
uint8_t dmgICCInitSmartCard(uint8_t slot, uint8_t* atr_len, uint8_t* atr);
int dmgICCDetect(void);
int dmgICCCommand(const void* command, void* response);
int dmgICCSendCommand(DmgApdu* apdu);
int dmgICCTorvSendCommand(DmgApdu* apdu);
int dmgGetSmartCardStatus(void);
int dmgICCGetSmartCardStatus(void);
int dmgICCWaitForSmartCardInsertion(uint8_t allow_cancel);
int dmgICCTorvWaitForSmartCardInsertion(uint8_t allow_cancel);
int dmgICCWaitForSmartCardRemoval(void);
int dmgIccOpen(void);
int dmgIccClose(void);

#ifdef __cplusplus
}
#endif
#endif
