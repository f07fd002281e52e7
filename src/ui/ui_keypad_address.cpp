// IPv4 address page: the fixed form "ddd.ddd.ddd.ddd" typed over the mask
// "---.---.---.---", the dots stepped over automatically.
#include <cstring>

#include "ui_keypad.h"
#include "ui_page.h"

using namespace ui;

namespace {

constexpr KeySet kKeys = digitsAnd({UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK});
constexpr char kMask[] = "---.---.---.---";
static_assert(sizeof kMask == UI_IP_LEN + 1, "address form");

bool isDotPosition(size_t i) { return i == 3 || i == 7 || i == 11; }

// True for a complete address in the fixed form.
bool isFixedForm(const char* s) {
  if (std::strlen(s) != UI_IP_LEN) return false;
  for (size_t i = 0; i < UI_IP_LEN; ++i)
    if (isDotPosition(i) ? s[i] != '.' : (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

bool octetsInRange(const char* s) {
  for (size_t part = 0; part < 4; ++part) {
    const char* p = s + part * 4;
    int v = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    if (v > 255) return false;
  }
  return true;
}

}  // namespace

extern "C" int uiKeyPadGetIp(int32_t titleId, int32_t promptId, char* address) {
  char title[100], prompt[100];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  char work[UI_IP_LEN + 1];
  size_t len;
  // A caller's text that is not a complete address in the fixed form starts
  // from the empty mask, so the editing below always stays inside it.
  if (address && isFixedForm(address)) {
    std::memcpy(work, address, sizeof work);
    len = UI_IP_LEN;
  } else {
    std::memcpy(work, kMask, sizeof work);
    len = 0;
  }
  char shown[UI_IP_LEN + 1];
  std::memcpy(shown, work, sizeof shown);
  clearScreen();
  drawLine(0, title, kFlagTitle);
  drawLine(2, prompt);
  drawLine(4, shown);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    if (std::memcmp(work, shown, sizeof shown) != 0) {
      dmgBasic_Beep(6, 5);
      std::memcpy(shown, work, sizeof shown);
      clearLine(4);
      drawLine(4, shown);
    }
    uint8_t key = 0;
    if (!pageKey(kKeys, kKeyWaitMs, key, result)) break;
    if (isDigitKey(key)) {
      if (len >= UI_IP_LEN) continue;
      if (isDotPosition(len)) work[len++] = '.';
      work[len++] = static_cast<char>(key);
    } else if (key == UI_KEY_BACK) {
      if (len == 0) {
        result = UI_PAGE_BACK;
        break;
      }
      work[--len] = '-';
      if (len == 4 || len == 8 || len == 12) --len;  // step back over the dot
    } else if (key == UI_KEY_ENTER) {
      if (len == UI_IP_LEN && octetsInRange(work)) {
        std::memcpy(address, work, sizeof work);
        result = UI_PAGE_OK;
        break;
      }
    }
  }
  clearScreen();
  return result;
}
