/* Simulated platform: the secure PIN pad (OsPed*).
 *
 * A software PIN pad: keys are kept in memory by (type, slot), written through
 * 184-byte key blocks; PIN digits come from a test script; PIN blocks are real
 * ISO 9564 format-0 blocks enciphered with triple DES under the PIN key. */
#ifndef POSVANE_OSAL_PED_H
#define POSVANE_OSAL_PED_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results (0 is success). */
#define PED_RET_ERR_NO_KEY      (-3801) /* no key in the slot */
#define PED_RET_ERR_KEY_IDX     (-3802) /* slot number out of range */
#define PED_RET_ERR_KCV         (-3803) /* key check value does not match */
#define PED_RET_ERR_TIMEOUT     (-3804) /* PIN entry timed out */
#define PED_RET_ERR_CANCEL      (-3805) /* cardholder cancelled */
#define PED_RET_ERR_NO_PIN      (-3806) /* Enter without digits where a PIN is needed */
#define PED_RET_ERR_PIN_LEN     (-3807) /* PIN length not in the allowed list */
#define PED_RET_ERR_PARAM       (-3808) /* bad argument */
#define PED_RET_ERR_MODE        (-3809) /* unknown mode */
#define PED_RET_ERR_KEY_TYPE    (-3810) /* unknown key type */
#define PED_RET_ERR_NOT_SUPPORT (-3811) /* function not offered by this pad */

/* Key types of the key block (destination and source). */
#define PED_KEY_TLK 1 /* loading key; also the source type of a TIK */
#define PED_KEY_TMK 2 /* master key */
#define PED_KEY_TPK 3 /* PIN key */
#define PED_KEY_TAK 4 /* MAC key */
#define PED_KEY_TDK 5 /* data key */
#define PED_KEY_TIK 0x10 /* DUKPT initial key */

#define PED_KEY_SLOTS 100
#define PED_KEY_BLOCK_SIZE 184

/* Public key handed to the offline enciphered-PIN verification. */
typedef struct {
  int32_t ModulusLen;
  uint8_t Modulus[256];
  uint8_t Exponent[4];
  int32_t IccRandomLen;
  uint8_t IccRandom[8];
} ST_RSA_PINKEY;

/* RSA key record kept by the pad. */
typedef struct {
  int32_t ModulusLen;
  uint8_t Modulus[512];
  int32_t ExponentLen;
  uint8_t Exponent[512];
  uint8_t KeyInfo[128];
} ST_RSA_KEY;

int OsPedOpen(void);
void OsPedClose(void);
int OsPedWriteKey(const uint8_t* KeyBlock);
int OsPedWriteTIK(const uint8_t* KeyBlock);
int OsPedSetInterval(unsigned long TimeMs);
/* Mode 0: ISO 9564 format 0 (needs the PAN digits in DataIn). */
int OsPedGetPinBlock(int KeyIdx, const uint8_t* DataIn, const char* ExpPinLen, int Mode,
                     unsigned long TimeoutMs, uint8_t* PinBlock);
int OsPedGetPinDukpt(int GroupIdx, const uint8_t* DataIn, const char* ExpPinLen, int Mode,
                     unsigned long TimeoutMs, uint8_t* Ksn, uint8_t* PinBlock);
/* CBC MAC with triple DES, zero IV, data zero-padded to 8 bytes. */
int OsPedGetMac(int KeyIdx, const uint8_t* DataIn, int DataInLen, uint8_t* Mac, int Mode);
int OsPedGetMacDukpt(int GroupIdx, const uint8_t* DataIn, int DataInLen, uint8_t* Mac, uint8_t* Ksn,
                     int Mode);
/* Triple DES under the data key of the slot; mode 1 enciphers, 0 deciphers;
 * ECB without an initial vector, CBC with one; length a multiple of 8. */
int OsPedDes(int KeyIdx, const uint8_t* InitVector, const uint8_t* DataIn, int DataInLen,
             uint8_t* DataOut, int Mode);
int OsPedUpdatePinBlock(int UpdateFlag, const uint8_t* KeyBlock, const uint8_t* DataIn,
                        uint8_t* PinBlock, int Mode);
int OsPedVerifyPlainPin(int IccSlot, const char* ExpPinLen, int Mode, unsigned long TimeoutMs,
                        uint8_t* IccRsp);
int OsPedVerifyCipherPin(int IccSlot, const ST_RSA_PINKEY* RsaPinKey, const char* ExpPinLen,
                         int Mode, unsigned long TimeoutMs, uint8_t* IccRsp);
int OsPedWriteKeyVar(int KeyType, int SrcKeyIdx, int DstKeyIdx, const uint8_t* XorVarData);
int OsPedGetVer(uint8_t* PedVer);
int OsPedEraseKeys(void);
int OsPedSetFunctionKey(int KeyFlag);
int OsPedWriteRsaKey(int RsaKeyIdx, const ST_RSA_KEY* RsaKey);
int OsPedReadRsaKey(int RsaKeyIdx, ST_RSA_KEY* RsaKey);
int OsPedRsaRecover(int RsaKeyIdx, int DataLen, const uint8_t* DataIn, uint8_t* DataOut,
                    uint8_t* KeyInfo);
int OsPedDesDukpt(int GroupIdx, int KeyVarType, uint8_t* InitVector, int DataLen,
                  const uint8_t* DataIn, uint8_t* DataOut, uint8_t* Ksn, int Mode);
int OsPedGetKsnDukpt(int GroupIdx, uint8_t* Ksn);
int OsPedIncreaseKsnDukpt(int GroupIdx);
int OsPedSetAsteriskLayout(int X, int Y, int FontSize, int FontColor, uint8_t Align);

#ifdef __cplusplus
}

#include <string>

/* Test controls of the software PIN pad. */
namespace simctl::ped {
/* The next PIN entry types these digits and Enter. */
void script_pin(const std::string& digits);
/* The next PIN entry is cancelled by the cardholder. */
void script_cancel();
struct AsteriskLayout {
  int x, y, size, color, align;
};
AsteriskLayout last_layout();
unsigned long last_interval();
/* Reads a stored key (tests only: the pad never gives keys out). */
bool peek_key(int type, int slot, uint8_t* key, int* len);
/* Forgets keys, scripts and recorded values. */
void reset();
}  // namespace simctl::ped
#endif
#endif
