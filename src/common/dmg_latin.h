/* The one test that decides whether a Windows-1256 text is drawn and printed
 * as it stands (Latin, left to right) or converted to UTF-8 in display order
 * first. */
#ifndef POSVANE_DMG_LATIN_H
#define POSVANE_DMG_LATIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the text holds at least one Latin letter and every character is a
 * letter, a digit, a blank or printable ASCII punctuation other than the
 * apostrophe and the backslash; else 0 (also for an empty or null text). */
int dmgDisp_AllIsEnglish(const char* text);
/* 1 for the blank and the punctuation counted above, else 0. */
int dmgDisp_HasSpecialChar(char c);

#ifdef __cplusplus
}
#endif
#endif
