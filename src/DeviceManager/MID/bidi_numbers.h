/* Display order of a text line whose numbers have separators inside (a
 * telephone number 021-12345678, an amount 1,250,000, a date 1403/09/18). */
#ifndef POSVANE_MID_BIDI_NUMBERS_H
#define POSVANE_MID_BIDI_NUMBERS_H

#ifdef __cplusplus
#include <string>

namespace mid {
/* The logical UTF-8 text with each number that has separators and follows
 * Arabic-script letters put between LEFT-TO-RIGHT ISOLATE and POP DIRECTIONAL
 * ISOLATE. After Arabic letters the bidi algorithm reads digits as Arabic
 * numbers, and a '-' or '+' between two of them breaks the number into
 * pieces that a right-to-left line swaps; isolated, the number keeps its
 * order and stands among the words as one piece. */
std::string isolate_numbers(const char* logical);

/* `reorder` (the platform's bidi call) over the text with its numbers
 * isolated: a newly allocated display-order text that the caller frees, or
 * NULL as `reorder` gives it. */
char* visual_with_numbers(const char* logical, char* (*reorder)(const char*));
}  // namespace mid
#endif

#endif
