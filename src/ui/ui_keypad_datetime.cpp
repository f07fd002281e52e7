// Date and time pages: a Jalali date typed as YYYY/MM/DD starting from
// today, and a time of day HHMMSS.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dates.h"
#include "ui_keypad.h"
#include "ui_page.h"

using namespace ui;

namespace {

constexpr KeySet kKeys = digitsAnd({UI_KEY_CANCEL, UI_KEY_ENTER, UI_KEY_BACK});
constexpr uint32_t kErrorBoxMs = 5000;

int number(const char* s, size_t n) {
  int v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

int jalaliMonthDays(int year, int month) {
  if (month <= 6) return 31;
  if (month <= 11) return 30;
  return utlShamsi_Kabisse(year) ? 30 : 29;
}

// Year, "/", month, "/", day of a partly typed date; both separators shown.
void showDate(const char* t) {
  const std::string_view typed(t);
  const auto part = [&](size_t from, size_t n) {
    return std::string(from < typed.size() ? typed.substr(from, n) : std::string_view());
  };
  const std::string shown = part(0, 4) + "/" + part(5, 2) + "/" + part(8, 2);
  clearLine(3);
  drawLine(3, shown.c_str());
}

// "12", "12:3", "12:34:56": a colon after every pair but the last.
void showTime(const char* t) {
  char shown[16] = {};
  size_t len = std::strlen(t), o = 0;
  for (size_t i = 0; i < len; ++i) {
    shown[o++] = t[i];
    if (i % 2 == 1 && i + 1 < len) shown[o++] = ':';
  }
  clearLine(5);
  drawLine(5, shown);
}

}  // namespace

extern "C" int uiKeyPadGetDate(int32_t titleId, int32_t promptId, char* date) {
  char title[32], prompt[32];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  char work[16] = {};
  dmgBasic_GetStrDate(work);
  work[8] = '\0';
  if (utlMiladi2Shamsy(work, 1, sizeof work) != 0) work[0] = '\0';
  work[UI_DATE_LEN] = '\0';
  clearScreen();
  drawLine(0, title, kFlagTitle);
  drawLine(2, prompt);
  showDate(work);
  int result = UI_PAGE_TIMEOUT;
  for (;;) {
    uint8_t key = 0;
    if (!pageKey(kKeys, kKeyWaitMs, key, result)) break;
    size_t len = std::strlen(work);
    if (isDigitKey(key)) {
      if (len >= UI_DATE_LEN) continue;
      if (len == 4 || len == 7) work[len++] = '/';
      work[len++] = static_cast<char>(key);
      work[len] = '\0';
    } else if (key == UI_KEY_BACK) {
      if (len == 0) continue;
      work[--len] = '\0';
      if (len == 5 || len == 8) work[--len] = '\0';
    } else if (key == UI_KEY_ENTER) {
      if (len != UI_DATE_LEN || work[4] != '/' || work[7] != '/') continue;
      int y = number(work, 4), m = number(work + 5, 2), d = number(work + 8, 2);
      if (m < 1 || m > 12 || d < 1 || d > jalaliMonthDays(y, m)) continue;
      utlDateToStr(utlSetDate(static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)), date);
      result = UI_PAGE_OK;
      break;
    } else {
      continue;
    }
    showDate(work);
  }
  clearScreen();
  return result;
}

extern "C" uint8_t CheckValidateTime(const char* text) {
  if (!text) return 0;
  for (int i = 0; i < 4; ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  return number(text, 2) <= 23 && number(text + 2, 2) <= 59 ? 1 : 0;
}

extern "C" int uiKeyPadInputTimePage(char* text, int32_t firstId, int32_t secondId, uint8_t, uint8_t maxLen,
                                     uint32_t timeoutMs) {
  char first[32], second[32];
  if (!pageText(firstId, first) || !pageText(secondId, second)) return UI_PAGE_CANCEL;
  size_t max = std::min<size_t>(maxLen, UI_TIME_LEN);
  char work[UI_TIME_LEN + 1] = {};
  copyText(work, max + 1, text);
  for (size_t i = 0; work[i]; ++i)  // only the digits typed so far count
    if (work[i] < '0' || work[i] > '9') work[i] = '\0';
  dmgKeypad_Flush();
  PageTimer page(timeoutMs);
  showTime(work);
  for (;;) {
    if (page.expired()) return UI_PAGE_TIMEOUT;
    if (!dmgKeypad_KeyPressed()) {
      dmgBasic_DelayMs(5);
      continue;
    }
    uint8_t key = dmgKeypad_GetKey();
    size_t len = std::strlen(work);
    if (key == UI_KEY_CANCEL) return UI_PAGE_CANCEL;
    if (key == UI_KEY_BACK) {
      if (len == 0) return UI_PAGE_BACK;
      work[len - 1] = '\0';
    } else if (isDigitKey(key)) {
      if (len >= max) continue;
      work[len] = static_cast<char>(key);
      work[len + 1] = '\0';
    } else if (key == UI_KEY_ENTER) {
      if (len == UI_TIME_LEN) {
        copyText(text, max + 1, work);
        return UI_PAGE_OK;
      }
      continue;
    } else {
      continue;
    }
    showTime(work);
  }
}

extern "C" int uiKeyPadGetTime(int32_t titleId, int32_t promptId, char* time6) {
  char title[32], prompt[32];
  if (!pageText(titleId, title) || !pageText(promptId, prompt)) return UI_PAGE_CANCEL;
  char work[UI_TIME_LEN + 1] = {};
  std::memcpy(work, time6, UI_TIME_LEN);
  for (;;) {
    clearScreen();
    drawLine(0, title, kFlagTitle);
    drawLine(2, prompt);
    int r = uiKeyPadInputTimePage(work, promptId, UI_LABEL_TIME, 0, UI_TIME_LEN, kKeyWaitMs);
    if (r != UI_PAGE_OK) {
      clearScreen();
      return r;
    }
    if (CheckValidateTime(work)) {
      std::memcpy(time6, work, UI_TIME_LEN);
      clearScreen();
      return UI_PAGE_OK;
    }
    // Asked again from the invalid time; the caller's buffer keeps its value.
    uiDisplayShowMessageWithID(UI_BOX_TIME_WRONG, UI_WAIT_ENTER_ESC, kErrorBoxMs);
  }
}
