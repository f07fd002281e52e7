// CertificateExtensions types and the OID tables that select an extension's
// decoder. Key usage, extended key usage, basic constraints and the Netscape
// certificate type are collected; the other extensions are decoded only to
// check that their values are well formed. The module's tags are implicit,
// except on CHOICE and ANY types, whose tags are always explicit.
#include <cstring>

#include "x509.h"

namespace {

// Expanded inside the anonymous namespace, so every name it declares has internal linkage and
// stays private to this file.
X509_PRIMITIVE_DECODERS(x509ce)

X509_DECODER(dissect_x509ce_Name) {
  // These five wrappers give types from other modules an x509ce name so the tables below can refer
  // to them. Each forwards the implicit flag, view, offset, context, tree and field unchanged and
  // returns the callee's end offset or failure.
  return dissect_x509if_Name(implicit_tag, tvb, offset, actx, tree, hf_index);
}
X509_DECODER(dissect_x509ce_RelativeDistinguishedName) {
  return dissect_x509if_RelativeDistinguishedName(implicit_tag, tvb, offset, actx, tree, hf_index);
}
X509_DECODER(dissect_x509ce_DirectoryString) {
  return dissect_x509sat_DirectoryString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
X509_DECODER(dissect_x509ce_Attribute) {
  return dissect_x509if_Attribute(implicit_tag, tvb, offset, actx, tree, hf_index);
}
X509_DECODER(dissect_x509ce_CertificateSerialNumber) {
  return dissect_x509af_CertificateSerialNumber(implicit_tag, tvb, offset, actx, tree, hf_index);
}

// ---- GeneralName -----------------------------------------------------------

// OTHER-NAME: the type's OID and its value under an explicit [0].
const ber_sequence_t dissect_x509ce_OtherName_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_type_id,
     dissect_x509ce_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 0, 0, HF_x509ce_value, dissect_x509ce_ANY},
    X509_SEQ_END,
};
// Builds the OtherName decoder from the table above. It stays local, yet serves both the otherName
// alternative of GeneralName and the otherReferral alternative of StatusReferral.
X509_SEQUENCE(X509_LOCAL, dissect_x509ce_OtherName)

const ber_choice_t dissect_x509ce_GeneralName_choice[] = {
    {0, BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, HF_x509ce_otherName, dissect_x509ce_OtherName},
    {1, BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, HF_x509ce_rfc822Name, dissect_x509ce_IA5String},
    {2, BER_CLASS_CON, 2, BER_FLAGS_IMPLTAG, HF_x509ce_dNSName, dissect_x509ce_IA5String},
    {3, BER_CLASS_CON, 3, BER_FLAGS_IMPLTAG, HF_x509ce_x400Address, dissect_x509ce_ANY},
    {4, BER_CLASS_CON, 4, 0, HF_x509ce_directoryName, dissect_x509ce_Name},
    {5, BER_CLASS_CON, 5, BER_FLAGS_IMPLTAG, HF_x509ce_ediPartyName, dissect_x509ce_EDIPartyName},
    {6, BER_CLASS_CON, 6, BER_FLAGS_IMPLTAG, HF_x509ce_uniformResourceIdentifier,
     dissect_x509ce_IA5String},
    {7, BER_CLASS_CON, 7, BER_FLAGS_IMPLTAG, HF_x509ce_iPAddress, dissect_x509ce_OCTET_STRING},
    {8, BER_CLASS_CON, 8, BER_FLAGS_IMPLTAG, HF_x509ce_registeredID,
     dissect_x509ce_OBJECT_IDENTIFIER},
    X509_CHOICE_END,
};

// Both EDIPartyName fields are explicit because DirectoryString is a CHOICE. nameAssigner [0] may
// be absent, but partyName [1] must be present.
const ber_sequence_t dissect_x509ce_EDIPartyName_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_nameAssigner, dissect_x509ce_DirectoryString},
    {BER_CLASS_CON, 1, 0, HF_x509ce_partyName, dissect_x509ce_DirectoryString},
    X509_SEQ_END,
};

}  // namespace

// GeneralName selects its alternative by context tag [0] to [8]. Every alternative except
// directoryName strips that tag implicitly; directoryName keeps [4] explicit because Name is a
// CHOICE whose own tag must follow inside [4]. GeneralNames accepts items of context class with
// any tag number (-1), since every GeneralName alternative carries a context tag.
X509_CHOICE(X509_EXPORT, dissect_x509ce_GeneralName)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_EDIPartyName)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_GeneralNames, BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG,
                 HF_x509ce_GeneralNames_item, dissect_x509ce_GeneralName)

