// Server certificate policy: chain walk against the CA list, CRL check,
// host name check, the host's acknowledgement of soft failures and the
// alert sent on refusal.
#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "rsa_glue.h"

int sw_send_alert(SslSession* s, uint8_t level, uint8_t desc);
const char* sw_state_name(int st);

namespace {
constexpr int kMaxWorkingSet = kMaxServerCerts + kMaxCertViews;  // 15

struct DigestRow {
  int ids[2];
  const char* name;
  int type;            // the digest's own number, checked against a DigestInfo
  EVP_MD* SwCrypto::*md;  // the crypto library's digest; none for MD2 and SHA-0
};
constexpr DigestRow kDigests[] = {
    {{ALGID_md2WithRSA, ALGID_MD2}, "MD2", ALGID_MD2, nullptr},
    {{ALGID_md5WithRSA, ALGID_MD5}, "MD5", ALGID_MD5, &SwCrypto::md5},
    {{ALGID_sha1WithRSA, ALGID_SHA1}, "SHA1", ALGID_SHA1, &SwCrypto::sha1},
    {{42, ALGID_sha}, "SHA", ALGID_sha, nullptr},
    {{ALGID_sha224WithRSA, ALGID_SHA224}, "SHA224", ALGID_SHA224, &SwCrypto::sha224},
    {{ALGID_sha256WithRSA, ALGID_SHA256}, "SHA256", ALGID_SHA256, &SwCrypto::sha256},
    {{ALGID_sha384WithRSA, ALGID_SHA384}, "SHA384", ALGID_SHA384, &SwCrypto::sha384},
    {{ALGID_sha512WithRSA, ALGID_SHA512}, "SHA512", ALGID_SHA512, &SwCrypto::sha512},
};

const DigestRow* digest_row(int id) {
  for (const DigestRow& r : kDigests)
    if (r.ids[0] == id || r.ids[1] == id) return &r;
  return nullptr;
}

BUF_PTR_T strip(BUF_PTR_T v) {
  if (!v.ptr || v.len < 0) return BUF_PTR_T{nullptr, 0};
  while (v.len > 0 && v.ptr[0] == 0) {
    ++v.ptr;
    --v.len;
  }
  return v;
}

// Certificate records of one verification, all returned on every path.
struct WorkingSet {
  X509V3_CERT_T* cert[kMaxWorkingSet] = {};
  int count = 0;
  ~WorkingSet() {
    for (int i = 0; i < count; ++i) x509_cert_free(cert[i]);
  }
  int add(const BUF_PTR_T& der, X509V3_CERT_T** out) {
    X509V3_CERT_T* c = x509_cert_new();
    if (!c) return SSL_ERR_NO_RESOURCE;
    cert[count++] = c;
    *out = c;
    if (!der.ptr || der.len <= 0) return SSL_ERR_CERT_DECODE;
    return x509_cert_init(c, der.ptr, der.len);
  }
};

bool self_signed(const X509V3_CERT_T* c) {
  return x509_name_equal(&c->issuer, &c->subject) && x509_cert_getCAEx(c) == 1;
}

// Whether a certificate of the working set may sign another one. The host's
// CA certificates are trust anchors and only need to be CAs. A received
// version-3 certificate must say it is a CA (basicConstraints with cA set,
// an absent extension does not count) and, when it restricts its key usage,
// allow certificate signing: otherwise any end-entity certificate under a
// trusted root could issue certificates for other hosts. Version 1 and 2
// certificates have no extensions and are taken as CAs.
bool may_issue(const X509V3_CERT_T* c, bool anchor) {
  if (x509_cert_getCAEx(c) != 1) return false;
  if (anchor || c->version < 2) return true;
  if (c->basicConstraints != 0 || c->bc.ca != 1) return false;
  return !c->keyUsage.present || (c->keyUsage.bits & X509V3_KU_KEY_CERT_SIGN) != 0;
}

int verify_cert_sig(const X509V3_CERT_T* c, const X509V3_CERT_T* issuer) {
  return X509_Verify(c->sigAlgorithm.id, &c->signedPart, &issuer->pubkey, &c->encrypted);
}
}  // namespace

