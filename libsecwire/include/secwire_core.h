/* libsecwire's core: the TLS record layer, the fixed-block memory pools, the
 * RSA glue and random method, and the X.509 certificate, CRL and key parser
 * with its decode functions. The session API is in secwire.h.
 *
 * Same rules as secwire.h: one thread at a time for the whole library; the
 * parser's records hold views into the caller's DER bytes, never copies, so
 * the bytes must outlive the record. */
#ifndef SECWIRE_CORE_H
#define SECWIRE_CORE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "secwire.h"
#include "secwire_fields.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Record layer ----------------------------------------------------------
 * A session comes from SslCreate and is named by its slot; these functions
 * take the session record itself. Each builder writes one whole record
 * (header included) into out and returns its length, or a negative code
 * (SSL_ERR_NO_RESOURCE when out is below the size given). The parsers take
 * one handshake message (type and length included) and return 0 or a
 * negative code. */
SECWIRE_API int tls1_create_clientHello(SslSession* s, uint8_t* out, int size); /* size >= 512 */
SECWIRE_API int tls1_create_Cert(SslSession* s, uint8_t* out, int size);
SECWIRE_API int tls1_create_CertVerify(SslSession* s, uint8_t* out, int size);
SECWIRE_API int tls1_create_keyExchange(SslSession* s, uint8_t* out, int size);
SECWIRE_API int tls1_create_changeCipherSpec(SslSession* s, uint8_t* out, int size); /* size >= 6 */
/* An alert record with the session's alert-to-send level and description. */
SECWIRE_API int tls1_create_alter(SslSession* s, uint8_t* out, int size); /* size >= 7 */
SECWIRE_API int tls1_create_finished(SslSession* s, uint8_t* out, int size); /* size > 100 */
SECWIRE_API int tls1_process_serverHello(SslSession* s, BUF_PTR_T* msg);
SECWIRE_API int tls1_process_serverCert(SslSession* s, BUF_PTR_T* msg);
SECWIRE_API int tls1_process_serverCertReq(SslSession* s, BUF_PTR_T* msg);
SECWIRE_API int tls1_process_serverHelloDone(SslSession* s, BUF_PTR_T* msg);
/* 0 when the ChangeCipherSpec byte is 1, else SSL_ERR_NULL. */
SECWIRE_API int tls1_process_changeCipherState(BUF_PTR_T* msg);
SECWIRE_API int tls1_process_alert(SslSession* s, BUF_PTR_T* msg);
/* Cipher and MAC of the negotiated suite; -1 for a suite the library lacks. */
SECWIRE_API int tls1_setup_cipher_suite(SslSession* s);
/* Computes the key block once: 0, or 1 when it already exists. */
SECWIRE_API int tls1_setup_key_block(SslSession* s);
/* Switches protection on: 17 the read side, 18 the write side. */
SECWIRE_API int tls1_change_cipherState(SslSession* s, int which);
SECWIRE_API int tls1_change_peerCipherState(SslSession* s);
/* Verifies the server chain and puts a soft failure to the host's certAck:
 * 0 accepted, else the code. */
SECWIRE_API int tls1_verifyServ(SslSession* s);
/* The certAck reason (SSL_ACK_*) of a verification code and issuer flag. */
SECWIRE_API int tls1_err2reason(int code, int issuer_flag);
/* Reads and unprotects one record into the session's receive buffer: 1 with
 * view set to its plain data, 0 when the peer has closed, or a negative
 * code. */
SECWIRE_API int tls1_recv(SslSession* s, BUF_PTR_T* view);
/* Removes a fully read record from the receive buffer. */
SECWIRE_API int tls1_drop(SslSession* s, BUF_PTR_T* view);
/* The host's network operations on the session's socket. */
SECWIRE_API int tls1_socket_send(SslSession* s, const uint8_t* data, int len);
SECWIRE_API int tls1_socket_recv(SslSession* s, uint8_t* buf, int len);
SECWIRE_API int tls1_close_socket(SslSession* s);

/* ---- Memory pools -----------------------------------------------------------
 * Named pools of fixed-size items carved out of a caller's static buffer;
 * an overrun of an item is caught when it is released. */
#define MEM_POOL_MAX_COUNT 60

