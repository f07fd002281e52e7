/* libsecwire: TLS 1.0 / SSL 3.0 client library for terminal applications.
 *
 * The host owns the sockets and the clock: it hands the library a table of
 * network operations and a table of system operations, then creates up to
 * three sessions (named by slot index 0..2), hands in DER certificates and
 * connects, sends, receives and closes. The record layer, the memory pools,
 * the RSA glue and the certificate parser are declared in secwire_core.h.
 *
 * Calling order:
 *   1. SslSetNetOps (a table with all four slots) and SslSetSysOps, once.
 *   2. init_ssl_lib, once, before the first SslConnect.
 *   3. Per connection: SslCreate, SslCertsSet (optional), SslConnect, any
 *      number of SslSend and SslRecv, SslClose.
 * SslCreate before a complete network table returns SSL_ERR_NO_NETOPS
 * (-115) and takes no slot; a program that goes on with that result as an
 * index gets SSL_ERR_INDEX (-109) from every later call, which means "no
 * session in that slot", not a lost connection.
 *
 * Memory: the library takes memory from the host only through
 * uai_malloc_imp (declared at the end), only from init_ssl_lib and only once
 * for the life of the process: three blocks of 66224, 131072 and 32768 bytes
 * (230064 in all). Everything else lives in the library's fixed pools.
 *
 * Threads: the library holds no locks; the operation tables, the session
 * slots and the one transmit buffer are shared by all sessions, so every
 * call into the library, for any session, is made from one thread at a
 * time. The host's network operations may block; the library adds no
 * time-outs of its own.
 *
 * Files: none. The library creates, reads and deletes no file and reads no
 * environment variable; its diagnostics go to standard output. */
#ifndef SECWIRE_H
#define SECWIRE_H

#include <stdint.h>

/* The library exports the functions marked SECWIRE_API and nothing else. */
#if defined(SECWIRE_BUILD)
#define SECWIRE_API __attribute__((visibility("default")))
#else
#define SECWIRE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A view of caller-owned bytes; the library copies views, never the bytes. */
typedef struct BUF_PTR_T {
  unsigned char* ptr;
  int32_t len;
} BUF_PTR_T;

/* Broken-down time from the host; ReadSysTime adds the zone offset (hours,
 * and minutes taking the hours' sign) to reach UTC. */
typedef struct SslTime {
  int16_t year; /* full year, e.g. 2011 */
  int16_t month;  /* 1..12 */
  int16_t day;    /* 1..31 */
  int16_t hour;   /* 0..23 */
  int16_t minute; /* 0..59 */
  int16_t second; /* 0..59 */
  int16_t zone_hour;
  int16_t zone_minute;
} SslTime;

typedef struct {
  /* Returns a socket handle (0 or more) or a negative error. */
  int (*connect)(const char* host, int port, int local_port, int reserved);
  /* Bytes sent, or a negative error. */
  int (*send)(int handle, const void* data, int len);
  /* Bytes received (1..len), 0 when the peer closed, or a negative error. */
  int (*recv)(int handle, void* buf, int len);
  int (*close)(int handle);
} SslNetOps;

typedef struct {
  /* Fills the time; 0 or more on success. */
  int (*readTime)(SslTime* out, int arg);
  /* Fills the buffer with random bytes. */
  int (*random)(unsigned char* buf, int len);
  /* time()-like seconds count, also stored through a non-null pointer. */
  uint32_t (*seconds)(uint32_t* out);
  /* 0 accepts a server certificate that failed a check, non-zero refuses. */
  int (*certAck)(int reason);
} SslSysOps;

typedef struct SslSession SslSession;

/* Result codes (all negative; 0 is success). */
#define SSL_ERR_FAIL (-1)           /* SslConnect: the server's Finished differs; SslDecodePem: bad input */
#define SSL_ERR_SHORT (-103)
#define SSL_ERR_CONTENT_TYPE (-104)
#define SSL_ERR_UNEXPECTED (-105)
#define SSL_ERR_VERSION (-106)
#define SSL_ERR_NO_RESOURCE (-107)
#define SSL_ERR_SEND (-108)
/* The same code from SslRecv: the peer closed the connection without a
 * close_notify alert, so the data may have been cut short. The session is
 * dead from then on. A close_notify is the clean end: SslRecv returns 0. */
#define SSL_ERR_PEER_CLOSED SSL_ERR_SEND
#define SSL_ERR_INDEX (-109)
#define SSL_ERR_STATE (-111)
#define SSL_ERR_NOT_CONNECTED (-112)
#define SSL_ERR_DEAD (-113)
#define SSL_ERR_MAC (-114)
#define SSL_ERR_NO_NETOPS (-115)
#define SSL_ERR_PADDING (-116)
#define SSL_ERR_CERT_DECODE (-117)
#define SSL_ERR_CERT_DIGEST (-118)
#define SSL_ERR_CERT_KEYALG (-119)
#define SSL_ERR_CERT_VALIDITY (-120)
#define SSL_ERR_CERTREQ (-121)
#define SSL_ERR_TOO_MANY_CERTS (-122)
#define SSL_ERR_NO_PRIVKEY (-123)
#define SSL_ERR_CERT_REVOKED (-124)
#define SSL_ERR_CERT_SIGNATURE (-125)
#define SSL_ERR_CERT_NO_ISSUER (-126)
#define SSL_ERR_BAD_PRIVKEY (-128)
#define SSL_ERR_LIBVER (-130)
#define SSL_ERR_CERT_HOST (-131) /* the server certificate names another host */
#define SSL_ERR_NULL (-200)

