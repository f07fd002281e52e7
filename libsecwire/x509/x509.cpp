// Entry points of the parser: certificate records from their pool, CRLs,
// RSA private keys and DigestInfo blocks, the collectors that store decoded
// values into the records, and the time and validity checks.
#include "x509.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

// Serial numbers arrive from the INTEGER decoder as plain views.
static_assert(sizeof(X509_INTEGER_T) == sizeof(BUF_PTR_T), "serial number is a view");

namespace {

constexpr const char* kUnit = "x509/packet_x509af";

// Static backing storage for the certificate pool, sized by MEM_POOL_BUF_SIZE for
// X509_CERT_POOL_COUNT records and aligned as the pool requires. Certificate records come only
// from here, never from the heap.
alignas(MEM_POOL_ALIGN) uint8_t g_cert_buf[MEM_POOL_BUF_SIZE(sizeof(X509V3_CERT_T),
                                                             X509_CERT_POOL_COUNT)];
MemPool g_cert_pool;
// Set after the first successful pool initialisation. Until then, x509_cert_free ignores every
// pointer.
bool g_cert_pool_ready = false;

void assert_failed(const char* expr, int line) {
  std::printf("ASSERTION FAILED (%s) at: %s:%d\n", expr, kUnit, line);
}

// Checks the value's size against the record field it goes to.
#define X509_NEED(type)                                   \
  do {                                                    \
    if (size != static_cast<int>(sizeof(type))) {         \
      assert_failed("size == sizeof(" #type ")", __LINE__); \
      return -1;                                          \
    }                                                     \
  } while (0)

// Rejects a collector call whose context is missing, was built for another record kind, or has no
// record. This way a collector never casts the record to the wrong type.
#define X509_NEED_CTX(t)                                   \
  do {                                                     \
    if (actx == nullptr || actx->type != (t) || actx->record == nullptr) { \
      assert_failed("(ctx)->type == " #t, __LINE__);       \
      return -1;                                           \
    }                                                      \
  } while (0)

// Copies exactly sizeof(T) bytes. The collectors check the value size with X509_NEED before
// calling it.
template <typename T>
void put(T* field, const void* value) {
  std::memcpy(field, value, sizeof(T));
}

// A name's attributes beyond its count are not filled by the decoder; the
// record's own are zero from the record's initialisation.
void put_name(X509_NAME_T* field, const void* value) {
  const auto* name = static_cast<const X509_NAME_T*>(value);
  // n is clamped to 0..X509_NAME_MAX_ATTR. With attr_count 3, the copy covers the header plus
  // three attribute slots, and the rest of the field keeps its zeros.
  const int32_t n = name->attr_count < 0                   ? 0
                    : name->attr_count > X509_NAME_MAX_ATTR ? X509_NAME_MAX_ATTR
                                                            : name->attr_count;
  std::memcpy(field, name, offsetof(X509_NAME_T, attr) + sizeof(X509_NAME_ATTR_T) * n);
}

// Skips leading zero bytes so serials and moduli compare by value. For example, 00 00 1A with n 3
// becomes 1A with n 1. An all-zero input ends with n 0.
void strip_zeros(const uint8_t*& p, int& n) {
  while (n > 0 && *p == 0) {
    ++p;
    --n;
  }
}

// Shared driver for every top-level parse. It clears shared decoder state and wraps the bytes in a
// view. It then runs the top decoder with a context whose collect callback fills record, and
// clears the state again. The result is -1 on a negative return, a failure marked in the context,
// or a failed view access. Otherwise it is the offset after the decoded value.
int decode(int type, void* record, ber_collect_fn fn, const uint8_t* der, int len, ber_type_fn top,
           int hf) {
  ber_reset_state();
  tvbuff_t tvb;
  if (der == nullptr || len <= 0 || tvb_set_real_data(&tvb, der, len, len) < 0) return -1;
  asn1_ctx_t actx;
  std::memset(&actx, 0, sizeof(actx));
  actx.tvb = &tvb;
  actx.type = type;
  actx.record = record;
  actx.collect = fn;
  actx.hf_index = hf;
  const int r = top(false, &tvb, 0, &actx, nullptr, hf);
  const bool failed = r < 0 || actx.failed || g_tvb_throw;
  // Resetting after the decode as well means no failure flag is left behind for the next caller.
  ber_reset_state();
  return failed ? -1 : r;
}

struct FindState {
  const uint8_t* serial;
  int len;
};

// Compares one revoked serial with the wanted one, both with leading zeros stripped, so 00 1A
// matches 1A. The collector ignores the return value, so the walk still visits every entry after a
// match.
int crl_find_cb(X509_CRL_T* crl, const X509_INTEGER_T* serial, void* arg) {
  const auto* want = static_cast<const FindState*>(arg);
  const uint8_t* p = serial->val.ptr;
  int n = serial->val.len;
  strip_zeros(p, n);
  if (n == want->len && std::memcmp(p, want->serial, static_cast<size_t>(n)) == 0) {
    crl->found = 1;
    return 1;
  }
  return 0;
}

// Parses n ASCII digits as decimal. A non-digit clears *ok and returns 0. ok is only ever cleared,
// never set, so several calls can share one flag and be checked once.
int to_num(const uint8_t* p, int n, bool* ok) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') {
      *ok = false;
      return 0;
    }
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

bool is_digits(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" {

// ---- certificate records -------------------------------------------------

X509V3_CERT_T* x509_cert_new(void) {
  // The pool is set up lazily on first use. If setup fails, each later call tries again and
  // returns NULL meanwhile.
  if (!g_cert_pool_ready) {
    if (mem_pool_init(&g_cert_pool, static_cast<int>(sizeof(X509V3_CERT_T)), X509_CERT_POOL_COUNT,
                      g_cert_buf, static_cast<int>(sizeof(g_cert_buf)), "X509v3_CERT") != 0)
      return nullptr;
    g_cert_pool_ready = true;
  }
  // The record is not cleared here; x509_cert_init zeroes it before decoding.
  return static_cast<X509V3_CERT_T*>(mem_malloc(&g_cert_pool));
}

void x509_cert_free(X509V3_CERT_T* cert) {
  if (cert != nullptr && g_cert_pool_ready) mem_free(&g_cert_pool, cert);
}

void x509_cert_destroy(X509V3_CERT_T* cert) { x509_cert_free(cert); }

int x509_cert_init(X509V3_CERT_T* cert, const uint8_t* der, int len) {
  if (cert == nullptr) return X509_ERR_DECODE;
  // After zeroing, sentinels are set: basicConstraints -1 means no BasicConstraints was seen,
  // pathlen -1 means no path length, and ALGID_NONE marks algorithms not yet decoded.
  std::memset(cert, 0, sizeof(*cert));
  cert->basicConstraints = -1;
  cert->bc.pathlen = -1;
  cert->pubkey.algorithm.id = ALGID_NONE;
  cert->signature.id = ALGID_NONE;
  cert->sigAlgorithm.id = ALGID_NONE;
  const int r = decode(X509_CTX_TYPE_CERT, cert, collect_signedCertificate, der, len,
                       dissect_x509af_Certificate, HF_x509af_Certificate_PDU);
  // A top-level item that is not a certificate is passed over by the
  // decoder; without a signed part and serial number nothing was decoded.
  if (r < 0 || cert->signedPart.ptr == nullptr || cert->serialNumber.val.ptr == nullptr ||
      cert->sigAlgorithm.oid.ptr == nullptr) {
    // An all-ones version is the marker that every failure path here and in Cert_Check leaves on
    // the record.
    cert->version = 0xFFFFFFFFu;
    return X509_ERR_DECODE;
  }
  return Cert_Check(cert);
}

int Cert_Check(X509V3_CERT_T* cert) {
  if (cert == nullptr) return X509_ERR_DECODE;
  int r = 0;
  // The checks run in order: version (at most 2, with extensions allowed only at version 2), then
  // an RSA key algorithm, then validity at the host time, then a non-empty modulus and exponent.
  // The first failing check decides the code.
  if (cert->version > 2 || (cert->version < 2 && cert->has_extensions))
    r = X509_ERR_DECODE;
  else if (cert->pubkey.algorithm.id != ALGID_rsaEncryption)
    r = X509_ERR_KEY_ALG;
  else if (Validity_Check(&cert->validity, 0) != 0)
    r = X509_ERR_VALIDITY;
  else if (cert->pubkey.N.ptr == nullptr || cert->pubkey.N.len <= 0 ||
           cert->pubkey.E.ptr == nullptr || cert->pubkey.E.len <= 0)
    r = X509_ERR_DECODE;
  if (r != 0) cert->version = 0xFFFFFFFFu;
  return r;
}

int x509_cert_getCAEx(const X509V3_CERT_T* cert) {
  if (cert == nullptr) return 0;
  // A certificate without BasicConstraints counts as a CA and returns 1. Otherwise the decoded ca
  // flag is returned.
  return cert->basicConstraints == -1 ? 1 : cert->bc.ca;
}

int x509_name_equal(const X509_NAME_T* a, const X509_NAME_T* b) {
  // Names are equal only when their encoded bytes are identical. A missing encoding on either side
  // makes them unequal.
  if (a == nullptr || b == nullptr || a->der.ptr == nullptr || b->der.ptr == nullptr) return 0;
  return a->der.len == b->der.len &&
         std::memcmp(a->der.ptr, b->der.ptr, static_cast<size_t>(a->der.len)) == 0;
}

// ---- CRLs ----------------------------------------------------------------

int x509_crl_init(X509_CRL_T* crl, const uint8_t* der, int len) {
  if (crl == nullptr) return -1;
  std::memset(crl, 0, sizeof(*crl));
  // A status of -1 marks the CRL as unusable until a decode succeeds, and x509_crl_scan refuses
  // it.
  crl->status = -1;
  crl->signature.id = ALGID_NONE;
  crl->sigAlgorithm.id = ALGID_NONE;
  if (der == nullptr || len <= 0) return -1;
  const int r = decode(X509_CTX_TYPE_CRL, crl, collect_CertificateList, der, len,
                       dissect_x509af_CertificateList, HF_x509af_CertificateList_PDU);
  // A decode counts as a CRL only if the signed part, the issuer encoding and the signature
  // algorithm were all collected.
  if (r < 0 || crl->signedPart.ptr == nullptr || crl->issuer.der.ptr == nullptr ||
      crl->sigAlgorithm.oid.ptr == nullptr)
    return -1;
  crl->status = 0;
  return 0;
}

// Walks the stored revoked-certificates bytes again, this time with crl_item_parse set. The
// collector counts each entry and passes its serial to cb. The callback and its argument are
// installed only for the walk and cleared afterwards. Returns the entry count, 0 for an empty
// list, or -1 on failure.
int x509_crl_scan(X509_CRL_T* crl, x509_crl_cb cb, void* arg) {
  if (crl == nullptr || crl->status < 0) return -1;
  crl->callback = cb;
  crl->cb_arg = arg;
  crl->revoked.count = 0;
  if (crl->revoked.list.ptr == nullptr || crl->revoked.list.len <= 0) return 0;
  ber_reset_state();
  // The collector counts and reports revoked serials only while this flag is set, so the decode in
  // x509_crl_init does not invoke any callback.
  crl_item_parse = 1;
  tvbuff_t tvb;
  int r = tvb_set_real_data(&tvb, crl->revoked.list.ptr, crl->revoked.list.len,
                            crl->revoked.list.len);
  asn1_ctx_t actx;
  std::memset(&actx, 0, sizeof(actx));
  actx.tvb = &tvb;
  actx.type = X509_CTX_TYPE_CRL;
  actx.record = crl;
  actx.collect = collect_CertificateList;
  // If the view could not be set up, r is already -1 and the walk is skipped.
  if (r == 0)
    r = dissect_x509af_RevokedCertificates(false, &tvb, 0, &actx, nullptr,
                                           HF_x509af_revokedCertificates);
  const bool failed = r < 0 || actx.failed || g_tvb_throw;
  ber_reset_state();
  crl->callback = nullptr;
  crl->cb_arg = nullptr;
  return failed ? -1 : crl->revoked.count;
}

// Strips leading zeros from the wanted serial once, then scans the whole list. Returns 1 only when
// some entry matched, and 0 on bad input or a failed scan.
int x509_crl_find(X509_CRL_T* crl, const BUF_PTR_T* serial) {
  if (crl == nullptr || serial == nullptr || serial->ptr == nullptr || serial->len <= 0) return 0;
  const uint8_t* p = serial->ptr;
  int n = serial->len;
  strip_zeros(p, n);
  FindState want{p, n};
  crl->serial = *serial;
  crl->found = 0;
  if (x509_crl_scan(crl, crl_find_cb, &want) < 0) return 0;
  return crl->found ? 1 : 0;
}

// Decodes into a throwaway local record and returns the decoder's offset or -1. It does not apply
// the required-part checks of x509_crl_init.
int X509_CRL_test(const uint8_t* der, int len) {
  X509_CRL_T crl;
  std::memset(&crl, 0, sizeof(crl));
  crl.status = -1;
  return decode(X509_CTX_TYPE_CRL, &crl, collect_CertificateList, der, len,
                dissect_x509af_CertificateList, HF_x509af_CertificateList_PDU);
}

int X509_PrivKey_test(const uint8_t* der, int len) {
  X509_PRIVKEY_T key;
  // Filled with 0xFF as in x509_privkey_parse, so the decode starts from the same record state.
  // Only the offset or -1 is returned.
  std::memset(&key, 0xFF, sizeof(key));
  return decode(X509_CTX_TYPE_PKEY, &key, collect_privKey, der, len, dissect_x509af_RSAPrivateKey,
                HF_x509af_RSAPrivateKey_PDU);
}

// ---- private keys and DigestInfo ----------------------------------------

int x509_privkey_parse(const uint8_t* der, int len, X509_PRIVKEY_T* key) {
  if (key == nullptr) return -1;
  // Every byte starts as 0xFF, so a version still all-ones after decoding shows that no version
  // was collected. That input is rejected.
  std::memset(key, 0xFF, sizeof(*key));
  const int r = decode(X509_CTX_TYPE_PKEY, key, collect_privKey, der, len,
                       dissect_x509af_RSAPrivateKey, HF_x509af_RSAPrivateKey_PDU);
  if (r < 0 || key->version == 0xFFFFFFFFu) return -1;
  return 0;
}

int X509_digest_ravon(X509_DIGEST_T* dig, const uint8_t* der, int len) {
  if (dig == nullptr) return -1;
  std::memset(dig, 0, sizeof(*dig));
  dig->digestAlgorithm.id = ALGID_NONE;
  const int r = decode(X509_CTX_TYPE_DIGEST, dig, collect_digest, der, len,
                       dissect_x509af_DigestInfo, HF_x509af_DigestInfo_PDU);
  // The parse succeeds only when both the algorithm OID and the digest bytes were collected.
  if (r < 0 || dig->digestAlgorithm.oid.ptr == nullptr || dig->digest.ptr == nullptr) return -1;
  return 0;
}

// ---- collectors ----------------------------------------------------------

int collect_signedCertificate(asn1_ctx_t* actx, const void* value, int size, int hf_index) {
  X509_NEED_CTX(X509_CTX_TYPE_CERT);
  auto* c = static_cast<X509V3_CERT_T*>(actx->record);
  switch (hf_index) {
    case HF_x509af_signedCertificate: X509_NEED(BUF_PTR_T); put(&c->signedPart, value); break;
    case HF_x509af_version: X509_NEED(uint32_t); put(&c->version, value); break;
    case HF_x509af_serialNumber: X509_NEED(X509_INTEGER_T); put(&c->serialNumber, value); break;
    case HF_x509af_signature: X509_NEED(X509_ALGID_T); put(&c->signature, value); break;
    case HF_x509af_issuer: X509_NEED(X509_NAME_T); put_name(&c->issuer, value); break;
    case HF_x509af_subject: X509_NEED(X509_NAME_T); put_name(&c->subject, value); break;
    case HF_x509af_notBefore: X509_NEED(X509_TIME); put(&c->validity.notBefore, value); break;
    case HF_x509af_notAfter: X509_NEED(X509_TIME); put(&c->validity.notAfter, value); break;
    case HF_x509af_subjectAlgorithm: X509_NEED(X509_ALGID_T); put(&c->pubkey.algorithm, value); break;
    case HF_x509af_subjectPublicKey: X509_NEED(BUF_PTR_T); put(&c->pubkey.key, value); break;
    case HF_x509af_N: X509_NEED(BUF_PTR_T); put(&c->pubkey.N, value); break;
    case HF_x509af_E: X509_NEED(BUF_PTR_T); put(&c->pubkey.E, value); break;
    // Only the presence of the extensions block is recorded. The value is size-checked and then
    // dropped.
    case HF_x509af_extensions: X509_NEED(uint32_t); c->has_extensions = 1; break;
    case HF_x509af_Extensions_item:
      X509_NEED(X509V3_EXT);
      // Extensions beyond X509_EXT_MAX are not stored but are still counted, so ext_count can
      // exceed the array size. Readers must bound it by X509_EXT_MAX.
      if (c->ext_count >= 0 && c->ext_count < X509_EXT_MAX) put(&c->ext[c->ext_count], value);
      ++c->ext_count;
      break;
    case HF_x509ce_KeyUsage_PDU: X509_NEED(X509V3_KEYUSAGE); put(&c->keyUsage, value); break;
    case HF_x509ce_KeyPurposeIDs_PDU: X509_NEED(X509V3_EXTKEYUSAGE); put(&c->extKeyUsage, value); break;
    case HF_x509ce_BasicConstraintsSyntax_PDU:
      X509_NEED(X509V3_BASICCONSTRAINTS);
      put(&c->bc, value);
      // Replacing the -1 sentinel with 0 records that BasicConstraints was present, which is what
      // x509_cert_getCAEx tests.
      c->basicConstraints = 0;
      break;
    case HF_ns_cert_type: X509_NEED(X509V3_NS_CERTTYPE); put(&c->nsCertType, value); break;
    case HF_x509af_algorithmIdentifier: X509_NEED(X509_ALGID_T); put(&c->sigAlgorithm, value); break;
    case HF_x509af_encrypted: X509_NEED(BUF_PTR_T); put(&c->encrypted, value); break;
    default: break;  // values the record does not keep
  }
  return 0;
}

int collect_CertificateList(asn1_ctx_t* actx, const void* value, int size, int hf_index) {
  X509_NEED_CTX(X509_CTX_TYPE_CRL);
  auto* crl = static_cast<X509_CRL_T*>(actx->record);
  switch (hf_index) {
    case HF_x509af_signedCertificateList: X509_NEED(BUF_PTR_T); put(&crl->signedPart, value); break;
    case HF_x509af_version: X509_NEED(uint32_t); put(&crl->version, value); break;
    case HF_x509af_signature: X509_NEED(X509_ALGID_T); put(&crl->signature, value); break;
    case HF_x509af_issuer: X509_NEED(X509_NAME_T); put_name(&crl->issuer, value); break;
    case HF_x509af_thisUpdate: X509_NEED(X509_TIME); put(&crl->thisUpdate, value); break;
    case HF_x509af_nextUpdate: X509_NEED(X509_TIME); put(&crl->nextUpdate, value); break;
    case HF_x509af_algorithmIdentifier: X509_NEED(X509_ALGID_T); put(&crl->sigAlgorithm, value); break;
    case HF_x509af_encrypted: X509_NEED(BUF_PTR_T); put(&crl->encrypted, value); break;
    case HF_x509af_revokedCertificates: {
      X509_NEED(X509_REVOKED_CERTS);
      X509_REVOKED_CERTS r;
      put(&r, value);
      crl->revoked.list = r.list;  // the count is kept by the item walk
      break;
    }
    case HF_x509af_revokedUserCertificate:
      X509_NEED(X509_INTEGER_T);
      if (crl_item_parse) {
        X509_INTEGER_T serial;
        put(&serial, value);
        // The count is raised before the callback runs, so the callback sees a count that includes
        // the current entry.
        ++crl->revoked.count;
        if (crl->callback) crl->callback(crl, &serial, crl->cb_arg);
      }
      break;
    default: break;
  }
  return 0;
}

int collect_privKey(asn1_ctx_t* actx, const void* value, int size, int hf_index) {
  X509_NEED_CTX(X509_CTX_TYPE_PKEY);
  auto* k = static_cast<X509_PRIVKEY_T*>(actx->record);
  BUF_PTR_T* field = nullptr;
  switch (hf_index) {
    case HF_x509af_version: X509_NEED(uint32_t); put(&k->version, value); return 0;
    case HF_x509af_N: field = &k->N; break;
    case HF_x509af_E: field = &k->E; break;
    case HF_x509af_D: field = &k->D; break;
    case HF_x509af_P: field = &k->P; break;
    case HF_x509af_Q: field = &k->Q; break;
    case HF_x509af_exponent1: field = &k->exponent1; break;
    case HF_x509af_exponent2: field = &k->exponent2; break;
    case HF_x509af_coefficient: field = &k->coefficient; break;
    default: return 0;
  }
  // The size check follows the switch so that all the BUF_PTR_T fields share it. Unknown field
  // numbers have already returned 0.
  X509_NEED(BUF_PTR_T);
  put(field, value);
  return 0;
}

int collect_digest(asn1_ctx_t* actx, const void* value, int size, int hf_index) {
  X509_NEED_CTX(X509_CTX_TYPE_DIGEST);
  auto* d = static_cast<X509_DIGEST_T*>(actx->record);
  switch (hf_index) {
    case HF_x509af_digestAlgorithm: X509_NEED(X509_ALGID_T); put(&d->digestAlgorithm, value); break;
    case HF_x509af_digest: X509_NEED(BUF_PTR_T); put(&d->digest, value); break;
    default: break;
  }
  return 0;
}

// ---- time ----------------------------------------------------------------

int TimeOID2SysTime(const X509_TIME* t, X509_SYSTIME* out) {
  if (t == nullptr || out == nullptr || t->time.ptr == nullptr) return -1;
  if (t->type == X509_TIME_GENERALIZED) return GenTimeOID2SysTime(t, out);
  if (t->type != X509_TIME_UTC) return -1;
  const uint8_t* p = t->time.ptr;
  // UTCTime is accepted only as YYMMDDhhmmssZ: exactly 13 bytes ending in Z.
  if (t->time.len != 13 || p[12] != 'Z') return -1;
  bool ok = true;
  int f[6];
  for (int i = 0; i < 6; ++i) f[i] = to_num(p + 2 * i, 2, &ok);
  if (!ok) return -1;
  X509_SYSTIME s;
  // Two-digit years below 50 map to 20xx and the rest to 19xx, so 49 gives 2049 and 50 gives 1950.
  s.year = f[0] < 50 ? 2000 + f[0] : 1900 + f[0];
  s.month = f[1];
  s.day = f[2];
  s.hour = f[3];
  s.minute = f[4];
  s.second = f[5];
  if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31 || s.hour > 23 || s.minute > 60 ||
      s.second > 60)
    return -1;
  *out = s;
  return 0;
}

// Accepts YYYYMMDDhh, then optional minutes and seconds, a fraction only after seconds (its digits
// are discarded), an optional +hh or -hh (ignored), and an optional Z. Any byte left over fails
// the parse. For example, 20110304120000.5Z gives 2011-03-04 12:00:00. Fields are not
// range-checked here.
int GenTimeOID2SysTime(const X509_TIME* t, X509_SYSTIME* out) {
  if (t == nullptr || out == nullptr || t->time.ptr == nullptr) return -1;
  const uint8_t* p = t->time.ptr;
  const int n = t->time.len;
  if (n < 10 || !is_digits(p, 10)) return -1;
  bool ok = true;
  X509_SYSTIME s{};
  s.year = to_num(p, 4, &ok);
  s.month = to_num(p + 4, 2, &ok);
  s.day = to_num(p + 6, 2, &ok);
  s.hour = to_num(p + 8, 2, &ok);
  int pos = 10;
  bool have_seconds = false;
  if (pos < n && p[pos] >= '0' && p[pos] <= '9') {
    if (pos + 2 > n || !is_digits(p + pos, 2)) return -1;
    s.minute = to_num(p + pos, 2, &ok);
    pos += 2;
    if (pos < n && p[pos] >= '0' && p[pos] <= '9') {
      if (pos + 2 > n || !is_digits(p + pos, 2)) return -1;
      s.second = to_num(p + pos, 2, &ok);
      pos += 2;
      have_seconds = true;
    }
  }
  if (pos < n && (p[pos] == '.' || p[pos] == ',')) {
    if (!have_seconds) return -1;
    ++pos;
    const int start = pos;
    while (pos < n && p[pos] >= '0' && p[pos] <= '9') ++pos;
    if (pos == start) return -1;
  }
  if (pos < n && (p[pos] == '+' || p[pos] == '-')) {
    if (pos + 3 > n || !is_digits(p + pos + 1, 2)) return -1;
    pos += 3;
  }
  if (pos < n && p[pos] == 'Z') ++pos;
  if (pos != n || !ok) return -1;
  *out = s;
  return 0;
}

// Compares fields from year down to second. Returns 1 when a is earlier than or equal to b, so
// equal times pass.
int time_lq(const X509_SYSTIME* a, const X509_SYSTIME* b) {
  const int av[6] = {a->year, a->month, a->day, a->hour, a->minute, a->second};
  const int bv[6] = {b->year, b->month, b->day, b->hour, b->minute, b->second};
  for (int i = 0; i < 6; ++i)
    if (av[i] != bv[i]) return av[i] < bv[i] ? 1 : 0;
  return 1;
}

int Validity_Check(const X509_VALIDITY_T* v, int arg) {
  SslTime now;
  std::memset(&now, 0, sizeof(now));
  // When the host time cannot be read, the certificate is reported as valid.
  if (ReadSysTime(&now, arg) < 0) return 0;  // no host time: not checked
  if (v == nullptr) return -1;
  X509_SYSTIME nb, na;
  if (TimeOID2SysTime(&v->notBefore, &nb) < 0 || TimeOID2SysTime(&v->notAfter, &na) < 0) return -1;
  // The zone fields of the host time are not used, and the times are compared as given.
  const X509_SYSTIME t{now.year, now.month, now.day, now.hour, now.minute, now.second};
  return (time_lq(&nb, &t) && time_lq(&t, &na)) ? 0 : -1;
}

// Counts significant bits after stripping leading zero bytes. For example, 01 00 gives (2-1)*8 + 1
// = 9 bits, and 80 00 gives 8 + 8 = 16.
int x509_pkey_bits(const BUF_PTR_T* key) {
  if (key == nullptr || key->ptr == nullptr || key->len <= 0) return 0;
  const uint8_t* p = key->ptr;
  int n = key->len;
  strip_zeros(p, n);
  if (n == 0) return 0;
  int bits = (n - 1) * 8;
  for (uint8_t b = p[0]; b != 0; b >>= 1) ++bits;
  return bits;
}

// ---- printing is not part of this library --------------------------------

void x509_cert_print(const X509V3_CERT_T*) {}
// These print functions accept their arguments and do nothing.
void x509_crl_print(const X509_CRL_T*) {}
void x509_privkey_print(const X509_PRIVKEY_T*) {}
void x509_cert_name_print(const X509_NAME_T*) {}
void x509_cert_time_print(const X509_TIME*) {}
void x509_crl_serial_print(const X509_INTEGER_T*) {}
void x509_cert_buf_print(const BUF_PTR_T*) {}
void x509v3_cert_exts_print(const X509V3_CERT_T*) {}
void bit_print(const uint8_t*, int) {}

}  // extern "C"