extern "C" {

const EVP_MD* getMD(int id) {
  const DigestRow* r = digest_row(id);
  SwCrypto* c = sw_crypto();
  if (!r || !c || !r->md) return nullptr;  // MD2, MD4 and SHA-0 are not available
  return c->*(r->md);
}

int X509_Verify(int alg, const BUF_PTR_T* signed_part, const X509_PUBKEY_T* key,
                const BUF_PTR_T* sig) {
  const EVP_MD* md = getMD(alg);
  if (!md) return SSL_ERR_CERT_DIGEST;
  if (!signed_part || !key || !sig || !signed_part->ptr || signed_part->len < 0 || !sig->ptr)
    return SSL_ERR_CERT_SIGNATURE;
  uint8_t digest[EVP_MAX_MD_SIZE];
  const uint8_t* parts[] = {signed_part->ptr};
  const size_t lens[] = {size_t(signed_part->len)};
  int dl = sw_digest(md, parts, lens, 1, digest);
  EVP_PKEY* pk = sw_rsa_public(key->N, key->E);
  int r = (dl > 0 && pk) ? RSA_verify_ravon(digest_row(alg)->type, digest, unsigned(dl), sig->ptr,
                                            unsigned(sig->len), pk)
                         : SSL_ERR_CERT_SIGNATURE;
  EVP_PKEY_free(pk);
  if (r == 1) {
    std::printf("Verify OK!");
    return 0;
  }
  std::printf("Verify Fail!");
  return r < 0 ? r : SSL_ERR_CERT_SIGNATURE;
}

}  // extern "C"

namespace {
// The CRL check with the signature's result kept: 0 when the CRL is usable,
// -1 when it is not the server certificate issuer's (or that issuer is not
// at hand), else the signature check's code. In every failure the CRL is
// marked unusable.
int crl_verify_code(X509_CRL_T* crl, X509V3_CERT_T** certs, int count) {
  if (!crl || crl->status < 0 || count <= 0) return -1;
  if (!x509_name_equal(&crl->issuer, &certs[0]->issuer)) {
    std::printf("The CRL is not for Server Cert!");
    crl->status = -1;
    return -1;
  }
  X509V3_CERT_T* issuer = nullptr;
  for (int i = 0; i < count && !issuer; ++i)
    if (x509_name_equal(&certs[i]->subject, &crl->issuer)) issuer = certs[i];
  if (!issuer) {
    std::printf("We Cannot found issuer cert!");
    crl->status = -1;
    return -1;
  }
  int r = X509_Verify(crl->sigAlgorithm.id, &crl->signedPart, &issuer->pubkey, &crl->encrypted);
  if (r != 0) {
    crl->status = -1;
    return r == -1 ? SSL_ERR_CERT_SIGNATURE : r;
  }
  return 0;
}
}  // namespace