/* Items are aligned for any object (records hold pointers and 64-bit values). */
#define MEM_POOL_ALIGN 16u
#define MEM_POOL_ROUND(sz) (((size_t)(sz) + MEM_POOL_ALIGN - 1u) & ~(size_t)(MEM_POOL_ALIGN - 1u))
#define MEM_POOL_GUARD_SIZE 8u

/* One free-list link pair; it precedes every item in the buffer. */
typedef struct MemPoolNode {
  struct MemPoolNode* next;
  struct MemPoolNode* prev;
} MemPoolNode;

/* Size of one slot: the links (padded to the item alignment), the rounded
 * item and the 8-byte guard. */
#define MEM_POOL_SLOT_SIZE(item_size) \
  (MEM_POOL_ROUND(sizeof(MemPoolNode)) + MEM_POOL_ROUND((size_t)(item_size) + MEM_POOL_GUARD_SIZE))
/* Static buffer size for `count` items of `item_size` bytes (includes the
 * slack needed to align the buffer start). */
#define MEM_POOL_BUF_SIZE(item_size, count) \
  ((size_t)(count) * MEM_POOL_SLOT_SIZE(item_size) + MEM_POOL_ALIGN)

struct MemPool;
typedef void* (*MemPoolAllocFn)(struct MemPool* pool);
typedef int (*MemPoolFreeFn)(struct MemPool* pool, void* item);

/* Caller-owned, one static record per pool. */
typedef struct MemPool {
  const char* name;
  int malloc_count;   /* items handed out since start */
  int free_count;     /* items given back since start */
  int used_count;     /* items handed out now */
  int max_used;       /* peak of used_count */
  int item_size;      /* bytes asked for at registration */
  uint8_t* static_buf;
  MemPoolAllocFn alloc;
  MemPoolFreeFn release;
  MemPoolNode free_list;  /* circular doubly linked list head */
  int free_items;
} MemPool;

/* Registers the pool. count >= 1: items are carved from static_buf (at least
 * MEM_POOL_BUF_SIZE(item_size, count) bytes). count <= 0: items come from the
 * heap. Returns 0, or -1 when the registration is refused (message printed). */
SECWIRE_API int mem_pool_init(MemPool* pool, int item_size, int count, void* static_buf, int buf_size,
                              const char* name);
/* Returns a zero-filled item, or NULL when the pool is empty (message and
 * pool report printed). */
SECWIRE_API void* mem_malloc(MemPool* pool);
/* Returns 0, or -1 when the item was not handed out or its guard was
 * overwritten (message printed; the item is then not reused). */
SECWIRE_API int mem_free(MemPool* pool, void* item);
/* Prints one line per registered pool and the total. */
SECWIRE_API void mem_debug_show(void);

/* ---- RSA glue and random method -------------------------------------------
 * Keys are the crypto library's EVP_PKEY (declared here by its tag only). */
struct evp_pkey_st;
/* PKCS#1 v1.5 type 1 over the data as it is (no DigestInfo), whatever the
 * type: 1 and the length in *siglen, or -1. */
SECWIRE_API int RSA_sign_ravon(int type, const unsigned char* m, unsigned int m_len,
                               unsigned char* sigret, unsigned int* siglen, struct evp_pkey_st* key);
/* Type 114 (MD5 and SHA-1 together, 36 bytes): 1 when the opened signature
 * equals m, 0 or -1 when not. Other types: the opened block's DigestInfo
 * must name the type and hold m: 1, else -1 or SSL_ERR_CERT_SIGNATURE. */
SECWIRE_API int RSA_verify_ravon(int type, const unsigned char* m, unsigned int m_len,
                                 const unsigned char* sigbuf, unsigned int siglen,
                                 struct evp_pkey_st* key);

/* The random method: the pool callers may stir (seed, add) and bytes that
 * always come from the operating system's generator. */
typedef struct SwRandMethod {
  int (*seed)(const void* buf, int num);
  int (*bytes)(unsigned char* buf, int num);
  int (*cleanup)(void);
  int (*add)(const void* buf, int num, double entropy);
  int (*pseudorand)(unsigned char* buf, int num);
  int (*status)(void);
} SwRandMethod;
SECWIRE_API const SwRandMethod* RAND_SSLeay(void);

