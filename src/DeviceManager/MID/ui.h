/* Screen module of the MID layer: the GUI library opened with the display
 * rotation and a 40-pixel status bar, the Persian screen font (also loaded
 * into the printer-text library), the colours, text lines drawn on the root
 * canvas (Windows-1256 turned into UTF-8 in display order with Persian
 * digits), the status bar with its clock and icons, and the legacy screen
 * calls.
 *
 * The status bar's clock and battery threads are started once by the
 * screen's opening and stopped (and waited for) by its closing. */
#ifndef POSVANE_MID_UI_H
#define POSVANE_MID_UI_H

#include <stdint.h>

#include "xui.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MID_STATUSBAR_HEIGHT 40
#define MID_ICON_COUNT 14
#define MID_FONT_PRIMARY "/opt/fonts/BYekan.ttf"
#define MID_FONT_FALLBACK "./res/BYekan.ttf"

/* Status-bar icon ids. */
enum {
  ICON_PHONE = 1,
  ICON_SIGNAL = 2,
  ICON_PRINTER = 3,
  ICON_ICCARD = 4,
  ICON_LOCK = 5,
  ICON_BATTERY = 6,
  ICON_UP = 7,
  ICON_DOWN = 8,
  ICON_WIFI = 12,
  ICON_ETHERNET = 13,
};

/* Module state shared with the menus and the display layer. */
extern XuiFont* sg_font;
extern uint32_t color_fg;
extern uint32_t color_bg;
extern uint32_t color_sb;
extern unsigned char sg_reversal_flag;
extern int gl_x, gl_y;
extern unsigned char glBigFontSize;
extern XuiImg* bg_img;
extern XuiWindow* btnKEYUP;
extern XuiWindow* btnKEYDOWN;
extern int g_support_battery, g_support_wifi, g_support_modem, g_support_printer, g_support_lan, g_support_radio;
extern int ICON_WIDTH[MID_ICON_COUNT];
extern int ICON_POSITION[MID_ICON_COUNT];
extern const int ICON_POSITION_V7K1[MID_ICON_COUNT];
extern const char sg_osVersionSupportUIRotate[];

/* ---- set-up and shut-down ---------------------------------------------- */
/* 0, or 1 when no font could be created. */
int MidScrInit(void);
int OperScrInit(void);
/* Stops the status-bar threads, frees the pictures and fonts, closes the GUI. */
int MidScrDestory(void);
void xm_default_para_init(void);
/* The clock thread (and the battery thread on a terminal with a battery):
 * started when not running; stopped and waited for. */
void MidStatusbarStartThreads(void);
void MidStatusbarStopThreads(void);
/* Status-bar threads started and not yet ended: 1 for the clock, 2 with the
 * battery's too, 0 once stopped. */
int MidScrThreadsRunning(void);

/* ---- text ---------------------------------------------------------------- */
int DrawTextEx(const char* text, int x, int y, int line_height, int size, int align);
int DrawText(const char* text, int x, int y, int size, int align);
int DrawTextExUtf8(const char* text, int x, int y, int line_height, int size, int align);
/* UTF-8 in display order with Persian digits, allocated (free it); NULL for
 * NULL. */
char* Cp1256ToUtf8Ext(const char* text);
int GetStrWidth(const char* utf8);
void ScrReverse(unsigned char flag);
void CLcdSetFgColor(uint32_t rgb);
void CLcdSetBgColor(uint32_t rgb);
uint32_t CLcdGetFgColor(void);
uint32_t CLcdGetBgColor(void);

/* ---- status bar ----------------------------------------------------------- */
int ScrSetIcon(unsigned char id, unsigned char state);
int DispIcon(const char* path, int id);
int is_icon_exist(int id);
void InitIconWidth(void);
void InitIconPosition(void);
void loadXUIEmptyIcon(void);
/* "YYYY/MM/DD     HH:MM" (Jalali date): out holds at least 32 bytes. */
void GetEngTime(char* out);
void* DispTime(void* unused);
void DispTimeForce(void);
void* DispBatteryIcon(void* unused);
/* The clock text of the status bar for GetEngTime's text ("YY/MM/DD HH:MM"),
 * into out of `cap` bytes. */
void MidClockText(const char* eng_time, char* out, int cap);
/* The picture an icon shows in a state ("" when it shows none). */
const char* MidIconPath(int id, int state);

/* ---- legacy screen calls ------------------------------------------------ */
void ScrCls(void);
void ScrGray(unsigned char level);
void ScrGotoxy(unsigned char column, unsigned char row);
void ScrGotoxyEx(int x, int y);
int GetCurrX(void);
int GetCurrY(void);
int ScrDrLogo(const char* name);
int ScrDrLogoxy(int x, int y, const char* name);
int CLcdBgDrawImg(int x, int y, const char* name);
int GetImageWidth(const char* name);
int GetImageHeight(const char* name);
int GetWindowWidth(void);
int GetWindowHeight(void);
void ScrDrawRect(int x1, int y1, int x2, int y2);
int CLcdClrRect(int x1, int y1, int x2, int y2);
int CLcdClrLine(int first, int last);
int ScrClrLine(int first, int last);
void ScrBackLight(unsigned char level);
int ScrDispRate(int y, int total, int done, int previous);
int CloseIcon(int id);
int ScrShowEmptyIcon(int id);
void* DispIccIcon(void* unused);
int get_screen_type(void);
int screen_type_320X240(void);
int screen_type_240X320(void);
int screen_type_480X800(void);
int screen_type_800X480(void);
int screen_type_480X272(void);
int screen_type_UNDEFINE(void);
void loadXUITsFunction(void);

#ifdef __cplusplus
}
#endif
#endif
