// BER-TLV parsing of a READ RECORD response: libtamrix beside OpenSSL's
// ASN1_get_object walking the same objects.
#include <benchmark/benchmark.h>
#include <openssl/asn1.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ratio.h"
#include "tamrix.h"

namespace {

// Fixed head, 140 copies of one byte and a fixed tail, written as hex text and turned into bytes;
// every benchmark parses these same bytes.
std::vector<unsigned char> record() {
  std::string h = "7081BB57114761739001010010D221220111438044005F200F43415244484F4C4445522F544553549F1F818C";
  for (int i = 0; i < 140; i++) h += "41";
  h += "DF8101020102";
  std::vector<unsigned char> v;
  // Each two-character slice becomes one byte through base-16 std::stoi.
  for (size_t i = 0; i < h.size(); i += 2) v.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

// Template body: the four inner objects.
const std::vector<unsigned char> kData = [] {
  auto r = record();
  // Dropping the first three bytes makes every walk start at the inner objects, not at the outer
  // header.
  return std::vector<unsigned char>(r.begin() + 3, r.end());
}();

void BM_TamrixUnpack(benchmark::State& state) {
  for (auto _ : state) {
    TlvItem* items = nullptr;
    int n = 0;
    // The list is freed inside the loop, so each iteration times the unpack together with its
    // release.
    Ex_TLV_Unpack_Data(&items, kData.data(), static_cast<int>(kData.size()), &n);
    benchmark::DoNotOptimize(items);
    std::free(items);
  }
}
BENCHMARK(BM_TamrixUnpack);

void BM_TamrixWalk(benchmark::State& state) {
  for (auto _ : state) {
    const unsigned char* p = kData.data();
    int left = static_cast<int>(kData.size()), n = 0;
    TlvItem it;
    while (left > 0 && TLV_Parser(&it, p, left) == 0) {
      // Bytes this item used run from p to the value's end; a value starting 3 bytes in with
      // valueLen 17 gives 20. With no value, the item used the tag and one more byte.
      int used = static_cast<int>(it.value ? (it.value - p) + it.valueLen : it.tagLen + 1);
      p += used;
      left -= used;
      n++;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TamrixWalk);

void BM_OpenSslAsn1GetObject(benchmark::State& state) {
  for (auto _ : state) {
    const unsigned char* p = kData.data();
    long left = static_cast<long>(kData.size()), len = 0;
    int tag = 0, cls = 0, n = 0;
    while (left > 0) {
      const unsigned char* start = p;
      int r = ASN1_get_object(&p, &len, &tag, &cls, left);
      // OpenSSL sets bit 0x80 on a parse error. Otherwise p is already past the header, so p +=
      // len skips the contents and p - start is the whole object.
      if (r & 0x80) break;
      p += len;
      left -= static_cast<long>(p - start);
      n++;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_OpenSslAsn1GetObject);
// Met when the OpenSSL walk takes at least 1.2 times as long as ours.
POSVANE_BENCH_RATIO("BER-TLV walk / ASN1_get_object walk", "BM_TamrixWalk", "BM_OpenSslAsn1GetObject", 1.2);
POSVANE_BENCH_RATIO("BER-TLV unpack to a list / ASN1_get_object walk", "BM_TamrixUnpack", "BM_OpenSslAsn1GetObject", 0);

}  // namespace


