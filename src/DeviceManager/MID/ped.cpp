// PIN pad: builds the platform's key blocks, places the asterisks of a PIN
// entry and maps the platform's results to the legacy codes. Keys, PINs and
// PIN blocks never reach the log: failures log the call, its result and its
// non-secret arguments only.
#include "ped.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mid_support.h"
#include "osal.h"
#include "redact.h"
#include "ui.h"
#include "xui.h"

// These layouts must match the legacy callers' binary records. ped_key_block and
// PedVerifyCipherPin read the fields at these offsets.
static_assert(sizeof(PedKeyInfo) == 32 && offsetof(PedKeyInfo, DstKeyLen) == 4 &&
                  offsetof(PedKeyInfo, DstKeyValue) == 8,
              "PedKeyInfo layout");
static_assert(sizeof(PedKcvInfo) == 132 && offsetof(PedKcvInfo, aucCheckBuf) == 4, "PedKcvInfo layout");
static_assert(sizeof(PedRsaPinKey) == 273 && offsetof(PedRsaPinKey, ucIccRandomLen) == 264,
              "PedRsaPinKey layout");
// The platform's PIN key is 276 bytes with its random at 268, not the legacy 273 and 264, so the
// two records cannot be copied as one block.
static_assert(sizeof(ST_RSA_PINKEY) == 276 && offsetof(ST_RSA_PINKEY, IccRandom) == 268,
              "platform PIN key layout");
static_assert(sizeof(ST_RSA_KEY) == 1160, "platform RSA key record");


namespace {

// Pairs of platform PIN-pad result and legacy result for PEDRet. -3821, -3837 and -3840 all become
// -321, and -3819 becomes -320. -3806 has no pair and is returned unchanged.
constexpr mid::CodePair PEDRetTable[] = {
    {0, 0},         {-3801, -301}, {-3802, -302}, {-3803, -303}, {-3804, -304}, {-3805, -305},
    {-3807, -307},  {-3808, -308}, {-3809, -309}, {-3810, -310}, {-3811, -311}, {-3812, -312},
    {-3813, -313},  {-3814, -314}, {-3815, -315}, {-3816, -316}, {-3817, -317}, {-3818, -318},
    {-3819, -320},  {-3820, -322}, {-3821, -321}, {-3822, -323}, {-3823, -324}, {-3824, -325},
    {-3825, -326},  {-3826, -327}, {-3827, -330}, {-3828, -331}, {-3829, -332}, {-3830, -333},
    {-3831, -334},  {-3832, -344}, {-3833, -346}, {-3834, -343}, {-3835, -339}, {-3836, -347},
    {-3837, -321},  {-3838, -348}, {-3839, -349}, {-3840, -321},
};
// Fixes the pair count, so adding or dropping a pair fails the build.
static_assert(sizeof(PEDRetTable) / sizeof(PEDRetTable[0]) == 40, "40 pairs");

// Asterisks go at the text cursor; the pad counts rows from the top of the
// whole screen, the cursor from below the status bar.
void asterisk_layout(int size) {
  // Example: a cursor row of 20 under a status bar 24 rows high gives row 44 for the pad. Without
  // a bar the cursor row is used as it is.
  int y = GetCurrY();
  if (const XuiWindow* bar = XuiStatusbarCanvas()) y += bar->height;
  OsSleep(50);
  // The asterisks take the current foreground colour, reduced to 16 bits by ped_rgb565.
  OsPedSetAsteriskLayout(GetCurrX(), y, size, mid::ped_rgb565(CLcdGetFgColor()), 0);
}


}  // namespace

