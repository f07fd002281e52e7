// Fixed-block memory pools: every working object of the library comes from a
// named pool of fixed-size items carved out of a static buffer, so the memory
// the library can take is fixed at build time and an overrun of an item is
// caught when the item is released.
#ifndef SECWIRE_MEM_POOL_H
#define SECWIRE_MEM_POOL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEM_POOL_MAX_COUNT 60

// Items are aligned for any object (records hold pointers and 64-bit values).
#define MEM_POOL_ALIGN 16u
#define MEM_POOL_ROUND(sz) (((size_t)(sz) + MEM_POOL_ALIGN - 1u) & ~(size_t)(MEM_POOL_ALIGN - 1u))
#define MEM_POOL_GUARD_SIZE 8u

// One free-list link pair; it precedes every item in the buffer.
typedef struct MemPoolNode {
  struct MemPoolNode* next;
  struct MemPoolNode* prev;
} MemPoolNode;

// Size of one slot: the links (padded to the item alignment), the rounded
// item and the 8-byte guard.
#define MEM_POOL_SLOT_SIZE(item_size) \
  (MEM_POOL_ROUND(sizeof(MemPoolNode)) + MEM_POOL_ROUND((size_t)(item_size) + MEM_POOL_GUARD_SIZE))
// Static buffer size for `count` items of `item_size` bytes (includes the
// slack needed to align the buffer start).
#define MEM_POOL_BUF_SIZE(item_size, count) \
  ((size_t)(count) * MEM_POOL_SLOT_SIZE(item_size) + MEM_POOL_ALIGN)

struct MemPool;
typedef void* (*MemPoolAllocFn)(struct MemPool* pool);
typedef int (*MemPoolFreeFn)(struct MemPool* pool, void* item);

// Caller-owned, one static record per pool.
typedef struct MemPool {
  const char* name;
  int malloc_count;   // items handed out since start
  int free_count;     // items given back since start
  int used_count;     // items handed out now
  int max_used;       // peak of used_count
  int item_size;      // bytes asked for at registration
  uint8_t* static_buf;
  MemPoolAllocFn alloc;
  MemPoolFreeFn release;
  MemPoolNode free_list;  // circular doubly linked list head
  int free_items;
} MemPool;

// Registers the pool. count >= 1: items are carved from static_buf (at least
// MEM_POOL_BUF_SIZE(item_size, count) bytes). count <= 0: items come from the
// heap. Returns 0, or -1 when the registration is refused (message printed).
int mem_pool_init(MemPool* pool, int item_size, int count, void* static_buf, int buf_size,
                  const char* name);
// Returns a zero-filled item, or NULL when the pool is empty (message and
// pool report printed).
void* mem_malloc(MemPool* pool);
// Returns 0, or -1 when the item was not handed out or its guard was
// overwritten (message printed; the item is then not reused).
int mem_free(MemPool* pool, void* item);
// Prints one line per registered pool and the total.
void mem_debug_show(void);

#ifdef __cplusplus
}
#endif

#endif
