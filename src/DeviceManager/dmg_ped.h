/* PIN-pad keys and ciphers of the device API. An injection names a key kind
 * (1 master, 2 PIN, 3 MAC, 4 data) and an index n, which select the pad's
 * key type and slot; the use calls follow the same slots (PIN key of index 1
 * in slot 3, MAC key in slot n + 1, data key in slot n + 3). */
#ifndef POSVANE_DMG_PED_H
#define POSVANE_DMG_PED_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_PED_INJECT_FAILED (-13)

/* Triple DES in the pad with the data key of slot index + 3; mode 1
 * enciphers, 0 deciphers; length a multiple of 8. The MID result. */
int dmgPed_Run3des(uint8_t index, uint8_t mode, const uint8_t* data, uint16_t length, uint8_t* out);
/* Plain injection of an 8-byte (single DES) or 16-byte key: 0, or -13 when
 * the pad refuses it. The check-value output is not written. */
int dmgPed_InjectDesPlainKey(uint8_t kind, uint8_t index, const uint8_t* key, uint8_t* kcv);
int dmgPed_Inject3DesPlainKey(uint8_t kind, uint8_t index, const uint8_t* key, uint8_t* kcv);
/* Injection of a key enciphered under the master key of slot n. */
int dmgPed_InjectDesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key);
int dmgPed_Inject3DesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key);
int dmgPed_TorvInjectDesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key);
int dmgPed_TorvInject3DesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key);
/* Four-digit PIN under the PIN key of slot 3 (44 s to type it). */
int dmgPed_GetPinBlock(const char* pan, uint8_t* pin_block);
int dmgPed_TorvGetPinBlock(const char* pan, uint8_t* pin_block);
int dmgPed_GenerateMac(const uint8_t* data, uint8_t index, uint16_t length, uint8_t* mac);

/* Calls kept for the layer's users that do nothing. */
int dmgPed_ModeOn(void);
int dmgPed_ModeOff(void);
int dmgPedsetKeySize(int size);
int dmgPed_InjectEncryptedKey(void);
int dmgPed_EncryptDecrypt(void);
int dmgPed_Asc2Bcd(void);
int dmgPed_EncryptedDecryptKey(void);
int dmgPed_InjectPlainKey(void);
int dmgPed_InjectWorkingPlainKey(void);
int sarqPed_TorvRSA_Recover(void);
int sarqPed_RSA_Recover(void);

#ifdef __cplusplus
}

#include "ped.h"
namespace dmg {
/* The key record an injection writes (kinds outside 1-4 leave type and slot
 * 0); exposed for tests. */
PedKeyInfo ped_key_info(uint8_t kind, uint8_t index, const uint8_t* key, int length, bool enciphered);
}  // namespace dmg
#endif
#endif
