// PIN-pad keys and ciphers of the device API over the MID PIN pad.
#include "dmg_ped.h"

#include <openssl/crypto.h>

#include <cstring>

#include "ped.h"

namespace {

// One row per key kind: the pad's source type for a plain injection, the destination key type, and
// the offset added to the caller's index to give the destination slot.
struct KindSlot {
  uint8_t plain_src_type;  // source type of a plain injection
  uint8_t dst_type;
  uint8_t slot_offset;     // destination slot = index + offset
};

// Key kinds 1-4: master, PIN, MAC and data key.
constexpr KindSlot kKinds[5] = {
    {0, 0, 0},  // unused
    {0, 2, 0},  // master key
    {2, 3, 2},  // PIN key
    {2, 4, 1},  // MAC key
    {2, 5, 3},  // data key
};

// Source type of an enciphered injection, the same type the master key is written as in kKinds.
constexpr uint8_t kMasterType = 2;

// Sets the key tag before the write and discards the check value. The record holding the clear key
// is wiped after the write, and any pad error becomes -13.
int write_plain(uint8_t kind, uint8_t index, const uint8_t* key, int length) {
  if (!key) return DMG_PED_INJECT_FAILED;
  PedKeyInfo info = dmg::ped_key_info(kind, index, key, length, false);
  const uint8_t tag[8] = {0};
  PedSetKeyTag(tag);
  PedKcvInfo kcv{};
  int r = PedWriteKey(&info, &kcv);
  OPENSSL_cleanse(&info, sizeof info);
  return r != 0 ? DMG_PED_INJECT_FAILED : 0;
}

// Unlike the plain path, the pad's own result is returned unchanged.
int write_enciphered(uint8_t kind, uint8_t index, const uint8_t* key, int length) {
  if (!key) return PEDRet(PED_RET_ERR_PARAM);
  PedKeyInfo info = dmg::ped_key_info(kind, index, key, length, true);
  PedKcvInfo kcv{};
  int r = PedWriteKey(&info, &kcv);
  OPENSSL_cleanse(&info, sizeof info);
  return r;
}

}  // namespace

namespace dmg {
// Example: an enciphered PIN key (kind 2) with index 1 gets destination type 3 in slot 1 + 2 = 3,
// with source type 2 in slot 1. An enciphered master key takes source slot 0, and a plain key
// always has source slot 0. The length bytes are copied before the kind is checked, and the
// callers here pass 8 or 16.
PedKeyInfo ped_key_info(uint8_t kind, uint8_t index, const uint8_t* key, int length, bool enciphered) {
  PedKeyInfo info{};
  info.DstKeyLen = length;
  std::memcpy(info.DstKeyValue, key, static_cast<size_t>(length));
  if (kind >= 1 && kind <= 4) {
    info.DstKeyType = kKinds[kind].dst_type;
    info.DstKeyIdx = static_cast<uint8_t>(index + kKinds[kind].slot_offset);
    info.SrcKeyType = enciphered ? kMasterType : kKinds[kind].plain_src_type;
    info.SrcKeyIdx = enciphered ? (kind == 1 ? 0 : index) : 0;
  }
  return info;
}
}  // namespace dmg

extern "C" {

int dmgPed_Run3des(uint8_t index, uint8_t mode, const uint8_t* data, uint16_t length, uint8_t* out) {
  // Offset 3 matches the data key's slot offset in kKinds, so index n uses the data key injected
  // with index n.
  return PedCalcDES(static_cast<uint8_t>(index + 3), data, length, out, mode);
}

int dmgPed_InjectDesPlainKey(uint8_t kind, uint8_t index, const uint8_t* key, uint8_t*) {
  return write_plain(kind, index, key, 8);
}

int dmgPed_Inject3DesPlainKey(uint8_t kind, uint8_t index, const uint8_t* key, uint8_t*) {
  return write_plain(kind, index, key, 16);
}

int dmgPed_TorvInjectDesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key) {
  return write_enciphered(kind, index, key, 8);
}
int dmgPed_TorvInject3DesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key) {
  return write_enciphered(kind, index, key, 16);
}
int dmgPed_InjectDesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key) {
  return dmgPed_TorvInjectDesEncryptedKey(kind, index, key);
}
int dmgPed_Inject3DesEncryptedKey(uint8_t kind, uint8_t index, const uint8_t* key) {
  return dmgPed_TorvInject3DesEncryptedKey(kind, index, key);
}

int dmgPed_TorvGetPinBlock(const char* pan, uint8_t* pin_block) {
  PedSetIntervaltime(3000, 0);
  // Uses slot 3, where a PIN key injected with index 1 lands, with "4,4" as the PIN length rule
  // and 44000 ms to enter it.
  return PedGetPinBlock(3, "4,4", pan, pin_block, 0, 44000);
}
int dmgPed_GetPinBlock(const char* pan, uint8_t* pin_block) { return dmgPed_TorvGetPinBlock(pan, pin_block); }

int dmgPed_GenerateMac(const uint8_t* data, uint8_t index, uint16_t length, uint8_t* mac) {
  // Offset 1 matches the MAC key's slot offset, so index n uses the MAC key injected with index n.
  return PedGetMac(static_cast<uint8_t>(index + 1), data, length, mac, 2);
}

// These calls do nothing and report success.
int dmgPed_ModeOn(void) { return 0; }
int dmgPed_ModeOff(void) { return 0; }
int dmgPedsetKeySize(int) { return 0; }
int dmgPed_InjectEncryptedKey(void) { return 0; }
int dmgPed_EncryptDecrypt(void) { return 0; }
int dmgPed_Asc2Bcd(void) { return 0; }
int dmgPed_EncryptedDecryptKey(void) { return 0; }
int dmgPed_InjectPlainKey(void) { return 0; }
int dmgPed_InjectWorkingPlainKey(void) { return 0; }
int sarqPed_TorvRSA_Recover(void) { return 0; }
int sarqPed_RSA_Recover(void) { return 0; }

}  // extern "C"