namespace mid {

// Keeps the top 5 bits of red, 6 of green and 5 of blue, and drops alpha. 0xFFFF8000 gives red 31,
// green 32 and blue 0, so (31 << 11) | (32 << 5) = 0xFC00.
int ped_rgb565(uint32_t argb) {
  unsigned red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
  return static_cast<int>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// Builds the block on a zeroed array: format byte 3, then the source type, source index and
// destination index. Bytes 4 to 10 stay zero. Then come the destination type at 11, the key
// length's low byte at 12, 24 key bytes from 13, the check mode at 37 and check data from 38.
// Bytes 174 onward stay zero here; PedWriteTIK fills them with the KSN.
std::array<uint8_t, PED_KEY_BLOCK_SIZE> ped_key_block(const PedKeyInfo& key, const PedKcvInfo& kcv) {
  std::array<uint8_t, PED_KEY_BLOCK_SIZE> b{};
  b[0] = 3;
  b[1] = key.SrcKeyType;
  b[2] = key.SrcKeyIdx;
  b[3] = key.DstKeyIdx;
  b[11] = key.DstKeyType;
  b[12] = static_cast<uint8_t>(key.DstKeyLen);
  std::memcpy(&b[13], key.DstKeyValue, 24);
  b[37] = static_cast<uint8_t>(kcv.iCheckMode);
  if (kcv.iCheckMode == 3) {
    // L data bytes and one more must leave room for the check value behind
    // them in the 128-byte legacy buffer and the block's 128-byte field.
    unsigned len = kcv.aucCheckBuf[0];
    // The legacy mode-3 buffer holds a length L, then L data bytes, one byte copied to the block,
    // one byte not copied, and the 8-byte check value at L+3. The check value ends at L+11, so L
    // may be at most 117. With L = 4, bytes 1-4 go to 39-42, byte 5 to 43 and bytes 7-14 to
    // 166-173. A larger L leaves every mode-3 field zero while byte 37 still holds 3.
    if (len + 11 <= sizeof kcv.aucCheckBuf) {
      b[38] = static_cast<uint8_t>(len);
      std::memcpy(&b[39], &kcv.aucCheckBuf[1], len);
      b[39 + len] = kcv.aucCheckBuf[len + 1];
      std::memcpy(&b[166], &kcv.aucCheckBuf[len + 3], 8);
    }
  } else if (kcv.iCheckMode == 1 || kcv.iCheckMode == 2) {
    // Modes 1 and 2 carry the 8-byte check value right after the buffer's first byte. Any other
    // mode sends no check bytes.
    std::memcpy(&b[166], &kcv.aucCheckBuf[1], 8);
  }
  return b;
}

}  // namespace mid

extern "C" {

// Turns platform results into legacy ones through PEDRetTable; a code with no pair is returned
// unchanged.
int PEDRet(int platform_result) { return mid::map_code(PEDRetTable, platform_result, platform_result); }

// Either null pointer returns PED_RET_ERR_PARAM, through PEDRet, without reaching the pad.
int PedWriteKey(const PedKeyInfo* KeyInfo, const PedKcvInfo* KcvInfo) {
  if (!KeyInfo || !KcvInfo) return PEDRet(PED_RET_ERR_PARAM);
  auto block = mid::ped_key_block(*KeyInfo, *KcvInfo);
  int ret = OsPedWriteKey(block.data());
  // The block holds the key, so it is wiped whatever the result and before anything else, the log
  // included.
  OPENSSL_cleanse(block.data(), block.size());
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedWriteKey return %d (dst type %d slot %d, key length %d, check mode %d)", ret,
           KeyInfo->DstKeyType, KeyInfo->DstKeyIdx, static_cast<int>(KeyInfo->DstKeyLen),
           static_cast<int>(KcvInfo->iCheckMode));
  return PEDRet(ret);
}

// The second argument is ignored.
int PedSetIntervaltime(uint32_t TimeMs, uint32_t /*Unused*/) {
  int ret = OsPedSetInterval(TimeMs);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedSetInterval return %d, P1=%d", ret, static_cast<int>(TimeMs));
  return PEDRet(ret);
}

int PedGetMac(uint8_t KeyIdx, const uint8_t* DataIn, uint16_t DataInLen, uint8_t* Mac, uint8_t Mode) {
  int ret = OsPedGetMac(KeyIdx, DataIn, DataInLen, Mac, Mode);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedGetMac return %d, P1=%d, P5=%d (data %u bytes)", ret, KeyIdx, Mode, DataInLen);
  return PEDRet(ret);
}

int PedCalcDES(uint8_t KeyIdx, const uint8_t* DataIn, uint16_t DataInLen, uint8_t* DataOut, uint8_t Mode) {
  // The platform call gets a null pointer as its second argument; the mode is passed on as
  // received.
  int ret = OsPedDes(KeyIdx, nullptr, DataIn, DataInLen, DataOut, Mode);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedDes return %d, P1=%d, P5=%d (data %u bytes)", ret, KeyIdx, Mode, DataInLen);
  return PEDRet(ret);
}

// Loads an initial key with source type 1, destination type 0x10, and the group as destination
// slot. Null pointers return PED_RET_ERR_PARAM through PEDRet.
int PedWriteTIK(uint8_t GroupIdx, uint8_t SrcKeyIdx, uint8_t KeyLen, const uint8_t* KeyValue,
                const uint8_t* Ksn, const PedKcvInfo* KcvInfo) {
  if (!KeyValue || !Ksn || !KcvInfo) return PEDRet(PED_RET_ERR_PARAM);
  PedKeyInfo key{};
  key.SrcKeyType = 1;
  key.SrcKeyIdx = SrcKeyIdx;
  key.DstKeyIdx = GroupIdx;
  key.DstKeyType = 0x10;
  key.DstKeyLen = KeyLen;
  // A 16-byte initial key comes in a 16-byte buffer: only KeyLen bytes are read.
  std::memcpy(key.DstKeyValue, KeyValue, std::min<size_t>(KeyLen, sizeof key.DstKeyValue));
  auto block = mid::ped_key_block(key, *KcvInfo);
  // The 10-byte KSN goes into bytes 174 to 183 of the block.
  std::memcpy(&block[174], Ksn, 10);
  int ret = OsPedWriteTIK(block.data());
  OPENSSL_cleanse(block.data(), block.size());
  // The block and the local key record both carry the key, so both are wiped.
  OPENSSL_cleanse(&key, sizeof key);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedWriteTIK return %d, P1=%d, P2=%d", ret, GroupIdx, SrcKeyIdx);
  return PEDRet(ret);
}

int PedGetPinBlock(uint8_t KeyIdx, const char* ExpPinLen, const char* DataIn, uint8_t* PinBlock,
                   uint8_t Mode, uint32_t TimeoutMs) {
  // The asterisk position is set before the entry starts, so the pad draws at the text cursor.
  asterisk_layout(32);
  int ret = OsPedGetPinBlock(KeyIdx, reinterpret_cast<const uint8_t*>(DataIn), ExpPinLen, Mode, TimeoutMs,
                             PinBlock);
  if (ret < 0) {
    // On failure the card-number data is logged only in the form RedactPan writes into 24 bytes. A
    // null DataIn logs an empty text.
    char pan[24] = "";
    if (DataIn) RedactPan(DataIn, pan, sizeof pan);
    MIDLOG(MID_ERR, "OsPedGetPinBlock return %d, P1=%d, P2=[%s], P3=%s,P4=%d, P5=%d", ret, KeyIdx,
           ExpPinLen ? ExpPinLen : "", pan, Mode, static_cast<int>(TimeoutMs));
  }
  return PEDRet(ret);
}

int PedGetPinDukpt(uint8_t GroupIdx, const char* ExpPinLen, const char* DataIn, uint8_t* Ksn,
                   uint8_t* PinBlock, uint8_t Mode, uint32_t TimeoutMs) {
  // Uses the same asterisk set-up and the same redacted failure log as PedGetPinBlock; the
  // platform call also returns the KSN.
  asterisk_layout(32);
  int ret = OsPedGetPinDukpt(GroupIdx, reinterpret_cast<const uint8_t*>(DataIn), ExpPinLen, Mode, TimeoutMs,
                             Ksn, PinBlock);
  if (ret < 0) {
    char pan[24] = "";
    if (DataIn) RedactPan(DataIn, pan, sizeof pan);
    MIDLOG(MID_ERR, "OsPedGetPinDukpt return %d, P1=%d, P2=[%s], P3=[%s],P4=%d, P5=%d", ret, GroupIdx,
           ExpPinLen ? ExpPinLen : "", pan, Mode, static_cast<int>(TimeoutMs));
  }
  return PEDRet(ret);
}

int PedGetMacDukpt(uint8_t GroupIdx, const uint8_t* DataIn, uint16_t DataInLen, uint8_t* Mac,
                   uint8_t* Ksn, uint8_t Mode) {
  int ret = OsPedGetMacDukpt(GroupIdx, DataIn, DataInLen, Mac, Ksn, Mode);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedGetMacDukpt return %d, P1=%d, P6=%d (data %u bytes)", ret, GroupIdx, Mode,
           DataInLen);
  return PEDRet(ret);
}

