/* Memory and string helpers of the ISO 8583 message library. Results: 0
 * success, 1 a missing or malformed input, 1000 memory exhausted (the out
 * pointer is then NULL). Allocated results are released with free(). */
#ifndef POSVANE_DLSTR_H
#define POSVANE_DLSTR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kDL_OK = 0, kDL_ERR_INPUT = 1, kDL_ERR_MEMORY = 1000 };

extern const char kDL_STR_EmptyStr[];

int DL_MEM_malloc(size_t size, void** out);
/* *out = NULL first; count x size zeroed bytes for a count above 0. */
int DL_MEM_callocWithInit(size_t count, size_t size, void** out);

const char* DL_STR_GetEnv(const char* text);
int DL_STR_StrLen(const char* text);
int DL_STR_StrLenExWS(const char* text);
/* Compares positions 0 to `limit` (limit + 1 characters); -1, 0 or 1. NULL counts as "". */
int DL_STR_StrNCmp(const char* a, const char* b, int ignoreCase, int limit);
int DL_STR_StrCmp(const char* a, const char* b, int ignoreCase);
/* Copies at most `max` characters and a NUL (out holds max + 1). */
char* DL_STR_StrCpy(char* out, const char* src, size_t max);
int DL_STR_StrDup(const char* text, char** out);
int DL_STR_StrNDup(const char* text, size_t len, char** out);
int DL_STR_StrCat(const char* a, const char* b, char** out);
void DL_STR_LTrim(char* text, char c);
int DL_STR_RTrim(char* text, char c);
void DL_STR_ToUpper(char* text);
const char* DL_STR_SkipWS(const char* text);
int DL_STR_IsNumeric(const char* text);
int DL_STR_Validate(const char* text, int minLen, int maxLen, const char* allowed);
int DL_STR_Contains(const char* text, const char* chars);
int DL_STR_EncapsulateStr(const char* text, char quote, char** out);
int DL_STR_GetEncapsulatedStr(const char* text, char quote, char** out, const char** end);
/* Copies the leading characters found in `allowed`, at most `max`, and a NUL;
 * returns the position of the first character not copied. */
const char* DL_STR_ReadToBuffer(const char* text, const char* allowed, int max, char* out);
/* Removes each backslash in place, keeping the character after it. */
void unescape_string(char escape, char* text);

#ifdef __cplusplus
}
#endif
#endif
