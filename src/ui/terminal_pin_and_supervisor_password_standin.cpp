// Stand-ins for the terminal PIN and supervisor password checks of the
// application shell, which replaces them: they ask on the password page and
// refuse every entry, so the guarded menus stay closed until the real checks
// (with their stored PINs, attempt counts and locks) are linked.
#include "ui_keypad.h"
#include "ui_menu.h"
#include "ui_page.h"

namespace {
constexpr int32_t kTitleTerminalPin = 32;
constexpr int32_t kTitleSupervisor = 45;
constexpr int32_t kPromptPin = 33;

int askAndRefuse(int32_t titleId, uint8_t digits) {
  char entry[UI_PASSWORD_CAP + 1] = {};
  uiKeyPadGetPasswordWithId(titleId, kPromptPin, digits, digits, entry);
  ui::wipe(entry, sizeof entry);
  return 0;
}
}  // namespace

extern "C" __attribute__((weak)) int checkTerminalPin(void) { return askAndRefuse(kTitleTerminalPin, 4); }

extern "C" __attribute__((weak)) int peCheckSupervisorPassword(uint8_t kind) {
  return askAndRefuse(kTitleSupervisor, kind == 0 ? 5 : 4);
}
