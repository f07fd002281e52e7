// A small TLS 1.0 echo server on mbed TLS for the interop tests.
//
//   mbed_server --has SUITE_ID            exit 0 when this mbed TLS has TLS 1.0 and the suite
//   mbed_server --suite ID --cert F --key F [--ca F]
//
// Listens on 127.0.0.1 at a free port and prints "PORT n"; takes one
// connection, offers only TLS 1.0 and the given suite, asks for a client
// certificate signed by --ca when given, prints "SUITE name" and
// "CLIENT_CERT subject", echoes what it reads and prints "CLOSE_NOTIFY" when
// the client closes with the alert.
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_ciphersuites.h>
#include <mbedtls/x509_crt.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Prints the negative mbed TLS code as positive hex with its text and flushes, so the test driver
// sees the reason before the process exits with 1.
int fail(const char* what, int ret) {
  char buf[200];
  mbedtls_strerror(ret, buf, sizeof buf);
  std::printf("ERROR %s: -0x%04x %s\n", what, unsigned(-ret), buf);
  std::fflush(stdout);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::string cert, key, ca;
  int suite = 0;
  // Arguments are read in flag/value pairs; a flag left without a value at the end is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    // --has ends the program at once: 2 when TLS 1.0 is not built in, otherwise 0 or 1 by whether
    // the suite ID is known.
    if (a == "--has") {
#if !defined(MBEDTLS_SSL_PROTO_TLS1)
      return 2;  // this mbed TLS was built without TLS 1.0
#endif
      return mbedtls_ssl_ciphersuite_from_id(std::atoi(argv[i + 1])) ? 0 : 1;
    }
    if (a == "--suite") suite = std::atoi(argv[i + 1]);
    if (a == "--cert") cert = argv[i + 1];
    if (a == "--key") key = argv[i + 1];
    if (a == "--ca") ca = argv[i + 1];
  }
  // Line buffering lets the driver read "PORT n" while the server blocks in accept, and each later
  // line as soon as it is printed.
  setvbuf(stdout, nullptr, _IOLBF, 0);

  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_x509_crt srvcert, cacert;
  mbedtls_pk_context pkey;
  mbedtls_ssl_config conf;
  mbedtls_ssl_context ssl;
  mbedtls_net_context listen_fd, client_fd;
  mbedtls_entropy_init(&entropy);
  mbedtls_ctr_drbg_init(&drbg);
  mbedtls_x509_crt_init(&srvcert);
  mbedtls_x509_crt_init(&cacert);
  mbedtls_pk_init(&pkey);
  mbedtls_ssl_config_init(&conf);
  mbedtls_ssl_init(&ssl);
  mbedtls_net_init(&listen_fd);
  mbedtls_net_init(&client_fd);

  int ret;
  if ((ret = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0)) != 0)
    return fail("drbg", ret);
  if ((ret = mbedtls_x509_crt_parse_file(&srvcert, cert.c_str())) != 0) return fail("cert", ret);
  if ((ret = mbedtls_pk_parse_keyfile(&pkey, key.c_str(), nullptr)) != 0) return fail("key", ret);
  if ((ret = mbedtls_ssl_config_defaults(&conf, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                         MBEDTLS_SSL_PRESET_DEFAULT)) != 0)
    return fail("config", ret);
  mbedtls_ssl_conf_rng(&conf, mbedtls_ctr_drbg_random, &drbg);
  // Setting both bounds to 3.1 pins the protocol to TLS 1.0.
  mbedtls_ssl_conf_min_version(&conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_1);
  mbedtls_ssl_conf_max_version(&conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_1);
  // A zero-terminated list of one suite; static because the configuration keeps the pointer for as
  // long as it is used.
  static int suites[2];
  suites[0] = suite;
  suites[1] = 0;
  mbedtls_ssl_conf_ciphersuites(&conf, suites);
#if defined(MBEDTLS_ARC4_C)
  // RC4 suites stay disabled in mbed TLS unless switched on, so this is needed for an RC4 suite to
  // be negotiated.
  mbedtls_ssl_conf_arc4_support(&conf, MBEDTLS_SSL_ARC4_ENABLED);