int PedReGenPinBlock(uint8_t UpdateFlag, const PedKeyInfo* KeyInfo, const PedKcvInfo* KcvInfo,
                     const uint8_t* DataIn, uint8_t* PinBlock, uint8_t Mode) {
  if (!KeyInfo || !KcvInfo) return PEDRet(PED_RET_ERR_PARAM);
  // The new key's block is built and wiped exactly as in PedWriteKey.
  auto block = mid::ped_key_block(*KeyInfo, *KcvInfo);
  int ret = OsPedUpdatePinBlock(UpdateFlag, block.data(), DataIn, PinBlock, Mode);
  OPENSSL_cleanse(block.data(), block.size());
  if (ret < 0) {
    char pan[24] = "";
    if (DataIn) RedactPan(reinterpret_cast<const char*>(DataIn), pan, sizeof pan);
    MIDLOG(MID_ERR, "OsPedUpdatePinBlock return %d, P1=%d, P3=[%s], P5=%d", ret, UpdateFlag, pan, Mode);
  }
  return PEDRet(ret);
}

int PedVerifyPlainPin(uint8_t IccSlot, const char* ExpPinLen, uint8_t* IccRsp, uint8_t Mode,
                      uint32_t TimeoutMs) {
  // Plain PIN entry uses an asterisk size of 24; the other entries use 32.
  asterisk_layout(24);
  int ret = OsPedVerifyPlainPin(IccSlot, ExpPinLen, Mode, TimeoutMs, IccRsp);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedVerifyPlainPin return %d, P1=%d, P2=[%s], P3=%d, P4=%d", ret, IccSlot,
           ExpPinLen ? ExpPinLen : "", Mode, static_cast<int>(TimeoutMs));
  return PEDRet(ret);
}

