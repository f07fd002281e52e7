// Harness for what the TLS client reads from a server: the input is the
// server's byte stream after one mode byte (bit 0: deliver the stream one
// byte per receive, to exercise partial reads). The host accepts every soft certificate failure so that the handshake goes
// as far as the bytes allow.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "secwire.h"

extern "C" void* uai_malloc_imp(unsigned int size, const char*, int) { return std::malloc(size); }

namespace {
const uint8_t kCa[] = {
#include "fuzz_ca.inc"
};

const uint8_t* g_in = nullptr;
size_t g_left = 0;
bool g_chunked = false;

int f_connect(const char*, int, int, int) { return 3; }
int f_send(int, const void*, int n) { return n; }
int f_recv(int, void* buf, int n) {
  if (g_left == 0) return 0;
  size_t take = g_chunked ? 1 : (size_t(n) < g_left ? size_t(n) : g_left);
  std::memcpy(buf, g_in, take);
  g_in += take;
  g_left -= take;
  return int(take);
}
int f_close(int) { return 0; }
int f_ack(int) { return 0; }

SslNetOps g_net = {f_connect, f_send, f_recv, f_close};
SslSysOps g_sys = {nullptr, nullptr, nullptr, f_ack};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    SslSetNetOps(&g_net);
    SslSetSysOps(&g_sys);
    return init_ssl_lib() == 0;
  }();
  if (!ready || size < 1) return 0;
  g_chunked = data[0] & 1;
  g_in = data + 1;
  g_left = size - 1;
  int idx = SslCreate();
  if (idx < 0) return 0;
  BUF_PTR_T ca = {const_cast<uint8_t*>(kCa), int32_t(sizeof kCa)};
  SslCertsSet(idx, &ca, 1, nullptr, nullptr, 0, nullptr);
  if (SslConnect(idx, "127.0.0.1", 443, 0) == 0) {
    char buf[256];
    while (SslRecv(idx, buf, sizeof buf) > 0) {
    }
  }
  SslClose(idx);
  return 0;
}
