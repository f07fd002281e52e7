// Data views: bounded windows onto caller-owned bytes. A view never owns its
// bytes; a sub-view points into its parent's bytes.
#ifndef SECWIRE_TVBUFF_H
#define SECWIRE_TVBUFF_H

#include <stddef.h>
#include <stdint.h>

#include "secwire_core.h"

#ifdef __cplusplus
extern "C" {
#endif

void tvb_init(tvbuff_t* tvb);
// Both return 0, or -1 when the length does not fit (a "Throw" is printed).
int tvb_set_real_data(tvbuff_t* tvb, const uint8_t* data, int length, int reported_length);
int tvb_set_subset(tvbuff_t* sub, const tvbuff_t* tvb, int offset, int length,
                   int reported_length);
int tvb_length(const tvbuff_t* tvb);
// Bytes from offset to the end; a negative offset counts from the end.
// -1 when the offset lies beyond the end.
int tvb_length_remaining(const tvbuff_t* tvb, int offset);
// Reads one byte; an offset outside the view prints a "Throw" line, flags the
// decode as failed and returns 0.
uint8_t tvb_get_guint8(const tvbuff_t* tvb, int offset);
// NULL (and a "Throw") when the range is outside the view.
const uint8_t* tvb_get_ptr(const tvbuff_t* tvb, int offset, int length);
// Returns out, or NULL when the range is outside the view.
void* tvb_memcpy(const tvbuff_t* tvb, void* out, int offset, int length);
void tvb_free(tvbuff_t* tvb);

// Printable text of at most 1024 bytes in a shared buffer; bytes outside
// space..tilde are written as a backslash and two hex digits.
const char* format_text(const uint8_t* bytes, int length);
const char* tvb_format_text(const tvbuff_t* tvb, int offset, int length);

// Set when a view access failed since the last reset; the entry points
// reset it and turn it into their failure code.
extern int g_tvb_throw;

#ifdef __cplusplus
}
#endif

#endif