extern "C" {

int ssl_crlVerify(X509_CRL_T* crl, X509V3_CERT_T** certs, int count) {
  return crl_verify_code(crl, certs, count) == 0 ? 0 : -1;
}

// Verifies the received certificates against the CA list and the CRL.
// With `keep`, the server's public key is copied into the session.
int sw_verify_cert_views(BUF_PTR_T* server, int server_count, BUF_PTR_T* ca, int ca_count,
                         BUF_PTR_T* crl_view, SslSession* keep, int* issuer_flag) {
  *issuer_flag = 0;
  if (server_count > kMaxServerCerts) server_count = kMaxServerCerts;
  if (ca_count > kMaxCertViews) return SSL_ERR_TOO_MANY_CERTS;
  // Without a server certificate there is nothing to walk from.
  if (!server || server_count <= 0) return SSL_ERR_CERT_DECODE;

  X509_CRL_T crl;
  if (crl_view && crl_view->ptr && crl_view->len > 0)
    x509_crl_init(&crl, crl_view->ptr, crl_view->len);
  else
    x509_crl_init(&crl, nullptr, 0);
  if (crl.status >= 0 && crl.status != 0) crl.status = -1;

  WorkingSet ws;
  for (int i = 0; i < server_count; ++i) {
    X509V3_CERT_T* c = nullptr;
    int r = ws.add(server[i], &c);
    BUF_PTR_T n = c ? strip(c->pubkey.N) : BUF_PTR_T{nullptr, 0};
    BUF_PTR_T e = c ? strip(c->pubkey.E) : BUF_PTR_T{nullptr, 0};
    if (r == 0 && (n.len > kMaxModulus || e.len > kMaxModulus)) r = SSL_ERR_CERT_DECODE;
    if (i == 0 && keep) {
      // The key is copied out now: the receive buffer it points into is reused.
      if (n.len > 0 && n.len <= kMaxModulus && e.len > 0 && e.len <= kMaxModulus) {
        std::memcpy(keep->server_n, n.ptr, size_t(n.len));
        keep->server_n_len = n.len;
        std::memcpy(keep->server_e, e.ptr, size_t(e.len));
        keep->server_e_len = e.len;
      }
    }
    if (r != 0) {
      *issuer_flag = i > 0;
      return r;
    }
  }
  if (!ca || ca_count <= 0) {
    *issuer_flag = 1;
    return SSL_ERR_CERT_DECODE;
  }
  for (int i = 0; i < ca_count; ++i) {
    X509V3_CERT_T* c = nullptr;
    int r = ws.add(ca[i], &c);
    if (r == 0 && (strip(c->pubkey.N).len >= 2048 || strip(c->pubkey.E).len >= 2048))
      r = SSL_ERR_CERT_DECODE;
    if (r != 0) {
      *issuer_flag = 1;
      return r;
    }
  }

  // A CRL of the server certificate's issuer whose signature cannot be
  // checked (no digest, or it does not verify) cannot say whether the server
  // certificate is revoked: that goes to the host below, rather than being
  // passed over in silence.
  int crl_code = crl_verify_code(&crl, ws.cert, ws.count);
  if (crl_code == -1) crl_code = 0;

  X509V3_CERT_T* leaf = ws.cert[0];
  if (crl.status < 0) {
    std::printf("ssl_crlCheck: CRL bad, Ignore!");
  } else {
    int found = x509_crl_find(&crl, &leaf->serialNumber.val);
    std::printf("ssl_crlCheck: %s cert!\n", found ? "found" : "not found");
    if (found) return SSL_ERR_CERT_REVOKED;
  }

  // Chain walk, bounded by the size of the working set.
  int cur = 0;
  int search_start = 1;
  for (int step = 0; step < kMaxWorkingSet; ++step) {
    X509V3_CERT_T* c = ws.cert[cur];
    if (self_signed(c)) {
      std::printf("Cert is SelfSign!");
      int r = verify_cert_sig(c, c);
      if (r != 0) return r;
      if (cur >= server_count) {
        std::printf("verified by cert other than server cert, out!");
        if (crl_code != 0) *issuer_flag = 1;
        return crl_code;
      }
      std::printf(
          "server cert is verified by self-signed server cert but NOT verified by trusted CA "
          "cert! continue...");
      search_start = server_count;
    }
    int issuer = -1;
    for (int j = search_start; j < ws.count; ++j) {
      if (j == cur) continue;
      if (may_issue(ws.cert[j], j >= server_count) &&
          x509_name_equal(&ws.cert[j]->subject, &c->issuer)) {
        issuer = j;
        break;
      }
    }
    if (issuer < 0) {
      std::printf("We Can not found issuer cert!");
      return SSL_ERR_CERT_NO_ISSUER;
    }
    int r = verify_cert_sig(c, ws.cert[issuer]);
    if (r != 0) return r;
    cur = issuer;
    *issuer_flag = 1;
  }
  return SSL_ERR_CERT_NO_ISSUER;
}

int ssl_verifyCert(SslSession* s, int* issuer_flag) {
  if (!s || !issuer_flag) return SSL_ERR_NULL;
  return sw_verify_cert_views(s->server_certs, s->server_cert_count, s->ca, s->ca_count, &s->crl,
                              s, issuer_flag);
}

int tls1_err2reason(int code, int issuer_flag) {
  struct Row {
    int code;
    int own, issuer;  // reason for the server's own certificate, for one above it
  };
  static constexpr Row kReasons[] = {
      {SSL_ERR_NO_RESOURCE, SSL_ACK_NO_RESOURCE, SSL_ACK_NO_RESOURCE},
      {SSL_ERR_CERT_DIGEST, SSL_ACK_NO_DIGEST, SSL_ACK_NO_DIGEST},
      {SSL_ERR_CERT_NO_ISSUER, SSL_ACK_NO_ISSUER, SSL_ACK_NO_ISSUER},
      {SSL_ERR_CERT_DECODE, SSL_ACK_BAD_CERT, SSL_ACK_BAD_CERT},
      {SSL_ERR_CERT_KEYALG, SSL_ACK_BAD_CERT, SSL_ACK_BAD_CERT},
      {SSL_ERR_CERT_VALIDITY, SSL_ACK_EXPIRED, SSL_ACK_ISSUER_EXPIRED},
      {SSL_ERR_CERT_REVOKED, SSL_ACK_REVOKED, SSL_ACK_ISSUER_REVOKED},
      {SSL_ERR_CERT_SIGNATURE, SSL_ACK_BAD_SIGNATURE, SSL_ACK_ISSUER_BAD_SIGNATURE},
      {SSL_ERR_CERT_HOST, SSL_ACK_HOST_MISMATCH, SSL_ACK_OTHER},
  };
  for (const Row& r : kReasons)
    if (r.code == code) return issuer_flag ? r.issuer : r.own;
  return SSL_ACK_OTHER;
}

}  // extern "C"

