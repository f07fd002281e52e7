/* Simulated platform: the 384-dot thermal printer (OsPrn*) and the font
 * calls of the dot-matrix glyph path (OsOpenFont, OsGetFontDot,
 * OsCloseFont).
 *
 * The page being composed is the simulator's printer page: pictures go in
 * through OsPrnPutImage, text through the printer-text library (ft.h), and
 * OsPrnStart saves the page as "/sim/print/page-NNNN.pgm" (a grey map, made
 * into PNG only when asked: sim::printer::page_png) and ".txt" under the sim
 * root. The printer's state is scripted: simctl::prn::set_status
 * makes OsPrnCheck and OsPrnStart report a code (paper out, overheated...)
 * until cleared, and any call can fail once through sim::fault. */
#ifndef POSVANE_OSAL_PRN_H
#define POSVANE_OSAL_PRN_H

#ifdef __cplusplus
extern "C" {
#endif

#define PRN_ERR_BUSY (-3701)      /* printing */
#define PRN_ERR_PAPER (-3702)     /* out of paper */
#define PRN_ERR_FORMAT (-3703)    /* data the printer cannot print */
#define PRN_ERR_HOT (-3704)       /* print head too hot */
#define PRN_ERR_OVERFLOW (-3705)  /* page larger than the printer takes */

int OsPrnOpen(int Type, int Flag);
int OsPrnClose(void);
/* Drops the page being composed and restores the defaults. */
int OsPrnReset(void);
int OsPrnSetGray(int Level);
int OsPrnSetSpace(int X, int Y);
int OsPrnSetIndent(int Left, int Right);
/* Blank dots fed before the next print (negative: none). */
int OsPrnFeed(int Dots);
/* A picture: byte 0 the number of dot lines, then per line two length bytes
 * (the second the count of data bytes) and the data, 8 dots a byte, the
 * most significant bit leftmost. */
int OsPrnPutImage(const unsigned char *Logo);
/* Prints the page. */
int OsPrnStart(void);
/* The printer's state: 0 ready, else a PRN_ERR_* code. */
int OsPrnCheck(void);

/* Glyph of one character: a header (byte 0 unused, ascent above the
 * baseline, width and height in dots) and its dots row by row, each row
 * (width + 7) / 8 bytes, the most significant bit leftmost. */
typedef struct {
  unsigned char Header[4];
  unsigned char Dot[3072];
} OS_FONT_DOT;
/* A TrueType font by name ("/opt/fonts/<name>" under the sim root, or a
 * system stand-in); a handle of 0 or more, or OS_ERR_NOT_FOUND. */
int OsOpenFont(const char *Name);
int OsCloseFont(int Font);
/* Renders the UTF-8 character `Text` in a cell of Width x Height dots. */
int OsGetFontDot(int Font, const char *Text, int Width, int Height, OS_FONT_DOT *Out);

#ifdef __cplusplus
}

namespace simctl::prn {
/* Code OsPrnCheck and OsPrnStart report from now on; 0 clears it. */
void set_status(int code);
bool is_open();
int gray();
int indent();
void reset(); /* closed, ready, defaults (tests) */
}  // namespace simctl::prn
#endif
#endif
