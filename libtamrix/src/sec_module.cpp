// Software security module: key loading with check values, data
// encipherment with stored keys, and the set-up calls and stubs.
#include <cstring>

#include "osl_pub.h"
#include "key_store.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "tamrix_sec.h"

namespace {
// qds_set_key_size changes it to 8, 16 or 24.
int m_sdk_key_size = 16;
}  // namespace

namespace tamrix {

int module_key_size() { return m_sdk_key_size; }

// True when the first 16 bytes are all zero or all the character '1'; qds_save_encrypted_key_ex
// refuses such a main key for unwrapping.
bool key_unset(const unsigned char* key) {
  static const unsigned char zeros[16] = {0};
  unsigned char ones[16];
  std::memset(ones, '1', sizeof ones);
  return std::memcmp(key, zeros, 16) == 0 || std::memcmp(key, ones, 16) == 0;
}

bool index_ok(int index) { return index >= 0 && index < kSecIndexes; }

// Copies the stored key of a type (0 main .. 4 transport) into out (24 bytes).
bool stored_key(int type, int index, unsigned char* out) {
  const unsigned char* k = nullptr;
  switch (type) {
    case 0: k = GetMainKey(index); break;
    case 1: k = GetPinEnc(index); break;
    case 2: k = GetMacEnc(index); break;
    case 3: k = GetMagdec(index); break;
    case 4: k = GetTransKey(); break;
    default: return false;
  }
  // Always 24 bytes; type 4 ignores index.
  std::memcpy(out, k, 24);
  return true;
}

// Stores a key and reads it back: false when the store did not keep it
// (the flash failed), so the caller reports the failure.
bool store_key(int type, int index, const unsigned char* key) {
  // The key is zero-padded to 24 bytes, so the read-back compares the full slot.
  unsigned char slot[24] = {0}, back[24];
  std::memcpy(slot, key, static_cast<size_t>(m_sdk_key_size));
  switch (type) {
    case 0: SetMainKey(slot, index); break;
    case 1: SetPinEnc(slot, index); break;
    case 2: SetMacEnc(slot, index); break;
    case 3: SetMagdec(slot, index); break;
    case 4: SetTransKey(slot); break;
    default: return false;
  }
  bool kept = stored_key(type, index, back) && std::memcmp(back, slot, sizeof slot) == 0;
  cleanse(slot, sizeof slot);
  cleanse(back, sizeof back);
  return kept;
}

// The zero block enciphered under the key; its first 4 bytes are the check value. kcvOut may be
// null.
void kcv(const unsigned char* key, int keyLen, int chaining, unsigned char* kcvOut) {
  static const unsigned char zeros[8] = {0};
  unsigned char block[8];
  RunDes(0, chaining, zeros, block, 8, key, keyLen);
  if (kcvOut) std::memcpy(kcvOut, block, 4);
}

}  // namespace tamrix

using tamrix::index_ok;
using tamrix::key_unset;

