/* GUI library of the second platform (stand-in): a message loop carrying
 * paint, key and touch messages, text bands on a colour screen, menus and
 * message boxes. Texts are GBK bytes, as the platform's fonts take them.
 * The screen is drawn into the simulator's frame so a page can be saved as a
 * PNG and its texts read back. */
#ifndef SECOND_XGUI_H
#define SECOND_XGUI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- messages --------------------------------------------------------- */
#define XGUI_MSG_PAINT 0xa0001 /* repaint the page */
#define XGUI_MSG_KEY 0x50001   /* wparam: the key code */
#define XGUI_MSG_TOUCH 0x60001 /* wparam: XGUI_TOUCH_*; lparam: x << 16 | y, raw panel units */

#define XGUI_TOUCH_DOWN 1
#define XGUI_TOUCH_MOVE 2
#define XGUI_TOUCH_UP 3

/* Key codes of the platform's keypad. */
#define XGUI_KEY_BACKSPACE 133
#define XGUI_KEY_ENTER 145
#define XGUI_KEY_CANCEL 146
#define XGUI_KEY_F1 65 /* function keys below the screen */
#define XGUI_KEY_F2 66
#define XGUI_KEY_F3 67
#define XGUI_KEY_UP 129
#define XGUI_KEY_DOWN 130
#define XGUI_KEY_LEFT 131
#define XGUI_KEY_RIGHT 132

typedef struct {
  int message;
  int wparam;
  int lparam;
} XguiMsg;

/* Queues a message for this page's loop. */
void xgui_PostMessage(int message, int wparam, int lparam);
/* Takes the oldest message, waiting up to `ms` (on the simulator's clock)
 * for one; 1 when a message was taken, 0 when none came. */
int xgui_GetMessageWithTime(XguiMsg* msg, int ms);
/* Drops every waiting message. */
void xgui_ClearMessages(void);

/* ---- screen ----------------------------------------------------------- */
#define XGUI_COLOR_BLACK 0x0000u
#define XGUI_COLOR_WHITE 0xFFFFu
#define XGUI_COLOR_RED 0xF800u
#define XGUI_COLOR_BLUE 0x001Fu

int xgui_ScreenWidth(void);
int xgui_ScreenHeight(void);
/* Height in pixels of one text line; line n starts at n x this. */
int xgui_LineHeight(void);
/* Pixel height of the platform font's glyphs. */
int xgui_FontHeight(void);

/* Colours are RGB565. */
void xgui_SetTextColor(uint16_t fg, uint16_t bg);
void xgui_ClearScreen(void);
void xgui_FillRect(int x, int y, int w, int h, uint16_t color);
void xgui_PutPixel(int x, int y, uint16_t color);
void xgui_Line(int x0, int y0, int x1, int y1, int width, uint16_t color);
void xgui_DrawRect(int x, int y, int w, int h, uint16_t color);
/* Pixel width of a GBK text in the platform font. */
int xgui_TextWidth(const char* gbk);
/* Draws a GBK text with its top-left corner at (x, y). */
void xgui_TextOut(int x, int y, const char* gbk);
/* Draws 24-bit pixels (0xRRGGBB), row by row. */
void xgui_DrawBitmap(int x, int y, int w, int h, const uint32_t* rgb);
/* Text shown in the title bar (320 x 240 and 160 x 120 screens). */
void xgui_SetTitle(const char* gbk);
/* Batches drawing: the simulator's frame is updated at the end. */
void xgui_BeginPaint(void);
void xgui_EndPaint(void);

/* ---- displays and pictures -------------------------------------------- */
/* Device type 29 has two displays: 0 faces the customer, 1 is the main one
 * (drawn on at start). Drawing goes to the display selected last; devices
 * with one display keep drawing on it and return -1. */
int xgui_SelectDisplay(int index);
/* Size of a picture file (BMP, platform path); 0 when it can be read. */
int xgui_PictureSize(const char* path, int* width, int* height);
/* Draws a picture file with its top-left corner at (x, y); 0 when drawn. */
int xgui_ShowPicture(int x, int y, const char* path);

/* ---- menus and message boxes ------------------------------------------ */
#define XGUI_MENU_CANCEL (-1)
#define XGUI_MENU_TIMEOUT (-3)

typedef struct XguiMenu XguiMenu;
/* A modal list with a title; `timeout_ms` 0 waits for ever. */
XguiMenu* xgui_menu_Create(const char* title_gbk, int timeout_ms);
int xgui_menu_AppendMenu(XguiMenu* menu, const char* text_gbk, int id);
int xgui_menu_SetCurSel(XguiMenu* menu, int index);
/* Runs the list: digit keys 1-9 pick an item of the page, up and down move,
 * enter takes the highlighted one. The chosen item's id, XGUI_MENU_CANCEL or
 * XGUI_MENU_TIMEOUT. Frees the menu. */
int xgui_menu_domodal(XguiMenu* menu);

#define XGUI_MB_OK 1
#define XGUI_MB_CANCEL 2
/* Shows a box and waits up to `timeout_ms` (0: for ever) for enter (1) or
 * cancel (0); -2 on time-out. */
int xgui_MessageBox(const char* title_gbk, const char* text_gbk, const char* button_gbk, int timeout_ms);

#ifdef __cplusplus
}
#endif

#endif
