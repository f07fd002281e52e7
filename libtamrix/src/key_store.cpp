// Key store of the software security module: a facade forwarding to one of
// three back-ends (on-chip flash pages, a key file, a memory table). The
// flash back-end is the one installed. Its pages are written as whole new
// copies (see flash_block.h), so a power cut keeps either the old or the new
// page.
#include <fcntl.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "osl_pub.h"
#include "flash_block.h"
#include "qd_driver.h"
#include "key_store.h"
#include "tamrix.h"
#include "tamrix_config.h"
#include "tamrix_internal.h"

namespace {

// Written as the first field of a key page and at both ends of the memory table; a page or table
// without it reads as empty.
constexpr uint32_t kKeyMagic = 0x55AAAA55u;
// Every slot holds 24 bytes; the memory back-end stores and returns only the first 16 of them.
constexpr int kKeyLen = 24;
// Base handed to the flash back-end's init; the page at this address holds the transport key and
// indexes 0..39.
constexpr uint32_t kBasePage = 0x6000;
constexpr int kSlotsPerPage = 40;
// Indexes 0..199 fit the pages below the DUKPT records at 0x12000.
constexpr int kFlashIndexes = 200;

// Four 24-byte keys per index, in the order main, PIN, MAC, track; the static_asserts below pin
// this stored layout, so reordering fields would misread existing pages.
struct KeySlot {
  unsigned char main[kKeyLen];
  unsigned char pin[kKeyLen];
  unsigned char mac[kKeyLen];
  unsigned char track[kKeyLen];
};

// Flash key page; integers in the processor's byte order.
struct KeyPage {
  // 3868 bytes fit one 4096-byte page with room for the 16-byte block trailer (at most 4080 bytes
  // of data).
  uint32_t magic;
  unsigned char trans[kKeyLen];
  KeySlot slots[kSlotsPerPage];
};
static_assert(sizeof(KeySlot) == 96, "key slot layout");
static_assert(sizeof(KeyPage) == 3868, "key page layout");
static_assert(offsetof(KeyPage, trans) == 4, "key page layout");
static_assert(offsetof(KeyPage, slots) == 28, "key page layout");
static_assert(offsetof(KeySlot, pin) == 24 && offsetof(KeySlot, mac) == 48 && offsetof(KeySlot, track) == 72,
              "key slot layout");

// Kinds index the per-kind output buffers; kind - kMain gives 0..3 for the file and memory
// back-ends.
enum Kind { kTrans, kMain, kPin, kMac, kTrack, kKinds };

// ---- flash back-end ------------------------------------------------------
uint32_t g_base = 0;
// The first E_InitKeyFile call fixes g_base; later calls keep it.
bool g_base_fixed = false;
// One output buffer per kind: a returned key stays valid until the next get of the same kind.
unsigned char g_flash_out[kKinds][kKeyLen];
// Returned for indexes outside the store, so out-of-range reads need no buffer of their own.
unsigned char g_zero_key[kKeyLen];

// Index 0..39 uses g_base; the rest use 4096-byte pages from 0xE000: index 40 gives (0/40+14)*4096
// = 0xE000, index 199 gives (159/40+14)*4096 = 0x11000.
uint32_t page_of(int index) {
  if (index < kSlotsPerPage) return g_base;
  return static_cast<uint32_t>(((index - kSlotsPerPage) / kSlotsPerPage + 14) * 4096);
}

// False when the flash cannot be read: the page then reads as zero keys
// but must not be written back, which would lose the page's other keys.
bool read_page(uint32_t addr, KeyPage* p) {
  // A page that is readable but lacks the magic comes back as a fresh empty page with ok still
  // true, so E_Set may write it.
  bool ok = tamrix::flash_block_read(addr, p, sizeof *p) == 0;
  if (!ok || p->magic != kKeyMagic) {
    std::memset(p, 0, sizeof *p);
    p->magic = kKeyMagic;
  }
  return ok;
}

// On failure flash_block_write leaves the previous copy current, so only a log line is needed
// here.
bool write_page(uint32_t addr, const KeyPage& p) {
  if (tamrix::flash_block_write(addr, &p, sizeof p) == 0) return true;
  TLOG("key page %x not stored\n", static_cast<unsigned>(addr));
  return false;
}

// index % 40 picks the slot within the page, e.g. index 85 is slot 5 of page 0xF000; for kTrans
// the slot is not used.
unsigned char* field(KeyPage& p, Kind kind, int index) {
  KeySlot& s = p.slots[index % kSlotsPerPage];
  switch (kind) {
    case kTrans: return p.trans;
    case kMain: return s.main;
    case kPin: return s.pin;
    case kMac: return s.mac;
    default: return s.track;
  }
}

bool index_ok(int index) { return index >= 0 && index < kFlashIndexes; }

// Reads the whole page on every call and copies one key out; the read result is ignored, so an
// unreadable page yields a zero key. The page copy is wiped before returning.
unsigned char* E_Get(Kind kind, int index) {
  if (kind != kTrans && !index_ok(index)) return g_zero_key;
  KeyPage p;
  uint32_t addr = kind == kTrans ? g_base : page_of(index);
  read_page(addr, &p);
  std::memcpy(g_flash_out[kind], field(p, kind, kind == kTrans ? 0 : index), kKeyLen);
  tamrix::cleanse(&p, sizeof p);
  return g_flash_out[kind];
}

// Read-modify-write of the whole page; skipped when the page cannot be read, so its other keys are
// never replaced by zeros.
void E_Set(Kind kind, const unsigned char* key, int index) {
  if (!key || (kind != kTrans && !index_ok(index))) return;
  KeyPage p;
  uint32_t addr = kind == kTrans ? g_base : page_of(index);
  if (read_page(addr, &p)) {
    std::memcpy(field(p, kind, kind == kTrans ? 0 : index), key, kKeyLen);
    write_page(addr, p);
  }
  tamrix::cleanse(&p, sizeof p);
}

void E_InitKeyFile(uint32_t base) {
  if (!g_base_fixed) {
    g_base = base;
    g_base_fixed = true;
  }
}
void E_SetTransKey(const unsigned char* k) { E_Set(kTrans, k, 0); }
void E_SetMainKey(const unsigned char* k, int i) { E_Set(kMain, k, i); }
void E_SetPinEnc(const unsigned char* k, int i) { E_Set(kPin, k, i); }
void E_SetMacEnc(const unsigned char* k, int i) { E_Set(kMac, k, i); }
void E_SetMagdec(const unsigned char* k, int i) { E_Set(kTrack, k, i); }
unsigned char* E_GetTransKey() { return E_Get(kTrans, 0); }
unsigned char* E_GetMainKey(int i) { return E_Get(kMain, i); }
unsigned char* E_GetPinEnc(int i) { return E_Get(kPin, i); }
unsigned char* E_GetMacEnc(int i) { return E_Get(kMac, i); }
unsigned char* E_GetMagdec(int i) { return E_Get(kTrack, i); }

// Every key page is replaced by a zero page (whose magic is wrong, so it
// reads as empty); writing through the two-copy scheme keeps the old keys
// from coming back as the other copy.
void E_ClearAllKey() {
  // The loop visits indexes 0, 40, 80, 120 and 160, one per page; the page at g_base also holds
  // the transport key, which is cleared with it.
  static const KeyPage zeros{};
  for (int index = 0; index < kFlashIndexes; index += kSlotsPerPage) write_page(page_of(index), zeros);
  TLOG("clear all key\n");
}

// Refuses (-1) a null key or one whose first module_key_size() bytes equal any of the four stored
// keys at that index.
int E_CheckWorkKey(const unsigned char* key, int index) {
  if (!key) return -1;
  size_t n = static_cast<size_t>(tamrix::module_key_size());
  for (Kind k : {kMain, kPin, kMac, kTrack})
    if (std::memcmp(E_Get(k, index), key, n) == 0) return -1;
  return 0;
}

// ---- file back-end ("xxxx\uninpay.key") ----------------------------------
constexpr const char* kKeyFile = "xxxx\\uninpay.key";
// The file holds a 24-byte transport key, then 96 bytes per index: 24 + 192 * 96 = 18456 bytes.
constexpr int kFileIndexes = 192;
// Index whose four keys are in g_file_keys, or -1 when none is.
int g_file_cached = -1;
bool g_file_encrypt = true;
unsigned char g_file_trans[kKeyLen];
unsigned char g_file_keys[4][kKeyLen];
unsigned char g_file_out[kKinds][kKeyLen];

// Applied with mode 1 after reading and mode 0 before writing; the key passes through unchanged
// when wrapping is off or no wrap key is configured.
void wrap(int mode, unsigned char* key) {
  unsigned char wk[16];
  if (g_file_encrypt && tamrix::config_bytes(tamrix::ConfigKey::KeyFileWrapKey, wk, sizeof wk))
    RunDes(mode, 0, key, key, kKeyLen, wk, 16);
  tamrix::cleanse(wk, sizeof wk);
}

// Opens the file on each call; returns the open error when that fails, -1 on a short seek or read.
int F_read(int off, unsigned char* out, int n) {
  int h = qd_file_open(kKeyFile, O_RDONLY, 0);
  if (h < 0) return h;
  int r = qd_file_lseek(h, off, SEEK_SET) == off && qd_file_read(h, out, n) == n ? 0 : -1;
  qd_file_close(h);
  return r;
}

// A missing file is created with 24 + 12 * 1536 = 18456 bytes of '1', the full layout; write
// results are not checked. The cache is reset before the transport key is reread.
int F_InitKeyFile(uint32_t) {
  g_file_encrypt = read_profile_int("key", "encrypt", 1, "xxxx\\simukey.ini") == 1;
  if (qd_access(kKeyFile, 0) != 0) {
    int h = qd_file_open(kKeyFile, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (h < 0) return h;
    static unsigned char ones[1536];
    std::memset(ones, '1', sizeof ones);
    qd_file_write(h, ones, kKeyLen);
    for (int i = 0; i < 12; i++) qd_file_write(h, ones, sizeof ones);
    qd_file_close(h);
  }
  g_file_cached = -1;
  int r = F_read(0, g_file_trans, kKeyLen);
  if (r == 0) wrap(1, g_file_trans);
  return r;
}

// Loads and unwraps the four keys of one index; repeat reads of the same index skip the file.
bool F_load(int index) {
  if (index < 0 || index >= kFileIndexes) return false;
  if (g_file_cached == index) return true;
  unsigned char buf[4 * kKeyLen];
  if (F_read(kKeyLen + 96 * index, buf, sizeof buf) != 0) return false;
  for (int k = 0; k < 4; k++) {
    std::memcpy(g_file_keys[k], buf + k * kKeyLen, kKeyLen);
    wrap(1, g_file_keys[k]);
  }
  tamrix::cleanse(buf, sizeof buf);
  g_file_cached = index;
  return true;
}

unsigned char* F_Get(Kind kind, int index) {
  if (kind == kTrans) {
    std::memcpy(g_file_out[kTrans], g_file_trans, kKeyLen);
  } else if (F_load(index)) {
    std::memcpy(g_file_out[kind], g_file_keys[kind - kMain], kKeyLen);
  } else {
    return g_zero_key;
  }
  return g_file_out[kind];
}

// Offset example: PIN key of index 3 is 24 + 96 * 3 + 24 = 336. The in-memory copies are updated
// in clear even when the file write did not happen.
void F_Set(Kind kind, const unsigned char* key, int index) {
  if (!key || (kind != kTrans && (index < 0 || index >= kFileIndexes))) return;
  unsigned char buf[kKeyLen];
  std::memcpy(buf, key, kKeyLen);
  wrap(0, buf);
  int off = kind == kTrans ? 0 : kKeyLen + 96 * index + kKeyLen * (kind - kMain);
  int h = qd_file_open(kKeyFile, O_RDWR, 0600);
  if (h >= 0) {
    if (qd_file_lseek(h, off, SEEK_SET) == off) qd_file_write(h, buf, kKeyLen);
    qd_file_close(h);
  }
  tamrix::cleanse(buf, sizeof buf);
  if (kind == kTrans) std::memcpy(g_file_trans, key, kKeyLen);
  else if (g_file_cached == index) std::memcpy(g_file_keys[kind - kMain], key, kKeyLen);
}

// ---- memory back-end -----------------------------------------------------
struct MemTable {
  // Ten indexes of four 16-byte keys; only the first magic is checked by S_Init.
  uint32_t magic;
  unsigned char trans[16];
  unsigned char keys[10][4][16];
  uint32_t magic2;
};
MemTable g_mem{};
unsigned char g_mem_out[kKinds][kKeyLen];

void S_Init(uint32_t) {
  if (g_mem.magic != kKeyMagic) {
    std::memset(&g_mem, 0, sizeof g_mem);
    g_mem.magic = g_mem.magic2 = kKeyMagic;
  }
}
// Null for indexes outside 0..9; the transport key ignores the index.
unsigned char* S_slot(Kind kind, int index) {
  if (kind == kTrans) return g_mem.trans;
  if (index < 0 || index >= 10) return nullptr;
  return g_mem.keys[index][kind - kMain];
}
// The output is zeroed first, so its last 8 bytes are zero and an out-of-range index reads as all
// zero.
unsigned char* S_Get(Kind kind, int index, const char* name) {
  TLOG("%s\n", name);
  unsigned char* s = S_slot(kind, index);
  std::memset(g_mem_out[kind], 0, kKeyLen);
  if (s) std::memcpy(g_mem_out[kind], s, 16);
  return g_mem_out[kind];
}
void S_Set(Kind kind, const unsigned char* key, int index, const char* name) {
  TLOG("%s\n", name);
  unsigned char* s = S_slot(kind, index);
  if (s && key) std::memcpy(s, key, 16);
}

// ---- the installed table -------------------------------------------------
struct KeyBackend {
  void (*init)(uint32_t);
  void (*setTrans)(const unsigned char*);
  void (*setMain)(const unsigned char*, int);
  void (*setPin)(const unsigned char*, int);
  void (*setMac)(const unsigned char*, int);
  void (*setMagdec)(const unsigned char*, int);
  void (*clearAll)();
  int (*checkWork)(const unsigned char*, int);
  unsigned char* (*getTrans)();
  unsigned char* (*getMain)(int);
  unsigned char* (*getPin)(int);
  unsigned char* (*getMac)(int);
  unsigned char* (*getMagdec)(int);
};

// Stays empty until ekey_init fills it; a null getMain marks it as not installed.
KeyBackend m_key_func{};

void ekey_init(KeyBackend* t) {
  *t = KeyBackend{E_InitKeyFile, E_SetTransKey, E_SetMainKey, E_SetPinEnc,   E_SetMacEnc,
                  E_SetMagdec,   E_ClearAllKey, E_CheckWorkKey, E_GetTransKey, E_GetMainKey,
                  E_GetPinEnc,   E_GetMacEnc,   E_GetMagdec};
}

// Clearing deletes the key file and drops the cache; checkWork accepts every key.
[[maybe_unused]] void fkey_init(KeyBackend* t) {
  *t = KeyBackend{[](uint32_t b) { F_InitKeyFile(b); },
                  [](const unsigned char* k) { F_Set(kTrans, k, 0); },
                  [](const unsigned char* k, int i) { F_Set(kMain, k, i); },
                  [](const unsigned char* k, int i) { F_Set(kPin, k, i); },
                  [](const unsigned char* k, int i) { F_Set(kMac, k, i); },
                  [](const unsigned char* k, int i) { F_Set(kTrack, k, i); },
                  [] {
                    qd_file_unlink(kKeyFile);
                    g_file_cached = -1;
                    TLOG("clear all key\n");
                  },
                  [](const unsigned char*, int) { return 0; },
                  [] { return F_Get(kTrans, 0); },
                  [](int i) { return F_Get(kMain, i); },
                  [](int i) { return F_Get(kPin, i); },
                  [](int i) { return F_Get(kMac, i); },
                  [](int i) { return F_Get(kTrack, i); }};
}

// clearAll and checkWork are left null; the facade checks only those two before calling.
[[maybe_unused]] void skey_init(KeyBackend* t) {
  *t = KeyBackend{S_Init,
                  [](const unsigned char* k) { S_Set(kTrans, k, 0, "SetTransKey"); },
                  [](const unsigned char* k, int i) { S_Set(kMain, k, i, "SetMainKey"); },
                  [](const unsigned char* k, int i) { S_Set(kPin, k, i, "SetPinEnc"); },
                  [](const unsigned char* k, int i) { S_Set(kMac, k, i, "SetMacEnc"); },
                  [](const unsigned char* k, int i) { S_Set(kTrack, k, i, "SetMagdec"); },
                  nullptr,
                  nullptr,
                  [] { return S_Get(kTrans, 0, "GetTransKey"); },
                  [](int i) { return S_Get(kMain, i, "GetMainKey"); },
                  [](int i) { return S_Get(kPin, i, "GetPinEnc"); },
                  [](int i) { return S_Get(kMac, i, "GetMacEnc"); },
                  [](int i) { return S_Get(kTrack, i, "GetMagdec"); }};
}

// Installs the flash back-end on first use, so callers need not call InitKeyFile first.
void ensure_backend() {
  if (!m_key_func.getMain) {
    ekey_init(&m_key_func);
    m_key_func.init(kBasePage);
  }
}

}  // namespace

extern "C" {

// Reinstalls the flash table on every call; the base stays whatever E_InitKeyFile fixed first.
void InitKeyFile(void) {
  ekey_init(&m_key_func);
  m_key_func.init(kBasePage);
}
void SetTransKey(const unsigned char* key) {
  ensure_backend();
  m_key_func.setTrans(key);
}
void SetMainKey(const unsigned char* key, int index) {
  ensure_backend();
  m_key_func.setMain(key, index);
}
void SetPinEnc(const unsigned char* key, int index) {
  ensure_backend();
  m_key_func.setPin(key, index);
}
void SetMacEnc(const unsigned char* key, int index) {
  ensure_backend();
  m_key_func.setMac(key, index);
}
void SetMagdec(const unsigned char* key, int index) {
  ensure_backend();
  m_key_func.setMagdec(key, index);
}
void ClearAllKey(void) {
  ensure_backend();
  if (m_key_func.clearAll) m_key_func.clearAll();
}
int CheckWorkKey(const unsigned char* key, int index) {
  ensure_backend();
  return m_key_func.checkWork ? m_key_func.checkWork(key, index) : 0;
}
// Getters call through without a null check, relying on every installed table setting all five
// getters.
unsigned char* GetTransKey(void) {
  ensure_backend();
  return m_key_func.getTrans();
}
unsigned char* GetMainKey(int index) {
  ensure_backend();
  return m_key_func.getMain(index);
}
unsigned char* GetPinEnc(int index) {
  ensure_backend();
  return m_key_func.getPin(index);
}
unsigned char* GetMacEnc(int index) {
  ensure_backend();
  return m_key_func.getMac(index);
}
unsigned char* GetMagdec(int index) {
  ensure_backend();
  return m_key_func.getMagdec(index);
}

}  // extern "C"
