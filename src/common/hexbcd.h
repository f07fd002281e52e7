/* Hexadecimal and BCD conversions of message fields, keys and clock values. */
#ifndef POSVANE_HEXBCD_H
#define POSVANE_HEXBCD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int hexCharToBin(char c);    /* 0-15, 0 for a non-hex character */
int hexCharToInt(char c);    /* 0-15, -1 for a non-hex character */
int HexValue(char c);        /* 0-15 for '0'-'9' and 'A'-'F' only, else 'X' */
char binCharToHex(unsigned v); /* low nibble of v as '0'-'9', 'A'-'F' */

/* Even `len` only: each pair of hex characters becomes one byte. */
void hex2bin(const char* hex, uint8_t* out, int len);
/* 2 x count upper-case hex characters, no NUL; `out` may be `bytes`. */
void binStrToHex(const uint8_t* bytes, char* out, int count);
/* len / 2 bytes, each pair read as hex (a pair with no hex digit gives 0). Returns 1. */
int utlAsc2Hex(uint8_t* out, const char* hex, int len);
/* Each byte as "%02X", then a NUL (out holds 2 x count + 1). Returns 1. */
int utlHex2Asc(char* out, const uint8_t* bytes, int count);
/* Packs (len + 1) / 2 bytes; *outCount is len / 2 (an odd last digit fills a high nibble). */
void ASCII2HEX(const char* hex, uint16_t len, uint8_t* out, uint16_t* outCount);
/* Bytes of a hex text, read as if it had a leading '0' when its length is odd. Returns the count. */
int hex_string_to_bytes(const char* hex, uint8_t* out);
/* Even-length hex text to bytes (a non-hex digit counts as 0). */
void hexStringToBytes(const char* hex, uint8_t* out);
/* In place: hex text to bytes, stopping at the first pair with a non-hex
 * character; an odd last digit takes F as its low nibble; a 0 byte follows.
 * Returns the byte count. */
int utlHexString2byte(char* text);
/* Even `len` only: pairs to bytes, a character above '9' read as an upper-case hex letter. */
void hex_to_bcd(const char* text, uint8_t* out, int len);
/* The value of a hex text printed with "%ld" (out holds 21 bytes). */
void hex_to_decimal(const char* hex, char* out);
/* The value of a text of digits and upper-case hex letters. */
long utlHexadecimalToDecimal(const char* hex);
/* Upper-case hex digits of 1..0xFFFF without leading zeros and without a NUL
 * (at most 4 bytes); nothing for other values. Returns the count written. */
int utlConvertDecimalToHex(long value, char* out);
long power(long base, int exponent);

/* BCD to digits (no NUL); returns the position after the last digit. */
char* utlBcd_asc(char* out, const uint8_t* bcd, int count, int leftAligned);
char* utlbcd2asc(char* out, const uint8_t* bcd, int count, int leftAligned);
/* As utlBcd_asc, with a NUL after the digits. */
char* utlBCDtoStrData(char* out, const uint8_t* bcd, int count, int leftAligned);
char* utlBCDtoString(char* out, const uint8_t* bcd, int count, int leftAligned);
/* Packs `count` digits into (count + 1) / 2 bytes; an odd count pads with a 0
 * nibble at the front (leftAligned) or the end. Returns out. */
uint8_t* utlASCII_BCD(uint8_t* out, const char* digits, int count, int leftAligned);
uint8_t* utlASCIIToBCD(uint8_t* out, const char* digits, int count, int leftAligned);
/* As utlASCII_BCD; with fPad set the padding nibble is F. */
uint8_t* utlASCII_BCD_FPad(uint8_t* out, const char* digits, int count, int leftAligned, int fPad);
/* 0 and the value 0-99, or -1 when a nibble is above 9. */
int convertBcdToByte(uint8_t bcd, int32_t* value);
/* Two BCD bytes: 0 and the value 0-9999, or -1 when a nibble is above 9. */
int convertBcdToInt(const uint8_t bcd[2], int32_t* value);
void copy_bcd_to_string(const uint8_t* src, int count, uint8_t* out);
/* The value high byte first. */
void utlWORDtoChar(uint8_t out[2], uint16_t value);

#ifdef __cplusplus
}
#endif
#endif
