// Screen lines of the device API over the MID screen module.
#include "dmg_display.h"

#include <cstring>

#include "ui.h"
#include "printf.h"
#include "xui.h"

namespace {

// Alignment bits in drawing order and the screen module's alignment codes.
struct AlignDraw {
  uint16_t bit;
  int code;  // 0 left, 1 centre, 2 right
};
// Each set alignment bit draws the line once, in this order, so attr with several bits draws the
// text several times.
constexpr AlignDraw kAlignOrder[] = {{DMG_ATTR_LEFT, 0}, {DMG_ATTR_RIGHT, 2}, {DMG_ATTR_CENTER, 1}};

template <typename Draw>
void draw_line(uint16_t line, const char* text, uint16_t attr, Draw draw) {
  // Text longer than DMG_TEXT_MAX is cut; the extra byte of buf keeps it terminated.
  char buf[DMG_TEXT_MAX + 1] = {0};
  if (text) std::strncpy(buf, text, DMG_TEXT_MAX);
  ArNumberType(1);
  const int top = DMG_LINE_HEIGHT * line;
  // Reverse video applies to this line only and is switched off after drawing.
  ScrReverse((attr & DMG_ATTR_REVERSE) ? 1 : 0);
  for (const auto& a : kAlignOrder)
    if (attr & a.bit) draw(buf, top, a.code);
  ScrReverse(0);
}

}  // namespace

extern "C" {

void dmgDisp_TorvClearScreen(uint16_t line) {
  // Lines up to DMG_LINE_LAST clear one band of DMG_LINE_HEIGHT; DMG_WHOLE_SCREEN clears
  // everything; other values do nothing.
  if (line <= DMG_LINE_LAST) {
    XuiClearArea(XuiRootCanvas(), 0, DMG_LINE_HEIGHT * line, GetWindowWidth(), DMG_LINE_HEIGHT);
  } else if (line == DMG_WHOLE_SCREEN) {
    ScrCls();
  }
}

void dmgDisp_ClearScreen(uint16_t line) { dmgDisp_TorvClearScreen(line); }

void dmgDisp_TorvDisplayTextAtLine(uint16_t line, const char* text, uint16_t attr, uint8_t size) {
  draw_line(line, text, attr,
            [size](const char* t, int top, int code) { DrawTextEx(t, 0, top, DMG_LINE_HEIGHT, size, code); });
}

void dmgDisp_DisplayTextAtLine(uint16_t line, uint16_t, const char* text, uint16_t attr, uint8_t, uint8_t size) {
  dmgDisp_TorvDisplayTextAtLine(line, text, attr, size);
}

void dmgDisp_TorvDisplayTextAtLineUtf8(uint16_t line, uint16_t, const char* text, uint16_t attr) {
  draw_line(line, text, attr, [](const char* t, int top, int code) {
    DrawTextExUtf8(t, 0, top, DMG_LINE_HEIGHT, DMG_DEFAULT_FONT_SIZE, code);
  });
}

int dmgDisp_HasEnglishChar(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p)
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) return 1;
  return 0;
}

int dmgDisp_GetTextSize(const char* text) {
  if (!text) return 0;
  return XuiTextWidth(sg_font, DMG_DEFAULT_FONT_SIZE, text);
}

int dmgDisp_TextZoom(int zoom) { return zoom; }
void dmgDisp_SetFont(int) {}

void dmgDisp_DrawRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  // Width and height become end coordinates by adding them to the origin.
  ScrDrawRect(x, y, x + width, y + height);
}

void dmgDisp_ClrRectArea(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  CLcdClrRect(x, y, x + width, y + height);
}

void dmgDisp_ScrContrast(uint8_t level) { ScrGray(level); }
void dmgDisp_SetIdleBackLight(uint8_t level) { ScrBackLight(level); }
void dmgDisp_DrawRectEx(int, int, int, int) {}
void dmgDisp_DrawRectSelect(int, int, int, int) {}
void dmgDisp_ShowImage(int, int, int, int) {}
int dmgDisplay_GetInfo(int, int) { return 1; }

// Pads the last partial chunk of width characters to a full chunk in place; a length already a
// multiple of width changes nothing, and width over 1023 is refused to fit the 1024-byte field.
int alignString(char* text, int mode, int width, size_t cap) {
  if (!text || width <= 0 || width > 1023) return -1;
  const size_t len = strnlen(text, cap);
  if (len >= cap) return -1;
  const size_t r = len % static_cast<size_t>(width);
  if (r == 0) return 0;
  size_t at;
  switch (mode) {
    case 1: at = 0; break;
    case 2: at = static_cast<size_t>(width) - r; break;
    // With width 5 and "abcdefg": r 2, head 5; mode 1 gives "abcdefg   ", mode 2 "abcde   fg",
    // mode 4 puts the tail at 5/2 - 2/2 = 1, giving "abcde fg  ".
    case 4: at = static_cast<size_t>(width) / 2 - r / 2; break;
    default: return -1;
  }
  const size_t head = len - r;
  // cap must hold the padded length plus the NUL, 11 in that example.
  if (head + static_cast<size_t>(width) + 1 > cap) return -1;
  char field[1024];
  std::memset(field, ' ', static_cast<size_t>(width));
  std::memcpy(field + at, text + head, r);
  std::memcpy(text + head, field, static_cast<size_t>(width));
  text[head + static_cast<size_t>(width)] = '\0';
  return 0;
}

}  // extern "C"
