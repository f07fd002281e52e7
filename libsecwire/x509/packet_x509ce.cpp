// CertificateExtensions types and the OID tables that select an extension's
// decoder. Key usage, extended key usage, basic constraints and the Netscape
// certificate type are collected; the other extensions are decoded only to
// check that their values are well formed.
#include <cstring>

#include "x509.h"

namespace {

int any_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
             int) {
  if (!implicit_tag) return dissect_unknown_ber(actx, tvb, offset, tree);
  // Implicitly tagged constructed value: its contents are a run of items.
  int pos = offset;
  while (pos < tvb_length(tvb)) {
    pos = dissect_unknown_ber(actx, tvb, pos, tree);
    if (pos < 0) return -1;
  }
  return pos;
}

int oid_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
             int hf_index) {
  return dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

int integer_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                 proto_tree* tree, int hf_index) {
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

int ia5_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
             int hf_index) {
  return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_IA5String, actx, tree, tvb,
                                       offset, hf_index, nullptr);
}

int octet_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
               int hf_index) {
  return dissect_ber_octet_string(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

int bits_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
              int hf_index) {
  return dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, nullptr, hf_index, -1,
                               nullptr, nullptr);
}

int name_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
              int hf_index) {
  return dissect_x509if_Name(implicit_tag, tvb, offset, actx, tree, hf_index);
}

int enumerated_item(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t*, proto_tree*, int) {
  int8_t cls;
  bool pc;
  int32_t tag;
  uint32_t len;
  bool ind;
  int off = offset;
  if (!implicit_tag) {
    off = get_ber_identifier(tvb, off, &cls, &pc, &tag);
    if (off < 0 || pc || cls != BER_CLASS_UNI || tag != BER_UNI_TAG_ENUMERATED) return -1;
    off = get_ber_length(tvb, off, &len, &ind);
    if (off < 0 || ind || len < 1 || len > 4) return -1;
    return off + static_cast<int>(len);
  }
  const int rem = tvb_length_remaining(tvb, off);
  return (rem < 1 || rem > 4) ? -1 : off + rem;
}

// ---- GeneralName ---------------------------------------------------------

constexpr int kHfGeneralName = HF_x509ce_GeneralNames_item;

const ber_sequence_t OtherName_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, kHfGeneralName, oid_item},
    {BER_CLASS_CON, 0, 0, kHfGeneralName, any_item},
    {0, 0, 0, 0, nullptr},
};

int other_name(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
               int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, OtherName_sequence, hf_index, -1);
}

const ber_choice_t GeneralName_choice[] = {
    {0, BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, kHfGeneralName, other_name},
    {1, BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, kHfGeneralName, ia5_item},
    {2, BER_CLASS_CON, 2, BER_FLAGS_IMPLTAG, kHfGeneralName, ia5_item},
    {3, BER_CLASS_CON, 3, BER_FLAGS_IMPLTAG, kHfGeneralName, any_item},
    {4, BER_CLASS_CON, 4, 0, kHfGeneralName, name_item},
    {5, BER_CLASS_CON, 5, BER_FLAGS_IMPLTAG, kHfGeneralName, any_item},
    {6, BER_CLASS_CON, 6, BER_FLAGS_IMPLTAG, kHfGeneralName, ia5_item},
    {7, BER_CLASS_CON, 7, BER_FLAGS_IMPLTAG, kHfGeneralName, octet_item},
    {8, BER_CLASS_CON, 8, BER_FLAGS_IMPLTAG, kHfGeneralName, oid_item},
    {0, 0, 0, 0, 0, nullptr},
};

int dissect_x509ce_GeneralName(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                               proto_tree* tree, int hf_index) {
  const int r = dissect_ber_choice(actx, tree, tvb, offset, GeneralName_choice, hf_index, -1, nullptr);
  return r < 0 ? -1 : r;
}

const ber_sequence_t GeneralNames_sequence_of[] = {
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, kHfGeneralName, dissect_x509ce_GeneralName},
};

