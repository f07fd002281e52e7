/* Windows-1256 (the code page of the terminal's Persian texts) to and from
 * UTF-8, by the code page's full published table. */
#ifndef POSVANE_CP1256_H
#define POSVANE_CP1256_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The Unicode code point of a Windows-1256 byte (every byte has one). */
uint16_t Cp1256ToCodePoint(uint8_t byte);

/* The Windows-1256 byte of a code point, or -1 when the code page has none.
 * With `fold` set, the Persian characters the code page lacks are folded first
 * as the terminal's texts do: Farsi yeh U+06CC becomes yeh (0xED) and the
 * Arabic-Indic (U+0660-0669) and Persian (U+06F0-06F9) digits ASCII digits. */
int Cp1256FromCodePoint(uint32_t cp, int fold);

/* Writes the UTF-8 form of `len` Windows-1256 bytes to `out` (capacity `cap`),
 * NUL-terminated. Returns the length written, or -1 (out set to "" when cap
 * allows) when it does not fit. */
int Cp1256BytesToUtf8(const uint8_t* in, size_t len, char* out, size_t cap);

/* Writes the Windows-1256 form of `len` bytes of UTF-8 to `out` (capacity
 * `cap`), NUL-terminated. Returns the length written, or -1 for malformed
 * UTF-8, a character the code page lacks, or an output that does not fit. */
int Utf8ToCp1256(const char* in, size_t len, uint8_t* out, size_t cap, int fold);

/* Decodes one UTF-8 sequence at `in` (at most `len` bytes): stores the code
 * point and returns the sequence length, or -1 when the bytes are malformed
 * (overlong forms, surrogates and values above U+10FFFF included). */
int Utf8DecodeOne(const uint8_t* in, size_t len, uint32_t* cp);

#ifdef __cplusplus
}
#endif
#endif
