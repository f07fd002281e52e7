// Text page (letters by multi-tap: a digit, then key 7 to cycle through the
// letters of that digit) and the masked password page.
#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "ui_keypad.h"
#include "ui_page.h"

using namespace ui;

namespace {

constexpr KeySet kTextKeys = digitsAnd({UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK, UI_KEY_F7});
constexpr KeySet kPasswordKeys = digitsAnd({UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK});
constexpr size_t kTextShown = 16;  // characters the text line shows (the last ones)

struct TapRow {
  uint8_t count;
  char chars[20];
};
// One row per digit key, in cycle order.
constexpr TapRow kTapRows[10] = {
    {10, ",*#()@/:_0"}, {6, "qzQZ.1"},  {7, "abcABC2"}, {7, "defDEF3"}, {7, "ghiGHI4"},
    {7, "jklJKL5"},     {7, "mnoMNO6"}, {7, "prsPRS7"}, {7, "tuvTUV8"}, {7, "wxyWXY9"},
};

// Appends a typed character to the working copy of `len` characters when it
// has room for it; false when the value is full.
bool appendChar(char* work, size_t len, size_t max, uint8_t key) {
  if (len >= max) return false;
  work[len] = static_cast<char>(key);
  work[len + 1] = '\0';
  return true;
}

// Ends a page: its working copy wiped and the screen cleared.
int closePage(char* work, size_t size, int result) {
  OPENSSL_cleanse(work, size);
  clearScreen();
  return result;
}

void showText(const char* text, bool masked) {
  size_t len = std::strlen(text);
  const char* from = len >= kTextShown ? text + len - kTextShown : text;
  char shown[kTextShown + 1];
  copyText(shown, sizeof shown, from);
  if (masked) {
    size_t n = std::strlen(shown);
    for (size_t i = 0; i + 1 < n; ++i) shown[i] = '*';  // the character being typed stays visible
  }
  clearLine(3);
  // Size 1 would draw the text one pixel high on this screen: the page uses
  // the text size of every other page.
  drawLine(3, shown, kFlagLeft);
  OPENSSL_cleanse(shown, sizeof shown);
}

int textPage(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen, char* text, bool masked) {
  char title[100], prompt[100];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  size_t max = std::min<size_t>(maxLen, UI_TEXT_CAP);
  char work[UI_TEXT_CAP + 1];
  copyText(work, max + 1, text);
  uint8_t row = 0, tap = 1;
  clearScreen();
  drawLine(0, title, kFlagTitle);
  drawLine(2, prompt);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    showText(work, masked);
    uint8_t key = 0;
    if (!pageKey(kTextKeys, kKeyWaitMs, key, result)) break;
    size_t len = std::strlen(work);
    if (isDigitKey(key)) {
      if (!appendChar(work, len, max, key)) continue;
      row = static_cast<uint8_t>(key - '0');
      tap = 1;
    } else if (key == UI_KEY_F7) {
      if (len == 0) continue;  // nothing to replace
      work[len - 1] = kTapRows[row].chars[tap - 1];
      tap = tap >= kTapRows[row].count ? 1 : static_cast<uint8_t>(tap + 1);
    } else if (key == UI_KEY_BACK) {
      if (len == 0) {
        result = UI_PAGE_BACK;
        break;
      }
      work[len - 1] = '\0';
    } else if (key == UI_KEY_ENTER && len >= minLen) {
      copyText(text, max + 1, work);
      result = UI_PAGE_OK;
      break;
    }
  }
  return closePage(work, sizeof work, result);
}

}  // namespace

extern "C" int uiKeyPadGetAlphabetic(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen, char* text) {
  return textPage(titleId, promptId, minLen, maxLen, text, false);
}

extern "C" int uiKeyPadGetAlphabeticMasked(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen,
                                           char* text) {
  return textPage(titleId, promptId, minLen, maxLen, text, true);
}

extern "C" int uiKeyPadGetPassword(const char* title, const char* prompt, const char* extra, uint8_t minLen,
                                   uint8_t maxLen, char* text) {
  size_t max = std::min<size_t>(maxLen, UI_PASSWORD_CAP);
  char work[UI_PASSWORD_CAP + 1];
  copyText(work, max + 1, text);
  clearScreen();
  drawLine(0, title, kFlagTitle);
  drawLine(2, prompt);
  if (extra) drawLine(5, extra);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    char stars[UI_PASSWORD_CAP + 1] = {};
    std::memset(stars, '*', std::strlen(work));
    clearLine(4);
    drawLine(4, stars);
    uint8_t key = 0;
    if (!pageKey(kPasswordKeys, kKeyWaitMs, key, result)) break;
    size_t len = std::strlen(work);
    if (isDigitKey(key)) {
      appendChar(work, len, max, key);
    } else if (key == UI_KEY_BACK) {
      if (len > 0) work[len - 1] = '\0';
    } else if (key == UI_KEY_ENTER && len >= minLen) {
      copyText(text, max + 1, work);
      result = UI_PAGE_OK;
      break;
    }
  }
  return closePage(work, sizeof work, result);
}

extern "C" int uiKeyPadGetPasswordWithId(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen,
                                         char* text) {
  char title[100], prompt[100];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  return uiKeyPadGetPassword(title, prompt, nullptr, minLen, maxLen, text);
}
