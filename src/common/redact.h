/* The one redaction helper for logs: card numbers show only their first six
 * and last four digits. */
#ifndef POSVANE_REDACT_H
#define POSVANE_REDACT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes `pan` with every digit but the first six and last four replaced by
 * '*' (a number of ten digits or fewer becomes all '*'). Stops at the first
 * non-digit (track separators and what follows are dropped). Returns the
 * length written, or -1 when `out` is too small. */
int RedactPan(const char* pan, char* out, size_t cap);

#ifdef __cplusplus
}
#endif
#endif
