// Helpers shared by the toolkit's pages: catalogue texts into page buffers,
// screen lines, key sets and the page timer.
#ifndef POSVANE_UI_PAGE_H
#define POSVANE_UI_PAGE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ui_device.h"
#include "ui_keypad.h"
#include "ui_keys.h"
#include "ui_msg.h"

namespace ui {

constexpr uint8_t kTextSize = 23;
constexpr uint16_t kWholeScreen = 255;
constexpr uint16_t kFlagLeft = 0x01;
constexpr uint16_t kFlagRight = 0x02;
constexpr uint16_t kFlagCentre = 0x04;
constexpr uint16_t kFlagReverse = 0x10;
constexpr uint16_t kFlagTitle = kFlagReverse | kFlagCentre;
constexpr uint32_t kKeyWaitMs = 20000;

// The label text of `id` into a page buffer of at least 31 bytes; false for
// an id the catalogue does not know.
template <size_t N>
bool pageText(int32_t id, char (&buf)[N]) {
  static_assert(N >= UI_LABEL_SIZE, "label buffer");
  std::memset(buf, 0, N);
  return uiMsgGetMessage(id, 0, buf) == 0;
}

inline void drawLine(uint16_t line, const char* text, uint16_t flags = kFlagCentre, uint8_t size = kTextSize) {
  dmgDisp_DisplayTextAtLine(line, 0, text ? text : "", flags, 0, size);
}

inline void clearScreen() { dmgDisp_ClearScreen(kWholeScreen); }
inline void clearLine(uint16_t line) { dmgDisp_ClearScreen(line); }

// Bounded copy that always terminates.
inline void copyText(char* dst, size_t cap, const char* src) {
  if (cap == 0) return;
  size_t n = src ? strnlen(src, cap - 1) : 0;
  std::memcpy(dst, src ? src : "", n);
  dst[n] = '\0';
}

// Digits '0'..'9' followed by the extra keys of a page.
struct KeySet {
  uint8_t keys[16];
  uint8_t count;
};
constexpr KeySet digitsAnd(std::initializer_list<uint8_t> extra) {
  KeySet s{};
  for (uint8_t d = '0'; d <= '9'; ++d) s.keys[s.count++] = d;
  for (uint8_t k : extra) s.keys[s.count++] = k;
  return s;
}

inline bool isDigitKey(uint8_t k) { return k >= '0' && k <= '9'; }

// Waits up to waitMs for one of a keypad page's keys. False when the page
// ends there: the wait ran out, or Cancel was pressed (result becomes cancel).
inline bool pageKey(const KeySet& keys, uint32_t waitMs, uint8_t& key, int& result) {
  if (!uiKeyPadGetKey(keys.keys, keys.count, waitMs, &key)) return false;
  if (key != UI_KEY_CANCEL) return true;
  result = UI_PAGE_CANCEL;
  return false;
}

// Page timer: run out when the time-out has passed since the page opened.
class PageTimer {
 public:
  explicit PageTimer(uint32_t ms) { dmgBasic_Timeropen(&timer_, ms); }
  bool expired() { return dmgBasic_GetTimerCount(&timer_) == 0; }

 private:
  DmgTimer timer_{};
};

}  // namespace ui

#endif
