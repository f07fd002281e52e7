/* Persian code pages: Iran System (one code per letter form, its own digits
 * 0x80-0x89) and other legacy pages to Windows-1256, and the terminal's
 * UTF-8 to Windows-1256 folds. Every converter is bounded by the limits below
 * and cuts (or refuses, where said) what lies beyond them. */
#ifndef POSVANE_CODEPAGE_H
#define POSVANE_CODEPAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kIranSystemMaxCodes = 400,   /* codes ConvertIranSystem and convertUtf8 take */
  kIranSystemMaxOut = 400,     /* bytes they write at most */
  kKelvoMaxOut = 599,          /* bytes ConvertorKelvo writes at most (plus NUL) */
  kCodePageInPlaceMax = 1023,  /* longest text of the in-place converters */
  kField61MaxDigits = 40       /* longest digit text unicodeToAscci takes */
};

/* Hex text of Iran System codes (visual order) to Windows-1256, copied into
 * `out` without a NUL (callers zero `out` first; at most kIranSystemMaxOut
 * bytes). Codes beyond kIranSystemMaxCodes are ignored, output beyond
 * kIranSystemMaxOut bytes is cut. A non-hex pair reads as code 0 (dropped).
 * Returns out. */
char* ConvertIranSystem(const char* hex, char* out);
/* Pairs of decimal digits minus 80 each, as decimal text ("8081" -> "01",
 * "90" -> "10"), NUL-terminated (out holds kField61MaxDigits + 1 bytes).
 * Returns 0, or -1 (out unchanged) for a pair below 80, a non-digit, an odd
 * number of digits or more than kField61MaxDigits digits. */
int unicodeToAscci(const char* digits, char* out);
/* A 238-code legacy page to Windows-1256, NUL-terminated (at most
 * kKelvoMaxOut bytes before the NUL). Returns out. */
char* ConvertorKelvo(const char* text, char* out);
/* Plain (not hex) Iran System text, reversed, to Windows-1256 without a NUL
 * (same bounds as ConvertIranSystem). Returns out. */
char* convertUtf8(const char* text, char* out);
/* Iran System to one-byte codes in place (texts up to kCodePageInPlaceMax;
 * longer ones are left alone). Returns 0, or -1 when refused. */
int ConvertIRSystem2_ISO8859(char* text);
int ConvertCp12562UTF8(char* text);
/* The values of the digits at every other byte (0, 2, 4...) into `out`;
 * returns how many were stored. */
int convert(const char* digits, int32_t* out);
/* UTF-8 to Windows-1256 by the 60-entry Persian table; other bytes are copied.
 * Writes *outLen bytes (at most len), no terminator. */
void convert_Utf8ToCp1256(const uint8_t* in, int len, uint8_t* out, int* outLen);
/* Two-byte Arabic-script sequences (lead 0xD8-0xDB) to their Windows-1256
 * byte (both digit sets to ASCII, Farsi yeh to yeh), unlisted ones dropped,
 * every other byte a space; NUL-terminated (out holds len + 1). */
void mapUTF8ToPersianString(const uint8_t* in, int len, uint8_t* out);

#ifdef __cplusplus
}
#endif
#endif
