/* Line wrapper of the first platform (simulated). */
#ifndef POSVANE_PLATFORM_FIRST_AUTOWRAP_H
#define POSVANE_PLATFORM_FIRST_AUTOWRAP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Width in dots of the first `count` bytes of `text`. */
typedef int (*AutoWrapWidthFn)(const char *text, int count);
/* Takes one line (NUL-terminated). */
typedef void (*AutoWrapPrintFn)(const char *text);

/* Cuts a UTF-8 text into lines no wider than `width` dots, breaking after
 * blanks where it can and inside a word only when the word alone is too
 * wide, and hands each line to `print`. A character wider than the whole
 * width gets a line of its own. Returns the number of lines, or a negative
 * code for a NULL argument or a width below 1. */
int AutoWrap(const char *text, int width, AutoWrapWidthFn measure, AutoWrapPrintFn print);

#ifdef __cplusplus
}
#endif

#endif
