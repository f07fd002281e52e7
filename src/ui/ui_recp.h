/* Receipt lines and receipt printing. Receipts and reports are built as
 * arrays of RecpLine records (at most 250) and printed by
 * uiRecpPrintReceipt, which resolves label ids through the catalogue, prints
 * two-column or single lines, starts the print, shows printer trouble as a
 * message box and ends with a line feed and the logo when g_byPrintFooter
 * is set. */
#ifndef POSVANE_UI_RECP_H
#define POSVANE_UI_RECP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { UI_RECP_MAX_LINES = 250, UI_RECP_LEFT_SIZE = 256, UI_RECP_RIGHT_SIZE = 300 };

typedef struct {
  uint32_t kind;                  /* 0: literal left text; else a label id */
  char left[UI_RECP_LEFT_SIZE];   /* Windows-1256 */
  char right[UI_RECP_RIGHT_SIZE]; /* Windows-1256 */
  uint8_t align;                  /* as dmgPrn_SetPrinterBuffer takes it */
  uint8_t fontSize;
  uint32_t flags;                 /* printer attribute bits (16 reverse video) */
} RecpLine;

/* 1 at start: a printed receipt ends with a line feed and the logo. */
extern uint8_t g_byPrintFooter;

/* The network's logo: line count, then per raster line a 2-byte big-endian
 * byte count and the dots. */
enum { UI_NETLOGO_LINES = 55, UI_NETLOGO_LINE_BYTES = 72, UI_NETLOGO_SIZE = 4071 };
extern const uint8_t NetLogo[UI_NETLOGO_SIZE];

/* Clears both texts, sets the kind, the right text (when not empty),
 * alignment, size and flags. */
void uiRecpSetRecLine(uint32_t kind, const char* text, uint8_t align, uint8_t size, uint32_t flags, RecpLine* line);
/* Kind 0 with each text that is not empty; the texts are not cleared first. */
void uiRecpSetRecLine2(const char* left, const char* right, uint8_t align, uint8_t size, uint32_t flags,
                       RecpLine* line);
/* "HH:MM:SS     <Jalali date>" from a Gregorian YYYYMMDD and a HHMMSS;
 * kind 0, alignment 2, size 20, flags 0. */
void uiRecpSetDateTimeLine(const char* date, const char* time, RecpLine* line);
/* Every text is taken to fit one printed line. */
uint8_t uiRecpCheckOneLine(const char* text, uint16_t length);
/* The message-box id that explains a printer status. */
int32_t uiRecpGetErrMsgId(int status);
/* Prints NetLogo (the path has no effect); shows a printer error. Returns 1. */
uint8_t uiRecpPrintLogo(const char* logoPath);
/* 1 printed, 0 stopped on an error (more than 250 lines are refused). */
uint8_t uiRecpPrintReceipt(const char* logoPath, uint16_t count, const RecpLine* lines);

#ifdef __cplusplus
}
#endif
#endif
