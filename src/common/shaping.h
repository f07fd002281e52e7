/* Persian letter shaping: logical-order Windows-1256 words to Iran System
 * contextual forms and back, and the Latin-run helpers that stand with it. */
#ifndef POSVANE_SHAPING_H
#define POSVANE_SHAPING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kShapeLineMax = 51,    /* longest shaped line (and word) */
  kAnsiTextMax = 2047,   /* longest result of utlReplaceWordToAnsiChars */
  kLatinRunMax = 1023    /* longest run utlDisplayNumbersAndEnglishCorrect turns */
};

/* Iran System text to Windows-1256 in place (lam-alef 0xF2 grows to two
 * bytes; with `flag` set the joining mark 0x8B is dropped). `cap` is the
 * buffer size. Returns the text, or NULL (text unchanged) when the result
 * would exceed cap - 1 or kAnsiTextMax bytes. */
char* utlReplaceWordToAnsiChars(char* text, unsigned char flag, size_t cap);
/* Shapes a line word by word in place; every word is followed by one space.
 * `cap` is the buffer size. Returns 0, or -1 (line unchanged) when the result
 * would exceed cap - 1 or kShapeLineMax bytes. */
int utllCnvCharMap(char* line, size_t cap);
/* Copies the bytes from `start` to the next space or the end into `word`
 * (52 bytes; longer words are cut), NUL-terminated; returns the index after
 * the space that ended it. */
int utlFindNextWord(const char* text, int start, char* word);
/* Shapes one word in place (it can only shrink). */
void utlReplaceWordRealChars(char* word);
/* 1 when 1 <= index < length and the byte before is a joining code. */
int utlIsFromIndexStickable(const char* word, int index);
/* Reverses runs of Latin letters, digits and number marks that end in a mark. */
void utlDisplayNumbersAndEnglishCorrect(char* text);
int utlIsSpecialChar(unsigned char c);
/* Copies the bytes before the first `c` into `out` (capacity `cap`, at least
 * 4), NUL-terminated; with no `c` the first 4 bytes of out are cleared.
 * Returns 1 when `c` occurs, else 0. */
int utlExtractSubStringBeforeChar(const char* text, char c, char* out, size_t cap);
/* Copies up to 9 bytes after the first `c` into `out` (10 bytes),
 * NUL-terminated, then saves the merchant record through the hook below and
 * returns its result; 0 when `c` does not occur. */
int utlExtractSubStringAfterChar(const char* text, char c, char* out);
/* The configuration store installs the merchant-record save here. */
typedef int (*UtlMerchantSaveHook)(void);
void utlSetMerchantSaveHook(UtlMerchantSaveHook hook);

#ifdef __cplusplus
}
#endif
#endif
