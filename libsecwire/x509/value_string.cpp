// Value-string and range-string lookups, and the field-number names.
#include <cstdarg>
#include <cstdio>

#include "oids.h"
#include "x509.h"

extern "C" const char* ep_strdup_printf(const char* fmt, ...) {
  static char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  return buf;
}

extern "C" const char* match_strval_idx(uint32_t val, const value_string* vs, int* idx) {
  for (int i = 0; vs != nullptr && vs[i].strptr != nullptr; ++i) {
    if (vs[i].value == val) {
      if (idx) *idx = i;
      return vs[i].strptr;
    }
  }
  if (idx) *idx = -1;
  return nullptr;
}

extern "C" const char* match_strval(uint32_t val, const value_string* vs) {
  return match_strval_idx(val, vs, nullptr);
}

extern "C" const char* val_to_str(uint32_t val, const value_string* vs, const char* fmt) {
  const char* s = match_strval(val, vs);
  if (s) return s;
  return ep_strdup_printf(fmt ? fmt : "Unknown (%u)", val);
}

extern "C" const char* match_strrval_idx(uint32_t val, const range_string* rs, int* idx) {
  for (int i = 0; rs != nullptr && rs[i].strptr != nullptr; ++i) {
    if (val >= rs[i].value_min && val <= rs[i].value_max) {
      if (idx) *idx = i;
      return rs[i].strptr;
    }
  }
  if (idx) *idx = -1;
  return nullptr;
}

extern "C" const char* match_strrval(uint32_t val, const range_string* rs) {
  return match_strrval_idx(val, rs, nullptr);
}

extern "C" const char* rval_to_str(uint32_t val, const range_string* rs, const char* fmt) {
  const char* s = match_strrval(val, rs);
  if (s) return s;
  return ep_strdup_printf(fmt ? fmt : "Unknown (%u)", val);
}

namespace {
// Names of the field numbers the decoders of this library use.
const value_string kHfNames[] = {
    {HF_x509af_Certificate_PDU, "HF_x509af_Certificate_PDU"},
    {HF_x509af_CertificateList_PDU, "HF_x509af_CertificateList_PDU"},
    {HF_x509af_RSAPrivateKey_PDU, "HF_x509af_RSAPrivateKey_PDU"},
    {HF_x509af_DigestInfo_PDU, "HF_x509af_DigestInfo_PDU"},
    {HF_x509af_signedCertificate, "HF_x509af_signedCertificate"},
    {HF_x509af_version, "HF_x509af_version"},
    {HF_x509af_serialNumber, "HF_x509af_serialNumber"},
    {HF_x509af_signature, "HF_x509af_signature"},
    {HF_x509af_issuer, "HF_x509af_issuer"},
    {HF_x509af_validity, "HF_x509af_validity"},
    {HF_x509af_subject, "HF_x509af_subject"},
    {HF_x509af_subjectPublicKeyInfo, "HF_x509af_subjectPublicKeyInfo"},
    {HF_x509af_issuerUniqueIdentifier, "HF_x509af_issuerUniqueIdentifier"},
    {HF_x509af_subjectUniqueIdentifier, "HF_x509af_subjectUniqueIdentifier"},
    {HF_x509af_extensions, "HF_x509af_extensions"},
    {HF_x509af_algorithmIdentifier, "HF_x509af_algorithmIdentifier"},
    {HF_x509af_encrypted, "HF_x509af_encrypted"},
    {HF_x509af_algorithmId, "HF_x509af_algorithmId"},
    {HF_x509af_parameters, "HF_x509af_parameters"},
    {HF_x509af_utcTime, "HF_x509af_utcTime"},
    {HF_x509af_notBefore, "HF_x509af_notBefore"},
    {HF_x509af_notAfter, "HF_x509af_notAfter"},
    {HF_x509af_generalizedTime, "HF_x509af_generalizedTime"},
    {HF_x509af_subjectAlgorithm, "HF_x509af_subjectAlgorithm"},
    {HF_x509af_subjectPublicKey, "HF_x509af_subjectPublicKey"},
    {HF_x509af_extnId, "HF_x509af_extnId"},
    {HF_x509af_critical, "HF_x509af_critical"},
    {HF_x509af_Extensions_item, "HF_x509af_Extensions_item"},
    {HF_x509af_extnValue, "HF_x509af_extnValue"},
    {HF_x509af_signedCertificateList, "HF_x509af_signedCertificateList"},
    {HF_x509af_thisUpdate, "HF_x509af_thisUpdate"},
    {HF_x509af_nextUpdate, "HF_x509af_nextUpdate"},
    {HF_x509af_revokedCertificates, "HF_x509af_revokedCertificates"},
    {HF_x509af_revokedCertificates_item, "HF_x509af_revokedCertificates_item"},
    {HF_x509af_revokedUserCertificate, "HF_x509af_revokedUserCertificate"},
    {HF_x509af_revocationDate, "HF_x509af_revocationDate"},
    {HF_x509af_crlEntryExtensions, "HF_x509af_crlEntryExtensions"},
    {HF_x509af_crlExtensions, "HF_x509af_crlExtensions"},
    {HF_x509af_N, "HF_x509af_N"},
    {HF_x509af_E, "HF_x509af_E"},
    {HF_x509af_D, "HF_x509af_D"},
    {HF_x509af_P, "HF_x509af_P"},
    {HF_x509af_Q, "HF_x509af_Q"},
    {HF_x509af_exponent1, "HF_x509af_exponent1"},
    {HF_x509af_exponent2, "HF_x509af_exponent2"},
    {HF_x509af_coefficient, "HF_x509af_coefficient"},
    {HF_x509af_digestAlgorithm, "HF_x509af_digestAlgorithm"},
    {HF_x509af_digest, "HF_x509af_digest"},
    {HF_x509ce_KeyUsage_PDU, "HF_x509ce_KeyUsage_PDU"},
    {HF_x509ce_KeyPurposeIDs_PDU, "HF_x509ce_KeyPurposeIDs_PDU"},
    {HF_x509ce_BasicConstraintsSyntax_PDU, "HF_x509ce_BasicConstraintsSyntax_PDU"},
    {HF_x509ce_cA, "HF_x509ce_cA"},
    {HF_x509ce_pathLenConstraint, "HF_x509ce_pathLenConstraint"},
    {HF_x509ce_KeyPurposeId, "HF_x509ce_KeyPurposeId"},
    {HF_x509if_RDNSequence_item, "HF_x509if_RDNSequence_item"},
    {HF_x509if_type, "HF_x509if_type"},
    {HF_x509if_value, "HF_x509if_value"},
    {HF_x509sat_DirectoryString, "HF_x509sat_DirectoryString"},
    {HF_ns_cert_type, "HF_ns_cert_type"},
    {0, nullptr},
};
}  // namespace

extern "C" const char* hf_str(int hf_index) {
  const char* s = match_strval(static_cast<uint32_t>(hf_index), kHfNames);
  return s ? s : "Unknow Index";
}
