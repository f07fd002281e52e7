/*
 * Supplies the host side the library runs on in tests: TCP network operations, and system
 * operations that read the UTC clock and getrandom and record each certAck reason. It also does a
 * one-time library init. It builds a test PKI in a temporary directory by running the openssl
 * command line. issue sets up a per-issuer database and config, a key and a signed certificate.
 * make issues a root CA, a server and a client certificate, then converts them to DER. run adds
 * each command's combined output to the caller's log.
 */
#include "test_host.h"

#include "temp_root.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace swtest {

TempDir::TempDir() {
  path = testsupport::make_temp_dir("swtls");
}
TempDir::~TempDir() { testsupport::remove_temp_dir(path); }

// Stderr is folded into stdout so openssl's error messages reach the log.
int run(const std::string& cmd, std::string* log) {
  const testsupport::CommandResult r = testsupport::run_command(cmd + " 2>&1");
  if (log) log->append(r.out);
  return r.exit_code();
}

// A missing file gives an empty vector, which make treats as failure.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const void* data, size_t len) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(len));
}

// Writes the DER beside the PEM, as the PEM path plus .der. Returns empty when the command fails.
static Bytes convert(const std::string& cmd, const std::string& pem) {
  std::string der = pem + ".der";
  if (run(cmd + " -in " + pem + " -outform DER -out " + der) != 0) return {};
  return read_file(der);
}
Bytes cert_der(const std::string& pem) { return convert("openssl x509", pem); }
Bytes crl_der(const std::string& pem) { return convert("openssl crl", pem); }
// -traditional writes the PKCS#1 RSA key form instead of PKCS#8.
Bytes key_der(const std::string& pem) { return convert("openssl rsa -traditional", pem); }

// ---- Host operation tables ------------------------------------------------

static int net_connect(const char* host, int port, int, int) {
  // Accepts only a numeric IPv4 host. Any socket, parse or connect failure returns -4, and the
  // socket is closed.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -4;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, host, &a.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -4;
  }
  return fd;
}
static int net_send(int fd, const void* d, int n) {
  ssize_t r = send(fd, d, size_t(n), MSG_NOSIGNAL);
  return r < 0 ? -1 : int(r);
}
static int net_recv(int fd, void* b, int n) {
  ssize_t r = recv(fd, b, size_t(n), 0);
  return r < 0 ? -1 : int(r);
}
static int net_close(int fd) { return close(fd); }

static SslNetOps g_net = {net_connect, net_send, net_recv, net_close};
SslNetOps* tcp_netops() { return &g_net; }

std::vector<int> g_ack_reasons;
int g_ack_answer = 1;

// Fills UTC fields with a zero zone offset. tm_year counts from 1900 and tm_mon from 0, hence the
// +1900 and +1.
static int sys_time(SslTime* t, int) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  t->year = int16_t(tm.tm_year + 1900);
  t->month = int16_t(tm.tm_mon + 1);
  t->day = int16_t(tm.tm_mday);
  t->hour = int16_t(tm.tm_hour);
  t->minute = int16_t(tm.tm_min);
  t->second = int16_t(tm.tm_sec);
  t->zone_hour = 0;
  t->zone_minute = 0;
  return 0;
}
// Passes on getrandom's result, which may be a short count or -1.
static int sys_random(unsigned char* b, int n) { return int(getrandom(b, size_t(n), 0)); }
static uint32_t sys_seconds(uint32_t* out) {
  uint32_t v = uint32_t(std::time(nullptr));
  if (out) *out = v;
  return v;
}
// Records each reason in call order and answers with g_ack_answer, which PkiSuite resets to 1
// before each test.
static int sys_ack(int reason) {
  g_ack_reasons.push_back(reason);
  return g_ack_answer;
}
static SslSysOps g_sys = {sys_time, sys_random, sys_seconds, sys_ack};
SslSysOps* test_sysops() { return &g_sys; }

// The op tables are set on every call, so a test that swapped them gets the defaults back.
// init_ssl_lib runs once per process.
void install_host() {
  SslSetNetOps(tcp_netops());
  SslSetSysOps(test_sysops());
  static bool inited = false;
  if (!inited) {
    init_ssl_lib();
    inited = true;
  }
}

