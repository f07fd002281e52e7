/* The one redaction helper for logs: card numbers show at most their first
 * six and last four digits, and never more than half of their digits. */
#ifndef POSVANE_REDACT_H
#define POSVANE_REDACT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes `pan` with every digit replaced by '*' but the last four and as many
 * of the first six as keep the shown digits to half of the number (16 digits
 * show 4 + 4, 19 show 5 + 4, 12 show 2 + 4; ten or fewer show none). Stops at the first
 * non-digit (track separators and what follows are dropped). Returns the
 * length written, or -1 when `out` is too small. */
int RedactPan(const char* pan, char* out, size_t cap);

#ifdef __cplusplus
}
#endif
#endif
