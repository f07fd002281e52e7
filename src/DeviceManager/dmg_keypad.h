/* Keypad and magnetic-stripe reader of the device API. Keys are the MID key
 * codes ('0'-'9', 13 Enter, 27 Esc, 8 Back, ...). */
#ifndef POSVANE_DMG_KEYPAD_H
#define POSVANE_DMG_KEYPAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_WAIT_FOREVER 0xFFFFFFFu  /* time-out of a wait without end */
#define DMG_KEY_POLL_MS 100

/* 1 when a key waits, else 0. */
int dmgKeypad_KeyPressed(void);
/* Waits for the next key and returns its code. */
uint8_t dmgKeypad_GetKey(void);
uint8_t dmgKeypad_TorvGetKey(void);
void dmgKeypad_Flush(void);
/* Drops waiting keys, then waits up to `timeout_ms` (polled every 100 ms):
 * 1 with the key stored (when `key` is given), 0 on time-out. */
int dmgKeypad_WaitForKey(uint32_t timeout_ms, uint8_t* key);
int dmgKeypad_TorvWaitForKey(uint32_t timeout_ms, uint8_t* key);
void dmgKeypad_SoundOff(void);
void dmgKeypad_SoundOn(void);

int dmgMag_MagTek_Open(void);
int dmgMag_MagTek_Close(void);
int dmgMag_MagTek_Flush(void);
int dmgMag_Card_Detect(void);

#ifdef __cplusplus
}
#endif
#endif
