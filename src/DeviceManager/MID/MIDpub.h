/* Public conversions and arithmetic of the MID layer: BCD, hex and integer
 * conversions, amount formatting, in-place string trimming, decimal and BCD
 * arithmetic on digit strings, a LRC, the Luhn check and date-time arithmetic
 * in seconds from 1980-01-01 00:00:00. None of these calls logs.
 *
 * Output buffers belong to the caller and are sized by the call's own
 * arguments (stated per call); a null pointer makes a call return without
 * effect. */
#ifndef POSVANE_MID_PUB_H
#define POSVANE_MID_PUB_H

#ifdef __cplusplus
extern "C" {
#endif

/* Longest digit string the arithmetic takes, and longest BCD operand. */
#define MIDPUB_MAX_DIGITS 100
#define MIDPUB_MAX_BCD 50
/* Size of the output of MIDPubConvAmount: 40 digits, 13 commas, currency,
 * sign, point, up to 40 decimals and the NUL fit. */
#define MIDPUB_AMOUNT_OUT 100

/* ---- conversions --------------------------------------------------------- */
/* `n` BCD bytes to 2n upper-case hex characters, no terminator (out: 2n). */
void MIDPubBcd2Asc(const unsigned char* bcd, int n, char* out);
/* The same followed by a NUL (out: 2n + 1). */
void MIDPubBcd2Asc0(const unsigned char* bcd, int n, char* out);
/* `n` characters to (n + 1) / 2 bytes. Characters from ':' upwards count as
 * letters (upper-cased, 'A' = 10), others by their low 4 bits. With an odd n
 * the character after the last (normally the NUL) gives the final low
 * nibble. */
void MIDPubAsc2Bcd(const char* text, int n, unsigned char* out);
/* Decimal value of the first `n` characters (at most 15), with atoi's rules;
 * a value beyond the int range saturates. Also stored in *out when given. */
int MIDPubAsc2Int(const char* text, int n, int* out);
/* `value` big-endian in `n` bytes; bytes beyond 4 are its sign. */
void MIDPubInt2Char(int value, int n, unsigned char* out);
/* Big-endian bytes to an unsigned 32-bit value (the last 4 bytes count). */
unsigned int MIDPubChar2Int(const unsigned char* bytes, int n, unsigned int* out);
/* `value` as 2n zero-filled decimal digits packed into n bytes; a longer
 * number keeps its first 2n digits. */
void MIDPubInt2Bcd(unsigned int value, int n, unsigned char* out);
/* Decimal value of the 2n BCD digits (wraps at 32 bits). */
unsigned int MIDPubBcd2Int(const unsigned char* bcd, int n, unsigned int* out);
/* Amount text: optional currency (first 3 characters and a blank), '-' with
 * flag 0x40, thousands commas with flag 0x80, `decimals` places. Digit
 * strings of 41 characters or more and more than 40 decimals give no output.
 * `out` holds MIDPUB_AMOUNT_OUT bytes. */
void MIDPubConvAmount(const char* currency, const char* digits, unsigned char decimals, char* out,
                      unsigned char flags);
unsigned char MIDPubHigh4Bit(unsigned char b);
unsigned char MIDPubLow4Bit(unsigned char b);
void MIDPubXor(const unsigned char* a, const unsigned char* b, int n, unsigned char* out);
/* XOR of the `n` bytes (n of 0 or 1 gives the first byte). */
void MIDPubCalcLRC(const unsigned char* data, int n, unsigned char* lrc);
/* 0 when the Luhn check passes; 1 when it fails, the text is empty, longer
 * than 19 digits or holds a non-digit. */
int MIDPubChkCardNo(const char* card_no);
const char* PubGetLastErrMsg(void);
const char* PubGetVer(void);

/* ---- strings, in place (no effect on a null or empty text) ------------- */
void MIDPubStrUpper(char* text);
void MIDPubStrLower(char* text);
/* Removes blanks, tabs, line feeds and carriage returns at both ends. */
void MIDPubTrimStr(char* text);
void MIDPubTrimSpcStr(char* text, char ch);
void MIDPubTrimHeadChars(char* text, char ch);
void MIDPubTrimTailChars(char* text, char ch);
/* Pads on the left with `ch` to `length` characters; `text` holds
 * length + 1 bytes. */
void MIDPubAddHeadChars(char* text, int length, char ch);
void MIDPubStrReverse(char* text);

/* ---- arithmetic on digit strings and BCD --------------------------------- */
/* a + b, both `len` digits (at most 100); a final carry adds a leading '1'
 * (out: len + 2). */
void MIDPubAscAdd(const char* a, const char* b, int len, char* out);
/* a - b, `len` digits kept (out: len + 1); a final borrow is dropped. */
void MIDPubAscSub(const char* a, const char* b, int len, char* out);
/* a x b, lengths adding up to at most 100; no leading zeros (out: 101). */
void MIDPubAscMul(const char* a, const char* b, char* out);
/* +1 / -1 in place; 1 when the carry or borrow runs past the first digit
 * (and for a null text or a length of 0), else 0. */
int MIDPubAscInc(char* digits, int len);
int MIDPubAscDec(char* digits, int len);
/* BCD sum / difference of `n` bytes (at most 50) into n bytes; a carry or
 * borrow past the first byte is dropped. */
void MIDPubBcdAdd(const unsigned char* a, const unsigned char* b, int n, unsigned char* out);
void MIDPubBcdSub(const unsigned char* a, const unsigned char* b, int n, unsigned char* out);
/* +1 / -1 in place; 1 when the carry or borrow runs past the first byte. */
int MIDPubBcdInc(unsigned char* bcd, int n);
int MIDPubBcdDec(unsigned char* bcd, int n);

/* ---- date and time: "YYYYMMDDhhmmss", days and seconds from 1980-01-01 --- */
/* Days since 1980-01-01, -1 when the month is outside 1-12. */
int MIDPubDay2Int(const char* date);
/* Seconds since 1980-01-01 00:00:00; 0xFFFFFFFF when the month is outside
 * 1-12. */
unsigned int MIDPubTime2Int(const char* date_time);
/* 8 digits and a NUL (out: 9). */
void MIDPubInt2Day(unsigned int days, char* out);
/* 14 digits and a NUL (out: 15). */
void MIDPubInt2Time(unsigned int seconds, char* out);
/* Moves a date-time by `count` units: 'Y' years, 'M' months (day and time
 * copied, not clamped), 'D' days, 'h' hours, 'm' minutes, other seconds
 * (out: 15). */
void MIDPubCalDateTime(const char* date_time, char* out, int count, char unit);
/* Whole units between two date-times; *sign = 1 when the second is earlier. */
int MIDPubCalInterval(const char* first, const char* second, char unit, int* sign);
/* 0 when `value` is valid for `format` (fields YYYY or YY, MM, DD, hh, mm, ss
 * in that order); else 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second,
 * 9 bad format. */
int MIDPubIsValidTime(const char* value, const char* format);
int IsLeapYear(int year);

#ifdef __cplusplus
}
#endif
#endif