int dissect_x509ce_GeneralNames(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset, GeneralNames_sequence_of,
                                 hf_index, -1);
}

// ---- Basic constraints, key usage, extended key usage ------------------

X509V3_BASICCONSTRAINTS s_bc;

int bc_ca(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
          int hf_index) {
  bool v = false;
  const int end = dissect_ber_boolean(implicit_tag, actx, tree, tvb, offset, hf_index, &v);
  if (end >= 0) s_bc.ca = v ? 1 : 0;
  return end;
}

int bc_pathlen(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
               int hf_index) {
  int64_t v = 0;
  const int end = dissect_ber_integer64(implicit_tag, actx, tree, tvb, offset, hf_index, &v);
  if (end >= 0) s_bc.pathlen = (v < 0 || v > 0x7fffffff) ? 0x7fffffff : static_cast<int32_t>(v);
  return end;
}

const ber_sequence_t BasicConstraintsSyntax_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509ce_cA, bc_ca},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_pathLenConstraint, bc_pathlen},
    {0, 0, 0, 0, nullptr},
};

int dissect_x509ce_BasicConstraintsSyntax(bool implicit_tag, tvbuff_t* tvb, int offset,
                                          asn1_ctx_t* actx, proto_tree* tree, int) {
  s_bc = X509V3_BASICCONSTRAINTS{0, -1};
  int8_t cls;
  bool pc;
  int32_t tag;
  if (!implicit_tag && (get_ber_identifier(tvb, offset, &cls, &pc, &tag) < 0 || !pc ||
                        cls != BER_CLASS_UNI || tag != BER_UNI_TAG_SEQUENCE))
    return -1;
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset,
                                       BasicConstraintsSyntax_sequence,
                                       HF_x509ce_BasicConstraintsSyntax_PDU, -1);
  if (end < 0) return -1;
  const X509V3_BASICCONSTRAINTS bc = s_bc;
  if (ber_collect(actx, &bc, sizeof(bc), HF_x509ce_BasicConstraintsSyntax_PDU) < 0) return -1;
  return end;
}

const asn_namedbit KeyUsage_bits[] = {
    {0, "digitalSignature"}, {1, "nonRepudiation"}, {2, "keyEncipherment"},
    {3, "dataEncipherment"}, {4, "keyAgreement"},   {5, "keyCertSign"},
    {6, "cRLSign"},          {7, "encipherOnly"},   {8, "decipherOnly"},
    {0, nullptr},
};

int dissect_x509ce_KeyUsage(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                            proto_tree* tree, int) {
  X509V3_KEYUSAGE ku{1, 0};
  const int end = dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, KeyUsage_bits,
                                        -1, -1, nullptr, &ku.bits);
  if (end < 0) return -1;
  if (ber_collect(actx, &ku, sizeof(ku), HF_x509ce_KeyUsage_PDU) < 0) return -1;
  return end;
}

X509V3_EXTKEYUSAGE s_eku;

int eku_purpose(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
                int hf_index) {
  tvbuff_t oid;
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, &oid);
  if (end < 0) return -1;
  if (s_eku.count < X509_EKU_MAX) s_eku.purpose[s_eku.count] = ber_view(&oid, 0, oid.length);
  ++s_eku.count;
  return end;
}

const ber_sequence_t KeyPurposeIDs_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_KeyPurposeId, eku_purpose},
};

int dissect_x509ce_KeyPurposeIDs(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                 proto_tree* tree, int) {
  std::memset(&s_eku, 0, sizeof(s_eku));
  const int end = dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                          KeyPurposeIDs_sequence_of, HF_x509ce_KeyPurposeIDs_PDU, -1);
  if (end < 0) return -1;
  const X509V3_EXTKEYUSAGE eku = s_eku;
  if (ber_collect(actx, &eku, sizeof(eku), HF_x509ce_KeyPurposeIDs_PDU) < 0) return -1;
  return end;
}

