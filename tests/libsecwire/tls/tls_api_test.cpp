// Session API rules that need a fresh process: the host's own ssl_ver, the
// missing network table, and the local-port choice from its first value.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "test_host.h"

using namespace swtest;

// The host's interface version, read by SslCreate through the dynamic symbol.
static int g_host_ver = 2;
extern "C" int ssl_ver(void) { return g_host_ver; }

// The host's allocator, which can be told to refuse the n-th request.
static int g_alloc_calls = 0, g_alloc_fail_at = -1;
static std::vector<std::string> g_alloc_names;
extern "C" void* uai_malloc_imp(unsigned int size, const char* file, int) {
  g_alloc_names.push_back(file);
  if (g_alloc_calls++ == g_alloc_fail_at) return nullptr;
  return std::malloc(size);
}

namespace {

std::vector<int> g_ports, g_local_ports;

// Connects to a peer that has already gone: the handshake fails at once but
// the session keeps its ports.
int dead_connect(const char*, int port, int local_port, int) {
  g_ports.push_back(port);
  g_local_ports.push_back(local_port);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -4;
  close(sv[1]);
  return sv[0];
}
int failing_connect(const char*, int port, int local_port, int) {
  g_ports.push_back(port);
  g_local_ports.push_back(local_port);
  return -4;
}

TEST(SessionApi, WorkBuffersAreTakenOnceAndRetried) {
  POSVANE_FRESH_PROCESS_CASE();
  g_alloc_fail_at = 1;  // the second buffer
  EXPECT_EQ(init_ssl_lib(), -2);
  EXPECT_EQ(g_alloc_names, (std::vector<std::string>{"crypto/bn/bn_ctx", "crypto/bn/bn_exp"}));
  EXPECT_EQ(init_ssl_lib(), 0);  // only the missing ones are asked for
  EXPECT_EQ(init_ssl_lib(), 0);
  EXPECT_EQ(g_alloc_names, (std::vector<std::string>{"crypto/bn/bn_ctx", "crypto/bn/bn_exp",
                                                     "crypto/bn/bn_exp", "crypto/bn/bn_gf2m"}));
}

TEST(SessionApi, CreateWithoutNetworkTable) {
  POSVANE_FRESH_PROCESS_CASE();
  EXPECT_EQ(SslCreate(), SSL_ERR_NO_NETOPS);
}

TEST(SessionApi, HostInterfaceVersionMismatch) {
  POSVANE_FRESH_PROCESS_CASE();
  SslSetNetOps(tcp_netops());
  g_host_ver = 3;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SslCreate(), SSL_ERR_LIBVER);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LibVer: App 2, Monitor 3\n");
  g_host_ver = 2;
  EXPECT_EQ(SslCreate(), 0);
}

TEST(SessionApi, DefaultPortAndLocalPortChoice) {
  POSVANE_FRESH_PROCESS_CASE();
  SslNetOps ops = *tcp_netops();
  ops.connect = failing_connect;
  SslSetNetOps(&ops);
  SslSetSysOps(test_sysops());
  int a = SslCreate();
  // A failed connect leaves the session in its first state: it may try again.
  EXPECT_EQ(SslConnect(a, "127.0.0.1", 0, 0), -4);
  EXPECT_EQ(SslConnect(a, "127.0.0.1", 0, 0), -4);
  EXPECT_EQ(g_ports, (std::vector<int>{443, 443}));
  EXPECT_EQ(g_local_ports, (std::vector<int>{2048, 2049}));

  ops.connect = dead_connect;
  g_local_ports.clear();
  EXPECT_LT(SslConnect(a, "127.0.0.1", 4433, 0), 0);  // holds 2050 now
  int b = SslCreate();
  EXPECT_LT(SslConnect(b, "127.0.0.1", 4433, 2051), 0);  // given explicitly
  int c = SslCreate();
  // 2051 is held by b: the next candidate is 20 higher.
  EXPECT_LT(SslConnect(c, "127.0.0.1", 4433, 0), 0);
  EXPECT_EQ(g_local_ports, (std::vector<int>{2050, 2051, 2071}));
  EXPECT_EQ(SslConnect(c, "127.0.0.1", 4433, 0), SSL_ERR_STATE);
}

TEST(SessionApi, LocalPortCandidateWrapsAbove4096) {
  POSVANE_FRESH_PROCESS_CASE();
  SslNetOps ops = *tcp_netops();
  ops.connect = failing_connect;
  SslSetNetOps(&ops);
  SslSetSysOps(test_sysops());
  int a = SslCreate();
  // Each failed connect moves the counter on by one; walk it up to 4090.
  testing::internal::CaptureStdout();
  do {
    g_local_ports.clear();
    ASSERT_EQ(SslConnect(a, "127.0.0.1", 4433, 0), -4);
  } while (g_local_ports.back() < 4089);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_local_ports.back(), 4089);

  ops.connect = dead_connect;
  g_local_ports.clear();
  int b = SslCreate();
  EXPECT_LT(SslConnect(b, "127.0.0.1", 4433, 4090), 0);  // holds the next candidate
  int c = SslCreate();
  EXPECT_LT(SslConnect(c, "127.0.0.1", 4433, 0), 0);  // 4110 is above 4096: 2048
  EXPECT_LT(SslConnect(a, "127.0.0.1", 4433, 0), 0);
  EXPECT_EQ(g_local_ports, (std::vector<int>{4090, 2048, 2049}));
}

}  // namespace
