/* The calls of the user interface toolkit that the device API makes: a
 * message box by id and the masked text entry page (for the Wi-Fi key). The
 * toolkit, which lies above the device API, defines them; a program that
 * links the device API without the toolkit fails to link. */
#ifndef POSVANE_DMG_UI_HOOKS_H
#define POSVANE_DMG_UI_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Shows the message box `id`; wait mode 0 returns at once. Results: 0 Enter,
 * 1 time-out (or no wait), 2 Esc, 3 Back. */
int uiDisplayShowMessageWithID(int32_t id, uint8_t mode, uint32_t timeout_ms);
/* Text page showing '*' for every character but the one being typed: title
 * and prompt ids, length limits, in/out text. Results: 0 accepted, 1
 * time-out, 2 cancel, 3 back. */
int uiKeyPadGetAlphabeticMasked(int32_t title_id, int32_t prompt_id, uint8_t min_len, uint8_t max_len, char* text);

#ifdef __cplusplus
}
#endif
#endif
