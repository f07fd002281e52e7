// DUKPT groups 8 to 107: records of key type, initial key and KSN in on-chip
// flash at 0x12000, read from flash on every call and written back after a
// change. Each change is written as a whole new copy of the store (see
// flash_block.h), so a power cut keeps either the old or the new records.
#include <cstddef>
#include <cstring>

#include "flash_block.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace {

constexpr uint32_t kStoreMagic = 0x55aa3344u;
constexpr uint32_t kStoreAddr = 0x12000;
constexpr int kStoreSize = 5620;
constexpr int kStride = 52;
constexpr int kFirstGroup = 8, kLastGroup = 107;

// One record: its KSN runs 4 bytes into the next record's unused head.
struct DukptRecord {
  unsigned char headOfPrevKsn[4];
  uint32_t keyType;  // processor byte order
  unsigned char unused[4];
  unsigned char ik[32];
  unsigned char ksn[12];
};
static_assert(sizeof(DukptRecord) == 56, "DUKPT record layout");
static_assert(offsetof(DukptRecord, keyType) == 4 && offsetof(DukptRecord, ik) == 12 &&
                  offsetof(DukptRecord, ksn) == 44,
              "DUKPT record layout");
static_assert(kStride * kLastGroup + sizeof(DukptRecord) == kStoreSize, "store holds groups 8..107");

struct Store {
  unsigned char bytes[kStoreSize];
};

// 0, or -1 when the flash cannot be read (the store is then not to be
// rewritten: that would lose every group).
int load(Store* s) {
  uint32_t magic = 0;
  if (tamrix::flash_block_read(kStoreAddr, s->bytes, kStoreSize) != 0) return -1;
  std::memcpy(&magic, s->bytes, 4);
  if (magic != kStoreMagic) std::memset(s->bytes, 0, kStoreSize);
  return 0;
}

int save(Store* s) {
  uint32_t magic = kStoreMagic;
  std::memcpy(s->bytes, &magic, 4);
  return tamrix::flash_block_write(kStoreAddr, s->bytes, kStoreSize);
}

bool group_ok(int g) { return g >= kFirstGroup && g <= kLastGroup; }

DukptRecord get(const Store& s, int g) {
  DukptRecord r;
  std::memcpy(&r, s.bytes + kStride * g, sizeof r);
  return r;
}

void put(Store* s, int g, const DukptRecord& r) {
  // The first four bytes belong to the previous record's KSN.
  std::memcpy(s->bytes + kStride * g + 4, reinterpret_cast<const unsigned char*>(&r) + 4, sizeof r - 4);
}

int ik_len(uint32_t type) { return type == 1 || type == 2 ? 16 : type == 3 ? 24 : type == 4 ? 32 : 0; }
int ksn_len(uint32_t type) { return type == 1 ? 10 : 12; }

}  // namespace

