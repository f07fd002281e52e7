/* Printing of the device API: a page is composed line by line (Windows-1256
 * texts converted to UTF-8 unless all Latin, wrapped at the 384-dot paper
 * width) and then started. */
#ifndef POSVANE_DMG_PRINT_H
#define POSVANE_DMG_PRINT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_PRINT_WIDTH 384

/* Attribute bits of a printed text. */
#define DMG_PRN_BOLD 0x01
#define DMG_PRN_LATIN_DIGITS 0x08
#define DMG_PRN_REVERSE 0x10

int dmgPrn_InitPrinter(void);
/* 0 when the printer is out of paper or not ready, else 1. */
int dmgPrn_CheckPrinterPaper(void);
/* Starts the page: 0, or 13-20 by the printer's state, -1 for others. */
int dmgPrn_StartPrinting(void);
int dmgPrn_SetPrinterBuffer(const char* text, uint8_t align, uint8_t size, uint32_t attr);
int dmgPrn_PrintLine(const char* label, const char* value, uint8_t size, uint32_t attr);
int dmgPrn_LineFeed(uint16_t count);
int dmgPrn_PrintImage(const uint8_t* logo);
void setPrintBufferFontSize(int size, int unused);
void PrintAutoWrapLine(const char* text);
/* Wrap callbacks: the width in dots of the first `count` characters, and
 * printing one piece. */
int Calc_Callback(const char* text, int count);
void Print_Callback(const char* text);
int debugPrint_test(const char* text);
int Print__KVC(const char* text);
void debugPrint_KVC(const uint8_t* data, int length, const char* label);

#ifdef __cplusplus
}

namespace dmg {
/* Start code of a printer state. */
int print_start_code(int state);
}  // namespace dmg
#endif
#endif
