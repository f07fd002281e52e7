/* Printer module of the MID layer: the legacy printer calls over the
 * platform's printer (OsPrn*) and its printer-text library (Ft*). Platform
 * results pass through PrnRetTable into the legacy one-byte codes; every
 * negative one is logged with the call's name first. Also the digit-style
 * flag, a Windows-1256 to UTF-8 converter with Persian digits, and the
 * dot-matrix glyph path of the legacy call set. */
#ifndef POSVANE_MID_PRINTF_H
#define POSVANE_MID_PRINTF_H

#ifdef __cplusplus
extern "C" {
#endif

#define PRN_LOGO_MAX 20000  /* bytes of the largest picture */
#define PRN_RET_TOO_LARGE 254
#define PRN_RET_UNKNOWN 255

unsigned char PrnInit(void);
/* Closes the printer and forgets what PrnInit and ArNumberType set, as a new
 * start of the program does; for test fixtures. */
void MidPrnReset(void);
void PrnSetGray(int level);
void PrnSpaceSet(unsigned char x, unsigned char y);
void PrnStep(short dots);
unsigned char PrnLeftIndent(unsigned short indent);
/* Byte 0 the number of dot lines, then per line two length bytes (the
 * second the data length) and the data. 0, or 254 above PRN_LOGO_MAX. */
unsigned char PrnLogo(const unsigned char* logo);
unsigned char PrnStart(void);
unsigned char PrnStatus(void);
/* Logs a negative code under the call's name; the legacy code. */
int PrnRet(const char* call, int code);
void ArNumberType(unsigned char flag);
unsigned char GetArNumberType(void);
/* UTF-8 in display order, digits Persian while the flag is set; allocated
 * (free it); NULL for NULL. */
char* Cp1256ToUtf8(const char* text);

/* Dot-matrix glyph path. `count` bounds the text bytes taken: the output
 * needs at most 16 bytes a text byte. */
int s_GetMatrixDot(const unsigned char* text, unsigned char* out, int* out_len, unsigned char count);
int GetCharMatrix(int font, const unsigned char* chr, int width, int height, unsigned char* out, int out_size);
int GetPackDot(int font, const unsigned char* chr, int width, int height, unsigned char* out, int out_size);
/* Places a glyph record (4 header bytes, then rows of (glyph width + 7) / 8
 * bytes) into a cell of rows of (cell width + 7) / 8 bytes. */
void FillDot(const unsigned char* glyph, int cell_width, int cell_height, unsigned char* out, int out_size);
void ConMatrix(unsigned char* block, int size);
void Con8(unsigned char* block);

#ifdef __cplusplus
}
#endif
#endif
