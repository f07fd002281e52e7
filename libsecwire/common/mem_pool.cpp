// Fixed-block memory pools with a first-in first-out free list and a guard
// after every item.
#include "secwire_core.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUnit = "tls/mem_pool";
// Written right after the item_size bytes of each item handed out and compared on release, so a
// write past an item's end that reaches these bytes makes its release fail.
constexpr std::array<uint8_t, MEM_POOL_GUARD_SIZE> kGuard = {0x78, 0x56, 0x34, 0x12,
                                                             0x21, 0x43, 0x65, 0x87};
// Offset from a slot's start to its item: the link pair rounded up to MEM_POOL_ALIGN, so an item
// in an aligned slot stays aligned.
constexpr size_t kLinkSize = MEM_POOL_ROUND(sizeof(MemPoolNode));

// Every registered pool in order, for mem_debug_show; entries are never removed.
std::array<MemPool*, MEM_POOL_MAX_COUNT> g_pools{};
int g_pool_count = 0;

// Only prints; each caller returns its failure value itself.
void assert_failed(const char* expr, int line) {
  std::printf("ASSERTION FAILED (%s) at: %s:%d\n", expr, kUnit, line);
}

uint8_t* item_of(MemPoolNode* node) { return reinterpret_cast<uint8_t*>(node) + kLinkSize; }
MemPoolNode* node_of(void* item) {
  return reinterpret_cast<MemPoolNode*>(static_cast<uint8_t*>(item) - kLinkSize);
}

// Free-list operations: items are taken after the head and given back
// before it, so the list is first-in first-out.
void list_init(MemPoolNode* head) { head->next = head->prev = head; }
void list_push_tail(MemPoolNode* head, MemPoolNode* n) {
  n->prev = head->prev;
  n->next = head;
  head->prev->next = n;
  head->prev = n;
}
// A node taken off the list is linked to itself, the mark pool_release uses to tell a handed-out
// item from a free one; null when the head points to itself (empty list).
MemPoolNode* list_pop_front(MemPoolNode* head) {
  MemPoolNode* n = head->next;
  if (n == head) return nullptr;
  head->next = n->next;
  n->next->prev = head;
  n->next = n->prev = n;
  return n;
}

bool is_heap_pool(const MemPool* p) { return p->static_buf == nullptr; }

// Heap pools take one whole slot from malloc per item and self-link it like a popped node.
void* pool_alloc(MemPool* p) {
  MemPoolNode* n = nullptr;
  if (is_heap_pool(p)) {
    n = static_cast<MemPoolNode*>(std::malloc(MEM_POOL_SLOT_SIZE(p->item_size)));
    if (n) n->next = n->prev = n;
  } else {
    n = list_pop_front(&p->free_list);
    if (n) --p->free_items;
  }
  if (!n) {
    std::printf("Fail to malloc mem for %s\n", p->name);
    mem_debug_show();
    assert_failed("node != 0", __LINE__);
    return nullptr;
  }
  ++p->malloc_count;
  ++p->used_count;
  if (p->used_count > p->max_used) p->max_used = p->used_count;
  uint8_t* item = item_of(n);
  // The guard starts right after item_size bytes, inside the rounding: item_size 20 puts it at
  // bytes 20 to 27 of a 32-byte area.
  std::memset(item, 0, static_cast<size_t>(p->item_size));
  std::memcpy(item + p->item_size, kGuard.data(), kGuard.size());
  return item;
}

int pool_release(MemPool* p, void* item) {
  MemPoolNode* n = node_of(item);
  // A node still on the free list, such as one released twice, is refused before any counter or
  // link changes.
  if (!(n->next == n && n->prev == n)) {
    assert_failed("node->next==node&&node->prev==node", __LINE__);
    return -1;
  }
  const bool guard_ok =
      std::memcmp(item_of(n) + p->item_size, kGuard.data(), kGuard.size()) == 0;
  if (!guard_ok) {
    // A damaged item is kept out of circulation: what overran it is unknown.
    std::printf("Mem op err in %s\n", p->name);
    assert_failed("memcmp(guard) == 0", __LINE__);
    return -1;
  }
  ++p->free_count;
  --p->used_count;
  if (is_heap_pool(p)) {
    std::free(n);
  } else {
    list_push_tail(&p->free_list, n);
    ++p->free_items;
  }
  return 0;
}

}  // namespace

