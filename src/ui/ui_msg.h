/* Message catalogue and message boxes. Every text the user sees is addressed
 * by an id: the label table gives one-line texts (uiMsgGetMessage, receipt
 * labels), the message-box table a title and up to three lines
 * (uiDisplayShowMessageWithID). Texts are Windows-1256. */
#ifndef POSVANE_UI_MSG_H
#define POSVANE_UI_MSG_H

#include <stdint.h>

#include "ui_msg_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t UiMsgId;

enum { UI_MSG_FIELD_SIZE = 500, UI_LABEL_SIZE = 31 };

/* A message box: title (screen row 0), lines 1 to 3 (rows 2 to 4) and a
 * fifth field that is not drawn. */
typedef struct {
  char title[UI_MSG_FIELD_SIZE];
  char line1[UI_MSG_FIELD_SIZE];
  char line2[UI_MSG_FIELD_SIZE];
  char line3[UI_MSG_FIELD_SIZE];
  char extra[UI_MSG_FIELD_SIZE];
} MsgRecord;

/* How a box waits: 0 (and above 4) not at all, result 1; 2 Enter; 3 Enter
 * or Esc; 4 Enter, Esc or Back. Results 0 Enter, 1 time-out, 2 Esc, 3 Back. */
typedef uint8_t MsgWaitMode;
enum { UI_WAIT_NONE = 0, UI_WAIT_ENTER = 2, UI_WAIT_ENTER_ESC = 3, UI_WAIT_ENTER_ESC_BACK = 4 };
enum { UI_MSG_ENTER = 0, UI_MSG_TIMEOUT = 1, UI_MSG_ESC = 2, UI_MSG_BACK = 3 };

/* Copies the label text of `id` into `out` (31 bytes) and trims blanks at
 * both ends. 0 when the id is in the label table (an id without text leaves
 * `out` as it was), 1 for any other id. `unused` has no effect. Labels 20,
 * 505, 525, 526 and 581 are shorter on a terminal without a printer. */
uint8_t uiMsgGetMessage(UiMsgId id, uint8_t unused, char* out);
/* Fills the fields of `rec` that the message-box entry of `id` names; other
 * fields, and the whole record for an id without an entry, stay as they were. */
void uiMsgGetMsg_2(UiMsgId id, MsgRecord* rec);
/* Draws the box (screen cleared, title centred in reverse video, lines
 * centred) and waits as `mode` says. The box stays on the screen. */
int uiDisplayShowMessage(const MsgRecord* rec, uint8_t mode, uint32_t timeout_ms);
/* The box of `id` from the message-box table (an empty screen for an id
 * without an entry), shown with uiDisplayShowMessage. */
int uiDisplayShowMessageWithID(int32_t id, uint8_t mode, uint32_t timeout_ms);

#ifdef __cplusplus
}
#endif
#endif
