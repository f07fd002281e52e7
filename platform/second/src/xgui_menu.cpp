// Menus and message boxes of the second platform's GUI, drawn as text
// lines and run on its message loop.
#include <algorithm>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "xgui.h"

// Created by `xgui_menu_Create` and owned by the caller until `xgui_menu_domodal`, which deletes
// it.
struct XguiMenu {
  std::string title;
  int timeout_ms = 0;
  int current = 0;
  std::vector<std::pair<std::string, int>> items;  // GBK text, id
};

namespace {

// Line `line` spans `line*lineheight` to the next line. Colours are reset to black on white
// afterwards, whatever they were before.
void paint_line(int line, const std::string& gbk, bool highlight) {
  const int lh = xgui_LineHeight();
  const int y = line * lh;
  xgui_FillRect(0, y, xgui_ScreenWidth(), lh, highlight ? XGUI_COLOR_BLUE : XGUI_COLOR_WHITE);
  xgui_SetTextColor(highlight ? XGUI_COLOR_WHITE : XGUI_COLOR_BLACK, highlight ? XGUI_COLOR_BLUE : XGUI_COLOR_WHITE);
  xgui_TextOut(4, y + (lh - xgui_FontHeight()) / 2, gbk.c_str());
  xgui_SetTextColor(XGUI_COLOR_BLACK, XGUI_COLOR_WHITE);
}

void paint_centred(int line, const std::string& gbk) {
  const int lh = xgui_LineHeight();
  int x = std::max(0, (xgui_ScreenWidth() - xgui_TextWidth(gbk.c_str())) / 2);
  xgui_TextOut(x, line * lh + (lh - xgui_FontHeight()) / 2, gbk.c_str());
}

// Lines below the title row, at least 1: 240/40 − 1 gives 5.
int rows_per_page() { return std::max(1, xgui_ScreenHeight() / xgui_LineHeight() - 1); }

void paint_menu(const XguiMenu& m) {
  xgui_ClearScreen();
  paint_centred(0, m.title);
  const int rows = rows_per_page();
  // First item of the page holding `current`: with current 7 and 5 rows, it is 5.
  const int first = m.current / rows * rows;
  for (int i = 0; i < rows && first + i < static_cast<int>(m.items.size()); i++)
    paint_line(i + 1, std::to_string(i + 1) + "." + m.items[static_cast<size_t>(first + i)].first,
               first + i == m.current);
}

}  // namespace

extern "C" {

// A null title becomes empty. A `timeout_ms` of 0 or less means no timeout.
XguiMenu* xgui_menu_Create(const char* title_gbk, int timeout_ms) {
  auto* m = new XguiMenu;
  m->title = title_gbk ? title_gbk : "";
  m->timeout_ms = timeout_ms;
  return m;
}

int xgui_menu_AppendMenu(XguiMenu* menu, const char* text_gbk, int id) {
  if (!menu) return -1;
  menu->items.emplace_back(text_gbk ? text_gbk : "", id);
  return 0;
}

int xgui_menu_SetCurSel(XguiMenu* menu, int index) {
  if (!menu || index < 0 || index >= static_cast<int>(menu->items.size())) return -1;
  menu->current = index;
  return 0;
}

// Returns the chosen item's id. Cancel, an empty menu or a null menu give `XGUI_MENU_CANCEL`, and
// `timeout_ms` with no key gives `XGUI_MENU_TIMEOUT`. Any menu passed in is deleted.
int xgui_menu_domodal(XguiMenu* menu) {
  if (!menu) return XGUI_MENU_CANCEL;
  int result = XGUI_MENU_CANCEL;
  const int n = static_cast<int>(menu->items.size());
  uint64_t start = sim::clock::mono_ms();
  paint_menu(*menu);
  for (bool done = n == 0; !done;) {
    if (menu->timeout_ms > 0 && sim::clock::mono_ms() - start >= static_cast<uint64_t>(menu->timeout_ms)) {
      result = XGUI_MENU_TIMEOUT;
      break;
    }
    XguiMsg msg{};
    if (!xgui_GetMessageWithTime(&msg, 100) || msg.message != XGUI_MSG_KEY) continue;
    // Every key restarts the timeout.
    start = sim::clock::mono_ms();
    const int rows = rows_per_page();
    const int key = msg.wparam;
    if (key >= '1' && key <= '9') {
      // Digits pick within the shown page: current 7, 5 rows and key '2' pick item 6. Digits past
      // the page or the list are ignored.
      int pick = menu->current / rows * rows + (key - '1');
      if (key - '1' < rows && pick < n) {
        result = menu->items[static_cast<size_t>(pick)].second;
        done = true;
      }
    } else if (key == XGUI_KEY_ENTER) {
      result = menu->items[static_cast<size_t>(menu->current)].second;
      done = true;
    } else if (key == XGUI_KEY_CANCEL) {
      done = true;
    } else if (key == XGUI_KEY_UP || key == XGUI_KEY_DOWN) {
      // Wraps around: adding n−1 modulo n moves up, so up from item 0 goes to the last item.
      menu->current = (menu->current + (key == XGUI_KEY_UP ? n - 1 : 1)) % n;
      paint_menu(*menu);
    }
  }
  delete menu;
  return result;
}

// Returns 1 on Enter, 0 on Cancel, and -2 once `timeout_ms` passes. Other keys neither answer nor
// restart the timer, and a timeout of 0 or less waits forever.
int xgui_MessageBox(const char* title_gbk, const char* text_gbk, const char* button_gbk, int timeout_ms) {
  xgui_ClearScreen();
  paint_centred(1, title_gbk ? title_gbk : "");
  paint_centred(2, text_gbk ? text_gbk : "");
  if (button_gbk) paint_centred(4, button_gbk);
  const uint64_t start = sim::clock::mono_ms();
  for (;;) {
    if (timeout_ms > 0 && sim::clock::mono_ms() - start >= static_cast<uint64_t>(timeout_ms)) return -2;
    XguiMsg msg{};
    if (!xgui_GetMessageWithTime(&msg, 100) || msg.message != XGUI_MSG_KEY) continue;
    if (msg.wparam == XGUI_KEY_ENTER) return 1;
    if (msg.wparam == XGUI_KEY_CANCEL) return 0;
  }
}

}  // extern "C"