/* ---- Certificate, CRL and private-key parser ------------------------------ */
#define X509_ERR_DECODE (-117)      /* cannot be decoded, bad version, no modulus/exponent */
#define X509_ERR_KEY_ALG (-119)     /* public key is not rsaEncryption */
#define X509_ERR_VALIDITY (-120)    /* outside its validity period */
#define X509_ERR_NO_RECORD (-107)   /* no free certificate record */

/* Record limits. */
#define X509_NAME_MAX_ATTR 24   /* attributes kept per name (more are counted only) */
#define X509_EXT_MAX 24         /* extensions kept per certificate (more are counted only) */
#define X509_EKU_MAX 8          /* extended key usage purposes kept */

typedef BUF_PTR_T X509_BUF_T;

/* A view of an INTEGER's content bytes (sign byte included as encoded). */
typedef struct X509_INTEGER_T {
  BUF_PTR_T val;
} X509_INTEGER_T;

/* An algorithm: the OID's content bytes and its id (ALGID_NONE when unknown). */
typedef struct X509_ALGID_T {
  BUF_PTR_T oid;
  int32_t id;
} X509_ALGID_T;

/* One attribute of a distinguished name. */
typedef struct X509_NAME_ATTR_T {
  BUF_PTR_T type;    /* attribute type OID content bytes */
  BUF_PTR_T value;   /* value content bytes */
  int32_t value_tag; /* universal tag of the value (19 PrintableString, 12 UTF8String, ...) */
  int32_t rdn_index; /* the relative distinguished name the attribute belongs to */
} X509_NAME_ATTR_T;

/* A Name: its relative distinguished names and their attributes in order. */
typedef struct X509_NAME_T {
  BUF_PTR_T der;       /* the whole Name, identifier and length included */
  int32_t rdn_count;   /* relative distinguished names */
  int32_t attr_count;  /* attributes seen (may exceed X509_NAME_MAX_ATTR) */
  X509_NAME_ATTR_T attr[X509_NAME_MAX_ATTR];
} X509_NAME_T;

#define X509_TIME_UTC 23
#define X509_TIME_GENERALIZED 24
typedef struct X509_TIME {
  int32_t type;  /* X509_TIME_UTC or X509_TIME_GENERALIZED, 0 when absent */
  BUF_PTR_T time;
} X509_TIME;

typedef struct X509_VALIDITY_T {
  X509_TIME notBefore;
  X509_TIME notAfter;
} X509_VALIDITY_T;

typedef struct X509_REVOKED_CERTS {
  int32_t count;   /* entries seen by the last item walk */
  BUF_PTR_T list;  /* the whole list, identifier and length included */
} X509_REVOKED_CERTS;

typedef struct X509V3_EXT {
  BUF_PTR_T oid;     /* extension OID content bytes */
  int32_t critical;
  BUF_PTR_T value;   /* contents of the OCTET STRING */
} X509V3_EXT;

/* Key usage bits, most significant bit of the first byte as bit 0. */
#define X509V3_KU_DIGITAL_SIGNATURE 0x001
#define X509V3_KU_NON_REPUDIATION 0x002
#define X509V3_KU_KEY_ENCIPHERMENT 0x004
#define X509V3_KU_DATA_ENCIPHERMENT 0x008
#define X509V3_KU_KEY_AGREEMENT 0x010
#define X509V3_KU_KEY_CERT_SIGN 0x020
#define X509V3_KU_CRL_SIGN 0x040
#define X509V3_KU_ENCIPHER_ONLY 0x080
#define X509V3_KU_DECIPHER_ONLY 0x100
typedef struct X509V3_KEYUSAGE {
  int32_t present;
  uint32_t bits;
} X509V3_KEYUSAGE;

typedef struct X509V3_EXTKEYUSAGE {
  int32_t count;  /* purposes seen (may exceed X509_EKU_MAX) */
  BUF_PTR_T purpose[X509_EKU_MAX];
} X509V3_EXTKEYUSAGE;

typedef struct X509V3_BASICCONSTRAINTS {
  int32_t ca;       /* 1 when the cA flag is true */
  int32_t pathlen;  /* -1 when absent */
} X509V3_BASICCONSTRAINTS;

typedef struct X509V3_NS_CERTTYPE {
  int32_t present;
  uint32_t bits;
} X509V3_NS_CERTTYPE;

