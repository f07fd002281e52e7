// The text-menu engine: pages of 4 or 6 numbered rows, a highlight moved by
// up and down (wrapping), a row's digit on the current page, Enter, Esc,
// Back and a 30-second idle time-out.
#include <cstdio>

#include "cfg_records.h"
#include "strhelp.h"
#include "ui_menu.h"
#include "ui_page.h"

using namespace ui;

namespace {

constexpr uint8_t kIconUp = 7;
constexpr uint8_t kIconDown = 8;
constexpr uint32_t kPollSleepMs = 5;

void drawPage(const char* title, const MenuRow* rows, int count, int perPage, int page, int highlight) {
  int pages = (count + perPage - 1) / perPage;
  clearScreen();
  ScrSetIcon(kIconDown, page + 1 < pages ? 1 : 0);
  ScrSetIcon(kIconUp, page > 0 ? 1 : 0);
  drawLine(0, title, kFlagCentre);
  for (int n = 0; n < perPage; ++n) {
    int r = page * perPage + n;
    if (r >= count) break;
    char text[UI_MENU_TITLE_SIZE + 16];
    std::snprintf(text, sizeof text, "%d.%.*s", n + 1, UI_MENU_TITLE_SIZE - 1, rows[r].title);
    strTrimSpace(text);
    drawLine(static_cast<uint16_t>(1 + n), text, r == highlight ? kFlagReverse | kFlagRight : kFlagRight);
  }
}

}  // namespace

extern "C" uint8_t menuShowMenu(const char* title, uint8_t count, const MenuRow* rows, MenuEventId* outId) {
  // A menu without rows has nothing to choose: leave as with Esc.
  if (count == 0 || !rows) return UI_MENU_ESC;
  const int perPage = sGVar.byMenuLayout ? 4 : 6;
  int highlight = 0;
  clearScreen();
  unsigned int lastKey = GetTimerCount();
  bool redraw = true;
  uint8_t result = UI_MENU_TIMEOUT;
  for (;;) {
    int page = highlight / perPage;
    if (redraw) {
      drawPage(title ? title : "", rows, count, perPage, page, highlight);
      redraw = false;
    }
    if (GetTimerCount() - lastKey >= UI_MENU_IDLE_MS) break;
    if (!dmgKeypad_KeyPressed()) {
      dmgBasic_DelayMs(kPollSleepMs);
      continue;
    }
    uint8_t key = dmgKeypad_GetKey();
    lastKey = GetTimerCount();
    if (key == UI_KEY_ENTER) {
      if (outId) *outId = rows[highlight].id;
      result = UI_MENU_CHOSEN;
      break;
    }
    if (key == UI_KEY_CANCEL) {
      result = UI_MENU_ESC;
      break;
    }
    if (key == UI_KEY_BACK) {
      result = UI_MENU_BACK;
      break;
    }
    if (key == UI_KEY_UP) {
      highlight = highlight == 0 ? count - 1 : highlight - 1;
      redraw = true;
    } else if (key == UI_KEY_DOWN) {
      highlight = highlight + 1 >= count ? 0 : highlight + 1;
      redraw = true;
    } else if (key >= '1' && key <= '9') {
      // Only a row shown on this page can be picked by its number.
      int n = key - '1';
      int r = page * perPage + n;
      if (n < perPage && r < count) {
        if (outId) *outId = rows[r].id;
        result = UI_MENU_CHOSEN;
        break;
      }
    }
  }
  ScrSetIcon(kIconUp, 0);
  ScrSetIcon(kIconDown, 0);
  return result;
}