// ---- key identifiers, key usage, private-key usage period -------------------

extern "C" X509_DECODER(dissect_x509ce_KeyIdentifier) {
  // Decodes the OCTET STRING under the caller's field. Passing nullptr means the key bytes are not
  // handed back, so nothing of the key identifier is collected.
  return dissect_ber_octet_string(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

// The subject key identifier has the same encoding as KeyIdentifier, so this forwards every
// argument unchanged.
extern "C" X509_DECODER(dissect_x509ce_SubjectKeyIdentifier) {
  return dissect_x509ce_KeyIdentifier(implicit_tag, tvb, offset, actx, tree, hf_index);
}

namespace {
// All three fields are optional, so an empty SEQUENCE is accepted. authorityCertIssuer can take an
// implicit [1] because GeneralNames is a SEQUENCE OF, not a CHOICE.
const ber_sequence_t dissect_x509ce_AuthorityKeyIdentifier_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_keyIdentifier,
     dissect_x509ce_KeyIdentifier},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_authorityCertIssuer,
     dissect_x509ce_GeneralNames},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG,
     HF_x509ce_authorityCertSerialNumber, dissect_x509ce_CertificateSerialNumber},
    X509_SEQ_END,
};
// Both bounds are optional GeneralizedTime values tagged implicitly with [0] and [1]; either or
// both may be missing.
const ber_sequence_t dissect_x509ce_PrivateKeyUsagePeriod_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_notBefore,
     dissect_x509ce_GeneralizedTime},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_notAfter,
     dissect_x509ce_GeneralizedTime},
    X509_SEQ_END,
};
}  // namespace
// Defined outside the anonymous namespace so other modules can link to these decoders, while their
// tables stay private to this file.
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_AuthorityKeyIdentifier)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_PrivateKeyUsagePeriod)

// ---- Basic constraints, key usage, extended key usage ------------------

namespace {
// Holds the basic-constraints values while one decode runs. BasicConstraintsSyntax resets it,
// bc_ca and bc_pathlen fill it from inside dissect_ber_sequence, and the result is copied out
// afterwards. Because it is one shared object, two basic-constraints decodes must not overlap.
X509V3_BASICCONSTRAINTS s_bc;

// Stores cA only when the BOOLEAN decodes: true becomes 1 and false 0. On failure the value from
// the reset is left untouched and the negative end is returned to the sequence walker.
int bc_ca(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
          int hf_index) {
  bool v = false;
  const int end = dissect_ber_boolean(implicit_tag, actx, tree, tvb, offset, hf_index, &v);
  if (end >= 0) s_bc.ca = v ? 1 : 0;
  return end;
}

// Clamps the path length into int32_t. A negative value or one above 0x7fffffff becomes
// 0x7fffffff, so 5 stays 5 while -1 and 3000000000 each become 0x7fffffff. The field is written
// only on a successful decode.
int bc_pathlen(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
               int hf_index) {
  int64_t v = 0;
  const int end = dissect_ber_integer64(implicit_tag, actx, tree, tvb, offset, hf_index, &v);
  if (end >= 0) s_bc.pathlen = (v < 0 || v > 0x7fffffff) ? 0x7fffffff : static_cast<int32_t>(v);
  return end;
}

// Both members carry universal tags and are optional, so an empty SEQUENCE decodes and leaves s_bc
// as reset. Their BOOLEAN and INTEGER tags differ, so each element is matched by tag.
const ber_sequence_t BasicConstraintsSyntax_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509ce_cA, bc_ca},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_pathLenConstraint, bc_pathlen},
    X509_SEQ_END,
};
}  // namespace

// The field number is ignored: output always goes under the PDU field, and values are collected
// only after the whole SEQUENCE has decoded.
extern "C" int dissect_x509ce_BasicConstraintsSyntax(bool implicit_tag, tvbuff_t* tvb, int offset,
                                                     asn1_ctx_t* actx, proto_tree* tree, int) {
  // The reset comes first so values from an earlier or failed decode never leak into this one. An
  // absent cA or pathLenConstraint keeps the value set here.
  s_bc = X509V3_BASICCONSTRAINTS{0, -1};
  // With an explicit tag the identifier is peeked first. An unreadable identifier, or anything
  // other than a constructed universal SEQUENCE, fails with -1 before the sequence walker runs.
  // With an implicit tag no such check is made.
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
  // The shared state is copied to a local before collecting, and ber_collect receives its address
  // and size. A collect failure turns the whole decode into -1 even though the bytes were
  // consumed.
  const X509V3_BASICCONSTRAINTS bc = s_bc;
  if (ber_collect(actx, &bc, sizeof(bc), HF_x509ce_BasicConstraintsSyntax_PDU) < 0) return -1;
  return end;
}