typedef struct X509_PUBKEY_T {
  X509_ALGID_T algorithm;  /* key algorithm (rsaEncryption is id 1) */
  BUF_PTR_T key;           /* the subjectPublicKey bits (after the unused-bits byte) */
  BUF_PTR_T N;             /* RSA modulus */
  BUF_PTR_T E;             /* RSA public exponent */
} X509_PUBKEY_T;

/* Certificate record, taken from the pool "X509v3_CERT". */
typedef struct X509V3_CERT_T {
  uint32_t version;  /* 0 v1, 1 v2, 2 v3; 0xFFFFFFFF when the certificate is refused */
  X509_INTEGER_T serialNumber;
  X509_ALGID_T signature;  /* signature algorithm of the signed part */
  X509_NAME_T issuer;
  X509_VALIDITY_T validity;
  X509_NAME_T subject;
  X509_PUBKEY_T pubkey;
  int32_t ext_count;  /* extensions present (0 when the field is absent) */
  int32_t has_extensions;  /* the extensions field is present */
  X509V3_EXT ext[X509_EXT_MAX];
  X509V3_KEYUSAGE keyUsage;
  X509V3_EXTKEYUSAGE extKeyUsage;
  X509V3_NS_CERTTYPE nsCertType;
  int32_t basicConstraints;  /* -1 when absent, else 0 */
  X509V3_BASICCONSTRAINTS bc;
  X509_ALGID_T sigAlgorithm;  /* outer signature algorithm */
  BUF_PTR_T encrypted;        /* signature value (after the unused-bits byte) */
  BUF_PTR_T signedPart;       /* the whole TBSCertificate, identifier and length included */
} X509V3_CERT_T;

typedef struct X509_CRL_T X509_CRL_T;
/* Called for each revoked serial number while a CRL's list is walked; the
 * walk always covers the whole list (the result is not used). */
typedef int (*x509_crl_cb)(X509_CRL_T* crl, const X509_INTEGER_T* serial, void* arg);

struct X509_CRL_T {
  int32_t status;  /* -1 unusable or absent, 0 decoded */
  uint32_t version;
  X509_ALGID_T signature;
  X509_NAME_T issuer;
  X509_TIME thisUpdate;
  X509_TIME nextUpdate;
  BUF_PTR_T signedPart;  /* the whole TBSCertList, identifier and length included */
  X509_ALGID_T sigAlgorithm;
  BUF_PTR_T encrypted;
  X509_REVOKED_CERTS revoked;
  int32_t found;
  x509_crl_cb callback;
  void* cb_arg;
  BUF_PTR_T serial;  /* serial number sought by x509_crl_find */
};

/* RSAPrivateKey; every field is filled with 0xFF bytes before decoding, so a
 * field the key lacks keeps a length of -1 and version 0xFFFFFFFF. */
typedef struct X509_PRIVKEY_T {
  uint32_t version;
  BUF_PTR_T N;
  BUF_PTR_T E;
  BUF_PTR_T D;
  BUF_PTR_T P;
  BUF_PTR_T Q;
  BUF_PTR_T exponent1;
  BUF_PTR_T exponent2;
  BUF_PTR_T coefficient;
} X509_PRIVKEY_T;

typedef struct X509_DIGEST_T {
  X509_ALGID_T digestAlgorithm;
  BUF_PTR_T digest;
} X509_DIGEST_T;

/* Broken-down time of a certificate field (year in full). */
typedef struct X509_SYSTIME {
  int32_t year, month, day, hour, minute, second;
} X509_SYSTIME;

/* The values above reach a decode function's collector as they are (see
 * "Decode functions"); their layout is fixed: no padding but the one
 * needed to align a view after a 32-bit field where pointers are 64-bit. */
#if defined(__cplusplus)
#define SECWIRE_LAYOUT(cond, what) static_assert(cond, what);
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SECWIRE_LAYOUT(cond, what) _Static_assert(cond, what);
#else
#define SECWIRE_LAYOUT(cond, what)
#endif
#define SECWIRE_PTR ((size_t)sizeof(void*))
SECWIRE_LAYOUT(offsetof(BUF_PTR_T, ptr) == 0 && offsetof(BUF_PTR_T, len) == SECWIRE_PTR &&
                   sizeof(BUF_PTR_T) == 2 * SECWIRE_PTR,
               "BUF_PTR_T: pointer, then 32-bit length")
