/* The issuing bank's Persian name (Windows-1256) by the card's BIN. */
#ifndef POSVANE_BANKNAMES_H
#define POSVANE_BANKNAMES_H

#ifdef __cplusplus
extern "C" {
#endif

enum { kBankNameMax = 24 /* longest name; buffers hold 25 bytes */ };

/* Copies the name of the card's issuer (first six characters read as a
 * decimal number) into `name`; an unknown BIN leaves `name` unchanged.
 * Returns 1 when found, 0 otherwise. */
int getBankName(const char* pan, char* name);
int mapBinToName(const char* bin, char* name);

#ifdef __cplusplus
}
#endif
#endif
