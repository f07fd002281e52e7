/* Legacy key codes the toolkit's pages and boxes act on, and the key wait
 * they all share. */
#ifndef POSVANE_UI_KEYS_H
#define POSVANE_UI_KEYS_H

#include <stdint.h>

#include "keyboard.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  UI_KEY_BACK = KEYCLEAR,
  UI_KEY_ENTER = KEYENTER,
  UI_KEY_CANCEL = KEYCANCEL,
  UI_KEY_UP = KEYUP,
  UI_KEY_DOWN = KEYDOWN,
  UI_KEY_F7 = 7,   /* "000" on the amount page, letters on the text page */
  UI_KEY_F21 = 21  /* "00" on the amount page */
};

/* Flushes the keypad, then waits up to `timeout_ms` for one of the first
 * `count` keys of `allowed`; other keys are dropped (they do not restart the
 * time-out). 1 with the key in `key`, 0 on time-out. */
uint8_t uiKeyPadGetKey(const uint8_t* allowed, uint8_t count, uint32_t timeout_ms, uint8_t* key);

#ifdef __cplusplus
}
#endif
#endif