namespace {
// decipherOnly is bit 8, so a key usage that sets it spans two bytes of bit string. The {0,
// nullptr} row ends the table.
const asn_namedbit KeyUsage_bits[] = {
    {0, "digitalSignature"}, {1, "nonRepudiation"}, {2, "keyEncipherment"},
    {3, "dataEncipherment"}, {4, "keyAgreement"},   {5, "keyCertSign"},
    {6, "cRLSign"},          {7, "encipherOnly"},   {8, "decipherOnly"},
    {0, nullptr},
};
}  // namespace

// Like BasicConstraintsSyntax, this ignores the field number. ku starts from the aggregate {1, 0},
// and only its bits member is written by the bit-string decode. It is collected under the KeyUsage
// PDU field only when decoding succeeded.
extern "C" int dissect_x509ce_KeyUsage(bool implicit_tag, tvbuff_t* tvb, int offset,
                                       asn1_ctx_t* actx, proto_tree* tree, int) {
  X509V3_KEYUSAGE ku{1, 0};
  const int end = dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, KeyUsage_bits,
                                        -1, -1, nullptr, &ku.bits);
  if (end < 0) return -1;
  if (ber_collect(actx, &ku, sizeof(ku), HF_x509ce_KeyUsage_PDU) < 0) return -1;
  return end;
}

namespace {
// Accumulates purposes across KeyPurposeId calls. KeyPurposeIDs clears it before the walk and
// copies it out afterwards, so those steps must run in that order and must not overlap another
// extended key usage decode.
X509V3_EXTKEYUSAGE s_eku;
}  // namespace

// One purpose, kept for the extended key usage being decoded.
extern "C" int dissect_x509ce_KeyPurposeId(bool implicit_tag, tvbuff_t* tvb, int offset,
                                           asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  // The OID bytes land in the local view oid. A view over all of it, from 0 to its length, is
  // stored in the next free slot.
  tvbuff_t oid;
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, &oid);
  if (end < 0) return -1;
  if (s_eku.count < X509_EKU_MAX) s_eku.purpose[s_eku.count] = ber_view(&oid, 0, oid.length);
  // count grows for every purpose even when the array is full. A list one longer than X509_EKU_MAX
  // therefore stores the first X509_EKU_MAX purposes and reports a count one above that, so
  // readers must also bound their loop by X509_EKU_MAX. Duplicate purposes are stored twice.
  ++s_eku.count;
  return end;
}

namespace {
// One row describes every element: a universal OID handled by KeyPurposeId, which records it into
// s_eku.
const ber_sequence_t KeyPurposeIDs_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_KeyPurposeId,
     dissect_x509ce_KeyPurposeId},
};
}  // namespace

// The field number is ignored. The memset must precede the walk because KeyPurposeId only appends.
// An empty list collects a zero count, and nothing is collected on failure.
extern "C" int dissect_x509ce_KeyPurposeIDs(bool implicit_tag, tvbuff_t* tvb, int offset,
                                            asn1_ctx_t* actx, proto_tree* tree, int) {
  std::memset(&s_eku, 0, sizeof(s_eku));
  const int end = dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                          KeyPurposeIDs_sequence_of, HF_x509ce_KeyPurposeIDs_PDU, -1);
  if (end < 0) return -1;
  const X509V3_EXTKEYUSAGE eku = s_eku;
  if (ber_collect(actx, &eku, sizeof(eku), HF_x509ce_KeyPurposeIDs_PDU) < 0) return -1;
  return end;
}

namespace {
// Eight named bits for the certificate type bit string, ended by the {0, nullptr} row.
const asn_namedbit NsCertType_bits[] = {
    {0, "SSL Client"}, {1, "SSL Server"}, {2, "S/MIME"},  {3, "Object Signing"},
    {4, "Reserved"},   {5, "SSL CA"},     {6, "S/MIME CA"}, {7, "Object Signing CA"},
    {0, nullptr},
};

// Local decoder reached through the Netscape table row with arc 1. It mirrors KeyUsage: it starts
// from {1, 0}, fills the bits and collects under HF_ns_cert_type only on success.
int dissect_ns_cert_type(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                         proto_tree* tree, int) {
  X509V3_NS_CERTTYPE ns{1, 0};
  const int end = dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, NsCertType_bits,
                                        -1, -1, nullptr, &ns.bits);
  if (end < 0) return -1;
  if (ber_collect(actx, &ns, sizeof(ns), HF_ns_cert_type) < 0) return -1;
  return end;
}
}  // namespace

// ---- certificate policies and policy mappings -------------------------------

