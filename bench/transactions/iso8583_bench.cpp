// Packing and unpacking a purchase request (0200 with the fields a purchase
// carries), beside the npm package iso_8583 doing the same work in Node.
// The peer speaks an ASCII layout, so its bytes differ: compare the work.
// Its cases run node once for many iterations, time the loop inside node and
// report the CPU time per operation as the iteration time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "iso_msg_layer.h"
#include "ratio.h"

// Heap allocations counted by wrapping the C allocator (not under the
// sanitizers, which bring their own).
#if defined(__SANITIZE_ADDRESS__)
#define POSVANE_COUNT_ALLOCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Found through __has_feature, which is how clang reports it; GCC reports it through
// __SANITIZE_ADDRESS__ above.
#define POSVANE_COUNT_ALLOCS 0
#endif
#endif
#ifndef POSVANE_COUNT_ALLOCS
#define POSVANE_COUNT_ALLOCS 1
#endif

namespace {
// Shared by the three allocator wrappers. Relaxed order is enough, since only the running total is
// read.
std::atomic<long long> g_allocs{0};
}

#if POSVANE_COUNT_ALLOCS
extern "C" {
// These are glibc's own entry points. Defining malloc, calloc and realloc here takes those names
// for the whole program, and each wrapper counts one call and forwards it. free is not wrapped, so
// releases are not counted.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
}
#endif

