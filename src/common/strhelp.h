/* Padding, trimming, searching and replacing of NUL-terminated texts. Each
 * helper works within a fixed bound and leaves a text beyond it unchanged. */
#ifndef POSVANE_STRHELP_H
#define POSVANE_STRHELP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kUtlTrimMax = 499,       /* longest text the trims take */
  kUtlRightPadMax = 511,   /* widest right pad */
  kUtlLeftPadMax = 51,     /* widest left pad */
  kUtlReplaceMax = 1023,   /* longest result of ReplaceSubString */
  kUtlDigitsMax = 19,      /* most digits utlGetNumber and RemovedotFromVersion keep */
  kUtlPeTrimMax = 51       /* longest text peTrimString takes */
};

/* Left pad with '0' or blanks up to `width` (at most kUtlLeftPadMax); the
 * buffer holds width + 1 bytes. Unchanged when the text is already that long,
 * the width is 0 or above the bound. */
void utlPadWithZero(char* text, uint16_t width);
void utlPadWithSpace(char* text, uint16_t width);
/* Right pad, same rules, widths up to kUtlRightPadMax. */
void utlRightPadZero(char* text, uint16_t width);
void utlRightPadSpace(char* text, uint16_t width);

/* Trims of texts of at most kUtlTrimMax characters (longer ones are left alone). */
void strTrimLeft(char* text, char c);
void strTrimRight(char* text, char c);
void strTrimSpace(char* text);
/* Up to 48 leading and 48 trailing blanks; -1 for an empty text or one longer
 * than kUtlPeTrimMax (left alone), else 0. */
int peTrimString(char* text);
/* Up to 48 leading and 48 trailing blanks; blanks only give an empty text. */
void utlTrimString(char* text);
/* Aligns the last (length mod width) characters: mode 0 left and mode 1 right
 * in a field of `width` blanks, mode 2 centres the whole text. `cap` is the
 * size of the text's buffer; returns 0, or -1 when the result would not fit
 * (text unchanged). */
int utlAlignString(int mode, uint16_t width, char* text, size_t cap);
void utlMakeUpperStr(char* text);
int utlISAllIsNumber(const char* text);
/* Copies the ASCII digits (at most kUtlDigitsMax, out holds 20 bytes). */
void utlGetNumber(const char* text, char* out);
/* "1.2.3" gives 123: the digits (at most kUtlDigitsMax) to `out` and their value. */
void RemovedotFromVersion(const char* version, uint32_t* value, char* out);

char* utlMYstrstr(const char* text, const char* pattern);
/* The n-th occurrence without overlaps; NULL for n < 1 or an empty pattern. */
char* utlNstrstr(const char* text, const char* pattern, int n);
/* 0 when the pattern occurs in the text, 1 when it does not. */
int isContain(const char* text, const char* pattern);
/* Removes every occurrence in place; returns the text. */
char* strremove(char* text, const char* pattern);
/* Replaces every occurrence left to right, going on after each replacement
 * (so a pattern inside its replacement is not replaced again). `cap` is the
 * size of the text's buffer. Returns the number of replacements, or -1 when
 * the result would exceed cap - 1 or kUtlReplaceMax characters (text
 * unchanged). */
int ReplaceSubString(char* text, const char* pattern, const char* replacement, size_t cap);
/* Copies the characters before the first `sep` (or the whole text), at most
 * cap - 1 of them, NUL-terminated; returns their count. */
uint16_t utl_str_split(const char* text, char sep, char* out, size_t cap);
/* Removes the character at `pos`. */
void utlShiftArrayLeft(char* text, int pos);

#ifdef __cplusplus
}
#endif
#endif
