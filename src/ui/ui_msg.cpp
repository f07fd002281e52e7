// Label lookups and message boxes over the catalogue.
#include "ui_msg.h"

#include <cstring>

#include "strhelp.h"
#include "ui_device.h"
#include "ui_keys.h"
#include "ui_msg_catalogue.h"

namespace {

constexpr uint8_t kBoxTextSize = 23;
constexpr uint16_t kFlagsTitle = 0x14;  // reverse video, centred
constexpr uint16_t kFlagsLine = 0x04;   // centred

// Keys each wait mode accepts, and what each key answers.
struct WaitKeys {
  uint8_t keys[3];
  uint8_t count;
};
// Indexed by wait mode 0 to 4; a mode with no keys returns without waiting, and
// uiDisplayShowMessage checks mode > 4 before indexing.
constexpr WaitKeys kWaitKeys[] = {
    {{}, 0},                                          // 0
    {{}, 0},                                          // 1: no caller, no wait
    {{UI_KEY_ENTER}, 1},                              // 2
    {{UI_KEY_ENTER, UI_KEY_CANCEL}, 2},               // 3
    {{UI_KEY_ENTER, UI_KEY_CANCEL, UI_KEY_BACK}, 3},  // 4
};

// Any key other than these three maps to time-out.
int resultOfKey(uint8_t key) {
  switch (key) {
    case UI_KEY_ENTER: return UI_MSG_ENTER;
    case UI_KEY_CANCEL: return UI_MSG_ESC;
    case UI_KEY_BACK: return UI_MSG_BACK;
    default: return UI_MSG_TIMEOUT;
  }
}

// Keeps at most 499 characters of src and terminates, filling one MsgRecord field.
void copyField(char* dst, const char* src) {
  std::strncpy(dst, src, UI_MSG_FIELD_SIZE - 1);
  dst[UI_MSG_FIELD_SIZE - 1] = '\0';
}

}  // namespace

extern "C" uint8_t uiMsgGetMessage(UiMsgId id, uint8_t, char* out) {
  if (!out) return 1;
  const UiLabelRow* row = uiCatalogueFindLabel(id);
  if (row && row->text) {
    // The no-printer text differs from the normal one only for entries built with UI_LABEL2; the
    // others hold the same text twice.
    const char* text = dmgBasic_NotSupportPrinter() == 1 ? row->textNoPrinter : row->text;
    std::strncpy(out, text, UI_LABEL_SIZE - 1);
    out[UI_LABEL_SIZE - 1] = '\0';
  }
  // Trimming runs even for an unknown id, on whatever out already held.
  strTrimSpace(out);
  return row ? 0 : 1;
}

extern "C" void uiMsgGetMsg_2(UiMsgId id, MsgRecord* rec) {
  const UiBoxRow* row = uiCatalogueFindBox(id);
  if (!rec || !row) return;
  // The fifth field, extra, is never filled from the catalogue.
  char* fields[4] = {rec->title, rec->line1, rec->line2, rec->line3};
  for (int i = 0; i < 4; ++i)
    if (row->field[i]) copyField(fields[i], row->field[i]);
}

extern "C" int uiDisplayShowMessage(const MsgRecord* rec, uint8_t mode, uint32_t timeout_ms) {
  dmgDisp_ClearScreen(255);
  if (rec) {
    if (rec->title[0]) dmgDisp_DisplayTextAtLine(0, 0, rec->title, kFlagsTitle, 0, kBoxTextSize);
    const char* lines[3] = {rec->line1, rec->line2, rec->line3};
    for (uint16_t i = 0; i < 3; ++i) dmgDisp_DisplayTextAtLine(2 + i, 0, lines[i], kFlagsLine, 0, kBoxTextSize);
  }
  // Modes 0, 1 and anything above 4 return UI_MSG_TIMEOUT at once, leaving the box drawn.
  if (mode > 4 || kWaitKeys[mode].count == 0) return UI_MSG_TIMEOUT;
  uint8_t key = 0;
  if (!uiKeyPadGetKey(kWaitKeys[mode].keys, kWaitKeys[mode].count, timeout_ms, &key)) return UI_MSG_TIMEOUT;
  return resultOfKey(key);
}

extern "C" int uiDisplayShowMessageWithID(int32_t id, uint8_t mode, uint32_t timeout_ms) {
  MsgRecord rec;
  // Zeroed first, so fields the entry leaves alone, and every field for an id without an entry,
  // draw as empty lines.
  std::memset(&rec, 0, sizeof rec);
  uiMsgGetMsg_2(id, &rec);
  return uiDisplayShowMessage(&rec, mode, timeout_ms);
}