extern "C" X509_DECODER(dissect_x509ce_CertPolicyId) {
  // Policy OIDs are decoded under the caller's field but not returned, since the out argument is
  // nullptr.
  return dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

namespace {
// The qualifier row accepts any class and any tag (-1), so whatever element follows the qualifier
// id is taken as its value. The qualifier may also be absent.
const ber_sequence_t dissect_x509ce_PolicyQualifierInfo_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_policyQualifierId,
     dissect_x509ce_OBJECT_IDENTIFIER},
    {BER_CLASS_ANY, -1, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509ce_qualifier,
     dissect_x509ce_ANY},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_PolicyQualifierInfo)

namespace {
// policyQualifiers is an optional universal SEQUENCE OF that follows the required policy OID in
// PolicyInformation.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509ce_SEQUENCE_OF_PolicyQualifierInfo, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_policyQualifiers_item,
                 dissect_x509ce_PolicyQualifierInfo)
const ber_sequence_t dissect_x509ce_PolicyInformation_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_policyIdentifier,
     dissect_x509ce_CertPolicyId},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_policyQualifiers, dissect_x509ce_SEQUENCE_OF_PolicyQualifierInfo},
    X509_SEQ_END,
};
// Both members are universal OIDs and both are required, so only their position tells the
// issuer-domain policy from the subject-domain policy.
const ber_sequence_t dissect_x509ce_T_PolicyMappingsSyntax_item_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_issuerDomainPolicy,
     dissect_x509ce_CertPolicyId},
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509ce_subjectDomainPolicy,
     dissect_x509ce_CertPolicyId},
    X509_SEQ_END,
};
X509_SEQUENCE(X509_LOCAL, dissect_x509ce_T_PolicyMappingsSyntax_item)
}  // namespace
// Each of these lists is a SEQUENCE OF universal SEQUENCE items. AttributesSyntax takes its items
// through the Attribute wrapper above.
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_PolicyInformation)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_CertificatePoliciesSyntax, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_CertificatePoliciesSyntax_item,
                 dissect_x509ce_PolicyInformation)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_PolicyMappingsSyntax, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_PolicyMappingsSyntax_item,
                 dissect_x509ce_T_PolicyMappingsSyntax_item)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_AttributesSyntax, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_AttributesSyntax_item,
                 dissect_x509ce_Attribute)

// ---- name and policy constraints ------------------------------------------------

extern "C" X509_DECODER(dissect_x509ce_BaseDistance) {
  // Distances and skip counts are INTEGERs shown under the caller's field; nullptr means no value
  // is returned to the caller.
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

extern "C" X509_DECODER(dissect_x509ce_SkipCerts) {
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

namespace {
// base matches any context tag because every GeneralName alternative is context tagged. Since
// minimum and maximum are also context class, position decides, and the first element is always
// taken as base.
const ber_sequence_t dissect_x509ce_GeneralSubtree_sequence[] = {
    {BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG, HF_x509ce_base, dissect_x509ce_GeneralName},
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_minimum,
     dissect_x509ce_BaseDistance},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_maximum,
     dissect_x509ce_BaseDistance},
    X509_SEQ_END,
};
// Both subtree lists are optional and implicitly tagged, which works because GeneralSubtrees is a
// SEQUENCE OF.
const ber_sequence_t dissect_x509ce_NameConstraintsSyntax_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_permittedSubtrees,
     dissect_x509ce_GeneralSubtrees},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_excludedSubtrees,
     dissect_x509ce_GeneralSubtrees},
    X509_SEQ_END,
};
// Both skip counts are optional INTEGERs under implicit [0] and [1].
const ber_sequence_t dissect_x509ce_PolicyConstraintsSyntax_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_requireExplicitPolicy,
     dissect_x509ce_SkipCerts},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_inhibitPolicyMapping,
     dissect_x509ce_SkipCerts},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_GeneralSubtree)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_GeneralSubtrees, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
                 BER_FLAGS_NOOWNTAG, HF_x509ce_GeneralSubtrees_item, dissect_x509ce_GeneralSubtree)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_NameConstraintsSyntax)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_PolicyConstraintsSyntax)

// ---- CRL numbers, reasons and instructions ----------------------------------

