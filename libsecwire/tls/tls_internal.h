// Internal records and helpers of the TLS client: the session, the protocol
// method, the crypto context and the diagnostics.
#ifndef SECWIRE_TLS_INTERNAL_H
#define SECWIRE_TLS_INTERNAL_H

#include <openssl/evp.h>
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "secwire_core.h"

// Handshake states.
enum {
  SSL_STATE_INIT = 0,
  SSL_STATE_CLIENT_HELLO = 1,
  SSL_STATE_SERVER_HELLO = 2,
  SSL_STATE_SERVER_CER = 3,
  SSL_STATE_SERVER_KEYEX = 4,
  SSL_STATE_SERVER_CERTREQ = 5,
  SSL_STATE_SERVER_HELLO_DONE = 6,
  SSL_STATE_CLIENT_CERT = 7,
  SSL_STATE_CLIENT_KEY_EXCHANGE = 8,
  SSL_STATE_CLIENT_CERT_VERIFY = 9,
  SSL_STATE_CLIENT_CHANGE_CIPHER = 10,
  SSL_STATE_CLIENT_FINISHED = 11,
  SSL_STATE_SERVER_CHANGE_CIPHER = 12,
  SSL_STATE_SERVER_FINISHED = 13,
  SSL_STATE_FINISHED = 14,
};

// Record content types.
enum { CT_CHANGE_CIPHER = 20, CT_ALERT = 21, CT_HANDSHAKE = 22, CT_APPDATA = 23 };

// Handshake message types.
enum {
  HS_CLIENT_HELLO = 1,
  HS_SERVER_HELLO = 2,
  HS_CERTIFICATE = 11,
  HS_SERVER_KEYEX = 12,
  HS_CERT_REQUEST = 13,
  HS_SERVER_DONE = 14,
  HS_CERT_VERIFY = 15,
  HS_CLIENT_KEYEX = 16,
  HS_FINISHED = 20,
};

enum { SSL_READ_SIDE = 17, SSL_WRITE_SIDE = 18 };
enum { FLAG_READ_PROTECTED = 1, FLAG_WRITE_PROTECTED = 2 };

constexpr int kRecordHeader = 5;
constexpr int kMaxRecordBody = 6144;
constexpr int kRecvBufSize = kRecordHeader + kMaxRecordBody;  // 6149
constexpr int kSendBufSize = 4096;
constexpr int kMaxAppData = 4000;
constexpr int kMaxServerCerts = 5;
constexpr int kMaxCertViews = 10;
constexpr int kMaxModulus = 512;  // 4096-bit server keys
constexpr int kLibVersion = 2;
// Largest handshake message (header included) taken when it arrives split
// over several records; a larger one ends the handshake.
constexpr int kMaxHandshakeMessage = 16384;
// Empty records accepted in a row before the peer is taken as stalling.
constexpr int kMaxEmptyRecords = 32;

struct SslSession;

// The protocol method: TLS 1.0 or SSL 3.0.
struct SslMethod {
  uint8_t major;
  uint8_t minor;
  const char* client_label;
  const char* server_label;
  // Verify data of a Finished message over the handshake so far; returns its length.
  int (*finished)(SslSession* s, const char* label, uint8_t* out);
  int (*master_secret)(SslSession* s);
  int (*key_block)(SslSession* s, uint8_t* out, int len);
  // MAC of one record into out; returns the MAC length or a negative code.
  int (*record_mac)(SslSession* s, int write_side, uint8_t type, const uint8_t* data, int len,
                    uint8_t* out);
  // 36-byte MD5 + SHA-1 digest signed by the CertificateVerify.
  int (*cert_verify_digest)(SslSession* s, uint8_t* out);
};

extern const SslMethod kTls1Method;
extern const SslMethod kSsl3Method;