// ---- Test PKI ---------------------------------------------------------------

bool Pki::issue(const std::string& name, const std::string& subj, const std::string& ca_name,
                const std::string& extra_args, std::string* log, const std::string& key_name) {
  const std::string d = dir.path;
  // An empty ca_name means self-signed, and the certificate's own name then names the database.
  const std::string self = ca_name.empty() ? name : ca_name;
  // Each issuer keeps its own small database.
  std::string db = d + "/" + self + ".db";
  // Created once per issuer; later certificates from the same issuer reuse its index, serial and
  // config.
  if (!std::filesystem::exists(db)) {
    std::filesystem::create_directories(db + "/new");
    write_file(db + "/index.txt", "", 0);
    write_file(db + "/serial", "1000\n", 5);
    write_file(db + "/crlnumber", "01\n", 3);
    std::ostringstream cnf;
    // Each v3_ section is an extension profile chosen through -extensions in extra_args. sha1 and
    // 30 days apply to every certificate and CRL this issuer signs.
    cnf << "[ca]\ndefault_ca=CA_default\n[CA_default]\ndir=" << db
        << "\ndatabase=$dir/index.txt\nnew_certs_dir=$dir/new\nserial=$dir/serial\n"
           "crlnumber=$dir/crlnumber\ndefault_md=sha1\ndefault_days=30\ndefault_crl_days=30\n"
           "policy=pol\nunique_subject=no\nemail_in_dn=no\n[pol]\ncommonName=supplied\n"
           "organizationName=optional\n"
           "[v3_ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
           "[v3_srv]\nbasicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
           "[v3_other]\nbasicConstraints=CA:FALSE\nsubjectAltName=DNS:other.example\n"
           "[v3_cli]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
           "[v3_leaf]\nsubjectAltName=DNS:leaf.example\n"
           "[v3_ca_nokcs]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=digitalSignature,cRLSign\n"
           "[v3_none]\n";
    std::string c = cnf.str();
    write_file(db + "/ca.cnf", c.data(), c.size());
  }
  // key_name lets several certificates share one key, and an existing key file is reused rather
  // than regenerated.
  std::string key = d + "/" + (key_name.empty() ? name : key_name) + ".key";
  std::string csr = d + "/" + name + ".csr";
  std::string pem = d + "/" + name + ".pem";
  if (!std::filesystem::exists(key) &&
      run("openssl genrsa -out " + key + " 2048", log) != 0)
    return false;
  if (run("openssl req -new -key " + key + " -subj '" + subj + "' -out " + csr, log) != 0)
    return false;
  std::string cmd = "openssl ca -batch -notext -config " + db + "/ca.cnf -in " + csr + " -out " +
                    pem + " " + extra_args;
  // A self-signed certificate signs with its own key; others use the issuer's PEM and key from the
  // same directory.
  if (ca_name.empty())
    cmd += " -selfsign -keyfile " + key;
  else
    cmd += " -cert " + d + "/" + ca_name + ".pem -keyfile " + d + "/" + ca_name + ".key";
  return run(cmd, log) == 0;
}

bool Pki::make(std::string* log) {
  // The CA comes first, because srv and cli are signed with ca.pem and ca.key.
  if (!issue("ca", "/CN=Test Root CA", "", "-extensions v3_ca -days 30", log)) return false;
  if (!issue("srv", "/CN=127.0.0.1", "ca", "-extensions v3_srv -days 30", log)) return false;
  if (!issue("cli", "/CN=terminal 0001", "ca", "-extensions v3_cli -days 30", log)) return false;
  ca_cert = dir / "ca.pem";
  ca_key = dir / "ca.key";
  srv_cert = dir / "srv.pem";
  srv_key = dir / "srv.key";
  cli_cert = dir / "cli.pem";
  cli_key = dir / "cli.key";
  ca_der = cert_der(ca_cert);
  srv_der = cert_der(srv_cert);
  cli_der = cert_der(cli_cert);
  cli_key_der = key_der(cli_key);
  // Any failed conversion leaves an empty DER and makes the whole PKI fail.
  return !ca_der.empty() && !srv_der.empty() && !cli_der.empty() && !cli_key_der.empty();
}

}  // namespace swtest