SECWIRE_LAYOUT(offsetof(X509_INTEGER_T, val) == 0 && sizeof(X509_INTEGER_T) == sizeof(BUF_PTR_T),
               "X509_INTEGER_T: one view")
SECWIRE_LAYOUT(offsetof(X509_ALGID_T, id) == sizeof(BUF_PTR_T) && sizeof(X509_ALGID_T) == 3 * SECWIRE_PTR,
               "X509_ALGID_T: view, then id")
SECWIRE_LAYOUT(offsetof(X509_TIME, type) == 0 && offsetof(X509_TIME, time) == SECWIRE_PTR &&
                   sizeof(X509_TIME) == 3 * SECWIRE_PTR,
               "X509_TIME: kind, then view")
SECWIRE_LAYOUT(offsetof(X509_VALIDITY_T, notAfter) == sizeof(X509_TIME) &&
                   sizeof(X509_VALIDITY_T) == 2 * sizeof(X509_TIME),
               "X509_VALIDITY_T: notBefore, notAfter")
SECWIRE_LAYOUT(offsetof(X509_NAME_ATTR_T, value) == sizeof(BUF_PTR_T) &&
                   offsetof(X509_NAME_ATTR_T, value_tag) == 2 * sizeof(BUF_PTR_T) &&
                   offsetof(X509_NAME_ATTR_T, rdn_index) == 2 * sizeof(BUF_PTR_T) + 4 &&
                   sizeof(X509_NAME_ATTR_T) == 2 * sizeof(BUF_PTR_T) + 8,
               "X509_NAME_ATTR_T: type, value, tag, RDN index")
SECWIRE_LAYOUT(offsetof(X509_NAME_T, rdn_count) == sizeof(BUF_PTR_T) &&
                   offsetof(X509_NAME_T, attr_count) == sizeof(BUF_PTR_T) + 4 &&
                   offsetof(X509_NAME_T, attr) == sizeof(BUF_PTR_T) + 8 &&
                   sizeof(X509_NAME_T) == sizeof(BUF_PTR_T) + 8 + X509_NAME_MAX_ATTR * sizeof(X509_NAME_ATTR_T),
               "X509_NAME_T: DER view, counts, attributes")
SECWIRE_LAYOUT(offsetof(X509_REVOKED_CERTS, list) == SECWIRE_PTR && sizeof(X509_REVOKED_CERTS) == 3 * SECWIRE_PTR,
               "X509_REVOKED_CERTS: count, then view")
SECWIRE_LAYOUT(offsetof(X509V3_EXT, critical) == sizeof(BUF_PTR_T) && offsetof(X509V3_EXT, value) == 3 * SECWIRE_PTR &&
                   sizeof(X509V3_EXT) == 5 * SECWIRE_PTR,
               "X509V3_EXT: OID, critical flag, value")
SECWIRE_LAYOUT(sizeof(X509V3_KEYUSAGE) == 8 && sizeof(X509V3_NS_CERTTYPE) == 8 &&
                   sizeof(X509V3_BASICCONSTRAINTS) == 8 && offsetof(X509V3_BASICCONSTRAINTS, pathlen) == 4,
               "key usage, Netscape type, basic constraints: two 32-bit fields")
SECWIRE_LAYOUT(offsetof(X509V3_EXTKEYUSAGE, purpose) == SECWIRE_PTR &&
                   sizeof(X509V3_EXTKEYUSAGE) == SECWIRE_PTR + X509_EKU_MAX * sizeof(BUF_PTR_T),
               "X509V3_EXTKEYUSAGE: count, then views")

#define X509_CERT_POOL_COUNT 15

/* Certificate records (pool "X509v3_CERT" of X509_CERT_POOL_COUNT, registered
 * on first use); x509_cert_new returns NULL when none is free. */
SECWIRE_API X509V3_CERT_T* x509_cert_new(void);
SECWIRE_API void x509_cert_free(X509V3_CERT_T* cert);
SECWIRE_API void x509_cert_destroy(X509V3_CERT_T* cert);
/* Zero-fills the record, decodes the DER certificate and checks it (version,
 * RSA key, validity against ReadSysTime). Returns 0, -117, -119 or -120. */
