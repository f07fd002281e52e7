// DUKPT key groups: groups 0 to 7 in the future-key store of this module (21
// future-key registers per group in on-chip flash at 0x7000), groups 8 to
// 107 in the X9.24 record store. The image is written as a whole new copy
// (see flash_block.h), so a power cut keeps either the old or the new one.
#include <cstddef>
#include <cstring>

#include "dukpt_tdes.h"
#include "flash_block.h"
#include "osl_pub.h"
#include "key_store.h"
#include "tamrix.h"
#include "tamrix_config.h"
#include "tamrix_internal.h"

namespace {

constexpr uint32_t kImageMagic = 0x55aa3344u;
constexpr uint32_t kImageAddr = 0x7000;
constexpr uint32_t kWriteEnable = 0x4b7e2c19u;
constexpr int kGroups = 8, kRegisters = 21;
constexpr int kFirstX924 = 8, kLastX924 = 107;

struct FutureKeyReg {
  unsigned char key[16];
  unsigned char lrc;
  unsigned char zero[3];
};
struct DukptGroup {
  unsigned char ksn[10];
  unsigned char spare[10];
  FutureKeyReg reg[kRegisters];
};
struct DukptImage {
  uint32_t magic;  // processor byte order
  DukptGroup group[kGroups];
};
static_assert(sizeof(FutureKeyReg) == 20, "future-key register layout");
static_assert(sizeof(DukptGroup) == 440 && offsetof(DukptGroup, reg) == 20, "DUKPT group layout");
static_assert(sizeof(DukptImage) == 3524 && offsetof(DukptImage, group) == 4, "DUKPT image layout");

DukptImage g_image;
bool g_loaded = false;
bool g_init_done = false;
int g_current_group = -1;
unsigned char dukpt_key[16];
uint32_t write_flag = 0;

// True once the image is in memory. A flash that cannot be read leaves it
// unloaded: writing an empty image then would lose every group.
bool read_image() {
  if (g_loaded) return true;
  if (tamrix::flash_block_read(kImageAddr, &g_image, sizeof g_image) != 0) {
    tamrix::cleanse(&g_image, sizeof g_image);
    return false;
  }
  if (g_image.magic != kImageMagic) std::memset(&g_image, 0, sizeof g_image);
  g_loaded = true;
  return true;
}

// 0, or -1 when the image could not be stored; the memory copy is then
// dropped so the next call starts again from what the flash holds.
int write_image() {
  g_image.magic = kImageMagic;
  if (tamrix::flash_block_write(kImageAddr, &g_image, sizeof g_image) == 0) return 0;
  tamrix::cleanse(&g_image, sizeof g_image);
  g_loaded = false;
  return -1;
}

using tamrix::one_bits;
using tamrix::set_tdes_counter;
using tamrix::tdes_counter;

bool group_loaded(int g) {
  static const unsigned char zeros[10] = {0};
  return std::memcmp(g_image.group[g].ksn, zeros, 10) != 0;
}

int reg_of(uint32_t bit) {
  int r = 20;
  while (bit > 1) {
    bit >>= 1;
    r--;
  }
  return r;
}

void store_register(FutureKeyReg& reg, const unsigned char* key) {
  std::memcpy(reg.key, key, 16);
  reg.lrc = static_cast<unsigned char>(qd_getlrc(key, 16));
  std::memset(reg.zero, 0, 3);
}

// Future key of a shift bit: one key step from key over the KSN register
// with the bit ORed into the counter, on the module's software DES.
void future_key(const unsigned char* key, const unsigned char* ksn, uint32_t counter, uint32_t bit,
                FutureKeyReg& reg) {
  tamrix::TdesKeySteps w(key, ksn);
  set_tdes_counter(w.ksn, counter | bit);
  w.step([](const unsigned char* k, const unsigned char* in, unsigned char* out) {
    sbi_des(in, k, out, 0);
    return 0;
  });
  store_register(reg, w.key);
}

int load_group(int g, const unsigned char* ksn10, const unsigned char* ipek16) {
  if (g < 0 || g >= kGroups || !ksn10 || !ipek16) return -1;
  if (g == 7 && write_flag != kWriteEnable) return -1;
  if (!read_image()) return -1;
  DukptGroup& grp = g_image.group[g];
  unsigned char ipek[16];
  std::memcpy(ipek, ipek16, 16);
  store_register(grp.reg[20], ipek);
  std::memcpy(grp.ksn, ksn10, 10);
  set_tdes_counter(grp.ksn, 0);
  for (uint32_t bit = 1u << 20; bit; bit >>= 1) future_key(ipek, grp.ksn, 0, bit, grp.reg[reg_of(bit)]);
  set_tdes_counter(grp.ksn, 1);
  int rc = write_image();
  tamrix::cleanse(ipek, sizeof ipek);
  return rc;
}

void ensure_init() {
  if (!g_init_done) dukpt_init();
}

void fill_ff(unsigned char* out, int n) {
  if (out && n > 0) std::memset(out, 0xFF, static_cast<size_t>(n));
}

// No key is current: qd_dukpt_get_key then fails instead of handing out a
// key derived from nothing or one a previous transaction already used.
void drop_current() {
  tamrix::cleanse(dukpt_key, sizeof dukpt_key);
  g_current_group = -1;
}

}  // namespace