namespace {
uint8_t alert_for(int code) {
  switch (code) {
    case -127: return 90;
    case SSL_ERR_CERT_NO_ISSUER: return 48;
    case SSL_ERR_CERT_SIGNATURE:
    case SSL_ERR_CERT_DECODE: return 42;
    case SSL_ERR_CERT_REVOKED: return 44;
    case SSL_ERR_CERT_VALIDITY: return 45;
    case SSL_ERR_CERT_DIGEST: return 43;
    default: return 46;
  }
}

// Puts a failed check to the host; 0 when it goes on, else the code after
// the fatal alert has been sent.
int acknowledge(SslSession* s, int code, int issuer_flag) {
  if (code == 0) return 0;
  if (code != SSL_ERR_CERT_DECODE && ServCertAck(tls1_err2reason(code, issuer_flag)) == 0)
    return 0;
  std::printf("Server Cert Fail err=%d in '%s'\n", -code, sw_state_name(s->state));
  sw_send_alert(s, 2, alert_for(code));
  return code;
}
}  // namespace

int sw_check_host(const BUF_PTR_T* cert, const char* host) {
  if (!cert || !cert->ptr || cert->len <= 0 || !host || !*host) return SSL_ERR_CERT_HOST;
  SwCrypto* c = sw_crypto();
  X509* x = c ? X509_new_ex(c->libctx, nullptr) : nullptr;
  const unsigned char* p = cert->ptr;
  int ok = 0;
  if (x && d2i_X509(&x, &p, cert->len)) {
    ok = X509_check_ip_asc(x, host, 0) == 1 || X509_check_host(x, host, 0, 0, nullptr) == 1;
  }
  X509_free(x);
  return ok ? 0 : SSL_ERR_CERT_HOST;
}

extern "C" int tls1_verifyServ(SslSession* s) {
  int issuer_flag = 0;
  int code = ssl_verifyCert(s, &issuer_flag);
  code = acknowledge(s, code, issuer_flag);
  if (code != 0) return code;
  if (s->server_cert_count > 0) code = acknowledge(s, sw_check_host(&s->server_certs[0], s->host), 0);
  return code;
}

extern "C" int SslVerifyCert(BUF_PTR_T* cert, BUF_PTR_T* ca, int ca_count) {
  if (!cert) return SSL_ERR_NULL;
  if (ca_count > kMaxCertViews) return SSL_ERR_TOO_MANY_CERTS;
  int flag = 0;
  return sw_verify_cert_views(cert, 1, ca, ca_count, nullptr, nullptr, &flag);
}
