/* Display forms of amounts, card, mobile and IBAN numbers, digit-run
 * reversal for right-to-left lines, and the report arithmetic helpers. */
#ifndef POSVANE_FORMATTING_H
#define POSVANE_FORMATTING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kUtlAmountDigitsMax = 44,  /* significant digits utlFormatAmountSring takes (58 with separators) */
  kUtlReverseMax = 1023,     /* longest text strReverse turns */
  kUtlDigitRunMax = 99,      /* longest digit run utlCorrectNumbers turns */
  kUtlAddDigitsMax = 51      /* longest operand of peAddTwoString */
};

/* "1,234,567" from "001234567"; "0" for zeros only; "" (refused) for more
 * than kUtlAmountDigitsMax significant digits. out holds 59 bytes. */
void utlFormatAmountSring(const char* amount, char* out);
/* Copies the 30-character field from its first character that is not '0'
 * (stopping after a NUL); adds no NUL of its own. */
void utlRemoveLeadingZeros(const char* field, char* out);
/* First six and last four digits around "**" (out 13 bytes). A number of
 * ten digits or fewer shows none. Returns the length written (0 for ""). */
int FormatCardPAN(const char* pan, char* out);
/* First four (blank-padded to four) and last four characters around "***". */
int FormatMobileNo(const char* mobile, char* out);
/* Trims the IBAN in place, then writes characters 3-6 reversed (blank-padded
 * to four), "*" and the last three characters last first (out 9 bytes). */
int FormatIban(char* iban, char* out);
/* Last four digits, "**", then the digits twelfth to seventh from the end,
 * followed by zero bytes up to the card number's length (out holds
 * length + 1). Not a display mask: it must never reach a receipt or a log.
 * A number shorter than twelve digits gives "". Returns the length. */
int ReverseDorvanPAN(const char* pan, char* out);
/* Reverses a text of up to kUtlReverseMax characters in place (longer ones are left alone). */
void strReverse(char* text);
/* Reverses each run of ASCII digits (runs of up to kUtlDigitRunMax) in place. */
void utlCorrectNumbers(char* text);
/* Decimal sum of two digit texts of up to kUtlAddDigitsMax digits; `out` (53
 * bytes) may be either input. Returns 1, or 0 (out unchanged) for longer or
 * non-digit operands. */
int peAddTwoString(const char* a, const char* b, char* out);
uint32_t gCalcNumberDigitSum(uint32_t number);
/* A text longer than 25 characters is cut to 22 + extra characters and "..."
 * appended. `cap` is the buffer size; returns 0, or -1 when the result would
 * not fit (text unchanged). */
int UtlShortenString(char* text, int extra, size_t cap);

#ifdef __cplusplus
}
#endif
#endif