void tamrix::dukpt_image_forget() {
  tamrix::cleanse(&g_image, sizeof g_image);
  tamrix::cleanse(dukpt_key, sizeof dukpt_key);
  g_loaded = false;
  g_init_done = false;
  g_current_group = -1;
  write_flag = 0;
}

extern "C" {

int dukpt_init(void) {
  if (g_init_done) return 0;
  // Group 7 is reloaded from its built-in key only when the flash really
  // holds no group 7: not when it cannot be read.
  if (!read_image()) return -1;
  g_init_done = true;
  if (!group_loaded(7)) {
    unsigned char ksn[10], bdk[16];
    if (tamrix::config_bytes(tamrix::ConfigKey::DukptGroup7Ksn, ksn, sizeof ksn) &&
        tamrix::config_bytes(tamrix::ConfigKey::DukptBdk, bdk, sizeof bdk)) {
      write_flag = kWriteEnable;
      qd_dukpt_load_bdk(7, ksn, bdk);
      write_flag = 0;
    }
    tamrix::cleanse(bdk, sizeof bdk);
  }
  return dukpt_func_init(0);
}

uint32_t dukpt_set_write_flag(uint32_t value) {
  write_flag = value;
  return value;
}

int qd_dukpt_load_ipek(int group, const unsigned char* ksn10, const unsigned char* ipek16) {
  ensure_init();
  if (group >= kFirstX924 && group <= kLastX924) return dukpt_func_load_ipek(group, 1, ipek16, ksn10);
  return load_group(group, ksn10, ipek16);
}

int qd_dukpt_load_init_key(int group, const unsigned char* ksn10, const unsigned char* ipek16) {
  return qd_dukpt_load_ipek(group, ksn10, ipek16);
}

int qd_dukpt_load_bdk(int group, const unsigned char* ksn10, const unsigned char* bdk16) {
  if (!ksn10 || !bdk16) return -1;
  unsigned char ipek[16];
  if (dukpt_tdes_derive_ik(bdk16, ksn10, ipek) != 0) return -1;
  int rc = qd_dukpt_load_ipek(group, ksn10, ipek);
  tamrix::cleanse(ipek, sizeof ipek);
  return rc;
}

int qd_dukpt_load_init_key3(int group, const unsigned char* ksn10, const unsigned char* bdk16) {
  return qd_dukpt_load_bdk(group, ksn10, bdk16);
}

int qd_dukpt_load_init_key2(int group, const unsigned char* encIpek16, const unsigned char* kcv3) {
  if (!encIpek16 || !kcv3) return -1;
  char text[40] = {0};
  int n = osl_getTerminalID(text, 21);
  if (n < 0) return -1;
  for (int i = n; i < 20; i++) text[i] = '0';  // the id followed by '0' characters
  unsigned char ksn[10], ipek[16], check[8];
  static const unsigned char zeros[8] = {0};
  Ex_Str_AscToHex(text, 20, 0, ksn);
  RunDes(1, 0, encIpek16, ipek, 16, GetTransKey(), 16);
  RunDes(0, 0, zeros, check, 8, ipek, 16);
  int rc = std::memcmp(check, kcv3, 3) != 0 ? -1 : qd_dukpt_load_ipek(group, ksn, ipek);
  tamrix::cleanse(ipek, sizeof ipek);
  return rc;
}

int qd_dukpt_get_ksn(int group, unsigned char* ksnOut, int ksnCap) {
  ensure_init();
  // A failed call leaves no key current; only the call that spends the last
  // counter value keeps its key (see below).
  drop_current();
  if (!ksnOut || ksnCap < 10) {
    fill_ff(ksnOut, ksnCap);
    return -1;
  }
  if (group >= kFirstX924 && group <= kLastX924) {
    int len = 0;
    int rc = dukpt_func_get_ksn(group, ksnOut, ksnCap, &len);
    if (rc != 0) {
      fill_ff(ksnOut, len ? len : 10);
      return rc == 1 || rc == 2 ? -2 : -1;
    }
    int klen = 0;
    if (dukpt_func_get_key(group, 0, 153, dukpt_key, sizeof dukpt_key, &klen) != 0 || klen != 16) {
      drop_current();
      fill_ff(ksnOut, len);
      return -1;
    }
    g_current_group = group;
    return 0;
  }
  if (group < 0 || group >= kGroups) {
    fill_ff(ksnOut, 10);
    return -1;
  }
  if (!read_image()) {
    fill_ff(ksnOut, 10);
    return -1;
  }
  DukptGroup& grp = g_image.group[group];
  uint32_t c = tdes_counter(grp.ksn);
  if (!group_loaded(group) || c == 0) {
    fill_ff(ksnOut, 10);
    return group_loaded(group) ? -2 : -1;  // a loaded group at counter 0 is spent
  }
  uint32_t d = c & (0u - c);
  int r = reg_of(d);
  std::memcpy(dukpt_key, grp.reg[r].key, 16);
  g_current_group = group;
  unsigned char ksn[10];
  std::memcpy(ksn, grp.ksn, 10);
  uint32_t next;
  if (one_bits(c) <= 9) {
    for (uint32_t bit = d >> 1; bit; bit >>= 1) future_key(dukpt_key, grp.ksn, c, bit, grp.reg[reg_of(bit)]);
    next = c + 1;
  } else {
    next = c + d;
  }
  std::memset(&grp.reg[r], 0xFF, sizeof grp.reg[r]);
  next &= 0x1FFFFF;
  set_tdes_counter(grp.ksn, next);
  // The KSN is handed out only once the advanced counter is stored, so none
  // is ever issued twice.
  if (write_image() != 0) {
    drop_current();
    fill_ff(ksnOut, 10);
    return -1;
  }
  if (next == 0) {
    fill_ff(ksnOut, 10);
    return -2;
  }
  std::memcpy(ksnOut, ksn, 10);
  // The KSN goes out in the clear with every PIN block; the key's check value
  // stays out of the log.
  char hex[21];
  Ex_Str_HexToAsc(ksn, 20, 0, hex);
  TLOG("ksn:%s\n", hex);
  return 0;
}

int qd_dukpt_get_key(unsigned char* keyOut16, int variant) {
  if (!keyOut16 || g_current_group < 0) return -1;
  static constexpr int kMaskByte[5] = {7, 6, 4, 5, 3};
  if (variant == 153) {
    std::memcpy(keyOut16, dukpt_key, 16);
    return 0;
  }
  if (variant < 0 || variant > 4) return 0;
  unsigned char k[16];
  std::memcpy(k, dukpt_key, 16);
  k[kMaskByte[variant]] ^= 0xFF;
  k[kMaskByte[variant] + 8] ^= 0xFF;
  if (variant >= 3) {
    unsigned char v[16];
    std::memcpy(v, k, 16);
    RunDes(0, 0, v, k, 16, v, 16);
    tamrix::cleanse(v, sizeof v);
  }
  std::memcpy(keyOut16, k, 16);
  tamrix::cleanse(k, sizeof k);
  return 0;
}

int qd_dukpt_get_init_flag(void) {
  ensure_init();
  if (!read_image()) return 0;
  int flags = 0;
  for (int g = 0; g < kGroups; g++)
    if (group_loaded(g)) flags |= 1 << g;
  return flags;
}

int qd_dukpt_clear(void) {
  ensure_init();
  std::memset(&g_image, 0, sizeof g_image);
  g_loaded = true;
  int rc = write_image();
  int rc2 = dukpt_func_clear();
  return rc != 0 ? rc : rc2;
}

}  // extern "C"