#endif
  // The test PKI signs with SHA-1.
  static const mbedtls_x509_crt_profile profile = {0xFFFFFFF, 0xFFFFFFF, 0xFFFFFFF, 1024};
  // The masks allow every hash, key type and curve, and RSA keys down to 1024 bits.
  mbedtls_ssl_conf_cert_profile(&conf, &profile);
  if ((ret = mbedtls_ssl_conf_own_cert(&conf, &srvcert, &pkey)) != 0) return fail("own cert", ret);
  // With a CA the handshake fails unless the client presents a certificate that chains to it;
  // without one, no client certificate is requested.
  if (!ca.empty()) {
    if ((ret = mbedtls_x509_crt_parse_file(&cacert, ca.c_str())) != 0) return fail("ca", ret);
    mbedtls_ssl_conf_ca_chain(&conf, &cacert, nullptr);
    mbedtls_ssl_conf_authmode(&conf, MBEDTLS_SSL_VERIFY_REQUIRED);
  } else {
    mbedtls_ssl_conf_authmode(&conf, MBEDTLS_SSL_VERIFY_NONE);
  }
  if ((ret = mbedtls_ssl_setup(&ssl, &conf)) != 0) return fail("setup", ret);

  // Port "0" makes the system choose a free port, which getsockname then reads back for the PORT
  // line.
  if ((ret = mbedtls_net_bind(&listen_fd, "127.0.0.1", "0", MBEDTLS_NET_PROTO_TCP)) != 0)
    return fail("bind", ret);
  sockaddr_in addr{};
  socklen_t alen = sizeof addr;
  getsockname(listen_fd.fd, reinterpret_cast<sockaddr*>(&addr), &alen);
  std::printf("PORT %d\n", ntohs(addr.sin_port));

  // Only one connection is accepted; after it ends the server exits.
  if ((ret = mbedtls_net_accept(&listen_fd, &client_fd, nullptr, 0, nullptr)) != 0)
    return fail("accept", ret);
  mbedtls_ssl_set_bio(&ssl, &client_fd, mbedtls_net_send, mbedtls_net_recv, nullptr);
  // WANT_READ and WANT_WRITE just mean the handshake must be called again; any other nonzero code
  // is fatal.
  while ((ret = mbedtls_ssl_handshake(&ssl)) != 0)
    if (ret != MBEDTLS_ERR_SSL_WANT_READ && ret != MBEDTLS_ERR_SSL_WANT_WRITE)
      return fail("handshake", ret);
  std::printf("SUITE %s\n", mbedtls_ssl_get_ciphersuite(&ssl));
  // Only present when the client sent a certificate, so CLIENT_CERT is printed only in the --ca
  // case.
  if (const mbedtls_x509_crt* peer = mbedtls_ssl_get_peer_cert(&ssl)) {
    char dn[256];
    mbedtls_x509_dn_gets(dn, sizeof dn, &peer->subject);
    std::printf("CLIENT_CERT %s\n", dn);
  }

  // Sized to the largest TLS record payload, so one read takes a whole record; static keeps it off
  // the stack.
  static unsigned char buf[16384];
  for (;;) {
    ret = mbedtls_ssl_read(&ssl, buf, sizeof buf);
    if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
    if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
      std::printf("CLOSE_NOTIFY\n");
      break;
    }
    // A return of 0 means the connection closed without the close_notify alert, reported as EOF.
    if (ret == 0) {
      std::printf("EOF\n");
      break;
    }
    if (ret < 0) return fail("read", ret);
    std::printf("READ %d\n", ret);
    int off = 0;
    // Writes can be partial, so the loop continues until all ret bytes are echoed, for example 100
    // read bytes sent as 60 and then 40.
    while (off < ret) {
      int w = mbedtls_ssl_write(&ssl, buf + off, size_t(ret - off));
      if (w == MBEDTLS_ERR_SSL_WANT_READ || w == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
      if (w < 0) return fail("write", w);
      off += w;
    }
  }
  // Cleanup runs only when the loop ends normally; error paths return through fail without
  // freeing.
  mbedtls_net_free(&client_fd);
  mbedtls_net_free(&listen_fd);
  mbedtls_ssl_free(&ssl);
  mbedtls_ssl_config_free(&conf);
  mbedtls_pk_free(&pkey);
  mbedtls_x509_crt_free(&srvcert);
  mbedtls_x509_crt_free(&cacert);
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropy);
  return 0;
}
