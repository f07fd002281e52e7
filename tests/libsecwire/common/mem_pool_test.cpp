// Fixed-block pools: exhaustion, double release, guard overrun, FIFO reuse,
// registration limits and the report. The pool registry and the certificate
// pool last as long as the process, so each case runs in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "secwire_core.h"
#include "x509.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

struct SmallPool {
  static constexpr int kItem = 13;  // rounded size leaves room after the item
  MemPool pool{};
  alignas(16) uint8_t buf[MEM_POOL_BUF_SIZE(kItem, 3)];
  explicit SmallPool(const char* name = "small") {
    // Sizes the pool for three items of 13 bytes each; because each item's slot is rounded up, the
    // bytes just past an item can be written without leaving the buffer, which is what the guard
    // test relies on.
    EXPECT_EQ(0, mem_pool_init(&pool, kItem, 3, buf, sizeof(buf), name));
  }
};

TEST(MemPool, CertificatePoolHoldsFifteenAndReportsTheSixteenth) {
  POSVANE_FRESH_PROCESS_CASE();
  std::vector<X509V3_CERT_T*> held;
  for (int i = 0; i < 15; ++i) {
    X509V3_CERT_T* c = x509_cert_new();
    ASSERT_NE(nullptr, c) << i;
    held.push_back(c);
  }
  CaptureStdout();
  // The sixteenth request fails, and the failure output carries the pool's report, so one captured
  // block of output holds the error, the counters line and the leak warning.
  EXPECT_EQ(nullptr, x509_cert_new());
  const std::string out = GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Fail to malloc mem for X509v3_CERT\n")) << out;
  // Built from sizeof so the expected line follows the certificate struct's size: 15 items are
  // out, with 15 allocations, no releases and a peak of 15.
  const std::string line = "X509v3_CERT : size " + std::to_string(sizeof(X509V3_CERT_T)) +
                           "; count 15; malloc 15; free 0; max 15\n";
  EXPECT_NE(std::string::npos, out.find(line)) << out;
  EXPECT_NE(std::string::npos, out.find("\tWARNING: MEM Leak!")) << out;
  EXPECT_NE(std::string::npos, out.find("ASSERTION FAILED (")) << out;
  // Giving one back makes the pool usable again.
  x509_cert_free(held.back());
  held.pop_back();
  X509V3_CERT_T* again = x509_cert_new();
  EXPECT_NE(nullptr, again);
  held.push_back(again);
  for (X509V3_CERT_T* c : held) x509_cert_free(c);
}

TEST(MemPool, ItemsAreZeroFilledAndFifo) {
  POSVANE_FRESH_PROCESS_CASE();
  SmallPool p;
  auto* a = static_cast<uint8_t*>(mem_malloc(&p.pool));
  auto* b = static_cast<uint8_t*>(mem_malloc(&p.pool));
  ASSERT_TRUE(a && b);
  // Scribbles over a so that the zero check on d shows the memory was cleared somewhere between
  // release and reuse.
  std::memset(a, 0xAB, SmallPool::kItem);
  EXPECT_EQ(0, mem_free(&p.pool, a));
  EXPECT_EQ(0, mem_free(&p.pool, b));
  // With a and b released, the pool still hands out its third, never-used item first, so c differs
  // from both.
  auto* c = static_cast<uint8_t*>(mem_malloc(&p.pool));
  ASSERT_NE(nullptr, c);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
  // After the never-used item, the released ones come back in release order,
  // zero-filled.
  auto* d = static_cast<uint8_t*>(mem_malloc(&p.pool));
  EXPECT_EQ(a, d);
  for (int i = 0; i < SmallPool::kItem; ++i) EXPECT_EQ(0, d[i]);
  EXPECT_EQ(b, mem_malloc(&p.pool));
  // All three items are out again, so no free items remain and the high-water mark equals the pool
  // size.
  EXPECT_EQ(0, p.pool.free_items);
  EXPECT_EQ(3, p.pool.max_used);
}

TEST(MemPool, DoubleReleaseIsDetected) {
  POSVANE_FRESH_PROCESS_CASE();
  SmallPool p;
  void* a = mem_malloc(&p.pool);
  ASSERT_EQ(0, mem_free(&p.pool, a));
  CaptureStdout();
  // The second release of the same pointer returns -1 and prints the node-link assertion first;
  // the release counter stays at 1, so the duplicate is not counted.
  EXPECT_EQ(-1, mem_free(&p.pool, a));
  EXPECT_EQ(0u, GetCapturedStdout().find(
                    "ASSERTION FAILED (node->next==node&&node->prev==node) at: tls/mem_pool:"));
  EXPECT_EQ(1, p.pool.free_count);
}

