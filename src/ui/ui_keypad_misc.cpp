// The PIN information screen, the key-to-digit map and the hooks of other
// platform variants (no behaviour here).
#include <cstdio>

#include "ui_keypad.h"
#include "ui_page.h"

using namespace ui;

namespace {
constexpr const char* kBalanceFee = "1440";
}

extern "C" void uiShowPinMsg(const char* title, const char* second, const char* third, uint8_t mode) {
  char text[32];
  clearScreen();
  drawLine(0, title, kFlagTitle);
  if (mode == 1) {
    pageText(UI_LABEL_BALANCE_FEE, text);  // balance-inquiry fee
    drawLine(1, text);
    char rial[32], fee[80];
    pageText(UI_LABEL_RIALS, rial);
    std::snprintf(fee, sizeof fee, "%s %s", kBalanceFee, rial);
    drawLine(2, fee);
  } else {
    pageText(UI_LABEL_ENTER_YOUR_PASSWORD, text);  // enter your PIN
    drawLine(1, text);
  }
  drawLine(2, second);
  drawLine(3, third);
  pageText(UI_LABEL_BY_CUSTOMER_ONLY, text);  // to be entered by the customer
  drawLine(4, text);
}

// The characters '0' to '9' give 0 to 9. Every other key code gives 0, the same as '0'.
extern "C" uint8_t mapkey(uint16_t key) { return key >= '0' && key <= '9' ? static_cast<uint8_t>(key - '0') : 0; }

extern "C" void torvKeyPressProc(int, int, int) {}
// Each of these wrappers forwards to a hook with an empty body. The amount hook returns its fourth
// argument, and the PIN hook returns 0.
extern "C" void keyPressProc(int a, int b, int c) { torvKeyPressProc(a, b, c); }
extern "C" int uiKeyTorvPadInputamountPage(int, int, int, int d) { return d; }
extern "C" int uiKeyPadInputamountPage(int a, int b, int c, int d) { return uiKeyTorvPadInputamountPage(a, b, c, d); }
extern "C" int uiKeyPadTorvInputPinPage(int, int, uint8_t, int, int, int) { return 0; }
extern "C" int uiKeyPadInputPinPage(int a, int b, int c, int d, int e, int f) {
  return uiKeyPadTorvInputPinPage(a, b, static_cast<uint8_t>(c), d, e, f);
}