extern "C" X509_DECODER(dissect_x509ce_CRLNumber) {
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}
// The delta CRL indicator shares CRLNumber's INTEGER encoding, so this only forwards.
extern "C" X509_DECODER(dissect_x509ce_BaseCRLNumber) {
  return dissect_x509ce_CRLNumber(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509ce_CRLStreamIdentifier) {
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}
// Reason codes and ordered lists are ENUMERATED values decoded for display; their numbers are not
// returned.
extern "C" X509_DECODER(dissect_x509ce_CRLReason) {
  return dissect_ber_enumerated(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}
extern "C" X509_DECODER(dissect_x509ce_OrderedListSyntax) {
  return dissect_ber_enumerated(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}
extern "C" X509_DECODER(dissect_x509ce_HoldInstruction) {
  return dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}
// InvalidityDate is read as a restricted string with the universal GeneralizedTime tag, and the
// text is not returned.
extern "C" X509_DECODER(dissect_x509ce_InvalidityDate) {
  return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_GeneralizedTime, actx, tree, tvb,
                                       offset, hf_index, nullptr);
}
// Compared with KeyUsage, this passes no named-bit table, puts the caller's field where KeyUsage
// passes -1, and gives no output for the bits.
extern "C" X509_DECODER(dissect_x509ce_ReasonFlags) {
  return dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, nullptr, hf_index, -1,
                               nullptr, nullptr);
}
extern "C" X509_DECODER(dissect_x509ce_OnlyCertificateTypes) {
  return dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, nullptr, hf_index, -1,
                               nullptr, nullptr);
}

// ---- distribution points ---------------------------------------------------

namespace {
// Both alternatives are implicit: fullName over GeneralNames at [0], and nameRelativeToCRLIssuer
// over RelativeDistinguishedName at [1].
const ber_choice_t dissect_x509ce_DistributionPointName_choice[] = {
    {0, BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, HF_x509ce_fullName, dissect_x509ce_GeneralNames},
    {1, BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, HF_x509ce_nameRelativeToCRLIssuer,
     dissect_x509ce_RelativeDistinguishedName},
    X509_CHOICE_END,
};
// Every field is optional, so an empty DistributionPoint decodes. distributionPoint keeps [0]
// explicit because DistributionPointName is a CHOICE.
const ber_sequence_t dissect_x509ce_DistributionPoint_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_distributionPoint,
     dissect_x509ce_DistributionPointName},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_reasons,
     dissect_x509ce_ReasonFlags},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_cRLIssuer,
     dissect_x509ce_GeneralNames},
    X509_SEQ_END,
};
// The booleans sit at [1], [2], [4] and [5] with the reason flags at [3]. All six fields are
// optional.
const ber_sequence_t dissect_x509ce_IssuingDistPointSyntax_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_distributionPoint,
     dissect_x509ce_DistributionPointName},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG,
     HF_x509ce_onlyContainsUserPublicKeyCerts, dissect_x509ce_BOOLEAN},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_onlyContainsCACerts,
     dissect_x509ce_BOOLEAN},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_onlySomeReasons,
     dissect_x509ce_ReasonFlags},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_indirectCRL,
     dissect_x509ce_BOOLEAN},
    {BER_CLASS_CON, 5, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG,
     HF_x509ce_onlyContainsAttributeCerts, dissect_x509ce_BOOLEAN},
    X509_SEQ_END,
};
}  // namespace
// The CRL distribution points list is reused for the freshest CRL extension in the table below.
X509_CHOICE(X509_EXPORT, dissect_x509ce_DistributionPointName)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_DistributionPoint)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_CRLDistPointsSyntax, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_CRLDistPointsSyntax_item,
                 dissect_x509ce_DistributionPoint)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_IssuingDistPointSyntax)

// ---- CRL scope, status referrals, deltas ------------------------------------

