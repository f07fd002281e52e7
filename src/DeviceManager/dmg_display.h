/* Screen lines of the device API: lines of 28 pixels below the status bar
 * (line n from y = 28 n), 255 for the whole screen. Texts are Windows-1256;
 * a text that is all Latin is drawn as it stands, left to right. */
#ifndef POSVANE_DMG_DISPLAY_H
#define POSVANE_DMG_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "dmg_latin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_LINE_HEIGHT 28
#define DMG_LINE_LAST 6        /* last line that can be cleared alone */
#define DMG_WHOLE_SCREEN 255
#define DMG_TEXT_MAX 199       /* bytes of a line's text */
#define DMG_DEFAULT_FONT_SIZE 23

/* Attribute bits of a text line. */
#define DMG_ATTR_LEFT 0x01
#define DMG_ATTR_RIGHT 0x02
#define DMG_ATTR_CENTER 0x04
#define DMG_ATTR_REVERSE 0x10

void dmgDisp_ClearScreen(uint16_t line);
void dmgDisp_TorvClearScreen(uint16_t line);
/* Draws the text once for each alignment bit set (left, right, centre). */
void dmgDisp_DisplayTextAtLine(uint16_t line, uint16_t pos, const char* text, uint16_t attr, uint8_t option,
                               uint8_t size);
void dmgDisp_TorvDisplayTextAtLine(uint16_t line, const char* text, uint16_t attr, uint8_t size);
void dmgDisp_TorvDisplayTextAtLineUtf8(uint16_t line, uint16_t pos, const char* text, uint16_t attr);
int dmgDisp_HasEnglishChar(const char* text);
int dmgDisp_HasSpecialChar(char c);
/* Width in pixels of the text in the screen font at the line text size. */
int dmgDisp_GetTextSize(const char* text);
int dmgDisp_TextZoom(int zoom);
void dmgDisp_SetFont(int font);
void dmgDisp_DrawRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void dmgDisp_ClrRectArea(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void dmgDisp_ScrContrast(uint8_t level);
void dmgDisp_SetIdleBackLight(uint8_t level);
void dmgDisp_DrawRectEx(int a, int b, int c, int d);
void dmgDisp_DrawRectSelect(int a, int b, int c, int d);
void dmgDisp_ShowImage(int a, int b, int c, int d);
int dmgDisplay_GetInfo(int a, int b);
/* Pads the text's last, incomplete piece of `width` characters with blanks
 * so that it ends in a whole piece: its characters at the start (mode 1),
 * the end (2) or the middle (4). `cap` is the size of the text's buffer.
 * 0, or -1 for a null text, another mode, a width outside 1-1023 or a
 * result that would not fit. */
int alignString(char* text, int mode, int width, size_t cap);

#ifdef __cplusplus
}
#endif
#endif