extern "C" {

int dukpt_func_init(int) { return 0; }

int dukpt_func_load_ipek(int group, int keyType, const unsigned char* ik32, const unsigned char* ksn) {
  if (!group_ok(group) || ik_len(static_cast<uint32_t>(keyType)) == 0 || !ik32 || !ksn) return -1;
  Store s;
  if (load(&s) != 0) return -1;
  DukptRecord r{};
  r.keyType = static_cast<uint32_t>(keyType);
  std::memcpy(r.ik, ik32, static_cast<size_t>(ik_len(r.keyType)));
  std::memcpy(r.ksn, ksn, static_cast<size_t>(ksn_len(r.keyType)));
  if (keyType == 1) {
    r.ksn[7] &= 0xE0;
    r.ksn[8] = r.ksn[9] = 0;
  } else {
    std::memset(r.ksn + 8, 0, 4);
  }
  put(&s, group, r);
  int rc = save(&s);
  tamrix::cleanse(&r, sizeof r);
  tamrix::cleanse(&s, sizeof s);
  return rc;
}

int dukpt_func_load_bdk(int group, int keyType, const unsigned char* bdk, const unsigned char* ksn) {
  if (!group_ok(group) || !bdk || !ksn) return -1;
  unsigned char ik[32] = {0};
  int rc;
  if (keyType == 1)
    rc = dukpt_tdes_derive_ik(bdk, ksn, ik);
  else if (keyType >= 2 && keyType <= 4)
    rc = dukpt_aes_derive_ik(bdk, ik_len(static_cast<uint32_t>(keyType)), ksn, ik);
  else
    return -1;
  if (rc == 0) rc = dukpt_func_load_ipek(group, keyType, ik, ksn);
  tamrix::cleanse(ik, sizeof ik);
  return rc;
}

int dukpt_func_get_ksn(int group, unsigned char* ksnOut, int ksnCap, int* ksnLen) {
  if (ksnLen) *ksnLen = 0;
  if (!group_ok(group) || !ksnOut) return -1;
  Store s;
  if (load(&s) != 0) return -1;
  DukptRecord r = get(s, group);
  int n = ksn_len(r.keyType);
  if (ik_len(r.keyType) == 0 || ksnCap < n) {
    tamrix::cleanse(&r, sizeof r);
    tamrix::cleanse(&s, sizeof s);
    return -1;
  }
  int rc = r.keyType == 1 ? dukpt_tdes_ksn_advance(r.ksn) : dukpt_aes_ksn_advance(r.ksn);
  // A KSN is handed out only once the advanced counter is stored, so none is
  // ever issued twice.
  if (rc != 1) {
    put(&s, group, r);
    if (save(&s) != 0) rc = -1;
  }
  if (rc != -1) {
    std::memcpy(ksnOut, r.ksn, static_cast<size_t>(n));
    if (ksnLen) *ksnLen = n;
  }
  tamrix::cleanse(&r, sizeof r);
  tamrix::cleanse(&s, sizeof s);
  return rc;
}

int dukpt_func_get_key(int group, int keyType, int variant, unsigned char* keyOut, int keyCap, int* keyLen) {
  if (keyLen) *keyLen = 0;
  if (!group_ok(group) || !keyOut) return -1;
  Store s;
  if (load(&s) != 0) return -1;
  DukptRecord r = get(s, group);
  tamrix::cleanse(&s, sizeof s);
  int rc = -1;
  if (r.keyType == 1) {
    unsigned char txn[16];
    rc = keyCap < 16 ? -1 : dukpt_tdes_derive_txn_key(r.ik, r.ksn, txn);
    if (rc == 0) {
      static constexpr int kMaskByte[5] = {7, 6, 4, 5, 3};
      std::memcpy(keyOut, txn, 16);
      if (variant >= 0 && variant <= 4) {
        keyOut[kMaskByte[variant]] ^= 0xFF;
        keyOut[kMaskByte[variant] + 8] ^= 0xFF;
        if (variant >= 3) {
          unsigned char v[16];
          std::memcpy(v, keyOut, 16);
          rc = dukpt_tdes2_encrypt(v, nullptr, v, 8, keyOut);
          if (rc == 0) rc = dukpt_tdes2_encrypt(v, nullptr, v + 8, 8, keyOut + 8);
          tamrix::cleanse(v, sizeof v);
        }
      }
      if (keyLen) *keyLen = 16;
    }
    tamrix::cleanse(txn, sizeof txn);
  } else if (ik_len(r.keyType) != 0) {
    unsigned char key[32];
    int len = 0;
    rc = dukpt_aes_derive_work_key(r.ik, ik_len(r.keyType), variant, keyType, r.ksn, key, &len);
    if (rc == 0 && len > keyCap) rc = -1;
    if (rc == 0) {
      std::memcpy(keyOut, key, static_cast<size_t>(len));
      if (keyLen) *keyLen = len;
    }
    tamrix::cleanse(key, sizeof key);
  }
  tamrix::cleanse(&r, sizeof r);
  return rc;
}

int dukpt_func_clear(void) {
  Store s;
  std::memset(s.bytes, 0, sizeof s.bytes);
  return save(&s);
}

}  // extern "C"