namespace {
// All three members are optional. Starting and ending numbers use implicit [0] and [1], and the
// untagged INTEGER modulus is told apart by its universal class.
const ber_sequence_t dissect_x509ce_NumberRange_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_startingNumber,
     dissect_x509ce_INTEGER},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_endingNumber,
     dissect_x509ce_INTEGER},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_modulus, dissect_x509ce_INTEGER},
    X509_SEQ_END,
};
// Only the stream identifier may be missing; cRLNumber [1] and baseThisUpdate [2] are required.
const ber_sequence_t dissect_x509ce_BaseRevocationInfo_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_cRLStreamIdentifier,
     dissect_x509ce_CRLStreamIdentifier},
    {BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, HF_x509ce_cRLNumber, dissect_x509ce_CRLNumber},
    {BER_CLASS_CON, 2, BER_FLAGS_IMPLTAG, HF_x509ce_baseThisUpdate, dissect_x509ce_GeneralizedTime},
    X509_SEQ_END,
};
// authority and distributionPoint stay explicit because both are CHOICEs. Tags [3] and [8] have no
// row, so they match no member.
const ber_sequence_t dissect_x509ce_PerAuthorityScope_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_authority, dissect_x509ce_GeneralName},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509ce_distributionPoint,
     dissect_x509ce_DistributionPointName},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_onlyContains,
     dissect_x509ce_OnlyCertificateTypes},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_onlySomeReasons,
     dissect_x509ce_ReasonFlags},
    {BER_CLASS_CON, 5, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_serialNumberRange,
     dissect_x509ce_NumberRange},
    {BER_CLASS_CON, 6, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_subjectKeyIdRange,
     dissect_x509ce_NumberRange},
    {BER_CLASS_CON, 7, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_nameSubtrees,
     dissect_x509ce_GeneralNames},
    {BER_CLASS_CON, 9, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_baseRevocationInfo,
     dissect_x509ce_BaseRevocationInfo},
    X509_SEQ_END,
};
// deltaLocation takes any context tag, so it must come first. lastDelta is an optional untagged
// GeneralizedTime.
const ber_sequence_t dissect_x509ce_DeltaRefInfo_sequence[] = {
    {BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG, HF_x509ce_deltaLocation, dissect_x509ce_GeneralName},
    {BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_lastDelta, dissect_x509ce_GeneralizedTime},
    X509_SEQ_END,
};
// cRLScope is the only required member and the only untagged one, placed between the [2] and [3]
// fields. issuer and location stay explicit because GeneralName is a CHOICE.
const ber_sequence_t dissect_x509ce_CRLReferral_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_issuer, dissect_x509ce_GeneralName},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509ce_location, dissect_x509ce_GeneralName},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_deltaRefInfo,
     dissect_x509ce_DeltaRefInfo},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_cRLScope,
     dissect_x509ce_CRLScopeSyntax},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_lastUpdate,
     dissect_x509ce_GeneralizedTime},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_lastChangedCRL,
     dissect_x509ce_GeneralizedTime},
    X509_SEQ_END,
};
// OTHER-REFERRAL, an INSTANCE OF: the referral type's OID and its value.
const ber_choice_t dissect_x509ce_StatusReferral_choice[] = {
    {0, BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, HF_x509ce_cRLReferral, dissect_x509ce_CRLReferral},
    {1, BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, HF_x509ce_otherReferral, dissect_x509ce_OtherName},
    X509_CHOICE_END,
};
// Same shape as DeltaRefInfo, with nextDelta as the optional time.
const ber_sequence_t dissect_x509ce_DeltaInformation_sequence[] = {
    {BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG, HF_x509ce_deltaLocation, dissect_x509ce_GeneralName},
    {BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_nextDelta, dissect_x509ce_GeneralizedTime},
    X509_SEQ_END,
};
}  // namespace
// StatusReferrals matches items of context class with any tag, which covers the [0] and [1]
// alternatives of StatusReferral.
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_NumberRange)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_BaseRevocationInfo)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_PerAuthorityScope)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_CRLScopeSyntax, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
                 BER_FLAGS_NOOWNTAG, HF_x509ce_CRLScopeSyntax_item, dissect_x509ce_PerAuthorityScope)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_DeltaRefInfo)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_CRLReferral)
X509_CHOICE(X509_EXPORT, dissect_x509ce_StatusReferral)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_StatusReferrals, BER_CLASS_CON, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509ce_StatusReferrals_item, dissect_x509ce_StatusReferral)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_DeltaInformation)

// ---- certificates to be revoked and revoked groups ---------------------------

