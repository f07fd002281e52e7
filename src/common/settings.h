/* Settings moved out of the code (built-in keys and passwords, hardening
 * switches): one ini file, "./data/settings.ini", created 0600 with the old
 * built-in values as its defaults. Keys are "section:key". */
#ifndef POSVANE_SETTINGS_H
#define POSVANE_SETTINGS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the value of `key` (or its default) into `out`; returns the length,
 * or -1 when the key is unknown or the value does not fit. */
int SettingsGetString(const char* key, char* out, size_t cap);
/* The value as an integer (decimal or 0x hex), `def` when unknown or invalid. */
long SettingsGetInt(const char* key, long def);
/* Hex-coded value into bytes; returns the byte count or -1. */
int SettingsGetHex(const char* key, unsigned char* out, size_t cap);
/* Points the module at another file (tests); NULL restores the default. */
void SettingsSetPath(const char* path);

#ifdef __cplusplus
}
#endif
#endif