const asn_namedbit NsCertType_bits[] = {
    {0, "SSL Client"}, {1, "SSL Server"}, {2, "S/MIME"},  {3, "Object Signing"},
    {4, "Reserved"},   {5, "SSL CA"},     {6, "S/MIME CA"}, {7, "Object Signing CA"},
    {0, nullptr},
};

int dissect_ns_cert_type(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                         proto_tree* tree, int) {
  X509V3_NS_CERTTYPE ns{1, 0};
  const int end = dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, NsCertType_bits,
                                        -1, -1, nullptr, &ns.bits);
  if (end < 0) return -1;
  if (ber_collect(actx, &ns, sizeof(ns), HF_ns_cert_type) < 0) return -1;
  return end;
}

// ---- CRL distribution points and policies -------------------------------

const ber_choice_t DistributionPointName_choice[] = {
    {0, BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, kHfGeneralName, dissect_x509ce_GeneralNames},
    {1, BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, kHfGeneralName, any_item},  // RDN
    {0, 0, 0, 0, 0, nullptr},
};

int dp_name(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  const int r = dissect_ber_choice(actx, tree, tvb, offset, DistributionPointName_choice, hf_index,
                                   -1, nullptr);
  return r < 0 ? -1 : r;
}

const ber_sequence_t DistributionPoint_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, kHfGeneralName, dp_name},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, kHfGeneralName, bits_item},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, kHfGeneralName,
     dissect_x509ce_GeneralNames},
    {0, 0, 0, 0, nullptr},
};

int dissect_x509ce_DistributionPoint(bool implicit_tag, tvbuff_t* tvb, int offset,
                                     asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, DistributionPoint_sequence,
                              hf_index, -1);
}

const ber_sequence_t CRLDistPointsSyntax_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, kHfGeneralName,
     dissect_x509ce_DistributionPoint},
};

int dissect_x509ce_CRLDistPointsSyntax(bool implicit_tag, tvbuff_t* tvb, int offset,
                                       asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                 CRLDistPointsSyntax_sequence_of, hf_index, -1);
}

const ber_sequence_t PolicyInformation_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, kHfGeneralName, oid_item},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, kHfGeneralName,
     any_item},
    {0, 0, 0, 0, nullptr},
};

int policy_information(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                       proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, PolicyInformation_sequence,
                              hf_index, -1);
}

const ber_sequence_t CertificatePoliciesSyntax_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, kHfGeneralName, policy_information},
};

int dissect_x509ce_CertificatePoliciesSyntax(bool implicit_tag, tvbuff_t* tvb, int offset,
                                             asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                 CertificatePoliciesSyntax_sequence_of, hf_index, -1);
}

const ber_sequence_t PolicyMapping_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, kHfGeneralName, oid_item},
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, kHfGeneralName, oid_item},
    {0, 0, 0, 0, nullptr},
};

int policy_mapping(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                   proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, PolicyMapping_sequence,
                              hf_index, -1);
}

const ber_sequence_t PolicyMappingsSyntax_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, kHfGeneralName, policy_mapping},
};

int dissect_x509ce_PolicyMappingsSyntax(bool implicit_tag, tvbuff_t* tvb, int offset,
                                        asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                 PolicyMappingsSyntax_sequence_of, hf_index, -1);
}

}  // namespace

extern "C" {

const uint8_t ceIDTree[2] = {0x55, 0x1d};  // 2.5.29
const uint8_t nsIDTree[8] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xf8, 0x42, 0x01};  // 2.16.840.1.113730.1