struct SslSession {
  int state;
  int flags;
  uint32_t remote_addr;
  uint16_t remote_port;
  uint16_t local_port;
  uint16_t cipher_suite;
  int key_len;  // the suite's cipher key length
  int iv_len;   // its IV length (0 for a stream cipher)
  uint8_t session_id[32];
  uint8_t session_id_len;
  uint8_t client_random[32];
  uint8_t server_random[32];
  uint8_t pre_master[48];
  uint8_t master[48];
  uint8_t write_seq[8];
  uint8_t write_mac_secret[64];
  uint8_t read_seq[8];
  uint8_t read_mac_secret[64];
  uint8_t rbuf[kRecvBufSize];
  uint32_t rbuf_cap;
  uint32_t rbuf_len;
  int sock;
  uint8_t resumed;
  uint8_t ver_major;
  uint8_t ver_minor;
  const SslMethod* method;
  int server_cert_count;
  BUF_PTR_T* server_certs_ptr;
  // Server public key, copied out of the receive buffer by the verification.
  uint8_t server_n[kMaxModulus];
  int server_n_len;
  uint8_t server_e[kMaxModulus];
  int server_e_len;
  const EVP_MD* md5;
  const EVP_MD* sha1;
  EVP_MD_CTX* hs_md5;
  EVP_MD_CTX* hs_sha1;
  EVP_CIPHER_CTX* write_ctx;
  const EVP_MD* write_md;
  EVP_CIPHER_CTX* read_ctx;
  const EVP_MD* read_md;
  uint8_t alert_recv_level;
  uint8_t alert_recv_desc;
  uint8_t alert_send_level;
  uint8_t alert_send_desc;
  uint8_t dead;
  const EVP_CIPHER* cipher;
  const EVP_MD* mac_md;
  int key_block_len;
  uint8_t key_block[512];
  uint8_t expected_fin[36];
  uint32_t expected_fin_len;
  // Read cursor of the current record (its plain data starts at rbuf + 5).
  int rec_present;
  int rec_type;
  int rec_data_len;
  int rec_pad_len;
  int rec_mac_len;
  int rec_read_off;
  uint8_t cert_requested;
  // Certificate set.
  BUF_PTR_T* chain;
  int chain_count;
  BUF_PTR_T privkey;
  BUF_PTR_T* ca;
  int ca_count;
  BUF_PTR_T crl;
  BUF_PTR_T server_certs[kMaxServerCerts];
  BUF_PTR_T cert_views[kMaxCertViews];
  // Host text of the connection, for the certificate name check.
  char host[256];
  // A handshake message put together from several records; while
  // hs_msg_len is non-zero it is the next message and the current record's
  // read cursor is already past its last piece.
  uint8_t hs_msg[kMaxHandshakeMessage];
  int hs_msg_len;
  // The peer has sent close_notify: nothing more may be sent.
  uint8_t peer_closed;
};

// Crypto context of the library: its own OpenSSL library context with the
// default and legacy providers and the algorithms fetched once.
struct SwCrypto {
  OSSL_LIB_CTX* libctx;
  EVP_MD* md5;
  EVP_MD* sha1;
  EVP_MD* sha224;  // certificate and CRL signatures
  EVP_MD* sha256;
  EVP_MD* sha384;
  EVP_MD* sha512;
  EVP_MAC* hmac;
  EVP_CIPHER* des3_cbc;
  EVP_CIPHER* aes128_cbc;
  EVP_CIPHER* aes256_cbc;
  EVP_CIPHER* rc4;
};
// Returns the crypto context, creating it on first use; null when the
// providers cannot be loaded.
SwCrypto* sw_crypto();

// Bytes from the operating system's generator; 0 or -1.
int sw_os_random(uint8_t* buf, size_t len);

// A broken invariant: prints the message and the caller returns `code`.
int sw_assert_fail(const char* what, const char* file, int line);
#define SW_CHECK(cond, code) \
  do { \
    if (!(cond)) return sw_assert_fail(#cond, __FILE__, __LINE__), (code); \
  } while (0)

void put16(uint8_t* p, unsigned v);
void put24(uint8_t* p, unsigned v);
unsigned get16(const uint8_t* p);
unsigned get24(const uint8_t* p);

// Key derivation and digests (t1_keys.cpp).
int sw_hmac(const EVP_MD* md, const uint8_t* key, size_t key_len, const uint8_t* const* parts,
            const size_t* lens, int nparts, uint8_t* out);
int sw_digest(const EVP_MD* md, const uint8_t* const* parts, const size_t* lens, int nparts,
              uint8_t* out);
int tls1_prf(const uint8_t* secret, size_t secret_len, const char* label, const uint8_t* seed,
             size_t seed_len, uint8_t* out, size_t out_len);
int ssl3_master_secret(const uint8_t* pre_master, const uint8_t* client_random,
                       const uint8_t* server_random, uint8_t* out48);
int ssl3_key_block(const uint8_t* master, const uint8_t* server_random,
                   const uint8_t* client_random, uint8_t* out, int len);
// Finishes copies of the running handshake digests: 16 bytes MD5, 20 SHA-1.
int sw_handshake_digests(SslSession* s, uint8_t* md5_out, uint8_t* sha1_out);
void sw_handshake_update(SslSession* s, const uint8_t* data, size_t len);

// Record layer (t1_record.cpp).
int sw_send_record(SslSession* s, uint8_t type, const uint8_t* body, int len);
int sw_protect_record(SslSession* s, uint8_t* rec, int room);

// Network and system operations (ssl_api.cpp).
const SslNetOps* sw_netops();
const SslSysOps* sw_sysops();
// Random bytes for secrets: always from the OS, with the host's random mixed in.
int sw_secret_random(uint8_t* buf, int len);

// Handshake engine (t1_client.cpp).
int sw_handshake(SslSession* s);
void sw_free_ciphers(SslSession* s);

// Certificate policy and RSA glue.
extern "C" {
int ssl_verifyCert(SslSession* s, int* issuer_flag);
int ssl_pkeyEncrypt(SslSession* s, uint8_t* out, int room);
int ssl_sign(SslSession* s, const uint8_t* data, int len, uint8_t* out, int room);
int ssl_copyCert(SslSession* s, uint8_t* out, int room);
int sw_verify_cert_views(BUF_PTR_T* server, int server_count, BUF_PTR_T* ca, int ca_count,
                         BUF_PTR_T* crl, SslSession* keep, int* issuer_flag);
}
// Checks the server certificate's names against the host; 0 or -131.
int sw_check_host(const BUF_PTR_T* cert, const char* host);

#endif
