// The digit pages: numeric (with the leading-zero rule), amount in rials and
// the number page whose value may run on to a second line.
#include <algorithm>
#include <cstring>

#include "formatting.h"
#include "ui_keypad.h"
#include "ui_page.h"

using namespace ui;

namespace {

constexpr KeySet kDigitKeys = digitsAnd({UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK});
constexpr KeySet kAmountKeys = digitsAnd({UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK, UI_KEY_F7, UI_KEY_F21});
// Ten digit keys plus five command keys make 15.
static_assert(kAmountKeys.count == 15, "amount page keys");
// The amount page uses this fixed 30 s for both its page timer and each key wait; it takes no
// time-out from its caller.
constexpr uint32_t kAmountTimeoutMs = 30000;
constexpr size_t kNumberLineChars = 19;  // a longer value continues on line 6

// Working copy of a digit page: a fixed buffer and a length limit.
template <size_t Cap>
struct Digits {
  char text[Cap + 1] = {};
  size_t max = 0;
  size_t len() const { return std::strlen(text); }
  void load(const char* src, bool dropLeadingZeros, uint8_t maxLen) {
    // max is clamped to Cap. A maxLen of 0 gives a page that accepts no digit but may still accept
    // an empty value.
    max = std::min<size_t>(maxLen, Cap);
    if (src && dropLeadingZeros)
      while (*src == '0') ++src;
    copyText(text, max + 1, src);
  }
  bool append(const char* s) {
    size_t n = std::strlen(s), l = len();
    // Appending is all or nothing. With max 6 and "12345", appending "000" fails and the value
    // stays "12345".
    if (l + n > max) return false;
    std::memcpy(text + l, s, n + 1);
    return true;
  }
  bool appendKey(uint8_t key) {
    // The key code is used as the character itself, so digit keys must be their ASCII digits.
    const char d[2] = {static_cast<char>(key), '\0'};
    return append(d);
  }
  // Hands the value to the caller's buffer (max + 1 bytes): the page's result.
  int accept(char* dst) const {
    copyText(dst, max + 1, text);
    return UI_PAGE_OK;
  }
  bool backspace() {
    size_t l = len();
    // Returning false on an empty value tells callers that Back found nothing to delete.
    if (l == 0) return false;
    text[l - 1] = '\0';
    return true;
  }
};

}  // namespace

extern "C" int uiKeyPadGetNumeric(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen,
                                  uint8_t allowLeadingZero, uint8_t backLeaves, uint32_t timeoutMs, char* text) {
  char title[32], prompt[32];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  Digits<UI_NUMERIC_CAP> v;
  // The incoming value loses its leading zeros only when the page forbids them.
  v.load(text, !allowLeadingZero, maxLen);
  clearScreen();
  drawLine(0, title, kFlagTitle);
  drawLine(2, prompt);
  // PageTimer bounds the whole page, while timeoutMs also bounds each single key wait.
  PageTimer page(timeoutMs);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    clearLine(4);
    drawLine(4, v.text);
    uint8_t key = 0;
    // The loop ends when the page time is used up or pageKey returns false. result then stays
    // UI_PAGE_TIMEOUT unless pageKey set it.
    if (page.expired() || !pageKey(kDigitKeys, timeoutMs, key, result)) break;
    if (isDigitKey(key)) {
      // A first '0' is ignored when leading zeros are not allowed.
      if (key == '0' && v.len() == 0 && !allowLeadingZero) continue;
      v.appendKey(key);
    } else if (key == UI_KEY_BACK) {
      // Back on an empty value leaves the page only when backLeaves is set; otherwise it does
      // nothing.
      if (!v.backspace() && backLeaves) {
        result = UI_PAGE_BACK;
        break;
      }
    } else if (key == UI_KEY_ENTER && v.len() >= minLen && (allowLeadingZero || v.text[0] != '0')) {
      // Up to max + 1 bytes are written to the caller's text, which must hold that many.
      result = v.accept(text);
      break;
    }
  }
  clearScreen();
  return result;
}

extern "C" void _setAmount(const char* amount) {
  char shown[64] = {};
  // A null amount is formatted as an empty string.
  utlFormatAmountSring(amount ? amount : "", shown);
  drawLine(3, shown);
}