extern "C" {

// Returns 1 rather than 0.
int qds_security_init(void) {
  InitKeyFile();
  return 1;
}

// These ignore their arguments and return 0.
int qds_set_key_save_type(int) { return 0; }
int qds_setkeklen(int) { return 0; }
int qds_setkeylen(int) { return 0; }
int qds_setwkeylen(int) { return 0; }
int qds_security_close(void) { return 0; }
int qds_clear_pci_key(void) { return 0; }
int qds_delete_key(int, int) { return 0; }
int qds_set_security_status(int) { return 0; }
const char* qds_get_hw_ver(void) { return "QD_HW_2.01"; }
const char* qds_get_fw_ver(void) { return "QD_FW_2.01"; }

// Returns the requested size even when it is refused and the old size stays.
int qds_set_key_size(int size) {
  if (size == 8 || size == 16 || size == 24) m_sdk_key_size = size;
  return size;
}

// Key byte i is components[i] ^ components[n + i], so n 16 reads 32 bytes. Types 0..4 are stored;
// other types store nothing, return 0 and give the check value of the first 16 bytes.
int qds_save_plaintext_key(int, int index, int type, int, const unsigned char* components, int,
                           unsigned char* kcvOut) {
  if (!index_ok(index) || !components) return -1;
  int n = m_sdk_key_size;
  unsigned char key[24] = {0};
  for (int i = 0; i < n; i++) key[i] = components[i] ^ components[n + i];
  int rc = 0;
  if (type >= 0 && type <= 4) {
    if (!tamrix::store_key(type, index, key)) rc = -1;
    // The check value is produced even when storing failed.
    tamrix::kcv(key, n, 0, kcvOut);
  } else {
    tamrix::kcv(key, 16, 0, kcvOut);
  }
  tamrix::cleanse(key, sizeof key);
  return rc;
}

// A zero second component makes the XOR return key unchanged; 48 bytes hold two 24-byte
// components.
int qdsdk_save_plaintext_key(int type, int index, const unsigned char* key, unsigned char* kcvOut) {
  if (!key) return -1;
  unsigned char comps[48] = {0};
  std::memcpy(comps, key, static_cast<size_t>(m_sdk_key_size));
  int r = qds_save_plaintext_key(0, index, type, 0, comps, 0, kcvOut);
  tamrix::cleanse(comps, sizeof comps);
  return r;
}

// Type 0 deciphers under the transport key, type 1 under this index's main key, type 2 takes data
// as is; the result is always stored as the main key.
int qds_save_encrypted_mk(int type, int index, const unsigned char* data, unsigned char* kcvOut) {
  if (!index_ok(index) || !data) return -1;
  int n = m_sdk_key_size;
  unsigned char key[24] = {0}, kek[24];
  if (type == 0 || type == 1) {
    tamrix::stored_key(type == 0 ? 4 : 0, index, kek);
    RunDes(1, 0, data, key, n, kek, n);
    tamrix::cleanse(kek, sizeof kek);
  } else if (type == 2) {
    std::memcpy(key, data, static_cast<size_t>(n));
  } else {
    return -1;
  }
  int rc = tamrix::store_key(0, index, key) ? 0 : -1;
  tamrix::kcv(key, n, 0, kcvOut);
  tamrix::cleanse(key, sizeof key);
  return rc;
}

// Types 0 and 4 unwrap under the transport key, types 1..3 under the index's main key, giving -3
// when it is unset. chaining applies to both decipherment and check value.
int qds_save_encrypted_key_ex(int, int index, int type, const unsigned char* data, int, int chaining,
                              unsigned char* kcvOut) {
  if (!index_ok(index) || !data || type < 0 || type > 4) return -1;
  int n = m_sdk_key_size;
  unsigned char kek[24], key[24] = {0};
  bool underTransport = type == 0 || type == 4;
  tamrix::stored_key(underTransport ? 4 : 0, index, kek);
  if (!underTransport && key_unset(kek)) {
    tamrix::cleanse(kek, sizeof kek);
    return -3;
  }
  RunDes(1, chaining, data, key, n, kek, n);
  int rc = tamrix::store_key(type, index, key) ? 0 : -1;
  tamrix::kcv(key, n, chaining, kcvOut);
  tamrix::cleanse(kek, sizeof kek);
  tamrix::cleanse(key, sizeof key);
  return rc;
}

int qds_save_encrypted_key(int a, int index, int type, const unsigned char* data, int d, unsigned char* kcvOut) {
  return qds_save_encrypted_key_ex(a, index, type, data, d, 0, kcvOut);
}

int qdsdk_save_encrypted_key(int type, int index, const unsigned char* data, unsigned char* kcvOut) {
  return qds_save_encrypted_key_ex(0, index, type, data, 0, 0, kcvOut);
}

int qdsdk_save_encrypted_key_ex(int type, int index, const unsigned char* data, int chaining,
                                unsigned char* kcvOut) {
  return qds_save_encrypted_key_ex(0, index, type, data, 0, chaining, kcvOut);
}

int qdsdk_3des_run_ex(int keyType, int index, int mode, const unsigned char* in, int len, unsigned char* out,
                      int chaining) {
  unsigned char key[24];
  // The transport key has no index, so index is checked only for other types.
  if ((keyType != 4 && !index_ok(index)) || !tamrix::stored_key(keyType, index, key)) return -1;
  int r = RunDes(mode, chaining, in, out, len, key, m_sdk_key_size);
  tamrix::cleanse(key, sizeof key);
  return r;
}

int qdsdk_3des_run(int keyType, int index, int mode, const unsigned char* in, int len, unsigned char* out) {
  return qdsdk_3des_run_ex(keyType, index, mode, in, len, out, 0);
}

int qdsdk_3des_run_ex2(int keyType, int index, int mode, const unsigned char* in, const unsigned char* extra,
                       unsigned char* out, int len, int chaining) {
  unsigned char key[24];
  if ((keyType != 4 && !index_ok(index)) || !tamrix::stored_key(keyType, index, key)) return -1;
  int r = RunDes2(mode, chaining, in, extra, out, len, key, m_sdk_key_size);
  tamrix::cleanse(key, sizeof key);
  return r;
}

// One 8-byte block enciphered (mode 0) under the type 3 key of the index.
int qds_get_des(int, int index, const unsigned char* in8, unsigned char* out8) {
  return qdsdk_3des_run_ex(3, index, 0, in8, 8, out8, 0);
}

// The caller's key is used directly; nothing is read from the store.
int qds_get_3des(const unsigned char* in, unsigned char* out, int len, const unsigned char* key, int keyLen) {
  return RunDes(0, 0, in, out, len, key, keyLen);
}

}  // extern "C"