SECWIRE_API int x509_cert_init(X509V3_CERT_T* cert, const uint8_t* der, int len);
SECWIRE_API int Cert_Check(X509V3_CERT_T* cert);
/* 1 when the certificate has no basicConstraints, else its CA flag. */
SECWIRE_API int x509_cert_getCAEx(const X509V3_CERT_T* cert);

/* CRLs. x509_crl_init returns 0 or -1 (status stays -1 on failure). */
SECWIRE_API int x509_crl_init(X509_CRL_T* crl, const uint8_t* der, int len);
/* Walks the revoked list calling cb for each serial; returns the entries
 * walked, or -1 when the list cannot be decoded. */
SECWIRE_API int x509_crl_scan(X509_CRL_T* crl, x509_crl_cb cb, void* arg);
/* 1 when the serial (leading zero bytes ignored) is revoked, else 0. */
SECWIRE_API int x509_crl_find(X509_CRL_T* crl, const BUF_PTR_T* serial);
/* Decode only: 0 or more, or -1. */
SECWIRE_API int X509_CRL_test(const uint8_t* der, int len);
SECWIRE_API int X509_PrivKey_test(const uint8_t* der, int len);

/* RSAPrivateKey: 0, or -1 when decoding fails or the version was not found. */
SECWIRE_API int x509_privkey_parse(const uint8_t* der, int len, X509_PRIVKEY_T* key);
/* DigestInfo: 0, or -1 when it cannot be decoded. */
SECWIRE_API int X509_digest_ravon(X509_DIGEST_T* dig, const uint8_t* der, int len);

/* Time of a certificate field: 0, or -1 when the text is malformed. */
SECWIRE_API int TimeOID2SysTime(const X509_TIME* t, X509_SYSTIME* out);
SECWIRE_API int GenTimeOID2SysTime(const X509_TIME* t, X509_SYSTIME* out);
/* 1 when a is at or before b (year to second). */
SECWIRE_API int time_lq(const X509_SYSTIME* a, const X509_SYSTIME* b);
/* 0 when the host time lies within the validity (or cannot be read), else -1. */
SECWIRE_API int Validity_Check(const X509_VALIDITY_T* v, int arg);
/* Size in bits of a modulus view (leading zero bits ignored). */
SECWIRE_API int x509_pkey_bits(const BUF_PTR_T* key);

/* Printing is not part of this library; these do nothing. */
SECWIRE_API void x509_cert_print(const X509V3_CERT_T* cert);
SECWIRE_API void x509_crl_print(const X509_CRL_T* crl);
SECWIRE_API void x509_privkey_print(const X509_PRIVKEY_T* key);
SECWIRE_API void x509_cert_name_print(const X509_NAME_T* name);
SECWIRE_API void x509_cert_time_print(const X509_TIME* t);
SECWIRE_API void x509_crl_serial_print(const X509_INTEGER_T* serial);
SECWIRE_API void x509_cert_buf_print(const BUF_PTR_T* buf);
SECWIRE_API void x509v3_cert_exts_print(const X509V3_CERT_T* cert);
SECWIRE_API void bit_print(const uint8_t* bits, int len);

