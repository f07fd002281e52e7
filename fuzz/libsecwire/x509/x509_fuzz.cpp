// Feeds one input to every entry point of the DER parser: certificate, CRL
// (with a walk and a lookup of its revoked list), RSA private key, DigestInfo
// and the generic BER walker; then to the decoder of every certificate
// extension and of a few attribute types, as an extension's value.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "x509.h"

// A fixed host time, so the validity check runs too.
extern "C" int ReadSysTime(SslTime* t, int) {
  std::memset(t, 0, sizeof(*t));
  t->year = 2026;
  t->month = 6;
  t->day = 15;
  t->hour = 12;
  return 0;
}

namespace {
int count_serial(X509_CRL_T*, const X509_INTEGER_T* s, void* arg) {
  *static_cast<int*>(arg) += s->val.len;
  return 0;
}

// Decoders an extension table does not list, and attribute types.
const ber_type_fn kMoreDecoders[] = {
    dissect_x509ce_AuthorityKeyIdentifier, dissect_x509ce_PrivateKeyUsagePeriod,
    dissect_x509ce_KeyUsage,               dissect_x509ce_KeyPurposeIDs,
    dissect_x509if_SearchRuleDescription,  dissect_x509if_SubtreeSpecification,
    dissect_x509sat_TimeSpecification,     dissect_x509sat_EnhancedGuide,
    dissect_x509af_AttributeCertificate,   dissect_x509af_CertificationPath,
};

// Runs one decoder on the whole input; the result must stay inside it.
void run_decoder(ber_type_fn fn, const uint8_t* data, int len) {
  tvbuff_t tvb;
  if (fn == nullptr || tvb_set_real_data(&tvb, data, len, len) != 0) return;
  asn1_ctx_t actx;
  std::memset(&actx, 0, sizeof(actx));
  actx.tvb = &tvb;
  ber_reset_state();
  const int r = fn(false, &tvb, 0, &actx, nullptr, -1);
  if (r > len || r < -2) __builtin_trap();
  ber_reset_state();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const int len = static_cast<int>(size);

  X509V3_CERT_T* cert = x509_cert_new();
  if (cert != nullptr) {
    if (x509_cert_init(cert, data, len) != -117) {
      // Every view must lie inside the input.
      const BUF_PTR_T views[] = {cert->signedPart, cert->serialNumber.val, cert->pubkey.N,
                                 cert->pubkey.E, cert->encrypted, cert->issuer.der, cert->subject.der};
      for (const BUF_PTR_T& v : views)
        if (v.ptr != nullptr && (v.ptr < data || v.ptr + v.len > data + size)) __builtin_trap();
      (void)x509_cert_getCAEx(cert);
      (void)x509_pkey_bits(&cert->pubkey.N);
    }
    x509_cert_free(cert);
  }

  X509_CRL_T crl;
  if (x509_crl_init(&crl, data, len) == 0) {
    int sum = 0;
    (void)x509_crl_scan(&crl, count_serial, &sum);
    const uint8_t serial[] = {0x01, 0x23};
    BUF_PTR_T v{const_cast<uint8_t*>(serial), 2};
    (void)x509_crl_find(&crl, &v);
  }

  X509_PRIVKEY_T key;
  (void)x509_privkey_parse(data, len, &key);
  X509_DIGEST_T dig;
  (void)X509_digest_ravon(&dig, data, len);

  tvbuff_t tvb;
  if (tvb_set_real_data(&tvb, data, len, len) == 0) {
    asn1_ctx_t actx;
    std::memset(&actx, 0, sizeof(actx));
    ber_reset_state();
    (void)dissect_unknown_ber(&actx, &tvb, 0, nullptr);
  }

  for (int i = 0; i < ceDissTableSize; ++i) run_decoder(ceDissTable[i].func, data, len);
  for (ber_type_fn fn : kMoreDecoders) run_decoder(fn, data, len);
  return 0;
}