namespace {

struct FieldValue {
  int field;
  const char* value;
  DL_UINT16 len;
};

// Lengths are given explicitly and passed to the binary setter, so the raw bytes of field 52 are
// taken whole rather than read as text.
const FieldValue kPurchase[] = {
    {0, "0200", 4},
    {3, "000000", 6},
    {4, "000000120000", 12},
    {11, "000123", 6},
    {22, "021", 3},
    {24, "003", 3},
    {25, "00", 2},
    {35, "5022291234567890D27121011234567890123" "0", 38},
    {41, "12345678", 8},
    {42, "000000123456789", 15},
    {52, "\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8},
    {62, "000001", 6},
    {63, "01234567890123456789012345678901234", 35},
};

// A fresh message is built, filled, packed and disposed on every call, so a timed Pack covers all
// four steps; the return value is the packed length.
unsigned Pack(unsigned char* out, unsigned cap) {
  DL_ISO8583_MSG msg;
  smlCostructIsoMsg(1987, &msg);
  for (const FieldValue& f : kPurchase)
    DL_ISO8583_MSG_SetField_Bin(static_cast<DL_UINT16>(f.field),
                                reinterpret_cast<const DL_UINT8*>(f.value), f.len, &msg);
  unsigned len = 0;
  // A failed pack aborts the program rather than passing an unset length to the timing or to
  // Unpack.
  if (!mplPackIsoMessage(&msg, out, cap, &len)) std::abort();
  smlDisposeIsoMsg(&msg);
  return len;
}

void Unpack(const unsigned char* wire, unsigned len) {
  DL_ISO8583_MSG msg;
  smlCostructIsoMsg(1987, &msg);
  if (!mplUnPackIsoMessage(wire, len, &msg)) std::abort();
  // Keeps the unpacked field 63 observed, so the unpack cannot be optimized away.
  benchmark::DoNotOptimize(msg.field[63].ptr);
  smlDisposeIsoMsg(&msg);
}

void BM_Ours_Pack(benchmark::State& state) {
  unsigned char out[512];
  for (auto _ : state) benchmark::DoNotOptimize(Pack(out, sizeof out));
  // One more pack after the loop, outside the timing, only for the size shown in the label.
  state.SetLabel(std::to_string(Pack(out, sizeof out)) + " bytes");
}
BENCHMARK(BM_Ours_Pack);

void BM_Ours_Unpack(benchmark::State& state) {
  unsigned char wire[512];
  // Packed once before the loop, so only unpacking is timed.
  const unsigned len = Pack(wire, sizeof wire);
  for (auto _ : state) Unpack(wire, len);
}
BENCHMARK(BM_Ours_Unpack);

void BM_Ours_PackUnpack(benchmark::State& state) {
  unsigned char wire[512];
  // Read before the loop. kAvgIterations divides the difference by the iteration count, which
  // gives allocations per pack and unpack.
  const long long before = g_allocs.load();
  for (auto _ : state) Unpack(wire, Pack(wire, sizeof wire));
  if (POSVANE_COUNT_ALLOCS)
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Ours_PackUnpack);
// Met when one pack plus unpack takes at most 1000 ns.
POSVANE_BENCH_CEILING("ISO 8583 0200 pack + unpack (ns per message)", "BM_Ours_PackUnpack", 1000);

// ---- the Node peer ------------------------------------------------------

constexpr int kPeerIterations = 20000;

struct PeerResult {
  bool ok = false;
  std::string error;
  std::map<std::string, double> values;  // packNs, unpackNs, bothNs, bytes
};

// Splits PATH at ':' and tests each non-empty entry for an executable; "/a::/b" checks /a and then
// /b. An unset PATH returns false.
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

const PeerResult& Peer() {
  // Static, so node runs only once, on the first peer benchmark, and all three peer cases share
  // the result. Each failure returns early with its message in error.
  static const PeerResult result = [] {
    PeerResult r;
    const std::string root = POSVANE_SOURCE_DIR;
    const std::string modules = root + "/tools/peers/node_modules";
    if (!OnPath("node")) {
      r.error = "node not installed";
      return r;
    }
    if (access((modules + "/iso_8583").c_str(), R_OK) != 0) {
      r.error = "tools/peers/node_modules/iso_8583 missing (run scripts/setup)";
      return r;
    }
    // Single quotes keep paths with spaces whole. Stderr is merged, so a node failure shows its
    // own message.
    const std::string cmd = "NODE_PATH='" + modules + "' node '" + root +
                            "/bench/transactions/iso8583_peer.js' " +
                            std::to_string(kPeerIterations) + " 2>&1";
    std::string out;
    // If popen fails, out stays empty and the key search below reports unexpected output.
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[1024];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      if (pclose(p) != 0) {
        r.error = "node failed: " + out;
        return r;
      }
    }
    for (const char* key : {"packNs", "unpackNs", "bothNs", "bytes"}) {
      // Finds the first "key": in the output and reads the number after it; "bothNs":2500 gives
      // 2500.
      const std::string k = std::string("\"") + key + "\":";
      const size_t at = out.find(k);
      if (at == std::string::npos) {
        r.error = "unexpected output from node: " + out;
        return r;
      }
      r.values[key] = std::strtod(out.c_str() + at + k.size(), nullptr);
    }
    r.ok = true;
    return r;
  }();
  return result;
}

void RunPeer(benchmark::State& state, const char* key) {
  const PeerResult& r = Peer();
  if (!r.ok) {
    state.SkipWithError(r.error.c_str());
    for (auto _ : state) {
    }
    return;
  }
  // There is one iteration, whose time is node's nanoseconds per operation converted to seconds:
  // 2500 ns becomes 2.5e-6 s. at() cannot throw here, because ok is set only after all four keys
  // are found.
  for (auto _ : state) state.SetIterationTime(r.values.at(key) * 1e-9);
  state.counters["node_iterations"] = kPeerIterations;
  state.SetLabel("npm iso_8583, " + std::to_string(static_cast<int>(r.values.at("bytes"))) +
                 " bytes incl. length, CPU timed inside node");
}

void BM_PeerNode_Pack(benchmark::State& state) { RunPeer(state, "packNs"); }
void BM_PeerNode_Unpack(benchmark::State& state) { RunPeer(state, "unpackNs"); }
void BM_PeerNode_PackUnpack(benchmark::State& state) { RunPeer(state, "bothNs"); }
BENCHMARK(BM_PeerNode_Pack)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PeerNode_Unpack)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PeerNode_PackUnpack)->Iterations(1)->UseManualTime();
// The peer is named as printed, with its suffixes. The "manual_time" in that name makes the ratio
// use its wall time, which is the node figure set in RunPeer.
POSVANE_BENCH_RATIO("ISO 8583 0200 pack + unpack / npm iso_8583", "BM_Ours_PackUnpack",
                    "BM_PeerNode_PackUnpack/iterations:1/manual_time", 0);

}  // namespace