extern "C" void _inputamount_PanitAll(const char* title, const char* amount) {
  clearScreen();
  drawLine(1, title);
  _setAmount(amount);
}

extern "C" int uiKeyPadGetAmount(const char* title, const char* prompt, const char* extra, uint8_t minLen,
                                 uint8_t maxLen, char* amount) {
  Digits<UI_AMOUNT_CAP> v;
  // An amount always drops its leading zeros.
  v.load(amount, true, maxLen);
  char rial[32];
  pageText(UI_LABEL_RIALS, rial);
  clearScreen();
  drawLine(1, title, kFlagTitle);
  drawLine(2, prompt);
  if (extra && extra[0]) drawLine(5, extra);
  PageTimer page(kAmountTimeoutMs);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    clearLine(4);
    // Thousands separators; the formatter takes at most 44 digits, longer
    // values are shown as typed.
    char shown[128] = {};
    // The amount line stays blank while the value is empty. A first digit cannot be '0', because
    // load strips it and the digit branch refuses it.
    if (v.len() > 0 && v.text[0] != '0') {
      if (v.len() <= kUtlAmountDigitsMax)
        utlFormatAmountSring(v.text, shown);
      else
        copyText(shown, sizeof shown, v.text);
      drawLine(4, shown);
    }
    drawLine(5, rial);
    uint8_t key = 0;
    if (page.expired() || !pageKey(kAmountKeys, kAmountTimeoutMs, key, result)) break;
    if (isDigitKey(key)) {
      if (key == '0' && v.len() == 0) continue;
      v.appendKey(key);
    } else if (key == UI_KEY_F7 || key == UI_KEY_F21) {
      // "000" and "00" are added only after a first digit and only if the whole group fits. With
      // max 8 and "123456", F7 would make 9 digits, so the value is unchanged.
      if (v.len() > 0) v.append(key == UI_KEY_F7 ? "000" : "00");
    } else if (key == UI_KEY_BACK) {
      // Back on an empty amount does nothing, so this page never returns UI_PAGE_BACK.
      v.backspace();
    } else if (key == UI_KEY_ENTER && v.len() >= minLen && v.text[0] != '0') {
      result = v.accept(amount);
      break;
    }
  }
  clearScreen();
  return result;
}

extern "C" int uiKeyPadGetAmountWithId(int32_t titleId, int32_t promptId, int32_t extraId, uint8_t minLen,
                                       uint8_t maxLen, char* amount) {
  char title[32], prompt[32], extra[32] = {};
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  // An extraId of 0 means no extra line. A nonzero id whose text cannot be found cancels the page.
  if (extraId != 0 && !pageText(extraId, extra)) return UI_PAGE_CANCEL;
  return uiKeyPadGetAmount(title, prompt, extraId ? extra : nullptr, minLen, maxLen, amount);
}

extern "C" int uiKeyPadInputnumPage(char* text, int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen,
                                    uint32_t timeoutMs) {
  char title[32], prompt[32];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  Digits<UI_NUMBER_CAP> v;
  // The number page keeps leading zeros and has no zero rule on Enter.
  v.load(text, false, maxLen);
  clearScreen();
  drawLine(1, title, kFlagTitle);
  drawLine(3, prompt);
  PageTimer page(timeoutMs);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    clearLine(5);
    clearLine(6);
    if (v.len() <= kNumberLineChars) {
      drawLine(5, v.text);
    } else {
      char first[kNumberLineChars + 1];
      copyText(first, sizeof first, v.text);
      drawLine(5, first);
      drawLine(6, v.text + kNumberLineChars);
    }
    uint8_t key = 0;
    if (page.expired() || !pageKey(kDigitKeys, timeoutMs, key, result)) break;
    if (isDigitKey(key)) {
      v.appendKey(key);
    } else if (key == UI_KEY_BACK) {
      // Back on an empty value always leaves with UI_PAGE_BACK.
      if (!v.backspace()) {
        result = UI_PAGE_BACK;
        break;
      }
    } else if (key == UI_KEY_ENTER && v.len() >= minLen) {
      result = v.accept(text);
      break;
    }
  }
  clearScreen();
  return result;
}
