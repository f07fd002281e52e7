/* Keyboard of the MID layer: the GUI library's key queue (Linux input key
 * codes) turned into the legacy one-byte key codes through KEYRetTable, the
 * key tone and the key backlight. */
#ifndef POSVANE_MID_KEYBOARD_H
#define POSVANE_MID_KEYBOARD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Legacy key codes that are not digits. */
#define KEYF1 1
#define KEYF2 2
#define KEYUP 5
#define KEYDOWN 6
#define KEYFN 7
#define KEYCLEAR 8
#define KEYENTER 13
#define KEYMENU 20
#define KEYHOME 21
#define KEYCANCEL 27
#define KEY_NONE 0    /* a key that has no legacy code */
#define KEY_ERROR 255 /* the key could not be read */

#define KEY_TABLE_SIZE 20
/* {platform key code, legacy key code}. */
extern const unsigned char KEYRetTable[KEY_TABLE_SIZE][2];

/* Legacy code of a platform key: 0 when it has none. */
unsigned char KeyMapPlatform(int platform_code);
/* 0 when a key waits (it stays in the queue), else 255. */
unsigned char kbhit(void);
void kbflush(void);
/* Waits for a key; its legacy code, 255 on a read error. */
unsigned char getkey(void);
/* Key tone on (non-zero) or off: the close's result, or the failed open's. */
int kbmute(unsigned char flag);
void kblight(unsigned char mode);

#ifdef __cplusplus
}
#endif
#endif