const oid_diss_t ceDissTable[] = {
    {9, "id-ce-subjectDirectoryAttributes", any_item},
    {14, "id-ce-subjectKeyIdentifier", nullptr},
    {15, "X509v3 Key Usage", nullptr},
    {16, "id-ce-privateKeyUsagePeriod", nullptr},
    {17, "id-ce-subjectAltName", dissect_x509ce_GeneralNames},
    {18, "id-ce-issuerAltName", dissect_x509ce_GeneralNames},
    {19, "X509v3 Basic Constraints", dissect_x509ce_BasicConstraintsSyntax},
    {20, "id-ce-cRLNumber", integer_item},
    {21, "id-ce-reasonCode", enumerated_item},
    {23, "id-ce-instructionCode", oid_item},
    {27, "id-ce-deltaCRLIndicator", integer_item},
    {28, "id-ce-issuingDistributionPoint", any_item},
    {29, "id-ce-certificateIssuer", dissect_x509ce_GeneralNames},
    {30, "id-ce-nameConstraints", any_item},
    {31, "id-ce-cRLDistributionPoints", dissect_x509ce_CRLDistPointsSyntax},
    {32, "id-ce-certificatePolicies", dissect_x509ce_CertificatePoliciesSyntax},
    {33, "id-ce-policyMappings", dissect_x509ce_PolicyMappingsSyntax},
    {35, "id-ce-authorityKeyIdentifier", nullptr},
    {36, "id-ce-policyConstraints", any_item},
    {37, "X509v3 Extended Key Usage", nullptr},
    {40, "id-ce-cRLStreamIdentifier", any_item},
    {44, "id-ce-cRLScope", any_item},
    {45, "id-ce-statusReferrals", any_item},
    {46, "id-ce-freshestCRL", dissect_x509ce_CRLDistPointsSyntax},
    {47, "id-ce-orderedList", any_item},
    {53, "id-ce-deltaInfo", any_item},
    {54, "id-ce-inhibitAnyPolicy", integer_item},
};
const int ceDissTableSize = sizeof(ceDissTable) / sizeof(ceDissTable[0]);

const oid_diss_t nsDissTable[] = {
    {1, "Netscape Cert Type", dissect_ns_cert_type},
};
const int nsDissTableSize = sizeof(nsDissTable) / sizeof(nsDissTable[0]);

// Decodes an extension's value (the OCTET STRING contents) by its OID. Key
// usage and extended key usage are collected directly; unknown OIDs are
// kept undecoded.
int dissect_x509ce_ExtensionValue(const BUF_PTR_T* oid, tvbuff_t* value, asn1_ctx_t* actx,
                                  proto_tree* tree) {
  const oid_diss_t* row =
      oid_match_table(ceIDTree, 2, ceDissTable, ceDissTableSize, oid->ptr, oid->len);
  if (row != nullptr) {
    if (row->arc == 15) return dissect_x509ce_KeyUsage(false, value, 0, actx, tree, 0);
    if (row->arc == 37) return dissect_x509ce_KeyPurposeIDs(false, value, 0, actx, tree, 0);
    return dissect_oid(ceIDTree, 2, ceDissTable, ceDissTableSize, oid->ptr, oid->len, true, value,
                       0, actx, tree);
  }
  const int r = dissect_oid(nsIDTree, sizeof(nsIDTree), nsDissTable, nsDissTableSize, oid->ptr,
                            oid->len, true, value, 0, actx, tree);
  return r == -2 ? 0 : r;
}

}  // extern "C"

// Runs the decoder registered for an OID (content bytes) on the value at
// offset; a value whose OID has no decoder is walked as unknown BER.
extern "C" int call_ber_oid_callback(const uint8_t* oid, int oid_len, tvbuff_t* tvb, int offset,
                                     asn1_ctx_t* actx, proto_tree* tree) {
  int r = dissect_oid(ceIDTree, sizeof(ceIDTree), ceDissTable, ceDissTableSize, oid, oid_len, true,
                      tvb, offset, actx, tree);
  if (r == -2)
    r = dissect_oid(nsIDTree, sizeof(nsIDTree), nsDissTable, nsDissTableSize, oid, oid_len, true,
                    tvb, offset, actx, tree);
  if (r == -2) r = dissect_unknown_ber(actx, tvb, offset, tree);
  return r;
}
