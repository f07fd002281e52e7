// Parsed X.509 certificates, CRLs, RSA private keys and DigestInfo blocks.
// Every byte value is a view into the caller's DER data: the records hold no
// copies, so the DER bytes must outlive the record.
#ifndef SECWIRE_X509_H
#define SECWIRE_X509_H

#include <stdint.h>

#include "mem_pool.h"
#include "oids.h"
#include "packet_ber.h"
#include "secwire_types.h"
#include "tvbuff.h"
#include "packet_x509af.h"
#include "packet_x509ce.h"
#include "packet_x509if.h"
#include "packet_x509sat.h"

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of the entry points.
#define X509_ERR_DECODE (-117)      // cannot be decoded, bad version, no modulus/exponent
#define X509_ERR_KEY_ALG (-119)     // public key is not rsaEncryption
#define X509_ERR_VALIDITY (-120)    // outside its validity period
#define X509_ERR_NO_RECORD (-107)   // no free certificate record

// Field numbers (the collectors switch on some of them).
#include "hf_fields.h"

// Record limits.
#define X509_NAME_MAX_ATTR 24   // attributes kept per name (more are counted only)
#define X509_EXT_MAX 24         // extensions kept per certificate (more are counted only)
#define X509_EKU_MAX 8          // extended key usage purposes kept

typedef BUF_PTR_T X509_BUF_T;

// A view of an INTEGER's content bytes (sign byte included as encoded).
typedef struct X509_INTEGER_T {
  BUF_PTR_T val;
} X509_INTEGER_T;

// An algorithm: the OID's content bytes and its id (ALGID_NONE when unknown).
typedef struct X509_ALGID_T {
  BUF_PTR_T oid;
  int32_t id;
} X509_ALGID_T;

// One attribute of a distinguished name.
typedef struct X509_NAME_ATTR_T {
  BUF_PTR_T type;    // attribute type OID content bytes
  BUF_PTR_T value;   // value content bytes
  int32_t value_tag; // universal tag of the value (19 PrintableString, 12 UTF8String, ...)
  int32_t rdn_index; // the relative distinguished name the attribute belongs to
} X509_NAME_ATTR_T;

// A Name: its relative distinguished names and their attributes in order.
typedef struct X509_NAME_T {
  BUF_PTR_T der;       // the whole Name, identifier and length included
  int32_t rdn_count;   // relative distinguished names
  int32_t attr_count;  // attributes seen (may exceed X509_NAME_MAX_ATTR)
  X509_NAME_ATTR_T attr[X509_NAME_MAX_ATTR];
} X509_NAME_T;

#define X509_TIME_UTC 23
#define X509_TIME_GENERALIZED 24
typedef struct X509_TIME {
  int32_t type;  // X509_TIME_UTC or X509_TIME_GENERALIZED, 0 when absent
  BUF_PTR_T time;
} X509_TIME;

typedef struct X509_VALIDITY_T {
  X509_TIME notBefore;
  X509_TIME notAfter;
} X509_VALIDITY_T;

typedef struct X509_REVOKED_CERTS {
  int32_t count;   // entries seen by the last item walk
  BUF_PTR_T list;  // the whole list, identifier and length included
} X509_REVOKED_CERTS;

typedef struct X509V3_EXT {
  BUF_PTR_T oid;     // extension OID content bytes
  int32_t critical;
  BUF_PTR_T value;   // contents of the OCTET STRING
} X509V3_EXT;

// Key usage bits, most significant bit of the first byte as bit 0.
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
  int32_t count;  // purposes seen (may exceed X509_EKU_MAX)
  BUF_PTR_T purpose[X509_EKU_MAX];
} X509V3_EXTKEYUSAGE;

typedef struct X509V3_BASICCONSTRAINTS {
  int32_t ca;       // 1 when the cA flag is true
  int32_t pathlen;  // -1 when absent
} X509V3_BASICCONSTRAINTS;

typedef struct X509V3_NS_CERTTYPE {
  int32_t present;
  uint32_t bits;
} X509V3_NS_CERTTYPE;

typedef struct X509_PUBKEY_T {
  X509_ALGID_T algorithm;  // key algorithm (rsaEncryption is id 1)
  BUF_PTR_T key;           // the subjectPublicKey bits (after the unused-bits byte)
  BUF_PTR_T N;             // RSA modulus
  BUF_PTR_T E;             // RSA public exponent
} X509_PUBKEY_T;

// Certificate record, taken from the pool "X509v3_CERT".
typedef struct X509V3_CERT_T {
  uint32_t version;  // 0 v1, 1 v2, 2 v3; 0xFFFFFFFF when the certificate is refused
  X509_INTEGER_T serialNumber;
  X509_ALGID_T signature;  // signature algorithm of the signed part
  X509_NAME_T issuer;
  X509_VALIDITY_T validity;
  X509_NAME_T subject;
  X509_PUBKEY_T pubkey;
  int32_t ext_count;  // extensions present (0 when the field is absent)
  int32_t has_extensions;  // the extensions field is present
  X509V3_EXT ext[X509_EXT_MAX];
  X509V3_KEYUSAGE keyUsage;
  X509V3_EXTKEYUSAGE extKeyUsage;
  X509V3_NS_CERTTYPE nsCertType;
  int32_t basicConstraints;  // -1 when absent, else 0
  X509V3_BASICCONSTRAINTS bc;
  X509_ALGID_T sigAlgorithm;  // outer signature algorithm
  BUF_PTR_T encrypted;        // signature value (after the unused-bits byte)
  BUF_PTR_T signedPart;       // the whole TBSCertificate, identifier and length included
} X509V3_CERT_T;