namespace {
// reasonCode is a required ENUMERATED; holdInstructionCode is an optional OID after it.
const ber_sequence_t dissect_x509ce_ReasonInfo_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_ENUMERATED, BER_FLAGS_NOOWNTAG, HF_x509ce_reasonCode,
     dissect_x509ce_CRLReason},
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509ce_holdInstructionCode, dissect_x509ce_HoldInstruction},
    X509_SEQ_END,
};
// Unlike NumberRange, both bounds are required here and there is no modulus.
const ber_sequence_t dissect_x509ce_CertificateGroupNumberRange_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, HF_x509ce_startingNumber, dissect_x509ce_INTEGER},
    {BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, HF_x509ce_endingNumber, dissect_x509ce_INTEGER},
    X509_SEQ_END,
};
// serialNumbers and serialNumberRange are implicit over a SEQUENCE OF and a SEQUENCE. nameSubtree
// keeps [2] explicit because GeneralName is a CHOICE.
const ber_choice_t dissect_x509ce_CertificateGroup_choice[] = {
    {0, BER_CLASS_CON, 0, BER_FLAGS_IMPLTAG, HF_x509ce_serialNumbers,
     dissect_x509ce_CertificateSerialNumbers},
    {1, BER_CLASS_CON, 1, BER_FLAGS_IMPLTAG, HF_x509ce_serialNumberRange,
     dissect_x509ce_CertificateGroupNumberRange},
    {2, BER_CLASS_CON, 2, 0, HF_x509ce_nameSubtree, dissect_x509ce_GeneralName},
    X509_CHOICE_END,
};
// certificateIssuer [0] and reasonInfo [1] share tag numbers with CertificateGroup's alternatives.
// The required untagged revocationTime between them lets position decide, so context-tagged
// elements after it go to certificateGroup.
const ber_sequence_t dissect_x509ce_ToBeRevokedGroup_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_certificateIssuer, dissect_x509ce_GeneralName},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_reasonInfo,
     dissect_x509ce_ReasonInfo},
    {BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_NOOWNTAG, HF_x509ce_revocationTime,
     dissect_x509ce_GeneralizedTime},
    {BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG, HF_x509ce_certificateGroup,
     dissect_x509ce_CertificateGroup},
    X509_SEQ_END,
};
// The two alternatives differ by class: an untagged universal SEQUENCE is a NumberRange, and any
// context-tagged element is a GeneralName.
const ber_choice_t dissect_x509ce_RevokedCertificateGroup_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_serialNumberRange,
     dissect_x509ce_NumberRange},
    {1, BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG, HF_x509ce_nameSubtree, dissect_x509ce_GeneralName},
    X509_CHOICE_END,
};
X509_CHOICE(X509_LOCAL, dissect_x509ce_RevokedCertificateGroup)
const ber_sequence_t dissect_x509ce_RevokedGroup_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509ce_certificateIssuer, dissect_x509ce_GeneralName},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_reasonInfo,
     dissect_x509ce_ReasonInfo},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509ce_invalidityDate,
     dissect_x509ce_GeneralizedTime},
    {BER_CLASS_CON, 3, 0, HF_x509ce_revokedcertificateGroup,
     dissect_x509ce_RevokedCertificateGroup},
    X509_SEQ_END,
};
// Both this choice and RevokedGroup are local; only the RevokedGroupsSyntax list built from them
// is exported. revokedcertificateGroup keeps [3] explicit because it is a CHOICE.
X509_SEQUENCE(X509_LOCAL, dissect_x509ce_RevokedGroup)
}  // namespace
// CertificateSerialNumbers lists untagged universal INTEGERs through the wrapper over the x509af
// serial number decoder.
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_ReasonInfo)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_CertificateGroupNumberRange)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_CertificateSerialNumbers, BER_CLASS_UNI,
                 BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509ce_serialNumbers_item,
                 dissect_x509ce_CertificateSerialNumber)
X509_CHOICE(X509_EXPORT, dissect_x509ce_CertificateGroup)
X509_SEQUENCE(X509_EXPORT, dissect_x509ce_ToBeRevokedGroup)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_ToBeRevokedSyntax, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_ToBeRevokedSyntax_item,
                 dissect_x509ce_ToBeRevokedGroup)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509ce_RevokedGroupsSyntax, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509ce_RevokedGroupsSyntax_item,
                 dissect_x509ce_RevokedGroup)

// ---- extension tables ------------------------------------------------------

extern "C" {

// Encoded OID prefixes that each table row extends by one arc. Each prefix is handed, with its row
// table, to oid_match_table and dissect_oid.
const uint8_t ceIDTree[2] = {0x55, 0x1d};  // 2.5.29
const uint8_t nsIDTree[8] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xf8, 0x42, 0x01};  // 2.16.840.1.113730.1

