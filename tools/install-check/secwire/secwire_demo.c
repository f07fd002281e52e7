/* An application of libsecwire built against the installed library with
 * pkg-config: it connects to a TLS 1.0 server on 127.0.0.1, trusting only the
 * CA certificate it is given (every soft failure is refused, so the chain
 * must verify), sends a line and reads the server's answer ("openssl
 * s_server -rev" sends it back reversed). Before that it reads the CA
 * certificate's RSA key, which prints its size in bits.
 *
 *   secwire_demo PORT CA.der */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <secwire.h>

/* The library takes its three work buffers from the host. */
void* uai_malloc_imp(unsigned int size, const char* file, int line) {
  (void)file;
  (void)line;
  return malloc(size);
}

/* The library asks for a local port; the kernel picks one here. */
static int net_connect(const char* host, int port, int local_port, int reserved) {
  (void)local_port;
  (void)reserved;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  if (inet_pton(AF_INET, host, &a.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
static int net_send(int fd, const void* data, int len) { return (int)send(fd, data, (size_t)len, MSG_NOSIGNAL); }
static int net_recv(int fd, void* buf, int len) { return (int)recv(fd, buf, (size_t)len, 0); }
static int net_close(int fd) { return close(fd); }

static int sys_time(SslTime* t, int arg) {
  (void)arg;
  time_t now = time(NULL);
  struct tm tm;
  if (!gmtime_r(&now, &tm)) return -1;
  t->year = (int16_t)(tm.tm_year + 1900);
  t->month = (int16_t)(tm.tm_mon + 1);
  t->day = (int16_t)tm.tm_mday;
  t->hour = (int16_t)tm.tm_hour;
  t->minute = (int16_t)tm.tm_min;
  t->second = (int16_t)tm.tm_sec;
  t->zone_hour = t->zone_minute = 0;
  return 0;
}
static int sys_random(unsigned char* buf, int len) { return getrandom(buf, (size_t)len, 0) == len ? 0 : -1; }
static uint32_t sys_seconds(uint32_t* out) {
  uint32_t now = (uint32_t)time(NULL);
  if (out) *out = now;
  return now;
}
static int sys_cert_ack(int reason) {
  fprintf(stderr, "secwire_demo: server certificate refused, reason %d\n", reason);
  return 1;
}

static unsigned char* read_file(const char* path, int* len) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  static unsigned char buf[8192];
  *len = (int)fread(buf, 1, sizeof buf, f);
  fclose(f);
  return *len > 0 ? buf : NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s PORT CA.der\n", argv[0]);
    return 2;
  }
  int ca_len = 0;
  unsigned char* ca_der = read_file(argv[2], &ca_len);
  if (!ca_der) {
    fprintf(stderr, "secwire_demo: cannot read %s\n", argv[2]);
    return 2;
  }
  static SslNetOps net = {net_connect, net_send, net_recv, net_close};
  static SslSysOps sys = {sys_time, sys_random, sys_seconds, sys_cert_ack};
  SslSetNetOps(&net);
  SslSetSysOps(&sys);
  if (init_ssl_lib() != 0) return 3;
  int idx = SslCreate();
  if (idx < 0) return 3;
  BUF_PTR_T ca = {ca_der, ca_len};
  static unsigned char mod[512], exp[16];
  BUF_PTR_T modulus = {mod, (int)sizeof mod}, exponent = {exp, (int)sizeof exp};
  if (SslDecodeCertPubkey(&ca, &modulus, &exponent) != 0) {
    fprintf(stderr, "secwire_demo: cannot read the CA certificate's key\n");
    return 3;
  }
  printf("secwire: CA key of %d bits\n", modulus.len * 8);
  if (SslCertsSet(idx, &ca, 1, NULL, NULL, 0, NULL) != 0) return 3;
  int r = SslConnect(idx, "127.0.0.1", atoi(argv[1]), 0);
  if (r != 0) {
    fprintf(stderr, "secwire_demo: SslConnect %d\n", r);
    SslClose(idx);
    return 1;
  }
  const char line[] = "installed\n";
  if (SslSend(idx, line, (int)strlen(line)) != (int)strlen(line)) return 1;
  char got[64] = {0};
  int n = 0;
  while (n < (int)strlen(line)) {
    int k = SslRecv(idx, got + n, (int)sizeof got - 1 - n);
    if (k <= 0) break;
    n += k;
  }
  SslClose(idx);
  if (strcmp(got, "dellatsni\n") != 0) {
    fprintf(stderr, "secwire_demo: the server answered \"%s\"\n", got);
    return 1;
  }
  printf("secwire: TLS 1.0 session with a verified chain, answer \"%.*s\"\n", n - 1, got);
  return 0;
}
