/* An application of libsecwire's core (secwire_core.h) built against the
 * installed library with pkg-config: a pool of its own, the certificate
 * parser on a CA certificate (its CA flag, key size and notAfter are
 * compared with what openssl reads from the same file), one decode function
 * with a collector of its own, the record layer's parsers and a builder, and
 * the RSA glue on a key made with libcrypto.
 *
 *   secwire_core_demo CA.der BITS NOTAFTER      (NOTAFTER as YYYYMMDDHHMMSS) */
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <secwire_core.h>

void* uai_malloc_imp(unsigned int size, const char* file, int line) {
  (void)file;
  (void)line;
  return malloc(size);
}

static int failures = 0;
static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "secwire_core_demo: %s\n", what);
    ++failures;
  }
}

static unsigned char* read_file(const char* path, int* len) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  static unsigned char buf[8192];
  *len = (int)fread(buf, 1, sizeof buf, f);
  fclose(f);
  return *len > 0 ? buf : NULL;
}

/* Three items of 24 bytes; the free list is first-in first-out. */
static void pools(void) {
  static MemPool pool;
  static unsigned char buf[MEM_POOL_BUF_SIZE(24, 3)];
  check(mem_pool_init(&pool, 24, 3, buf, (int)sizeof buf, "demo_pool") == 0, "mem_pool_init");
  unsigned char* a = mem_malloc(&pool);
  unsigned char* b = mem_malloc(&pool);
  check(a && b && a != b, "mem_malloc");
  if (!a || !b) return;
  memset(a, 0xA5, 24);
  memset(b, 0x5A, 24);
  check(mem_free(&pool, a) == 0 && mem_free(&pool, b) == 0, "mem_free");
  unsigned char* c = mem_malloc(&pool);
  check(c && c != a && c != b, "a released item is reused only after the one free before it");
  if (c) mem_free(&pool, c);
  mem_debug_show();
}

/* Counts the values a decode function hands over. */
static int count_values(struct asn1_ctx* actx, const void* value, int size, int hf_index) {
  (void)value;
  (void)size;
  (void)hf_index;
  ++*(int*)actx->record;
  return 0;
}

static void parser(unsigned char* der, int len, int bits, const char* not_after) {
  X509V3_CERT_T* cert = x509_cert_new();
  check(cert != NULL, "x509_cert_new");
  if (!cert) return;
  check(x509_cert_init(cert, der, len) == 0, "x509_cert_init");
  check(x509_cert_getCAEx(cert) == 1, "x509_cert_getCAEx: the CA flag");
  check(x509_pkey_bits(&cert->pubkey.N) == bits, "x509_pkey_bits");
  X509_SYSTIME t;
  char text[32];
  check(TimeOID2SysTime(&cert->validity.notAfter, &t) == 0, "TimeOID2SysTime");
  snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", (int)t.year, (int)t.month, (int)t.day,
           (int)t.hour, (int)t.minute, (int)t.second);
  if (strcmp(text, not_after) != 0) fprintf(stderr, "notAfter %s, openssl %s\n", text, not_after);
  check(strcmp(text, not_after) == 0, "TimeOID2SysTime: notAfter");
  x509_cert_free(cert);

  int values = 0;
  tvbuff_t view = {1, der, len, len, 0};
  asn1_ctx_t ctx = {&view, 0, &values, count_values, -1, NULL, 0};
  check(dissect_x509af_Certificate(false, &view, 0, &ctx, NULL, -1) == len && values > 0,
        "dissect_x509af_Certificate");
  printf("secwire: CA certificate parsed, %d-bit key, notAfter %s, %d values decoded\n", bits, text,
         values);
}

static void record_layer(void) {
  unsigned char one = 1, two = 2;
  BUF_PTR_T ccs = {&one, 1}, bad = {&two, 1};
  check(tls1_process_changeCipherState(&ccs) == 0, "tls1_process_changeCipherState");
  check(tls1_process_changeCipherState(&bad) == SSL_ERR_NULL, "tls1_process_changeCipherState: bad byte");
  check(tls1_err2reason(SSL_ERR_CERT_VALIDITY, 1) == SSL_ACK_ISSUER_EXPIRED, "tls1_err2reason");
  /* The builders write into a session's record; without one they refuse. */
  unsigned char out[8];
  check(tls1_create_changeCipherSpec(NULL, out, (int)sizeof out) == SSL_ERR_NO_RESOURCE,
        "tls1_create_changeCipherSpec without a session");
}

/* CertificateVerify's form: 36 bytes signed as they are, opened again. */
static void rsa_glue(void) {
  unsigned char rnd[16];
  check(RAND_SSLeay()->bytes(rnd, (int)sizeof rnd) == 1, "RAND_SSLeay bytes");
  EVP_PKEY* key = EVP_RSA_gen(1024);
  check(key != NULL, "EVP_RSA_gen");
  if (!key) return;
  unsigned char digest[36], sig[256];
  unsigned int sig_len = 0;
  memcpy(digest, rnd, sizeof rnd);
  memset(digest + sizeof rnd, 0x36, sizeof digest - sizeof rnd);
  check(RSA_sign_ravon(114, digest, 36, sig, &sig_len, key) == 1 && sig_len == 128, "RSA_sign_ravon");
  check(RSA_verify_ravon(114, digest, 36, sig, sig_len, key) == 1, "RSA_verify_ravon");
  digest[0] ^= 1;
  check(RSA_verify_ravon(114, digest, 36, sig, sig_len, key) != 1, "RSA_verify_ravon: other digest");
  EVP_PKEY_free(key);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s CA.der BITS NOTAFTER\n", argv[0]);
    return 2;
  }
  int len = 0;
  unsigned char* der = read_file(argv[1], &len);
  if (!der) {
    fprintf(stderr, "secwire_core_demo: cannot read %s\n", argv[1]);
    return 2;
  }
  pools();
  parser(der, len, atoi(argv[2]), argv[3]);
  record_layer();
  rsa_glue();
  if (failures) return 1;
  printf("secwire: pool, certificate parser, decode function, record layer and RSA glue reached\n");
  return 0;
}
