/* Crypto calls of the MID layer: a random pool over a keyed MD5, RSA key
 * pairs with a self-test, and thin calls into the platform's RSA, DES and
 * SHA. */
#ifndef POSVANE_MID_CRYPT_H
#define POSVANE_MID_CRYPT_H

#include <stdint.h>

#include "nn.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint32_t bytesNeeded;
  uint8_t state[16];
  uint32_t outputAvailable;
  uint8_t output[16];
} RandomPool;

typedef struct {
  uint32_t bits;
  uint32_t exponentChoice; /* 1: public exponent 65537, 0: 3 */
} RsaKeyRequest;

typedef struct {
  uint16_t bits;
  uint8_t modulus[256];
  uint8_t exponent[256];
} RsaPublicKey;

typedef struct {
  uint16_t bits;
  uint8_t modulus[256];
  uint8_t publicExponent[256];
  uint8_t exponent[256];
  uint8_t prime[2][128];
  uint8_t primeExponent[2][128];
  uint8_t coefficient[128];
} RsaPrivateKey;

#define CRYPT_ERR_NO_PRIME 0x0401    /* no prime found in the range */
#define CRYPT_ERR_MODULUS_LEN 0x0407 /* modulus length out of range */
#define CRYPT_ERR_NEED_SEED 0x0408   /* the pool still needs seed */

void SysGetRandom(uint8_t* buf);
int R_RandomInit(RandomPool* pool);
int R_RandomUpdate(RandomPool* pool, const uint8_t* data, unsigned int len);
int R_GetRandomBytesNeeded(unsigned int* needed, const RandomPool* pool);
int R_GenerateBytes(uint8_t* out, unsigned int len, RandomPool* pool);
RandomPool* InitRandomStruct(void);
int probableprime(const NN_DIGIT* a, unsigned int digits);
int GeneratePrime(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, unsigned int digits,
                  RandomPool* pool);
int RSAFilter(const NN_DIGIT* a, unsigned int digits, const NN_DIGIT* e, unsigned int eDigits);
int R_GeneratePEMKeys(RsaPublicKey* pub, RsaPrivateKey* priv, const RsaKeyRequest* proto,
                      RandomPool* pool);
int RSAKeyPairGen(RsaPublicKey* pub, RsaPrivateKey* priv, int bits, int exponent_choice);
int RSAKeyPairVerify(RsaPublicKey pub, RsaPrivateKey priv);
int RSARecover(const uint8_t* modulus, int modulus_len, const uint8_t* exp, int exp_len, const uint8_t* in,
               uint8_t* out);
int Hash(const uint8_t* data, uint8_t len, uint8_t* digest);
int des(uint8_t* out, const uint8_t* in, const uint8_t* key, int mode);

#ifdef __cplusplus
}

namespace mid {
/* The pool's MD5 (random initial state) and the same with a given state;
 * with the RFC 1321 state it is plain MD5. */
void pool_md5(const uint8_t* data, unsigned int len, uint8_t digest[16]);
void md5_with_state(const uint32_t state[4], const uint8_t* data, unsigned int len, uint8_t digest[16]);
/* The odd primes 3 to 8191, ended by 0. */
const uint16_t* small_primes(unsigned int* count);
}  // namespace mid
#endif
#endif