/* Reasons handed to SslSysOps.certAck (and ServCertAck) when a check of the
 * server's chain failed; certAck returns 0 to go on regardless, non-zero to
 * refuse. "Issuer" reasons concern a certificate above the server's own.
 * SSL_ERR_CERT_DECODE (a certificate that cannot be read, or no CA set) is
 * never put to the host: the connection fails at once. */
#define SSL_ACK_BAD_CERT 1          /* key not RSA (SSL_ERR_CERT_KEYALG) */
#define SSL_ACK_EXPIRED 2           /* SSL_ERR_CERT_VALIDITY */
#define SSL_ACK_REVOKED 3           /* SSL_ERR_CERT_REVOKED: listed in the CRL */
#define SSL_ACK_BAD_SIGNATURE 4     /* SSL_ERR_CERT_SIGNATURE */
#define SSL_ACK_ISSUER_EXPIRED 5
#define SSL_ACK_ISSUER_REVOKED 6
#define SSL_ACK_ISSUER_BAD_SIGNATURE 7
#define SSL_ACK_NO_DIGEST 8         /* SSL_ERR_CERT_DIGEST: signature digest not supported */
#define SSL_ACK_NO_RESOURCE 9       /* SSL_ERR_NO_RESOURCE: no free certificate record */
#define SSL_ACK_NO_ISSUER 10        /* SSL_ERR_CERT_NO_ISSUER: chain does not reach a CA */
#define SSL_ACK_HOST_MISMATCH 11    /* SSL_ERR_CERT_HOST */
#define SSL_ACK_OTHER 100           /* any other code */

SECWIRE_API int ssl_ver(void);
SECWIRE_API char* SslGetVer(char* out);
SECWIRE_API SslNetOps* SslSetNetOps(SslNetOps* ops);
SECWIRE_API SslSysOps* SslSetSysOps(SslSysOps* ops);
SECWIRE_API int init_ssl_lib(void);

SECWIRE_API int SslCreate(void);
SECWIRE_API int SslCertsSet(int index, BUF_PTR_T* ca, int ca_count, BUF_PTR_T* crl, BUF_PTR_T* chain,
                            int chain_count, BUF_PTR_T* privkey);
SECWIRE_API int SslCertsRelease(int index);
SECWIRE_API int SslConnect(int index, const char* host, int port, int local_port);
/* Largest SslSend: one record of application data. */
#define SSL_SEND_MAX 4000
/* Sends len bytes as one record and returns len. A len above SSL_SEND_MAX
 * returns SSL_ERR_NO_RESOURCE (-107) and sends nothing: split larger data. */
SECWIRE_API int SslSend(int index, const void* data, int len);
/* Application bytes copied (1..size); 0 once the peer's close_notify has
 * come (the clean end, and every later call); SSL_ERR_PEER_CLOSED when the
 * connection was closed without it, SSL_ERR_SHORT when it was closed inside
 * a record (both leave the session dead); or another negative code. */
SECWIRE_API int SslRecv(int index, void* buf, int size);
SECWIRE_API int SslClose(int index);

SECWIRE_API int SslVerifyCert(BUF_PTR_T* cert, BUF_PTR_T* ca, int ca_count);
SECWIRE_API int SslDecodePem(const char* text, int text_len, unsigned char* out, int out_size);
SECWIRE_API int SslDecodeCertPubkey(BUF_PTR_T* cert, BUF_PTR_T* modulus, BUF_PTR_T* exponent);
SECWIRE_API int SslDecodePrivKey(BUF_PTR_T* key, BUF_PTR_T* modulus, BUF_PTR_T* exponent);

/* System-service wrappers over the host's table. */
SECWIRE_API int ReadSysTime(SslTime* t, int arg);
SECWIRE_API uint32_t MyTime(uint32_t* out);
SECWIRE_API int Random(unsigned char* buf, int len);
SECWIRE_API int ServCertAck(int reason);
SECWIRE_API int DayOfMonth(int month, int year);
SECWIRE_API void TimeZoneToUTC(SslTime* t);

/* Provided by the host program: returns size bytes aligned for any object,
 * or NULL when it has none (init_ssl_lib then returns -1, -2 or -3 and a
 * later call asks again for the missing block). The library never gives the
 * memory back. file and line name the block for the host's diagnostics. */
void* uai_malloc_imp(unsigned int size, const char* file, int line);

#ifdef __cplusplus
}
#endif

#endif /* SECWIRE_H */