TEST(MemPool, OneByteOverrunIsCaughtByTheGuard) {
  POSVANE_FRESH_PROCESS_CASE();
  SmallPool p("guarded");
  auto* a = static_cast<uint8_t*>(mem_malloc(&p.pool));
  ASSERT_NE(nullptr, a);
  // Writes byte 13, the first byte past the item, which the release check finds damaged.
  a[SmallPool::kItem] = 0;  // inside the rounded slot, but past the item
  CaptureStdout();
  EXPECT_EQ(-1, mem_free(&p.pool, a));
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(0u, out.find("Mem op err in guarded\n")) << out;
  // The damaged item is kept out of circulation.
  EXPECT_NE(a, mem_malloc(&p.pool));
  EXPECT_NE(a, mem_malloc(&p.pool));
  EXPECT_EQ(nullptr, [&] {
    CaptureStdout();
    void* r = mem_malloc(&p.pool);
    GetCapturedStdout();
    return r;
  }());
}

TEST(MemPool, RegistrationFailures) {
  POSVANE_FRESH_PROCESS_CASE();
  MemPool pool{};
  alignas(16) uint8_t buf[MEM_POOL_BUF_SIZE(32, 4)];
  CaptureStdout();
  // A static pool (count 4) without a buffer is refused; the next call asks for 5 items in a
  // buffer sized for 4 and is refused as too small.
  EXPECT_EQ(-1, mem_pool_init(&pool, 32, 4, nullptr, 0, "nobuf"));
  EXPECT_EQ(-1, mem_pool_init(&pool, 32, 5, buf, sizeof(buf), "small"));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("(p_static_buf != 0)")) << out;
  EXPECT_NE(std::string::npos, out.find("small mem pool is bad, please fix it!\n")) << out;
  EXPECT_EQ(0, mem_pool_init(&pool, 32, 4, buf, sizeof(buf), "fits"));

  // Static so the registered pools and their buffers stay valid for the rest of the process, since
  // the registry keeps them.
  static MemPool many[MEM_POOL_MAX_COUNT];
  static uint8_t bufs[MEM_POOL_MAX_COUNT][MEM_POOL_BUF_SIZE(8, 1)];
  int ok = 1;  // "fits" above
  for (int i = 0; i < MEM_POOL_MAX_COUNT - 1; ++i)
    ok += mem_pool_init(&many[i], 8, 1, bufs[i], sizeof(bufs[i]), "filler") == 0;
  // The successful "fits" call plus MEM_POOL_MAX_COUNT - 1 fillers fill the registry exactly, so
  // the next registration must fail on the index check.
  EXPECT_EQ(MEM_POOL_MAX_COUNT, ok);
  CaptureStdout();
  EXPECT_EQ(-1, mem_pool_init(&many[MEM_POOL_MAX_COUNT - 1], 8, 1,
                              bufs[MEM_POOL_MAX_COUNT - 1], sizeof(bufs[0]), "one too many"));
  EXPECT_NE(std::string::npos, GetCapturedStdout().find("(arr_index < MEM_POOL_MAX_COUNT)"));
}

TEST(MemPool, HeapPoolAndReport) {
  POSVANE_FRESH_PROCESS_CASE();
  MemPool heap{};
  // A count of 0 with no buffer sets up a pool whose items come from the heap.
  ASSERT_EQ(0, mem_pool_init(&heap, 40, 0, nullptr, 0, "heap"));
  void* a = mem_malloc(&heap);
  void* b = mem_malloc(&heap);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(0, mem_free(&heap, a));
  CaptureStdout();
  mem_debug_show();
  // One item is still out after two allocations and one release, so the report shows count 1,
  // malloc 2, free 1, max 2 and a leak total of 40, one outstanding 40-byte item.
  EXPECT_EQ(
      "\n-------------------------------heap : size 40; count 1; malloc 2; free 1; max 2\n"
      "\tWARNING: MEM Leak!Total Mem Size: 40\n",
      GetCapturedStdout());
  EXPECT_EQ(0, mem_free(&heap, b));
}

}  // namespace

// The validity check asks the host for the time; these tests give none.
extern "C" int ReadSysTime(SslTime*, int) { return -1; }
