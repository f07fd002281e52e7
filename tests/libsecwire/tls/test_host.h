// Host side of the TLS tests: temp folders, the openssl command, peer
// processes on 127.0.0.1, TCP network operations and a test PKI.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "peer_process.h"
#include "secwire.h"

namespace swtest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under $TMPDIR, removed with its contents on destruction.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command; returns its exit status. The command's output goes
// to `log` when given.
int run(const std::string& cmd, std::string* log = nullptr);
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const void* data, size_t len);
// DER bytes of a PEM certificate, CRL or RSA key, converted by openssl.
Bytes cert_der(const std::string& pem);
Bytes key_der(const std::string& pem);  // PKCS#1 RSAPrivateKey
Bytes crl_der(const std::string& pem);

// A peer process with its output in a file (tests/support).
using Peer = ::PeerProcess;

// Network operations over real TCP sockets (the local port is not bound).
SslNetOps* tcp_netops();
// System operations: host clock in readTime, seconds(), OS random, and a
// certAck that records the reasons asked and answers `ack_answer`.
SslSysOps* test_sysops();
extern std::vector<int> g_ack_reasons;
extern int g_ack_answer;
// Installs both tables and runs init_ssl_lib once.
void install_host();

// A test PKI made with the openssl command: a CA, a server certificate for
// 127.0.0.1 and a client certificate, all RSA 2048 signed with SHA-1.
struct Pki {
  TempDir dir;
  std::string ca_cert, ca_key, srv_cert, srv_key, cli_cert, cli_key;
  Bytes ca_der, srv_der, cli_der, cli_key_der;
  // Returns false (with the openssl output in `log`) when a step fails.
  bool make(std::string* log);
  // Issues a certificate signed by the CA (or self-signed when ca is empty).
  // The key is name.key (made when missing) or key_name.key when given.
  bool issue(const std::string& name, const std::string& subj, const std::string& ca_name,
             const std::string& extra_args, std::string* log, const std::string& key_name = "");
};

}  // namespace swtest