typedef struct X509_CRL_T X509_CRL_T;
// Called for each revoked serial number while a CRL's list is walked; the
// walk always covers the whole list (the result is not used).
typedef int (*x509_crl_cb)(X509_CRL_T* crl, const X509_INTEGER_T* serial, void* arg);

struct X509_CRL_T {
  int32_t status;  // -1 unusable or absent, 0 decoded
  uint32_t version;
  X509_ALGID_T signature;
  X509_NAME_T issuer;
  X509_TIME thisUpdate;
  X509_TIME nextUpdate;
  BUF_PTR_T signedPart;  // the whole TBSCertList, identifier and length included
  X509_ALGID_T sigAlgorithm;
  BUF_PTR_T encrypted;
  X509_REVOKED_CERTS revoked;
  int32_t found;
  x509_crl_cb callback;
  void* cb_arg;
  BUF_PTR_T serial;  // serial number sought by x509_crl_find
};

// RSAPrivateKey; every field is filled with 0xFF bytes before decoding, so a
// field the key lacks keeps a length of -1 and version 0xFFFFFFFF.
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

// Broken-down time of a certificate field (year in full).
typedef struct X509_SYSTIME {
  int32_t year, month, day, hour, minute, second;
} X509_SYSTIME;

#define X509_CERT_POOL_COUNT 15

// Certificate records (pool "X509v3_CERT", registered on first use).
X509V3_CERT_T* x509_cert_new(void);
void x509_cert_free(X509V3_CERT_T* cert);
void x509_cert_destroy(X509V3_CERT_T* cert);
// Zero-fills the record, decodes the DER certificate and checks it.
// Returns 0, -117, -119 or -120.
int x509_cert_init(X509V3_CERT_T* cert, const uint8_t* der, int len);
int Cert_Check(X509V3_CERT_T* cert);
// 1 when the certificate has no basicConstraints, else its CA flag.
int x509_cert_getCAEx(const X509V3_CERT_T* cert);
// 1 when both names have the same DER encoding.
int x509_name_equal(const X509_NAME_T* a, const X509_NAME_T* b);

// CRLs. x509_crl_init returns 0 or -1 (status stays -1 on failure).
int x509_crl_init(X509_CRL_T* crl, const uint8_t* der, int len);
// Walks the revoked list calling cb for each serial; returns the entries
// walked, or -1 when the list cannot be decoded.
int x509_crl_scan(X509_CRL_T* crl, x509_crl_cb cb, void* arg);
// 1 when the serial (leading zero bytes ignored) is revoked, else 0.
int x509_crl_find(X509_CRL_T* crl, const BUF_PTR_T* serial);
int X509_CRL_test(const uint8_t* der, int len);
int X509_PrivKey_test(const uint8_t* der, int len);

// Returns 0, or -1 when decoding fails or the version was not found.
int x509_privkey_parse(const uint8_t* der, int len, X509_PRIVKEY_T* key);
// Returns 0, or -1 when the DigestInfo cannot be decoded.
int X509_digest_ravon(X509_DIGEST_T* dig, const uint8_t* der, int len);

// Time of a certificate field. Return 0, or -1 when the text is malformed.
int TimeOID2SysTime(const X509_TIME* t, X509_SYSTIME* out);
int GenTimeOID2SysTime(const X509_TIME* t, X509_SYSTIME* out);
// 1 when a is at or before b (year to second).
int time_lq(const X509_SYSTIME* a, const X509_SYSTIME* b);
// 0 when the host time lies within the validity (or cannot be read), else -1.
int Validity_Check(const X509_VALIDITY_T* v, int arg);
// Size in bits of a modulus view (leading zero bits ignored).
int x509_pkey_bits(const BUF_PTR_T* key);

// Collectors: store one decoded value by field number. 0, or -1 on a
// mismatch between the value and the record field.
int collect_signedCertificate(asn1_ctx_t* actx, const void* value, int size, int hf_index);
int collect_CertificateList(asn1_ctx_t* actx, const void* value, int size, int hf_index);
int collect_privKey(asn1_ctx_t* actx, const void* value, int size, int hf_index);
int collect_digest(asn1_ctx_t* actx, const void* value, int size, int hf_index);

// Printing is not part of this library; these do nothing.
void x509_cert_print(const X509V3_CERT_T* cert);
void x509_crl_print(const X509_CRL_T* crl);
void x509_privkey_print(const X509_PRIVKEY_T* key);
void x509_cert_name_print(const X509_NAME_T* name);
void x509_cert_time_print(const X509_TIME* t);
void x509_crl_serial_print(const X509_INTEGER_T* serial);
void x509_cert_buf_print(const BUF_PTR_T* buf);
void x509v3_cert_exts_print(const X509V3_CERT_T* cert);
void bit_print(const uint8_t* bits, int len);

// Host hook used by the validity check: the host's time converted to UTC;
// 0 or more on success. Provided by the library interface.
int ReadSysTime(SslTime* t, int arg);

#ifdef __cplusplus
}
#endif

#endif
