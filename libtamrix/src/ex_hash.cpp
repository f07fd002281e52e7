// Classic string hashes and a small open-addressing table of 3-byte keys.
// The table keeps every entry through deletes and growth: a delete rebuilds
// the table so no probe chain is cut, and growth reinserts every entry.
#include <cstdlib>
#include <cstring>

#include "tamrix.h"
#include "tamrix_internal.h"

static_assert(sizeof(HashEntry) == 8, "hash entry is 8 bytes");

namespace {

constexpr int hashsize[4] = {127, 179, 229, 277};
int nHashLenth = hashsize[0];

// Folds every byte of a NUL-terminated text (none for a null pointer) into
// the hash with `step`; the result keeps 31 bits.
template <typename Step>
unsigned hash_text(const char* str, unsigned h, Step step) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(str); p && *p; p++) h = step(h, *p);
  return h & 0x7FFFFFFF;
}

bool is_free(const HashEntry& e) { return !e.key[0] && !e.key[1] && !e.key[2]; }

unsigned start_index(HashFunction hash, const unsigned char key[3], int level, int size) {
  char text[4] = {static_cast<char>(key[0]), static_cast<char>(key[1]), static_cast<char>(key[2]), 0};
  return (hash ? hash(text, level) : 0u) % static_cast<unsigned>(size);
}

// Probes for key. Returns the slot of a hit (*hit = true) or of the first free
// slot with the number of collisions met; -1 when the probe gives up.
int probe(const HashEntry* entries, int size, int level, HashFunction hash, const unsigned char key[3], bool* hit,
          int* collisions) {
  unsigned idx = start_index(hash, key, level, size);
  int c = 0;
  *hit = false;
  while (c < size) {
    const HashEntry& e = entries[idx];
    if (is_free(e)) {
      *collisions = c;
      return static_cast<int>(idx);
    }
    if (std::memcmp(e.key, key, 3) == 0) {
      *hit = true;
      *collisions = c;
      return static_cast<int>(idx);
    }
    c++;
    idx = (idx + static_cast<unsigned>(c)) % static_cast<unsigned>(size);
  }
  return -1;
}

void norm_key(const unsigned char* key, int keyLen, unsigned char out[3]) {
  std::memset(out, 0, 3);
  std::memcpy(out, key, static_cast<size_t>(keyLen > 3 ? 3 : keyLen));
}

// Rebuilds the table at a level from every stored entry.
bool rebuild(HashTable* t, int level) {
  int oldSize = nHashLenth;
  HashEntry* old = t->entries;
  HashEntry* fresh = static_cast<HashEntry*>(std::calloc(static_cast<size_t>(hashsize[level]), sizeof(HashEntry)));
  if (!fresh) return false;
  t->entries = fresh;
  t->level = level;
  t->count = 0;
  nHashLenth = hashsize[level];
  for (int i = 0; old && i < oldSize; i++) {
    if (is_free(old[i])) continue;
    bool hit;
    int c;
    int slot = probe(fresh, nHashLenth, level, t->hash, old[i].key, &hit, &c);
    if (slot < 0) {  // cannot happen while the new table is at least as large
      std::free(fresh);
      t->entries = old;
      return false;
    }
    fresh[slot] = old[i];
    t->count++;
  }
  std::free(old);
  return true;
}

}  // namespace

