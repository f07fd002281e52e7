/* Bidi library of the first platform (simulated), over GNU FriBidi. */
#ifndef POSVANE_PLATFORM_FIRST_BIDI_H
#define POSVANE_PLATFORM_FIRST_BIDI_H

#ifdef __cplusplus
extern "C" {
#endif

/* A newly allocated copy of a UTF-8 text in display (visual) order: the
 * paragraph direction comes from its first strong letter, Arabic letters are
 * shaped into their joining forms, digits are kept; the embedding, override
 * and isolate controls order the text and are left out of the copy (they
 * have no picture). The caller frees it with
 * free(). NULL for a NULL text or when memory runs out. */
char *bidi_utf8strdup(const char *text);

#ifdef __cplusplus
}
#endif

#endif
