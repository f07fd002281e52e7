// Keys taken on the idle screen: the version, information and about pages,
// the terminal main menu, whose chosen row goes to the menu dispatcher, and
// the terminal change behind the supervisor password.
#include "app.h"
#include "keyboard.h"
#include "management.h"
#include "ui_menu.h"

namespace {

void terminalMainMenu() {
  MenuEventId id = 0;
  if (menuShowTerminalMainMenu(&id) == UI_MENU_CHOSEN) handelMenueEvent(id);
}

void terminalChange() {
  if (peCheckSupervisorPassword(1) == 1) zarvChangeTerminal(0);
}

struct KeyAction {
  uint8_t key;
  void (*run)();
};

constexpr KeyAction kKeyActions[] = {
    {KEYCLEAR, [] { displayVersion(); }},
    {KEYENTER, [] { displayInfo(); }},
    {KEYMENU, terminalMainMenu},
    {KEYHOME, terminalMainMenu},
    {KEYCANCEL, [] { torvAboutInfo(); }},
    {'6', terminalChange},
};

}  // namespace

extern "C" int processKeypadEvent(uint8_t key) {
  if (key < 8 || key > 57) return 0;
  for (const KeyAction& a : kKeyActions)
    if (a.key == key) {
      a.run();
      break;
    }
  return 0;
}
