/* Legacy PIN-pad calls over the platform's secure PIN pad. Results: 0
 * success, legacy codes -301 to -349, other platform codes unchanged. */
#ifndef POSVANE_MID_PED_H
#define POSVANE_MID_PED_H

#include <stdint.h>

#include "osal_ped.h"

#ifdef __cplusplus
extern "C" {
#endif

// The key to load. DstKeyLen is a 32-bit field, but ped_key_block stores only its low byte, and
// all 24 value bytes are copied into the block.
typedef struct {
  uint8_t SrcKeyType;
  uint8_t DstKeyType;
  uint8_t SrcKeyIdx;
  uint8_t DstKeyIdx;
  int32_t DstKeyLen;
  uint8_t DstKeyValue[24];
} PedKeyInfo;

// In iCheckMode 1 or 2, eight check bytes start at aucCheckBuf[1]. Mode 3 holds a length byte, the
// data, two more bytes and the check value at length + 3. Other modes carry no check bytes.
typedef struct {
  int32_t iCheckMode;
  uint8_t aucCheckBuf[128];
} PedKcvInfo;

#pragma pack(push, 1)
// Packed to 273 bytes, so ucIccRandomLen sits at 264. PedVerifyCipherPin copies it field by field
// into the platform's record.
typedef struct {
  int32_t iModulusLen;
  uint8_t aucModulus[256];
  uint8_t aucExp[4];
  uint8_t ucIccRandomLen;
  uint8_t aucIccRandom[8];
} PedRsaPinKey;
#pragma pack(pop)

/* The platform's RSA key record, passed through. */
typedef ST_RSA_KEY PedRsaKey;

// Returns 0 for 0, the paired legacy code for a listed platform code, and any other code
// unchanged.
int PEDRet(int platform_result);
int PedWriteKey(const PedKeyInfo* KeyInfo, const PedKcvInfo* KcvInfo);
int PedSetIntervaltime(uint32_t TimeMs, uint32_t Unused);
int PedGetMac(uint8_t KeyIdx, const uint8_t* DataIn, uint16_t DataInLen, uint8_t* Mac, uint8_t Mode);
int PedCalcDES(uint8_t KeyIdx, const uint8_t* DataIn, uint16_t DataInLen, uint8_t* DataOut, uint8_t Mode);
// Ksn must hold 10 bytes. KeyValue supplies KeyLen bytes, of which at most 24 are used.
int PedWriteTIK(uint8_t GroupIdx, uint8_t SrcKeyIdx, uint8_t KeyLen, const uint8_t* KeyValue,
                const uint8_t* Ksn, const PedKcvInfo* KcvInfo);
int PedGetPinBlock(uint8_t KeyIdx, const char* ExpPinLen, const char* DataIn, uint8_t* PinBlock,
                   uint8_t Mode, uint32_t TimeoutMs);
int PedGetPinDukpt(uint8_t GroupIdx, const char* ExpPinLen, const char* DataIn, uint8_t* Ksn,
                   uint8_t* PinBlock, uint8_t Mode, uint32_t TimeoutMs);
int PedGetMacDukpt(uint8_t GroupIdx, const uint8_t* DataIn, uint16_t DataInLen, uint8_t* Mac,
                   uint8_t* Ksn, uint8_t Mode);
int PedReGenPinBlock(uint8_t UpdateFlag, const PedKeyInfo* KeyInfo, const PedKcvInfo* KcvInfo,
                     const uint8_t* DataIn, uint8_t* PinBlock, uint8_t Mode);
int PedVerifyPlainPin(uint8_t IccSlot, const char* ExpPinLen, uint8_t* IccRsp, uint8_t Mode,
                      uint32_t TimeoutMs);
int PedVerifyCipherPin(uint8_t IccSlot, const char* ExpPinLen, const PedRsaPinKey* RsaPinKey,
                       uint8_t* IccRsp, uint8_t Mode, uint32_t TimeoutMs);
int PedWriteKeyVar(uint8_t KeyType, uint8_t SrcKeyIdx, uint8_t DstKeyIdx, const uint8_t* XorVarData);
int PedGetVer(uint8_t* PedVer);
int PedErase(void);
// Does nothing and returns 0.
int PedSetKeyTag(const uint8_t* KeyTag);
int PedSetFunctionKey(uint8_t KeyFlag);
int PedWriteRsaKey(uint8_t RsaKeyIdx, const PedRsaKey* RsaKey);
// Reads the stored key record to learn its modulus length, then recovers with that length.
int PedRsaRecover(uint8_t RsaKeyIdx, const uint8_t* DataIn, uint8_t* DataOut, uint8_t* KeyInfo);
int PedDukptDes(uint8_t GroupIdx, uint8_t KeyVarType, uint8_t* InitVector, uint16_t DataLen,
                const uint8_t* DataIn, uint8_t* DataOut, uint8_t* KsnOut, uint8_t Mode);
int PedGetDukptKSN(uint8_t GroupIdx, uint8_t* KsnOut);
int PedDukptIncreaseKsn(uint8_t GroupIdx);
/* Thread body: waits while a card sits in contact slot 0, then ends. */
void* _HandleICCardEvent(void* arg);

#ifdef __cplusplus
}

#include <array>
namespace mid {
/* The 184-byte key block the platform takes; exposed for tests. */
std::array<uint8_t, PED_KEY_BLOCK_SIZE> ped_key_block(const PedKeyInfo& key, const PedKcvInfo& kcv);
/* Asterisk colour from the screen's 0xAARRGGBB foreground colour. */
int ped_rgb565(uint32_t argb);
}  // namespace mid
#endif
#endif
