// List pages: one row at a time on lines 4 and 5, up and down wrap around.
#include <cstring>

#include "strhelp.h"
#include "ui_keypad.h"
#include "ui_page.h"

using namespace ui;

namespace {

// The five keys the list waits for. UP and DOWN move the shown row; ENTER, BACK and CANCEL end the
// list. uiKeyPadGetKey drops any other key without ending its wait.
constexpr uint8_t kKeys[] = {UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK, UI_KEY_UP, UI_KEY_DOWN};
constexpr size_t kRowChars = 16;
// Value written into row->value before the list runs in uiKeyPadGetSelectListItem; only Enter
// replaces it.
constexpr uint16_t kNoValue = 65535;

// A piece of a row text, blanks trimmed, cut to 16 characters.
void showPiece(uint16_t line, const char* from) {
  char piece[sizeof(ListItem::text)];
  copyText(piece, sizeof piece, from);
  // Blanks are trimmed before the cut, so leading blanks do not use up any of the 16 shown
  // characters.
  strTrimSpace(piece);
  piece[kRowChars] = '\0';
  clearLine(line);
  drawLine(line, piece);
}

void showRow(const ListItem& row) {
  // A row text may fill its field without a NUL: the pieces come from a
  // terminated copy, never from past the field.
  char text[sizeof row.text + 1];
  copyText(text, sizeof text, row.text);
  showPiece(4, text);
  clearLine(5);
  if (std::strlen(text) > kRowChars) showPiece(5, text + kRowChars);
}

enum class End { Enter, Back, Cancel, Timeout };

// Runs the list from `start`; `current` is the row when it ends.
End runList(const char* title, const char* prompt, const ListItem* rows, uint16_t count, uint16_t start,
            uint16_t* current) {
  uint16_t i = start;
  clearScreen();
  drawLine(0, title, kFlagTitle);
  drawLine(2, prompt);
  // Stays Timeout when no allowed key arrives within kKeyWaitMs; the row shown at that moment is
  // still reported through `current`.
  End end = End::Timeout;
  for (;;) {
    showRow(rows[i]);
    uint8_t key = 0;
    if (!uiKeyPadGetKey(kKeys, sizeof kKeys, kKeyWaitMs, &key)) break;
    if (key == UI_KEY_UP) {
      // UP from the first row wraps to the last: with count 5, row 0 goes to row 4.
      i = i == 0 ? static_cast<uint16_t>(count - 1) : static_cast<uint16_t>(i - 1);
    } else if (key == UI_KEY_DOWN) {
      // DOWN from the last row wraps to the first: with count 5, row 4 goes to row 0. i + 1 is
      // computed as int, so it cannot wrap the uint16_t.
      i = i + 1 >= count ? 0 : static_cast<uint16_t>(i + 1);
    } else {
      // Only ENTER, BACK or CANCEL can reach this branch, because the wait returns no other key.
      end = key == UI_KEY_ENTER ? End::Enter : key == UI_KEY_BACK ? End::Back : End::Cancel;
      break;
    }
  }
  *current = i;
  clearScreen();
  return end;
}

}  // namespace

extern "C" int uiKeyPadSelectListItem(int32_t titleId, int32_t promptId, const ListItem* rows, uint16_t count,
                                      uint16_t* value) {
  char title[32], prompt[32];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  // A missing text id, an empty list or a null rows pointer ends as Cancel before anything is
  // drawn, and *value is left unchanged.
  if (count == 0 || !rows) return UI_PAGE_CANCEL;
  uint16_t start = 0;
  // The list opens on the first row whose value equals *value. With duplicate values the first one
  // wins, and with no match it opens on row 0.
  for (uint16_t i = 0; i < count; ++i)
    if (rows[i].value == *value) {
      start = i;
      break;
    }
  uint16_t cur = 0;
  switch (runList(title, prompt, rows, count, start, &cur)) {
    case End::Enter: *value = rows[cur].value; return UI_PAGE_OK;
    // Back also hands out the value of the row shown. Cancel and Timeout leave *value as it was.
    case End::Back: *value = rows[cur].value; return UI_PAGE_BACK;
    case End::Cancel: return UI_PAGE_CANCEL;
    default: return UI_PAGE_TIMEOUT;
  }
}

extern "C" int uiKeyPadGetSelectListItem(int32_t titleId, int32_t promptId, const ListItem* rows, uint16_t count,
                                         ListItem* row) {
  char title[32], prompt[32];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  if (count == 0 || !rows) return UI_PAGE_CANCEL;
  // On Back, Cancel and Timeout the caller gets 65535 here; only Enter writes a real value.
  row->value = kNoValue;
  uint16_t start = 0;
  for (uint16_t i = 0; i < count; ++i)
    if (strncmp(rows[i].text, row->text, sizeof row->text) == 0) {
      start = i;
      break;
    }
  uint16_t cur = 0;
  switch (runList(title, prompt, rows, count, start, &cur)) {
    case End::Enter:
      copyText(row->text, sizeof row->text, rows[cur].text);
      row->value = rows[cur].value;
      return UI_PAGE_OK;
    case End::Back:
      // Back copies the shown row's text but leaves value at kNoValue.
      copyText(row->text, sizeof row->text, rows[cur].text);
      return UI_PAGE_BACK;
    // Cancel returns -1 here. row keeps the text it came with and value 65535.
    case End::Cancel: return -1;
    default: return UI_PAGE_TIMEOUT;
  }
}