int PedVerifyCipherPin(uint8_t IccSlot, const char* ExpPinLen, const PedRsaPinKey* RsaPinKey,
                       uint8_t* IccRsp, uint8_t Mode, uint32_t TimeoutMs) {
  ST_RSA_PINKEY key{};
  // A null RsaPinKey gives the platform a null pointer. Otherwise the legacy fields are copied one
  // at a time, because the two records have different layouts.
  if (RsaPinKey) {
    key.ModulusLen = RsaPinKey->iModulusLen;
    std::memcpy(key.Modulus, RsaPinKey->aucModulus, sizeof key.Modulus);
    std::memcpy(key.Exponent, RsaPinKey->aucExp, sizeof key.Exponent);
    key.IccRandomLen = RsaPinKey->ucIccRandomLen;
    std::memcpy(key.IccRandom, RsaPinKey->aucIccRandom, sizeof key.IccRandom);
  }
  asterisk_layout(32);
  int ret = OsPedVerifyCipherPin(IccSlot, RsaPinKey ? &key : nullptr, ExpPinLen, Mode, TimeoutMs, IccRsp);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedVerifyCipherPin return %d, P1=%d, P2=[%s], P3=%d, P4=%d", ret, IccSlot,
           ExpPinLen ? ExpPinLen : "", Mode, static_cast<int>(TimeoutMs));
  return PEDRet(ret);
}

int PedWriteKeyVar(uint8_t KeyType, uint8_t SrcKeyIdx, uint8_t DstKeyIdx, const uint8_t* XorVarData) {
  int ret = OsPedWriteKeyVar(KeyType, SrcKeyIdx, DstKeyIdx, XorVarData);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedWriteKeyVar return %d, P1=%d, P2=%d, P3=%d", ret, KeyType, SrcKeyIdx, DstKeyIdx);
  return PEDRet(ret);
}