/* ---- Decode functions -------------------------------------------------------
 * One per ASN.1 type of the X.509 modules (x509af, x509ce, x509if,
 * x509sat). Each decodes the value at offset of the view and returns the
 * offset after it, or -1; every primitive value decoded goes to the
 * context's collector with its field number (secwire_fields.h), and so do
 * the constructed values the parser's records keep.
 *
 * What a collector receives: value points to the value for the time of the
 * call only (copy it); size is the size of its type, which a collector
 * checks before it copies. Views point into the bytes being decoded and
 * stay valid as long as they do. By field number:
 *
 *   field                                   type                  value
 *   HF_x509af_signedCertificate (205)       BUF_PTR_T             the whole TBSCertificate, identifier and
 *   HF_x509af_signedCertificateList (240)                         length included (TBSCertList for 240)
 *   HF_x509af_version (206)                 uint32_t              0 v1, 1 v2, 2 v3
 *   HF_x509af_serialNumber (207)            X509_INTEGER_T        the INTEGER's content bytes, a leading 00
 *   HF_x509af_revokedUserCertificate (245)                        sign byte included as encoded
 *   HF_x509af_signature (208)               X509_ALGID_T          signature algorithm of the signed part
 *   HF_x509af_algorithmIdentifier (216)     X509_ALGID_T          outer signature algorithm
 *   HF_x509af_subjectAlgorithm (224)        X509_ALGID_T          key algorithm
 *   HF_x509af_digestAlgorithm (284)         X509_ALGID_T          DigestInfo's algorithm
 *   HF_x509af_issuer (209)                  X509_NAME_T           only attr[0] to attr[n - 1] are set, n being
 *   HF_x509af_subject (211)                                       attr_count up to X509_NAME_MAX_ATTR
 *   HF_x509af_notBefore (221)               X509_TIME             kind and text of the Time
 *   HF_x509af_notAfter (222), HF_x509af_thisUpdate (241), HF_x509af_nextUpdate (242),
 *   HF_x509af_revocationDate (246)
 *   HF_x509af_encrypted (217)               BUF_PTR_T             signature bits after the unused-bits byte
 *   HF_x509af_subjectPublicKey (225)        BUF_PTR_T             key bits after the unused-bits byte
 *   HF_x509af_extensions (215)              uint32_t              extensions in the field
 *   HF_x509af_Extensions_item (228)         X509V3_EXT            one extension
 *   HF_x509af_revokedCertificates (243)     X509_REVOKED_CERTS    the whole revoked list
 *   HF_x509af_N (275) to                    BUF_PTR_T             INTEGER content bytes: modulus, public and
 *   HF_x509af_coefficient (282)                                   private exponent, primes, their exponents
 *   HF_x509af_digest (285)                  BUF_PTR_T             the digest bytes
 *   HF_x509ce_KeyUsage_PDU (430)            X509V3_KEYUSAGE
 *   HF_x509ce_KeyPurposeIDs_PDU (431)       X509V3_EXTKEYUSAGE
 *   HF_x509ce_BasicConstraintsSyntax_PDU (437) X509V3_BASICCONSTRAINTS
 *   HF_ns_cert_type (780)                   X509V3_NS_CERTTYPE
 *
 * A Name, an AlgorithmIdentifier, a Time and Extensions (its count) come
 * the same way under any other field that holds one (a GeneralName's
 * directoryName, HF_x509af_crlExtensions 248, ...) and under the field
 * number given to a decode function called on one directly. Every other
 * value is a primitive: uint32_t for a BOOLEAN (0 or 1), a 32-bit INTEGER
 * or an ENUMERATED; int64_t for a 64-bit INTEGER; BUF_PTR_T for an INTEGER
 * of any length, an OCTET STRING, a BIT STRING (after its unused-bits
 * byte), a character string, a time's text or an OID's content bytes. */

/* A bounded window onto caller-owned bytes. */
typedef struct tvbuff {
  int flag;                  /* 1 once data is set */
  const uint8_t* real_data;  /* first byte of the view */
  int length;                /* bytes in the view */
  int reported_length;       /* kept from the parent */
  int parent_offset;         /* offset of the view inside its parent */
} tvbuff_t;

/* Context types: the record the collector fills. */
#define X509_CTX_TYPE_CERT 1
#define X509_CTX_TYPE_CRL 2
#define X509_CTX_TYPE_PKEY 3
#define X509_CTX_TYPE_DIGEST 4

typedef void proto_tree; /* trees are not built; kept for the decoders' shape */

struct asn1_ctx;
/* Receives one decoded value: a pointer to it, its size and its field
 * number. Returns 0, or -1 when the value cannot be stored (the decode then
 * fails). */
typedef int (*ber_collect_fn)(struct asn1_ctx* actx, const void* value, int size, int hf_index);

typedef struct asn1_ctx {
  tvbuff_t* tvb;        /* the whole input */
  int type;             /* X509_CTX_TYPE_*, or the caller's own */
  void* record;         /* the record the collector fills */
  ber_collect_fn collect;
  int hf_index;         /* caller's field number */
  proto_tree* subtree;  /* unused */
  int failed;           /* set when a collector refused a value */
} asn1_ctx_t;

#define SECWIRE_DECODER_PARAMS \
  bool implicit_tag, tvbuff_t *tvb, int offset, asn1_ctx_t *actx, proto_tree *tree, int hf_index

