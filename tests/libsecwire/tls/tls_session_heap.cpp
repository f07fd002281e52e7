// Heap taken by one TLS session of libsecwire: a full handshake with openssl
// s_server on 127.0.0.1 (TLS 1.0, AES128-SHA, RSA 2048 test PKI), one short
// exchange and the close. Prints the heap blocks asked for and the peak of
// bytes live during the session, the library's allocator and libcrypto's
// included. scripts/armhf-sizes runs it for the size report.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "secwire.h"
#include "test_host.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_blocks{0}, g_live{0}, g_peak{0};

void taken(void* p) {
  if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
  g_blocks++;
  const long long live = g_live += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

void given_back(void* p) {
  if (p != nullptr && g_counting.load(std::memory_order_relaxed))
    g_live -= static_cast<long long>(malloc_usable_size(p));
}

int port_of(const std::string& out) {
  const std::string key = "ACCEPT 127.0.0.1:";
  const size_t at = out.find(key);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size());
}

}  // namespace

// The C allocator wrapped: blocks freed during the session that were taken
// before it lower the live count, so the peak is measured from the start.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  taken(p);
  return p;
}
void* calloc(size_t n, size_t m) {
  void* p = __libc_calloc(n, m);
  taken(p);
  return p;
}
void* realloc(void* old, size_t n) {
  given_back(old);
  void* p = __libc_realloc(old, n);
  taken(p != nullptr ? p : (n != 0 ? old : nullptr));
  return p;
}
void free(void* p) {
  given_back(p);
  __libc_free(p);
}
void* uai_malloc_imp(unsigned int size, const char*, int) { return malloc(size); }
}

int main() {
  swtest::Pki pki;
  std::string log;
  if (!pki.make(&log)) {
    std::fprintf(stderr, "test PKI not made: %s\n", log.c_str());
    return 1;
  }
  swtest::Peer server;
  server.start({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", pki.srv_cert, "-key", pki.srv_key,
                "-tls1", "-cipher", "AES128-SHA:@SECLEVEL=0", "-rev"},
               pki.dir / "s_server.out");
  const int port = port_of(server.wait_for("ACCEPT", 10000, true));
  if (port <= 0) {
    std::fprintf(stderr, "openssl s_server did not start: %s\n", server.output().c_str());
    return 1;
  }
  swtest::install_host();
  BUF_PTR_T ca = {pki.ca_der.data(), static_cast<int32_t>(pki.ca_der.size())};
  // The library's diagnostics go to standard output: kept out of the report.
  std::fflush(stdout);
  const int saved = dup(1);
  const int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  // The first session warms what stays for the process (libcrypto's tables);
  // the second is the one measured.
  int rc = 0;
  for (int round = 0; round < 2 && rc == 0; ++round) {
    g_live = 0;
    g_peak = 0;
    g_blocks = 0;
    g_counting = round == 1;
    const int idx = SslCreate();
    if (idx < 0 || SslCertsSet(idx, &ca, 1, nullptr, nullptr, 0, nullptr) != 0) rc = 2;
    if (rc == 0 && SslConnect(idx, "127.0.0.1", port, 0) != 0) rc = 3;
    char echo[2] = {0, 0};
    if (rc == 0 && (SslSend(idx, "\n", 1) != 1 || SslRecv(idx, echo, 1) != 1)) rc = 4;
    if (idx >= 0) SslClose(idx);
    g_counting = false;
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(devnull);
  if (rc != 0) {
    std::fprintf(stderr, "TLS session failed (%d): %s\n", rc, server.output().c_str());
    return 1;
  }
  std::printf("  TLS session: %lld heap blocks, peak %lld bytes of heap\n", g_blocks.load(), g_peak.load());
  return 0;
}