extern "C" {

unsigned int BKDRHash(const char* str) {
  return hash_text(str, 0u, [](unsigned h, unsigned c) { return h * 131 + c; });
}

unsigned int SDBMHash(const char* str) {
  return hash_text(str, 0u, [](unsigned h, unsigned c) { return h * 65599 + c; });
}

unsigned int RSHash(const char* str) {
  unsigned a = 63689;
  return hash_text(str, 0u, [&a](unsigned h, unsigned c) {
    h = h * a + c;
    a *= 378551;
    return h;
  });
}

unsigned int JSHash(const char* str) {
  return hash_text(str, 1315423911u, [](unsigned h, unsigned c) { return h ^ ((h << 5) + c + (h >> 2)); });
}

unsigned int PJWHash(const char* str) {
  return hash_text(str, 0u, [](unsigned h, unsigned c) {
    h = (h << 4) + c;
    const unsigned t = h & 0xF0000000u;
    return t ? (h ^ (t >> 24)) & 0x0FFFFFFF : h;
  });
}

unsigned int ELFHash(const char* str) {
  return hash_text(str, 0u, [](unsigned h, unsigned c) {
    h = (h << 4) + c;
    const unsigned x = h & 0xF0000000u;
    return x ? (h ^ (x >> 24)) & ~x : h;
  });
}

unsigned int DJBHash(const char* str) {
  return hash_text(str, 5381u, [](unsigned h, unsigned c) { return h * 33 + c; });
}

unsigned int APHash(const char* str) {
  int i = 0;
  return hash_text(str, 0u, [&i](unsigned h, unsigned c) {
    return (i++ & 1) == 0 ? h ^ ((h << 7) ^ c ^ (h >> 3)) : h ^ ~((h << 11) ^ c ^ (h >> 5));
  });
}

int InitHashTable(HashTable* table, HashFunction hash, int level) {
  if (!table || level < 0 || level > 3) return -1;
  table->entries = static_cast<HashEntry*>(std::calloc(static_cast<size_t>(hashsize[level]), sizeof(HashEntry)));
  if (!table->entries) return -1;
  table->count = 0;
  table->level = level;
  table->hash = hash;
  nHashLenth = hashsize[level];
  return 0;
}

int InsertHash(HashTable* table, const unsigned char* key, uint32_t values, char mode, int keyLen) {
  if (!table || !table->entries || !key || keyLen <= 0) return -1;
  unsigned char k[3];
  norm_key(key, keyLen, k);
  if (is_free(HashEntry{{k[0], k[1], k[2]}, 0, 0})) return -1;  // an all-zero key marks a free slot
  for (;;) {
    bool hit;
    int c = 0;
    int slot = probe(table->entries, nHashLenth, table->level, table->hash, k, &hit, &c);
    if (slot >= 0 && hit) {
      if (mode != '1') return -1;
      table->entries[slot].value1 = static_cast<uint16_t>(values);
      table->entries[slot].value2 = static_cast<uint16_t>(values >> 16);
      return 0;
    }
    bool longProbe = slot < 0 || c >= nHashLenth / 2;
    if (longProbe && table->level < 3) {
      if (!rebuild(table, table->level + 1)) return -1;
      continue;  // try again in the larger table
    }
    if (slot < 0) return -1;  // largest table and full
    std::memcpy(table->entries[slot].key, k, 3);
    table->entries[slot].value1 = static_cast<uint16_t>(values);
    table->entries[slot].value2 = static_cast<uint16_t>(values >> 16);
    table->count++;
    return 0;
  }
}

int FindHash(const HashEntry* entries, int, int level, HashFunction hash, const unsigned char* key, int* indexOut) {
  if (!entries || !key) return -1;
  unsigned char k[3];
  norm_key(key, static_cast<int>(strnlen(reinterpret_cast<const char*>(key), 3)), k);
  bool hit;
  int c;
  int slot = probe(entries, nHashLenth, level, hash, k, &hit, &c);
  if (slot < 0 || !hit) return -1;
  if (indexOut) *indexOut = slot;
  return 0;
}

int DeleteHash(HashTable* table, const unsigned char* key) {
  if (!table || !key) return -1;
  int idx;
  if (FindHash(table->entries, 0, table->level, table->hash, key, &idx) != 0) return 0;
  std::memset(&table->entries[idx], 0, sizeof(HashEntry));
  table->count--;
  // Reinsert the rest so the probe chains that crossed the freed slot hold.
  rebuild(table, table->level);
  return 0;
}

void ClearHashTable(HashTable* table) {
  if (!table) return;
  if (table->entries) std::memset(table->entries, 0, static_cast<size_t>(nHashLenth) * sizeof(HashEntry));
  table->count = 0;
  table->level = 0;
}

void DestroyHashTable(HashTable* table) {
  if (!table) return;
  std::free(table->entries);
  std::memset(table, 0, sizeof *table);
}

int RecreateHashTable(HashTable* table) {
  if (!table || !table->entries) return -1;
  int level = table->level < 3 ? table->level + 1 : 3;
  return rebuild(table, level) ? 0 : -1;
}

void TraverseHash(const HashTable* table) {
  if (!table) return;
  TLOG("hash table slots 0..%d\n", nHashLenth - 1);
}

}  // extern "C"
