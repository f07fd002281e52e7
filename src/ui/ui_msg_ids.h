/* The catalogue's ids by name, made from the entries of
 * ui_msg_catalogue.def.in: UI_LABEL_name for the label table
 * (uiMsgGetMessage, page titles and prompts, receipt labels) and UI_BOX_name
 * for the message-box table (uiDisplayShowMessageWithID, uiMsgGetMsg_2). The
 * two tables share the id space, so a label and a box may have one number. */
#ifndef POSVANE_UI_MSG_IDS_H
#define POSVANE_UI_MSG_IDS_H

typedef enum {
#define UI_LABEL(id, name, text) UI_LABEL_##name = id,
#define UI_LABEL2(id, name, text, shortText) UI_LABEL_##name = id,
#define UI_LABEL_NONE(id, name) UI_LABEL_##name = id,
#define UI_BOX(id, name, title, l1, l2, l3)
#define UI_NO
#include "ui_msg_catalogue.def"
#undef UI_LABEL
#undef UI_LABEL2
#undef UI_LABEL_NONE
#undef UI_BOX
#undef UI_NO
} UiLabelId;

typedef enum {
#define UI_LABEL(id, name, text)
#define UI_LABEL2(id, name, text, shortText)
#define UI_LABEL_NONE(id, name)
#define UI_BOX(id, name, title, l1, l2, l3) UI_BOX_##name = id,
#define UI_NO
#include "ui_msg_catalogue.def"
#undef UI_LABEL
#undef UI_LABEL2
#undef UI_LABEL_NONE
#undef UI_BOX
#undef UI_NO
} UiBoxId;

#endif