int PedGetVer(uint8_t* PedVer) {
  int ret = OsPedGetVer(PedVer);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedGetVer return %d", ret);
  return PEDRet(ret);
}

int PedErase(void) {
  int ret = OsPedEraseKeys();
  if (ret < 0) MIDLOG(MID_ERR, "OsPedEraseKeys return %d", ret);
  return PEDRet(ret);
}

// Ignores the tag and returns 0.
int PedSetKeyTag(const uint8_t* /*KeyTag*/) { return 0; }

int PedSetFunctionKey(uint8_t KeyFlag) {
  int ret = OsPedSetFunctionKey(KeyFlag);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedSetFunctionKey return %d, P1=%d", ret, KeyFlag);
  return PEDRet(ret);
}

int PedWriteRsaKey(uint8_t RsaKeyIdx, const PedRsaKey* RsaKey) {
  int ret = OsPedWriteRsaKey(RsaKeyIdx, RsaKey);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedWriteRsaKey return %d, P1= %d", ret, RsaKeyIdx);
  return PEDRet(ret);
}

// The key record is read only for its modulus length, which the recover call takes. The record is
// wiped straight away on both paths, and any non-zero read result counts as failure.
int PedRsaRecover(uint8_t RsaKeyIdx, const uint8_t* DataIn, uint8_t* DataOut, uint8_t* KeyInfo) {
  ST_RSA_KEY key{};
  int ret = OsPedReadRsaKey(RsaKeyIdx, &key);
  if (ret != 0) {
    MIDLOG(MID_ERR, "OsPedReadRsaKey return %d, P1=%d", ret, RsaKeyIdx);
    OPENSSL_cleanse(&key, sizeof key);
    return PEDRet(ret);
  }
  int len = key.ModulusLen;
  OPENSSL_cleanse(&key, sizeof key);
  ret = OsPedRsaRecover(RsaKeyIdx, len, DataIn, DataOut, KeyInfo);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedRsaRecover return %d, P1=%d", ret, RsaKeyIdx);
  return PEDRet(ret);
}

int PedDukptDes(uint8_t GroupIdx, uint8_t KeyVarType, uint8_t* InitVector, uint16_t DataLen,
                const uint8_t* DataIn, uint8_t* DataOut, uint8_t* KsnOut, uint8_t Mode) {
  // Only the group, variant type, mode and data length are logged, never the data, vector or KSN.
  int ret = OsPedDesDukpt(GroupIdx, KeyVarType, InitVector, DataLen, DataIn, DataOut, KsnOut, Mode);
  if (ret < 0)
    MIDLOG(MID_ERR, "OsPedDesDukpt return %d, P1=%d, P2=%d, P8=%d (data %u bytes)", ret, GroupIdx,
           KeyVarType, Mode, DataLen);
  return PEDRet(ret);
}

int PedGetDukptKSN(uint8_t GroupIdx, uint8_t* KsnOut) {
  int ret = OsPedGetKsnDukpt(GroupIdx, KsnOut);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedGetKsnDukpt return %d, P1=%d", ret, GroupIdx);
  return PEDRet(ret);
}

int PedDukptIncreaseKsn(uint8_t GroupIdx) {
  int ret = OsPedIncreaseKsnDukpt(GroupIdx);
  if (ret < 0) MIDLOG(MID_ERR, "OsPedIncreaseKsnDukpt return %d, P1=%d", ret, GroupIdx);
  return PEDRet(ret);
}

// Polls contact slot 0 every 100 ms while OsIccDetect reports 0, and returns once it reports
// anything else. pthread_testcancel gives another thread a point at which to cancel it between
// polls.
void* _HandleICCardEvent(void* /*arg*/) {
  while (OsIccDetect(0) == 0) {
    pthread_testcancel();
    OsSleep(100);
  }
  return nullptr;
}

}  // extern "C"