extern "C" int mem_pool_init(MemPool* pool, int item_size, int count, void* static_buf,
                             int buf_size, const char* name) {
  if (g_pool_count >= MEM_POOL_MAX_COUNT) {
    assert_failed("arr_index < MEM_POOL_MAX_COUNT", __LINE__);
    return -1;
  }
  if (pool == nullptr || item_size <= 0) {
    assert_failed("pool != 0 && item_size > 0", __LINE__);
    return -1;
  }
  if (count >= 1 && static_buf == nullptr) {
    assert_failed("p_static_buf != 0", __LINE__);
    return -1;
  }
  std::memset(pool, 0, sizeof(*pool));
  pool->name = name ? name : "";
  pool->item_size = item_size;
  pool->alloc = pool_alloc;
  pool->release = pool_release;
  list_init(&pool->free_list);
  // count below 1 leaves static_buf null, which makes this a heap pool; static_buf and buf_size
  // are then not read.
  if (count >= 1) {
    auto addr = reinterpret_cast<uintptr_t>(static_buf);
    // Start 0x1004 rounds up to 0x1010, a slack of 12.
    const uintptr_t aligned = (addr + MEM_POOL_ALIGN - 1) & ~uintptr_t(MEM_POOL_ALIGN - 1);
    const size_t slack = aligned - addr;
    const size_t slot = MEM_POOL_SLOT_SIZE(item_size);
    // With item_size 20 a slot is 16 + 32 = 48 bytes; 3 items need 144 bytes after the slack, and
    // MEM_POOL_BUF_SIZE's 160 covers any slack up to 15.
    if (buf_size < 0 || static_cast<size_t>(buf_size) < slack ||
        (static_cast<size_t>(buf_size) - slack) / slot < static_cast<size_t>(count)) {
      std::printf("%s mem pool is bad, please fix it!\n", pool->name);
      assert_failed("buf_size >= count * slot", __LINE__);
      return -1;
    }
    pool->static_buf = reinterpret_cast<uint8_t*>(aligned);
    for (int i = 0; i < count; ++i) {
      auto* n = reinterpret_cast<MemPoolNode*>(pool->static_buf + static_cast<size_t>(i) * slot);
      list_push_tail(&pool->free_list, n);
    }
    pool->free_items = count;
  }
  // Reached only after every check passed, so a refused pool takes no entry.
  g_pools[static_cast<size_t>(g_pool_count++)] = pool;
  return 0;
}

extern "C" void* mem_malloc(MemPool* pool) {
  // A zeroed MemPool never passed to mem_pool_init has no alloc and yields null.
  if (pool == nullptr || pool->alloc == nullptr) return nullptr;
  return pool->alloc(pool);
}

extern "C" int mem_free(MemPool* pool, void* item) {
  if (pool == nullptr || pool->release == nullptr || item == nullptr) return -1;
  return pool->release(pool, item);
}

extern "C" void mem_debug_show(void) {
  std::printf("\n-------------------------------");
  long total = 0;
  for (int i = 0; i < g_pool_count; ++i) {
    const MemPool* p = g_pools[static_cast<size_t>(i)];
    // Heap pools never raise free_items, so their count is the items in use.
    const int items = p->free_items + p->used_count;
    std::printf("%s : size %d; count %d; malloc %d; free %d; max %d\n", p->name, p->item_size,
                items, p->malloc_count, p->free_count, p->max_used);
    // Items refused at release never count as freed, so they also trigger this warning.
    if (p->malloc_count != p->free_count) std::printf("\tWARNING: MEM Leak!");
    total += static_cast<long>(p->item_size) * items;
  }
  std::printf("Total Mem Size: %d\n", static_cast<int>(total));
}