/* AuthenticationFramework */
SECWIRE_API int dissect_x509af_ACPathData(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_AlgorithmIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_AttCertValidityPeriod(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_AttributeCertificate(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_AttributeCertificateInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_AttributeCertificationPath(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Certificate(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_CertificateList(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_CertificatePair(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_CertificateSerialNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Certificates(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_CertificationPath(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_CrossCertificates(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_DigestInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Extension(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Extensions(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_ForwardCertificationPath(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_IssuerSerial(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_ObjectDigestInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_RSAPrivateKey(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_RevokedCertificates(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_SubjectPublicKeyInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Time(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Validity(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509af_Version(SECWIRE_DECODER_PARAMS);

/* CertificateExtensions */
SECWIRE_API int dissect_x509ce_AttributesSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_AuthorityKeyIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_BaseCRLNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_BaseDistance(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_BaseRevocationInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_BasicConstraintsSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CRLDistPointsSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CRLNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CRLReason(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CRLReferral(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CRLScopeSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CRLStreamIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CertPolicyId(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CertificateGroup(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CertificateGroupNumberRange(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CertificatePoliciesSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_CertificateSerialNumbers(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_DeltaInformation(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_DeltaRefInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_DistributionPoint(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_DistributionPointName(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_EDIPartyName(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_GeneralName(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_GeneralNames(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_GeneralSubtree(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_GeneralSubtrees(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_HoldInstruction(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_InvalidityDate(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_IssuingDistPointSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_KeyIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_KeyPurposeIDs(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_KeyPurposeId(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_KeyUsage(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_NameConstraintsSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_NumberRange(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_OnlyCertificateTypes(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_OrderedListSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_PerAuthorityScope(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_PolicyConstraintsSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_PolicyInformation(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_PolicyMappingsSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_PolicyQualifierInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_PrivateKeyUsagePeriod(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_ReasonFlags(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_ReasonInfo(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_RevokedGroupsSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_SkipCerts(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_StatusReferral(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_StatusReferrals(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_SubjectKeyIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_ToBeRevokedGroup(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509ce_ToBeRevokedSyntax(SECWIRE_DECODER_PARAMS);

/* InformationFramework */
SECWIRE_API int dissect_x509if_AllowedSubset(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_Attribute(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_AttributeCombination(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_AttributeType(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_AttributeTypeAndDistinguishedValue(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_AttributeTypeAssertion(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_AttributeValue(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_AttributeValueAssertion(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_BaseDistance(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ChopSpecification(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_Context(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ContextAssertion(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ContextCombination(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ContextProfile(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ControlOptions(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_DITContentRule(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_DITContextUse(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_DITStructureRule(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_DistinguishedName(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_EntryLimit(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_HierarchyBelow(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_HierarchyLevel(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ImposedSubset(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_MRMapping(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_MRSubstitution(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_Mapping(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_MatchingUse(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_Name(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_RDNSequence(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_Refinement(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_RelativeDistinguishedName(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_RelaxationPolicy(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_RequestAttribute(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_ResultAttribute(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_RuleIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_SearchRule(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_SearchRuleDescription(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_SearchRuleId(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509if_SubtreeSpecification(SECWIRE_DECODER_PARAMS);

/* SelectedAttributeTypes */
SECWIRE_API int dissect_x509sat_CaseIgnoreListMatch(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_CountryName(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_Criteria(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_DestinationIndicator(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_DirectoryString(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_EnhancedGuide(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_FacsimileTelephoneNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_GUID(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_Guide(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_InternationalISDNNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_LanguageContextSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_LocaleContextSyntax(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_MultipleMatchingLocalities(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_NameAndOptionalUID(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_OctetSubstringAssertion(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_PostalAddress(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_PreferredDeliveryMethod(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_PresentationAddress(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_ProtocolInformation(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_SubstringAssertion(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_SyntaxBMPString(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_TelephoneNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_TelexNumber(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_TimeAssertion(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_TimeSpecification(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_UUIDPair(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_UniqueIdentifier(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_X121Address(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_ZonalResult(SECWIRE_DECODER_PARAMS);
SECWIRE_API int dissect_x509sat_ZonalSelect(SECWIRE_DECODER_PARAMS);

#ifdef __cplusplus
}
#endif

#endif /* SECWIRE_CORE_H */
