// DES, SHA and raw RSA over OpenSSL.
#include "osal_crypto.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "osal.h"
#include "sim/sim.h"

extern "C" {

// Encrypts (Mode 1) or decrypts (Mode 0) exactly one 8-byte block with triple DES in ECB mode;
// Input and Output must each hold 8 bytes, and any other key length or mode is a parameter error.
int OsDES(const uint8_t* Input, uint8_t* Output, const uint8_t* DesKey, int KeyLen, int Mode) {
  SIM_FAULT_RETURN("OsDES");
  if (!Input || !Output || !DesKey || (KeyLen != 8 && KeyLen != 16 && KeyLen != 24) || (Mode != 0 && Mode != 1))
    return OS_ERR_PARAM;
  // Single DES is triple DES with three equal keys.
  uint8_t k[24];
  // Builds the 24-byte key K1 K2 K3: an 8-byte key repeats three times, so it acts as single DES;
  // a 16-byte key K1 K2 becomes K1 K2 K1; a 24-byte key is taken as it is.
  for (int i = 0; i < 24; ++i) k[i] = DesKey[i % KeyLen];
  if (KeyLen == 16) std::memcpy(k + 16, DesKey, 8);
  if (KeyLen == 24) std::memcpy(k, DesKey, 24);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int outl = 0;
  // Padding is off and no final call is made, so the update alone must emit the whole block; any
  // other output length counts as failure.
  bool ok = c && EVP_CipherInit_ex(c, EVP_des_ede3_ecb(), nullptr, k, nullptr, Mode) == 1 &&
            EVP_CIPHER_CTX_set_padding(c, 0) == 1 && EVP_CipherUpdate(c, Output, &outl, Input, 8) == 1 && outl == 8;
  EVP_CIPHER_CTX_free(c);
  // The expanded key copy is wiped before returning on every path.
  OPENSSL_cleanse(k, sizeof k);
  return ok ? 0 : OS_ERR_FAIL;
}

// Mode 1 gives SHA-1 (20 bytes) and Mode 2 gives SHA-256 (32 bytes), so ShaOut must be sized for
// the chosen digest; a null Data is accepted when DataLen is zero.
int OsSHA(int Mode, const void* Data, int DataLen, uint8_t* ShaOut) {
  SIM_FAULT_RETURN("OsSHA");
  if ((!Data && DataLen > 0) || DataLen < 0 || !ShaOut) return OS_ERR_PARAM;
  const EVP_MD* md = Mode == 1 ? EVP_sha1() : Mode == 2 ? EVP_sha256() : nullptr;
  if (!md) return OS_ERR_PARAM;
  unsigned int n = 0;
  return EVP_Digest(Data, static_cast<size_t>(DataLen), ShaOut, &n, md, nullptr) == 1 ? 0 : OS_ERR_FAIL;
}

// Raw modular exponentiation with no padding: DataIn is read as ModulusLen big-endian bytes, and
// DataOut receives DataIn^Exp mod Modulus, left-padded with zeros to ModulusLen bytes (at most
// 512).
int OsRSA(const uint8_t* Modulus, int ModulusLen, const uint8_t* Exp, int ExpLen, const uint8_t* DataIn,
          uint8_t* DataOut) {
  SIM_FAULT_RETURN("OsRSA");
  if (!Modulus || !Exp || !DataIn || !DataOut || ModulusLen <= 0 || ModulusLen > 512 || ExpLen <= 0 ||
      ExpLen > 512)
    return OS_ERR_PARAM;
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* n = BN_bin2bn(Modulus, ModulusLen, nullptr);
  BIGNUM* e = BN_bin2bn(Exp, ExpLen, nullptr);
  BIGNUM* m = BN_bin2bn(DataIn, ModulusLen, nullptr);
  BIGNUM* r = BN_new();
  int ret = OS_ERR_FAIL;
  // A zero modulus or any failed allocation returns OS_ERR_FAIL; input not smaller than the
  // modulus is a parameter error.
  if (ctx && n && e && m && r && !BN_is_zero(n)) {
    if (BN_cmp(m, n) >= 0) ret = OS_ERR_PARAM;
    else if (BN_mod_exp(r, m, e, n, ctx) == 1 && BN_bn2binpad(r, DataOut, ModulusLen) == ModulusLen) ret = 0;
  }
  // Exponent, input and result are zeroed as they are freed; the modulus is freed plainly.
  BN_clear_free(e);
  BN_clear_free(m);
  BN_clear_free(r);
  BN_free(n);
  BN_CTX_free(ctx);
  return ret;
}

}  // extern "C"
