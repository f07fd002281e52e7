// A full TLS 1.0 handshake on loopback (AES128-SHA, RSA 2048, SHA-1 chain)
// against one openssl s_server: libsecwire's client beside OpenSSL's own.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ratio.h"
#include "secwire.h"

// The library is linked against this allocator. It forwards to malloc and ignores the file and
// line arguments.
extern "C" void* uai_malloc_imp(unsigned int size, const char*, int) { return std::malloc(size); }

namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file in binary, so DER bytes, zeros included, come through unchanged.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The server and its certificates, made once for the whole run.
struct Server {
  std::string dir;
  std::vector<unsigned char> ca_der;
  // Stays -1 when certificate generation fails and no server is forked. The destructor then has
  // nothing to kill.
  pid_t pid = -1;
  // Stays -1 until s_server reports the port it is listening on. Both benchmarks skip when it is
  // still negative.
  int port = -1;
  Server() {
    // mkdtemp rewrites the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/swtls_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    std::string d = dir;
    std::string cmds =
        "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj /CN=BenchCA -sha1 -addext basicConstraints=critical,CA:TRUE && "
        "openssl req -new -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=127.0.0.1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > ext && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha1 -days 2 "
        "-extfile ext -out srv.pem && openssl x509 -in ca.pem -outform DER -out ca.der";
    // On failure the constructor returns with pid and port still -1.
    if (std::system(("(" + cmds + ") >/dev/null 2>&1").c_str()) != 0) return;
    std::string der = slurp(d + "/ca.der");
    ca_der.assign(der.begin(), der.end());
    std::string out = d + "/s_server.out";
    pid = fork();
    if (pid == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // The child's output goes to a file, which the parent polls for the ACCEPT line.
      dup2(fd, 1);
      dup2(fd, 2);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      // Port 0 lets the kernel choose a free port. SECLEVEL=0 lets OpenSSL accept TLS 1.0 with
      // SHA-1 certificates.
      execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
             (d + "/srv.pem").c_str(), "-key", (d + "/srv.key").c_str(), "-tls1", "-cipher",
             "AES128-SHA:AES256-SHA:@SECLEVEL=0", "-rev", (char*)nullptr);
      _exit(127);
    }
    for (int i = 0; i < 500 && port < 0; ++i) {
      std::string s = slurp(out);
      size_t p = s.find("ACCEPT 127.0.0.1:");
      if (p != std::string::npos) port = std::atoi(s.c_str() + p + 17);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    // Setting SWTLS_BENCH_KEEP keeps the keys and the server log. The error_code stops a failed
    // removal from throwing during exit.
    if (!std::getenv("SWTLS_BENCH_KEEP")) std::filesystem::remove_all(dir, ec);
  }
};

// Whichever benchmark runs first starts the server. Both then share it until static destruction at
// exit.
Server& srv() {
  static Server s;
  return s;
}

int tcp_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The library sends each handshake record with its own send call; without
// TCP_NODELAY the small records of the client's last flight wait for delayed
// acknowledgements, which measures the kernel rather than the library.
int n_connect(const char*, int port, int, int) {
  // The host argument is ignored: every connection goes to 127.0.0.1.
  int fd = tcp_connect(port);
  int one = 1;
  if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}
// MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error rather than a SIGPIPE that would
// end the run.
int n_send(int fd, const void* d, int n) { return int(send(fd, d, size_t(n), MSG_NOSIGNAL)); }
int n_recv(int fd, void* b, int n) { return int(recv(fd, b, size_t(n), 0)); }
int n_close(int fd) { return close(fd); }
int s_random(unsigned char* b, int n) { return int(getrandom(b, size_t(n), 0)); }
// Returns the current time in seconds, and also stores it when out is not null.
uint32_t s_seconds(uint32_t* out) {
  uint32_t v = uint32_t(time(nullptr));
  if (out) *out = v;
  return v;
}
SslNetOps g_net = {n_connect, n_send, n_recv, n_close};
SslSysOps g_sys = {nullptr, s_random, s_seconds, nullptr};

void BM_SecwireHandshake(benchmark::State& state) {
  Server& s = srv();
  if (s.port < 0) {
    state.SkipWithError("s_server did not start");
    return;
  }
  // The network and system hooks are installed before init_ssl_lib is called.
  SslSetNetOps(&g_net);
  SslSetSysOps(&g_sys);
  init_ssl_lib();
  std::vector<unsigned char> ca = s.ca_der;
  // The library's diagnostics go to standard output: silence them while timing.
  std::fflush(stdout);
  // stdout is flushed and its descriptor saved, so earlier output still appears and stdout can be
  // restored after the loop.
  int saved = dup(1);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  int failed = 0;
  for (auto _ : state) {
    // A new handle is used for each iteration, so each pass does a full handshake, with no session
    // to resume.
    int idx = SslCreate();
    BUF_PTR_T v = {ca.data(), int32_t(ca.size())};
    SslCertsSet(idx, &v, 1, nullptr, nullptr, 0, nullptr);
    int r = SslConnect(idx, "127.0.0.1", s.port, 0);
    SslClose(idx);
    // The first failure code is kept and the loop stops. The skip is reported only after stdout is
    // restored.
    if (r != 0) {
      failed = r;
      break;
    }
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(devnull);
  if (failed) state.SkipWithError("handshake failed");
}
// Results are shown in milliseconds.
BENCHMARK(BM_SecwireHandshake)->Unit(benchmark::kMillisecond);

void BM_OpenSslClientHandshake(benchmark::State& state) {
  Server& s = srv();
  if (s.port < 0) {
    state.SkipWithError("s_server did not start");
    return;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION);
  // Limits the client to AES128-SHA, the suite named at the top.
  SSL_CTX_set_cipher_list(ctx, "AES128-SHA:@SECLEVEL=0");
  // With session caching off, every connection does a full handshake, like the library's fresh
  // handles.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_load_verify_locations(ctx, (s.dir + "/ca.pem").c_str(), nullptr);
  // The peer is verified against the generated CA, and SSL_set1_host below also checks the name,
  // so both clients pay for verification.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  for (auto _ : state) {
    int fd = tcp_connect(s.port);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "127.0.0.1");
    int r = SSL_connect(ssl);
    // Closing with close_notify, freeing and closing the socket are all inside the timed loop.
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
    if (r != 1) {
      state.SkipWithError("handshake failed");
      break;
    }
  }
  SSL_CTX_free(ctx);
}
BENCHMARK(BM_OpenSslClientHandshake)->Unit(benchmark::kMillisecond);
// Compares the library client's time with the OpenSSL client's time for the same handshake against
// the same server.
POSVANE_BENCH_RATIO("TLS handshake, client CPU / OpenSSL client", "BM_SecwireHandshake", "BM_OpenSslClientHandshake", 0);

}  // namespace

