/* Printer-text library of the first platform (simulated): TrueType text
 * composed line by line and rendered into the printer's 384-dot page. */
#ifndef POSVANE_PLATFORM_FIRST_FT_H
#define POSVANE_PLATFORM_FIRST_FT_H

#include "autowrap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Alignment codes of FtFontAlign. */
#define FT_ALIGN_LEFT 0
#define FT_ALIGN_RIGHT 1
#define FT_ALIGN_CENTER 2
#define FT_ALIGN_LEFT_ALT 3 /* left as well */

/* Loads the printer font (a platform path; "BYekan.ttf" has a system
 * stand-in), replacing the one loaded before. 0, or OS_ERR_NOT_FOUND. */
int FtFontLoad(const char *path);
int FtFontFree(void);
/* Attributes of the texts added after them. */
int FtFontSize(int size);             /* pixels (dots), 8 to 96 */
int FtFontStyle(int bold, int italic); /* italic is not drawn */
int FtFontAlign(int align);
int FtFontReverse(int on);            /* white on black */
int FtFontDoubleSize(int wide, int tall);

/* Adds UTF-8 text, in display order, to the text being composed. Texts go
 * side by side on a line, each placed by its own alignment, while they fit
 * in 384 dots; a text that does not fit starts a new line, and "\n" ends
 * the line. OS_ERR_NOT_OPEN without a font. */
int FtPrnStr(const char *text);
/* Width and height in dots of a text at the current attributes. */
int FtGetStrArea(const char *text, int *width, int *height);
/* Renders the composed lines into the printer's page (and its transcript)
 * and starts composing afresh. */
int FtPrn(void);

#ifdef __cplusplus
}
#endif

#endif
