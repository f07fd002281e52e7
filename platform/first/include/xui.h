/* GUI library of the first platform (simulated): an ARGB framebuffer made of
 * a status-bar canvas on top, the root canvas below it and windows (canvases
 * and buttons) created on them; text in TrueType fonts, rectangles and
 * pictures; the key queue of Linux input key codes. Every call is recorded
 * in the simulator's draw log, texts as UTF-8. Calls that return a code
 * honour the simulator's fault injection; an armed XuiCreateFont or
 * XuiImgLoadFromFile returns NULL. */
#ifndef POSVANE_PLATFORM_FIRST_XUI_H
#define POSVANE_PLATFORM_FIRST_XUI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t XuiColor; /* 0xAARRGGBB */

/* A window: the root or status-bar canvas, a canvas or a button. Callers
 * read the size; the rest belongs to the library. */
typedef struct XuiWindow {
  int width;
  int height;
  int x; /* position within the parent */
  int y;
  int id; /* the library's own number */
} XuiWindow;

/* A picture: the size, then 0xAARRGGBB pixels row by row. */
typedef struct XuiImg {
  int width;
  int height;
  XuiColor *pixels;
} XuiImg;

typedef struct XuiFont XuiFont;

/* Look of a button in one state. */
typedef struct XuiButtonStat {
  XuiImg *img;      /* picture, or NULL */
  int img_x;        /* picture position in the button */
  int img_y;
  int img_style;    /* 0 at img_x/img_y at its own size, 1 stretched over
                       the button, 2 centred, or standing on a title in the
                       lower half that it would otherwise reach */
  XuiColor bg;      /* background of a button without a picture (alpha 0
                       leaves the parent showing); a picture button shows
                       the parent around its picture and title */
  XuiFont *font;    /* NULL: no text */
  const char *text; /* UTF-8, in display order */
  int text_x;       /* text position in the button */
  int text_y;
  int text_size;    /* pixels */
  XuiColor fg;      /* text colour; 0 gives opaque black */
} XuiButtonStat;

/* ---- the library --------------------------------------------------------
 * Options: "ROTATE=0|90|180|270" (90 and 270 turn the screen to portrait),
 * "STATUSBAR=<height>" (0: none). The page canvas is 320x240 unless the
 * properties "sim.lcd.width" and "sim.lcd.height" say otherwise; the screen
 * is the status bar with the page canvas below it, so it is taller than the
 * page canvas by the bar. Opening again closes the old windows first. */
int XuiOpen(int argc, char **argv);
void XuiClose(void);
/* Give the screen to another application and take it back. */
int XuiSuspend(void);
int XuiResume(void);
int XuiIsOpen(void);

/* The page canvas (whole on the screen, below the status bar) and the
 * status-bar canvas (NULL when the bar is 0 high). NULL while the library is
 * closed. */
XuiWindow *XuiRootCanvas(void);
XuiWindow *XuiStatusbarCanvas(void);

/* Windows on a parent, hidden until shown. */
XuiWindow *XuiCreateCanvas(XuiWindow *parent, int x, int y, int width, int height);
XuiWindow *XuiCreateButton(XuiWindow *parent, int x, int y, int width, int height);
void XuiDestroyWindow(XuiWindow *window);
/* show 1 shows, 0 hides; `flags` is unused. */
int XuiShowWindow(XuiWindow *window, int show, int flags);
/* The key posted to the key queue when the button is touched. */
int XuiButtonSetKey(XuiWindow *button, int key);
/* state 0 normal, 1 pressed; the look is copied (the text too). */
int XuiButtonSetStat(XuiWindow *button, int state, const XuiButtonStat *stat);

/* ---- drawing --------------------------------------------------------------
 * Coordinates are the canvas's own; drawing is clipped to it. */
/* Background that clearing paints: mode 0 the picture at its own size at
 * the top left over the colour, mode 1 the picture stretched over the
 * canvas. The picture is copied; NULL for colour alone. */
int XuiCanvasSetBackground(XuiWindow *canvas, int mode, const XuiImg *img, XuiColor color);
int XuiClearArea(XuiWindow *canvas, int x, int y, int width, int height);
/* `round` is a corner radius (unused: corners are square); fill 1 paints the
 * rectangle, fill 0 draws its one-pixel outline. */
int XuiCanvasDrawRect(XuiWindow *canvas, int x, int y, int width, int height, XuiColor color, int round, int fill);
/* Text in display order with its top at y, `size` pixels high; style is
 * unused. A NULL font draws nothing. */
int XuiCanvasDrawText(XuiWindow *canvas, int x, int y, int size, XuiFont *font, int style, XuiColor color,
                      const char *text);
/* Picture at (x, y), scaled to width x height (0 for its own size). */
int XuiCanvasDrawImg(XuiWindow *canvas, int x, int y, int width, int height, int style, const XuiImg *img);

/* PNG or uncompressed 24/32-bit BMP files; NULL when the file does not load. */
XuiImg *XuiImgLoadFromFile(const char *path);
void XuiImgFree(XuiImg *img);

/* ---- fonts ------------------------------------------------------------------
 * TrueType fonts by path (platform paths resolve under the sim root). A font
 * "BYekan.ttf" that is not there is stood in for by a system font that
 * covers Persian. */
XuiFont *XuiCreateFont(const char *path, int face_index, int flags);
void XuiDestroyFont(XuiFont *font);
/* Width in pixels of a text at `size`; 0 for a NULL font or text. */
int XuiTextWidth(XuiFont *font, int size, const char *text);

/* Bidi reordering of a UTF-8 text into display order (Arabic letters
 * shaped, digits kept); the caller frees the copy. */
char *XuiBidiStrdup(const char *text);

/* ---- key queue ------------------------------------------------------------ */
int XuiHasKey(void); /* 1 when a key waits */
/* Waits for the next key and returns its Linux input key code; a negative
 * code when the library is closed or the wait is interrupted. */
int XuiGetKey(void);
void XuiClearKey(void);

#ifdef __cplusplus
}
#endif

#endif
