// Certificate parsing: the library's DER parser beside OpenSSL's d2i_X509 on
// the same corpus, every certificate of the system store.
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "ratio.h"
#include "x509.h"

// No host time: validity is not checked, as d2i_X509 does not check it.
extern "C" int ReadSysTime(SslTime*, int) { return -1; }

namespace {

using Der = std::vector<uint8_t>;

const std::vector<Der>& corpus() {
  static const std::vector<Der> certs = [] {
    std::vector<Der> out;
    for (const auto& e : std::filesystem::directory_iterator("/etc/ssl/certs")) {
      if (e.path().extension() != ".pem") continue;
      FILE* f = std::fopen(e.path().c_str(), "r");
      if (f == nullptr) continue;
      X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
      std::fclose(f);
      if (x == nullptr) continue;
      unsigned char* p = nullptr;
      const int n = i2d_X509(x, &p);
      if (n > 0) out.emplace_back(p, p + n);
      OPENSSL_free(p);
      X509_free(x);
    }
    return out;
  }();
  return certs;
}

void set_counters(benchmark::State& state) {
  size_t bytes = 0;
  for (const Der& d : corpus()) bytes += d.size();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_SecwireCertInit(benchmark::State& state) {
  const auto& certs = corpus();
  X509V3_CERT_T* rec = x509_cert_new();
  for (auto _ : state) {
    for (const Der& d : certs) {
      const int r = x509_cert_init(rec, d.data(), static_cast<int>(d.size()));
      benchmark::DoNotOptimize(r);
    }
  }
  x509_cert_free(rec);
  set_counters(state);
}
BENCHMARK(BM_SecwireCertInit);

void BM_OpenSslD2iX509(benchmark::State& state) {
  const auto& certs = corpus();
  for (auto _ : state) {
    for (const Der& d : certs) {
      const unsigned char* p = d.data();
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(d.size()));
      benchmark::DoNotOptimize(x);
      X509_free(x);
    }
  }
  set_counters(state);
}
BENCHMARK(BM_OpenSslD2iX509);

// d2i_X509 plus the reads that the parser's record already holds: key
// decoded and the extensions cached.
void BM_OpenSslD2iX509WithKeyAndExtensions(benchmark::State& state) {
  const auto& certs = corpus();
  for (auto _ : state) {
    for (const Der& d : certs) {
      const unsigned char* p = d.data();
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(d.size()));
      benchmark::DoNotOptimize(X509_get0_pubkey(x));
      benchmark::DoNotOptimize(X509_get_extension_flags(x));
      X509_free(x);
    }
  }
  set_counters(state);
}
BENCHMARK(BM_OpenSslD2iX509WithKeyAndExtensions);

// The lower bound: a bare walk of every DER element, descending into the
// constructed ones, with the bounds checks any parser needs and nothing kept.
// It does not enter the DER carried inside primitive items (extension values,
// the key's bit string), which the parser decodes: about 65 items a
// certificate of the store against 74.5 with those.
int der_walk(const uint8_t* p, size_t n) {
  int count = 0;
  while (n > 0) {
    if (n < 2) return -1;
    const uint8_t tag = p[0];
    size_t i = 1;
    if ((tag & 0x1F) == 0x1F) {
      while (i < n && (p[i] & 0x80)) i++;
      if (++i >= n) return -1;
    }
    size_t len = p[i++];
    if (len & 0x80) {
      const size_t k = len & 0x7F;
      if (k == 0 || k > 4 || i + k > n) return -1;
      len = 0;
      for (size_t j = 0; j < k; j++) len = len << 8 | p[i++];
    }
    if (len > n - i) return -1;
    count++;
    if (tag & 0x20) {
      const int sub = der_walk(p + i, len);
      if (sub < 0) return -1;
      count += sub;
    }
    p += i + len;
    n -= i + len;
  }
  return count;
}

void BM_BareDerWalk(benchmark::State& state) {
  const auto& certs = corpus();
  for (auto _ : state) {
    for (const Der& d : certs) benchmark::DoNotOptimize(der_walk(d.data(), d.size()));
  }
  set_counters(state);
}
BENCHMARK(BM_BareDerWalk);

POSVANE_BENCH_RATIO("X.509 parse of the CA store / d2i_X509", "BM_SecwireCertInit", "BM_OpenSslD2iX509", 50.0);
POSVANE_BENCH_RATIO("X.509 parse / d2i_X509 + key + extensions", "BM_SecwireCertInit",
                    "BM_OpenSslD2iX509WithKeyAndExtensions", 0);
// A figure without a goal: a decode function a type, called through its
// parent's field table, costs more an item than the bare walk spends.
POSVANE_BENCH_RATIO("X.509 parse / bare DER walk (lower bound)", "BM_SecwireCertInit", "BM_BareDerWalk", 0);

}  // namespace

