/* Simulated platform: DES, SHA and the raw RSA operation (OsDES, OsSHA,
 * OsRSA). Random bytes are OsGetRandom in osal.h. */
#ifndef POSVANE_OSAL_CRYPTO_H
#define POSVANE_OSAL_CRYPTO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One 8-byte block under an 8-, 16- or 24-byte key (single or triple DES);
 * mode 1 enciphers, 0 deciphers. */
int OsDES(const uint8_t* Input, uint8_t* Output, const uint8_t* DesKey, int KeyLen, int Mode);
/* Mode 1: SHA-1 (20 bytes); mode 2: SHA-256 (32 bytes). */
int OsSHA(int Mode, const void* Data, int DataLen, uint8_t* ShaOut);
/* Output = Input ^ Exponent mod Modulus, all big-endian; Input and Output
 * are ModulusLen bytes. Input must be below the modulus. */
int OsRSA(const uint8_t* Modulus, int ModulusLen, const uint8_t* Exp, int ExpLen, const uint8_t* DataIn,
          uint8_t* DataOut);

#ifdef __cplusplus
}
#endif
#endif