// Rows are keyed by the arc that follows ceIDTree. Arcs 15 and 37 carry no decoder because
// dissect_x509ce_ExtensionValue tests for them before calling a row, so their results are
// collected.
const oid_diss_t ceDissTable[] = {
    {9, "id-ce-subjectDirectoryAttributes", dissect_x509ce_AttributesSyntax},
    {14, "id-ce-subjectKeyIdentifier", nullptr},
    {15, "X509v3 Key Usage", nullptr},
    {16, "id-ce-privateKeyUsagePeriod", nullptr},
    {17, "id-ce-subjectAltName", dissect_x509ce_GeneralNames},
    {18, "id-ce-issuerAltName", dissect_x509ce_GeneralNames},
    {19, "X509v3 Basic Constraints", dissect_x509ce_BasicConstraintsSyntax},
    {20, "id-ce-cRLNumber", dissect_x509ce_CRLNumber},
    {21, "id-ce-reasonCode", dissect_x509ce_CRLReason},
    {23, "id-ce-instructionCode", dissect_x509ce_HoldInstruction},
    {27, "id-ce-deltaCRLIndicator", dissect_x509ce_BaseCRLNumber},
    {28, "id-ce-issuingDistributionPoint", dissect_x509ce_IssuingDistPointSyntax},
    {29, "id-ce-certificateIssuer", dissect_x509ce_GeneralNames},
    {30, "id-ce-nameConstraints", dissect_x509ce_NameConstraintsSyntax},
    {31, "id-ce-cRLDistributionPoints", dissect_x509ce_CRLDistPointsSyntax},
    {32, "id-ce-certificatePolicies", dissect_x509ce_CertificatePoliciesSyntax},
    {33, "id-ce-policyMappings", dissect_x509ce_PolicyMappingsSyntax},
    {35, "id-ce-authorityKeyIdentifier", nullptr},
    {36, "id-ce-policyConstraints", dissect_x509ce_PolicyConstraintsSyntax},
    {37, "X509v3 Extended Key Usage", nullptr},
    {40, "id-ce-cRLStreamIdentifier", dissect_x509ce_CRLStreamIdentifier},
    {44, "id-ce-cRLScope", dissect_x509ce_CRLScopeSyntax},
    {45, "id-ce-statusReferrals", dissect_x509ce_StatusReferrals},
    {46, "id-ce-freshestCRL", dissect_x509ce_CRLDistPointsSyntax},
    {47, "id-ce-orderedList", dissect_x509ce_OrderedListSyntax},
    {53, "id-ce-deltaInfo", dissect_x509ce_DeltaInformation},
    {54, "id-ce-inhibitAnyPolicy", dissect_x509ce_SkipCerts},
};
// Counting with sizeof keeps the size right when rows are added or removed.
const int ceDissTableSize = sizeof(ceDissTable) / sizeof(ceDissTable[0]);

const oid_diss_t nsDissTable[] = {
    {1, "Netscape Cert Type", dissect_ns_cert_type},
};
// Computed the same way as ceDissTableSize; it stays 1 while the table has its single row.
const int nsDissTableSize = sizeof(nsDissTable) / sizeof(nsDissTable[0]);

// Decodes an extension's value (the OCTET STRING contents) by its OID. Key
// usage and extended key usage are collected directly; unknown OIDs are
// kept undecoded.
int dissect_x509ce_ExtensionValue(const BUF_PTR_T* oid, tvbuff_t* value, asn1_ctx_t* actx,
                                  proto_tree* tree) {
  // Looks up the OID under the ceIDTree prefix; row is nullptr when no row matches.
  const oid_diss_t* row =
      oid_match_table(ceIDTree, 2, ceDissTable, ceDissTableSize, oid->ptr, oid->len);
  if (row != nullptr) {
    // Both collecting decoders run on the value from offset 0 with an explicit tag, so the bit
    // string or SEQUENCE identifier is read from the value's first byte. The field argument 0 is
    // ignored by both.
    if (row->arc == 15) return dissect_x509ce_KeyUsage(false, value, 0, actx, tree, 0);
    if (row->arc == 37) return dissect_x509ce_KeyPurposeIDs(false, value, 0, actx, tree, 0);
    // Every other matched row decodes the value from its start.
    return oid_call_row(row, value, 0, actx, tree);
  }
  // OIDs that matched no ceIDTree row are tried against the Netscape table. A -2 result, which the
  // chain below also treats as no match, becomes 0, so an unknown extension is accepted with
  // nothing consumed. A -1 still passes through.
  const int r = dissect_oid(nsIDTree, sizeof(nsIDTree), nsDissTable, nsDissTableSize, oid->ptr,
                            oid->len, true, value, 0, actx, tree);
  return r == -2 ? 0 : r;
}

}  // extern "C"

// Runs the decoder registered for an OID (content bytes) on the value at
// offset; a value whose OID has no decoder is walked as unknown BER.
extern "C" int call_ber_oid_callback(const uint8_t* oid, int oid_len, tvbuff_t* tvb, int offset,
                                     asn1_ctx_t* actx, proto_tree* tree) {
  // Tables are tried in order: certificate extensions, then Netscape, then a generic BER walk.
  // Only -2 moves on, so a matched decoder's failure (-1) is returned as is rather than walked
  // again as unknown.
  int r = dissect_oid(ceIDTree, sizeof(ceIDTree), ceDissTable, ceDissTableSize, oid, oid_len, true,
                      tvb, offset, actx, tree);
  if (r == -2)
    r = dissect_oid(nsIDTree, sizeof(nsIDTree), nsDissTable, nsDissTableSize, oid, oid_len, true,
                    tvb, offset, actx, tree);
  if (r == -2) r = dissect_unknown_ber(actx, tvb, offset, tree);
  return r;
}
