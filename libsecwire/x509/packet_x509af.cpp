// AuthenticationFramework types: Certificate, CertificateList, their signed
// parts, algorithm identifiers, times, public keys, extensions, and the
// PKCS#1 RSAPrivateKey and DigestInfo structures.
#include <cstdio>
#include <cstring>

#include "x509.h"

// Decodes an extension's value given its OID and a view of the OCTET STRING contents; a negative
// result fails the enclosing extension.
extern "C" int dissect_x509ce_ExtensionValue(const BUF_PTR_T* oid, tvbuff_t* value,
                                             asn1_ctx_t* actx, proto_tree* tree);

namespace {

// Filled by dissect_x509af_T_algorithmId and read back by dissect_x509af_AlgorithmIdentifier after
// its sequence ends. dissect_x509af_T_subjectPublicKey also reads it, because the subjectAlgorithm
// row runs just before the key bits.
X509_ALGID_T s_alg;   // the algorithm identifier being decoded
// Reset by dissect_x509af_T_time before each CHOICE. The branch that matches fills in the type and
// the text view, and the whole struct goes to the collector.
X509_TIME s_time;     // the Time being decoded
// One extension under construction. dissect_x509af_Extension clears it, the extnId, critical and
// extnValue rows fill it in, and it is collected once the sequence ends.
X509V3_EXT s_ext;     // the extension being decoded
// Counts collected extensions. dissect_x509af_Extensions saves it, zeroes it and restores it, so
// each Extensions value reports only its own items.
int s_ext_count = 0;  // extensions of the Extensions being decoded

// Expands to this module's decoders for the built-in types. They live in the anonymous namespace,
// so the field tables below can name them without clashing with other modules.
X509_PRIMITIVE_DECODERS(x509af)

int dissect_x509af_INTEGER_str(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                               proto_tree* tree, int hf_index) {
  // Reads an INTEGER of any length as a view of its content bytes, which the collector receives.
  // This suits RSA moduli and exponents, which do not fit 32 or 64 bits.
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

}  // namespace

// ---- small typed helpers -------------------------------------------------

extern "C" X509_DECODER(dissect_x509af_Version) {
  // The version is read as a 32-bit INTEGER and the value is not kept here; only the collector
  // sees it.
  return dissect_ber_integer(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

extern "C" X509_DECODER(dissect_x509af_CertificateSerialNumber) {
  // Serial numbers are taken as a byte view of any length, not as a fixed-width number.
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

namespace {

// ---- AlgorithmIdentifier -------------------------------------------------

int dissect_x509af_T_algorithmId(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                 proto_tree* tree, int hf_index) {
  // Start from an empty view, so a decode that fails to fill it shows a length of zero.
  tvbuff_t oid;
  tvb_init(&oid);
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, &oid);
  // An OID with no content bytes cannot name an algorithm, so it is refused like a decode error.
  if (end < 0 || oid.length <= 0) {
    std::printf("FAIL:%s", "dissect_x509af_T_algorithmId Fail!\n");
    return -1;
  }
  // The view points into the certificate buffer rather than a copy. It stays valid only while that
  // buffer lives.
  s_alg.oid = ber_view(&oid, 0, oid.length);
  // Maps the OID's content bytes to an algorithm id. dissect_x509af_T_subjectPublicKey later
  // compares that id with ALGID_rsaEncryption.
  s_alg.id = getAlgID(oid.real_data, oid.length);
  return end;
}

// The algorithm OID is required. The parameters row takes an item of any class and tag, or none,
// and walks it as ANY without interpreting it.
const ber_sequence_t AlgorithmIdentifier_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509af_algorithmId,
     dissect_x509af_T_algorithmId},
    {BER_CLASS_ANY, -1, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509af_parameters,
     dissect_x509af_ANY},
    {0, 0, 0, 0, nullptr},
};

}  // namespace

extern "C" int dissect_x509af_AlgorithmIdentifier(bool implicit_tag, tvbuff_t* tvb, int offset,
                                                  asn1_ctx_t* actx, proto_tree* tree,
                                                  int hf_index) {
  // Clearing s_alg first lets the null-pointer test below notice a sequence that ended without
  // ever running the algorithmId row.
  s_alg = X509_ALGID_T{BUF_PTR_T{}, ALGID_NONE};
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset,
                                       AlgorithmIdentifier_sequence, hf_index, -1);
  // A sequence that decoded but set no OID is a failure, so the collector never sees an empty
  // identifier.
  if (end < 0 || s_alg.oid.ptr == nullptr) return -1;
  // The whole identifier (OID view plus mapped id) goes to the collector under the caller's field
  // number.
  if (ber_collect(actx, &s_alg, sizeof(s_alg), hf_index) < 0) return -1;
  return end;
}

namespace {

// ---- Time and Validity ---------------------------------------------------

int dissect_x509af_T_utcTime(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                           proto_tree* tree, int hf_index) {
  tvbuff_t s;
  // The UTCTime text is kept undecoded as a view; dissect_x509af_T_time collects it.
  const int end = dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_UTCTime, actx, tree, tvb,
                                                offset, hf_index, &s);
  if (end < 0) return -1;
  // Only the branch that matched writes s_time, so the collected struct tells the two encodings
  // apart.
  s_time.type = X509_TIME_UTC;
  s_time.time = ber_view(&s, 0, s.length);
  return end;
}

int dissect_x509af_T_generalizedTime(bool implicit_tag, tvbuff_t* tvb, int offset,
                                     asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  tvbuff_t s;
  const int end = dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_GeneralizedTime, actx,
                                                tree, tvb, offset, hf_index, &s);
  if (end < 0) return -1;
  s_time.type = X509_TIME_GENERALIZED;
  s_time.time = ber_view(&s, 0, s.length);
  return end;
}

// The choice values 0 and 1 mark the two branches. Each row has NOOWNTAG, so the branch decoder
// reads the universal time tag itself.
const ber_choice_t Time_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_UTCTime, BER_FLAGS_NOOWNTAG, HF_x509af_utcTime,
     dissect_x509af_T_utcTime},
    {1, BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_NOOWNTAG,
     HF_x509af_generalizedTime, dissect_x509af_T_generalizedTime},
    {0, 0, 0, 0, 0, nullptr},
};

// A Time in a field table: no branch for the item (-2) lets an optional
// Time be skipped.
int dissect_x509af_T_time(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
                          int hf_index) {
  // Reset so an earlier Time cannot leak into this one.
  s_time = X509_TIME{};
  const int end = dissect_ber_choice(actx, tree, tvb, offset, Time_choice, hf_index, -1, nullptr);
  if (end < 0) return end;  // -2 (no branch) lets an optional Time be skipped
  // s_time is collected only after a branch has matched and filled it.
  if (ber_collect(actx, &s_time, sizeof(s_time), hf_index) < 0) return -1;
  return end;
}

// Both rows accept any tag, so the Time CHOICE decides which encoding is present. notBefore must
// come before notAfter.
const ber_sequence_t Validity_sequence[] = {
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_notBefore, dissect_x509af_T_time},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_notAfter, dissect_x509af_T_time},
    {0, 0, 0, 0, nullptr},
};

}  // namespace

// The exported Time turns the no-branch result (-2) into a plain failure, because outside a field
// table nothing can be skipped.
extern "C" X509_DECODER(dissect_x509af_Time) {
  return x509_choice_result(dissect_x509af_T_time(implicit_tag, tvb, offset, actx, tree, hf_index));
}

// Each notBefore and notAfter value reaches the collector through dissect_x509af_T_time under its
// own field number.
extern "C" int dissect_x509af_Validity(bool implicit_tag, tvbuff_t* tvb, int offset,
                                       asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, Validity_sequence, hf_index, -1);
}

namespace {

// ---- SubjectPublicKeyInfo ------------------------------------------------

const ber_sequence_t RSAPublicKey_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_N, dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_E, dissect_x509af_INTEGER_str},
    {0, 0, 0, 0, nullptr},
};

// Modulus N, then exponent E, each collected as a byte view of any length.
int dissect_x509af_RSAPublicKey(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, RSAPublicKey_sequence,
                              hf_index, -1);
}

// The key bits; for an RSA key they hold an RSAPublicKey. Other key types
// are kept as bits only (the certificate is then refused for its key type).
int dissect_x509af_T_subjectPublicKey(bool implicit_tag, tvbuff_t* tvb, int offset,
                                      asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  // The algorithm was decoded by the preceding subjectAlgorithm row. Its id decides whether the
  // key bits are parsed further.
  const int32_t key_alg = s_alg.id;
  tvbuff_t bits;
  // bits receives the content after the unused-bits byte, so for an RSA key it begins at the
  // RSAPublicKey's SEQUENCE identifier.
  const int end = dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, nullptr, hf_index,
                                        -1, &bits, nullptr);
  if (end < 0) return -1;
  // The nested RSAPublicKey is decoded from offset 0 of the bit-string view with no field number
  // of its own. A malformed inner key fails the whole SubjectPublicKeyInfo.
  if (key_alg == ALGID_rsaEncryption &&
      dissect_x509af_RSAPublicKey(false, &bits, 0, actx, tree, -1) < 0)
    return -1;
  return end;
}

// The algorithm row must come first, because dissect_x509af_T_subjectPublicKey reads s_alg when
// the key bits arrive.
const ber_sequence_t SubjectPublicKeyInfo_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_subjectAlgorithm,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_subjectPublicKey,
     dissect_x509af_T_subjectPublicKey},
    {0, 0, 0, 0, nullptr},
};

}  // namespace

extern "C" int dissect_x509af_SubjectPublicKeyInfo(bool implicit_tag, tvbuff_t* tvb, int offset,
                                                   asn1_ctx_t* actx, proto_tree* tree,
                                                   int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, SubjectPublicKeyInfo_sequence,
                              hf_index, -1);
}

namespace {

// ---- Extensions ----------------------------------------------------------

int dissect_x509af_T_extnId(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                            proto_tree* tree, int hf_index) {
  tvbuff_t oid;
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, &oid);
  if (end < 0) return -1;
  // The OID view is kept so dissect_x509af_T_extnValue can hand it to the extension-value decoder,
  // and so Extension can check that one was found.
  s_ext.oid = ber_view(&oid, 0, oid.length);
  return end;
}

int dissect_x509af_T_critical(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                              proto_tree* tree, int hf_index) {
  // An absent critical field never reaches this function. s_ext.critical then keeps the 0 it was
  // given when s_ext was cleared.
  bool v = false;
  const int end = dissect_ber_boolean(implicit_tag, actx, tree, tvb, offset, hf_index, &v);
  if (end < 0) return -1;
  s_ext.critical = v ? 1 : 0;
  return end;
}

int dissect_x509af_T_extnValue(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                               proto_tree* tree, int hf_index) {
  tvbuff_t value;
  const int end = dissect_ber_octet_string(implicit_tag, actx, tree, tvb, offset, hf_index, &value);
  if (end < 0) return -1;
  // The raw value view is stored before the extension-specific decode runs.
  s_ext.value = ber_view(&value, 0, value.length);
  const BUF_PTR_T oid = s_ext.oid;
  // A copy of the extension is taken before the value decode. Restoring it afterwards makes sure
  // the collected extension is the one decoded here, even if the value decode re-enters this
  // file's decoders and changes s_ext.
  const X509V3_EXT saved = s_ext;
  // If the extension-specific decode fails, the whole Extension fails and nothing is collected for
  // it.
  if (dissect_x509ce_ExtensionValue(&oid, &value, actx, tree) < 0) return -1;
  s_ext = saved;
  return end;
}

// extnId is required, critical is optional, and extnValue is required, in that order. The
// extnValue decoder depends on extnId having been read first.
const ber_sequence_t Extension_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509af_extnId, dissect_x509af_T_extnId},
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_critical, dissect_x509af_T_critical},
    {BER_CLASS_UNI, BER_UNI_TAG_OCTETSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_extnValue,
     dissect_x509af_T_extnValue},
    {0, 0, 0, 0, nullptr},
};

}  // namespace

extern "C" int dissect_x509af_Extension(bool implicit_tag, tvbuff_t* tvb, int offset,
                                        asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  // Cleared so a missing OID can be detected, and so an absent critical field reads as 0.
  s_ext = X509V3_EXT{};
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, Extension_sequence,
                                       hf_index, -1);
  if (end < 0 || s_ext.oid.ptr == nullptr) return -1;
  // The count goes up only for extensions that decoded with an OID, before they are handed to the
  // collector.
  ++s_ext_count;
  // Each extension is collected under the item field number, whatever hf_index the caller passed.
  // The collector therefore sees items apart from the Extensions count.
  if (ber_collect(actx, &s_ext, sizeof(s_ext), HF_x509af_Extensions_item) < 0) return -1;
  return end;
}

namespace {

// A SEQUENCE OF names its element with a single row; the sequence-of decoder reads only that row,
// so no end row follows.
const ber_sequence_t Extensions_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_Extensions_item,
     dissect_x509af_Extension},
};

}  // namespace

extern "C" int dissect_x509af_Extensions(bool implicit_tag, tvbuff_t* tvb, int offset,
                                         asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  // The outer count is saved and restored around the loop. An Extensions value decoded inside
  // another leaves the outer tally intact.
  const int saved = s_ext_count;
  s_ext_count = 0;
  const int end = dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                          Extensions_sequence_of, hf_index, -1);
  // The number of extensions collected in this list. For example, a list of three well-formed
  // extensions gives 3.
  const uint32_t count = static_cast<uint32_t>(s_ext_count);
  s_ext_count = saved;
  if (end < 0) return -1;
  // The count is collected after the items, under the caller's field number.
  if (ber_collect(actx, &count, sizeof(count), hf_index) < 0) return -1;
  return end;
}

namespace {

// ---- Certificate ---------------------------------------------------------

const ber_sequence_t TBSCertificate_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509af_version, dissect_x509af_Version},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_serialNumber,
     dissect_x509af_CertificateSerialNumber},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_signature,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_issuer, dissect_x509if_Name},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_validity,
     dissect_x509af_Validity},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_subject, dissect_x509if_Name},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_subjectPublicKeyInfo,
     dissect_x509af_SubjectPublicKeyInfo},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_issuerUniqueIdentifier,
     dissect_x509af_BIT_STRING},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_subjectUniqueIdentifier,
     dissect_x509af_BIT_STRING},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509af_extensions, dissect_x509af_Extensions},
    {0, 0, 0, 0, nullptr},
};

// The signed part is collected whole (identifier and length included): the
// signature covers exactly these bytes.
int dissect_x509af_T_signedCertificate(bool implicit_tag, tvbuff_t* tvb, int offset,
                                       asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  // Decodes the TBSCertificate rows. The version and extensions carry explicit context tags [0]
  // and [3], and the unique identifiers carry implicit tags [1] and [2].
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset,
                                       TBSCertificate_sequence, hf_index, -1);
  if (end < 0) return -1;
  // offset stands at the SEQUENCE identifier, so the view covers identifier, length and contents.
  // For example, 30 82 01 F0 at offset 4 gives end 4+4+496=504 and a view of 500 bytes.
  const BUF_PTR_T part = ber_view(tvb, offset, end - offset);
  if (ber_collect(actx, &part, sizeof(part), hf_index) < 0) return -1;
  return end;
}

// Signed part, then signature algorithm, then signature bits. The signature's algorithm identifier
// is collected through dissect_x509af_AlgorithmIdentifier like any other.
const ber_sequence_t Certificate_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_signedCertificate,
     dissect_x509af_T_signedCertificate},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_algorithmIdentifier,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_encrypted,
     dissect_x509af_BIT_STRING},
    {0, 0, 0, 0, nullptr},
};

// ---- CertificateList -----------------------------------------------------

const ber_sequence_t RevokedCertificate_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_revokedUserCertificate,
     dissect_x509af_CertificateSerialNumber},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_revocationDate, dissect_x509af_T_time},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_crlEntryExtensions, dissect_x509af_Extensions},
    {0, 0, 0, 0, nullptr},
};

// Each revoked entry has a serial number, a revocation Time, and optionally its own Extensions.
int dissect_x509af_T_revokedCertificates_item(bool implicit_tag, tvbuff_t* tvb, int offset,
                                      asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, RevokedCertificate_sequence,
                              hf_index, -1);
}

// The single element row for the revoked list.
const ber_sequence_t RevokedCertificates_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG,
     HF_x509af_revokedCertificates_item, dissect_x509af_T_revokedCertificates_item},
};

// The list is kept as one view; it is walked item by item only when asked.
int dissect_x509af_T_revokedCertificates(bool implicit_tag, tvbuff_t* tvb, int offset,
                                         asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  int end;
  // When item-by-item parsing is switched on, every entry is decoded and passed to the collector.
  if (crl_item_parse) {
    end = dissect_x509af_RevokedCertificates(implicit_tag, tvb, offset, actx, tree, hf_index);
  } else {
    int8_t cls;
    bool pc;
    int32_t tag;
    uint32_t len;
    bool ind;
    // Otherwise only the list's identifier and length are read, and its contents are skipped
    // unparsed.
    end = get_ber_identifier(tvb, offset, &cls, &pc, &tag);
    if (end >= 0) end = get_ber_length(tvb, end, &len, &ind);
    // The list must be a constructed universal SEQUENCE.
    if (end < 0 || !pc || cls != BER_CLASS_UNI || tag != BER_UNI_TAG_SEQUENCE) return -1;
    // An indefinite-length list adds two bytes for its end-of-contents octets. For example, 30 82
    // 01 00 at offset 100 gives end 104+256=360.
    end += static_cast<int>(len) + (ind ? 2 : 0);
  }
  if (end < 0) return -1;
  X509_REVOKED_CERTS r;
  // The entry count is known only after an item-by-item walk. It is taken from g_sq_of_count,
  // which the header describes as the element count of the last SEQUENCE OF; otherwise the count
  // is 0.
  r.count = crl_item_parse ? g_sq_of_count : 0;
  // Either way, the collector gets the whole list, header included, as one view.
  r.list = ber_view(tvb, offset, end - offset);
  if (ber_collect(actx, &r, sizeof(r), hf_index) < 0) return -1;
  return end;
}

// The version here is a bare optional INTEGER, not a tagged field. nextUpdate is an optional row
// of any tag: when no Time branch matches, dissect_x509af_T_time returns -2 and the row is
// skipped, so the item can still match the revokedCertificates row.
const ber_sequence_t TBSCertList_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_version, dissect_x509af_Version},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_signature,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_issuer, dissect_x509if_Name},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509af_thisUpdate, dissect_x509af_T_time},
    {BER_CLASS_ANY, -1, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509af_nextUpdate,
     dissect_x509af_T_time},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_revokedCertificates, dissect_x509af_T_revokedCertificates},
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509af_crlExtensions, dissect_x509af_Extensions},
    {0, 0, 0, 0, nullptr},
};

// Like the certificate's signed part, the TBSCertList is collected whole, identifier and length
// included.
int dissect_x509af_T_signedCertificateList(bool implicit_tag, tvbuff_t* tvb, int offset,
                                           asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, TBSCertList_sequence,
                                       hf_index, -1);
  if (end < 0) return -1;
  const BUF_PTR_T part = ber_view(tvb, offset, end - offset);
  if (ber_collect(actx, &part, sizeof(part), hf_index) < 0) return -1;
  return end;
}

// Signed list, then signature algorithm, then signature bits.
const ber_sequence_t CertificateList_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_signedCertificateList,
     dissect_x509af_T_signedCertificateList},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_algorithmIdentifier,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_encrypted,
     dissect_x509af_BIT_STRING},
    {0, 0, 0, 0, nullptr},
};

// ---- RSAPrivateKey and DigestInfo ---------------------------------------

const ber_sequence_t RSAPrivateKey_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_version, dissect_x509af_Version},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_N, dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_E, dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_D, dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_P, dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_Q, dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_exponent1,
     dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_exponent2,
     dissect_x509af_INTEGER_str},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_coefficient,
     dissect_x509af_INTEGER_str},
    {BER_CLASS_ANY, -1, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, -1, dissect_x509af_ANY},
    {0, 0, 0, 0, nullptr},
};

// The digest algorithm's identifier, then the digest bytes as an OCTET STRING.
const ber_sequence_t DigestInfo_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_digestAlgorithm,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_OCTETSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_digest,
     dissect_x509af_OCTET_STRING},
    {0, 0, 0, 0, nullptr},
};

}  // namespace

// One call decodes a whole certificate; every value found reaches the collector through the row
// decoders.
extern "C" int dissect_x509af_Certificate(bool implicit_tag, tvbuff_t* tvb, int offset,
                                          asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, Certificate_sequence, hf_index, -1);
}

// One call decodes a whole CRL; the revoked list is walked item by item only when crl_item_parse
// is set.
extern "C" int dissect_x509af_CertificateList(bool implicit_tag, tvbuff_t* tvb, int offset,
                                              asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, CertificateList_sequence,
                              hf_index, -1);
}

// Decodes every revoked entry in turn. dissect_x509af_T_revokedCertificates uses it when
// crl_item_parse is set.
extern "C" int dissect_x509af_RevokedCertificates(bool implicit_tag, tvbuff_t* tvb, int offset,
                                                  asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset,
                                 RevokedCertificates_sequence_of, hf_index, -1);
}

// Nine INTEGERs in a fixed order, each collected as a byte view, then an optional trailing item of
// any tag that is walked but not interpreted.
extern "C" int dissect_x509af_RSAPrivateKey(bool implicit_tag, tvbuff_t* tvb, int offset,
                                            asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, RSAPrivateKey_sequence,
                              hf_index, -1);
}

// The digest algorithm is collected through the usual AlgorithmIdentifier path.
extern "C" int dissect_x509af_DigestInfo(bool implicit_tag, tvbuff_t* tvb, int offset,
                                         asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, DigestInfo_sequence, hf_index, -1);
}

// ---- certificate paths -------------------------------------------------------

X509_SET_OF(X509_EXPORT, dissect_x509af_CrossCertificates, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
            BER_FLAGS_NOOWNTAG, HF_x509af_CrossCertificates_item, dissect_x509af_Certificate)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509af_ForwardCertificationPath, BER_CLASS_UNI,
                 BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509af_ForwardCertificationPath_item,
                 dissect_x509af_CrossCertificates)

namespace {
// The user certificate, then an optional forward path of cross-certificate sets.
const ber_sequence_t dissect_x509af_Certificates_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_userCertificate,
     dissect_x509af_Certificate},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_certificationPath, dissect_x509af_ForwardCertificationPath},
    X509_SEQ_END,
};
// Both halves are optional and carry explicit tags [0] and [1]. An empty pair decodes
// successfully.
const ber_sequence_t dissect_x509af_CertificatePair_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509af_forward, dissect_x509af_Certificate},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509af_reverse, dissect_x509af_Certificate},
    X509_SEQ_END,
};
// The element decoder dissect_x509af_CertificatePair is defined below from its field table by
// X509_SEQUENCE.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509af_SEQUENCE_OF_CertificatePair, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_theCACertificates_item,
                 dissect_x509af_CertificatePair)
const ber_sequence_t dissect_x509af_CertificationPath_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_userCertificate,
     dissect_x509af_Certificate},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_theCACertificates, dissect_x509af_SEQUENCE_OF_CertificatePair},
    X509_SEQ_END,
};
}  // namespace
// These expand to exported decoders built on the tables above. The names must match, since each
// macro pastes _sequence onto the function name.
X509_SEQUENCE(X509_EXPORT, dissect_x509af_Certificates)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_CertificatePair)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_CertificationPath)

// ---- attribute certificates --------------------------------------------------
// Their components carry implicit tags, as attribute certificates are encoded.

namespace {
// This wrapper and the next two forward to decoders of other modules, so that each field table row
// names a function of this module.
X509_DECODER(dissect_x509af_GeneralNames) {
  return dissect_x509ce_GeneralNames(implicit_tag, tvb, offset, actx, tree, hf_index);
}
X509_DECODER(dissect_x509af_Attribute) {
  return dissect_x509if_Attribute(implicit_tag, tvb, offset, actx, tree, hf_index);
}
X509_DECODER(dissect_x509af_UniqueIdentifier) {
  return dissect_x509sat_UniqueIdentifier(implicit_tag, tvb, offset, actx, tree, hf_index);
}

// The issuer names, the serial number, and an optional issuer unique identifier.
const ber_sequence_t dissect_x509af_IssuerSerial_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_issuer,
     dissect_x509af_GeneralNames},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_serial,
     dissect_x509af_CertificateSerialNumber},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_issuerUID, dissect_x509af_UniqueIdentifier},
    X509_SEQ_END,
};
// digestedObjectType is an ENUMERATED. otherObjectTypeID is optional, and the digest algorithm and
// the digest bits follow.
const ber_sequence_t dissect_x509af_ObjectDigestInfo_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_ENUMERATED, BER_FLAGS_NOOWNTAG, HF_x509af_digestedObjectType,
     dissect_x509af_ENUMERATED},
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_otherObjectTypeID, dissect_x509af_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_digestAlgorithm,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_objectDigest,
     dissect_x509af_BIT_STRING},
    X509_SEQ_END,
};
// Both bounds are GeneralizedTime only, not the UTCTime/GeneralizedTime CHOICE used by
// certificates.
const ber_sequence_t dissect_x509af_AttCertValidityPeriod_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_NOOWNTAG, HF_x509af_notBeforeTime,
     dissect_x509af_GeneralizedTime},
    {BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_NOOWNTAG, HF_x509af_notAfterTime,
     dissect_x509af_GeneralizedTime},
    X509_SEQ_END,
};
// All three holder forms are optional and implicitly tagged. The [n] tag replaces the inner type's
// own tag, so each decoder is called with implicit_tag set.
const ber_sequence_t dissect_x509af_Holder_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_baseCertificateID,
     dissect_x509af_IssuerSerial},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_entityName,
     dissect_x509af_GeneralNames},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_objectDigestInfo,
     dissect_x509af_ObjectDigestInfo},
    X509_SEQ_END,
};
// Local to this file; only the AttributeCertificateInfo table uses it.
X509_SEQUENCE(X509_LOCAL, dissect_x509af_Holder)
const ber_sequence_t dissect_x509af_T_attCertIssuer_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_issuerName, dissect_x509af_GeneralNames},
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_baseCertificateID,
     dissect_x509af_IssuerSerial},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_objectDigestInfo,
     dissect_x509af_ObjectDigestInfo},
    X509_SEQ_END,
};
// The untagged body of AttCertIssuer. dissect_x509af_AttCertIssuer supplies the [0] wrapper.
X509_SEQUENCE(X509_LOCAL, dissect_x509af_T_attCertIssuer)
// AttCertIssuer ::= [0] SEQUENCE { ... }: the issuer's own tag is implicit.
X509_DECODER(dissect_x509af_AttCertIssuer) {
  // The context [0] tag is read here and replaces the body's SEQUENCE tag (tag_impl true). The
  // AttributeCertificateInfo row for issuer therefore has NOOWNTAG and leaves the tag to this
  // decoder.
  return dissect_ber_tagged_type(implicit_tag, actx, tree, tvb, offset, hf_index, BER_CLASS_CON, 0,
                                 true, dissect_x509af_T_attCertIssuer);
}
// The element decoder forwards to the attribute decoder of the x509if module.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509af_SEQUENCE_OF_Attribute, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_attributes_item,
                 dissect_x509af_Attribute)
const ber_sequence_t dissect_x509af_AttributeCertificateInfo_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_version, dissect_x509af_Version},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_holder,
     dissect_x509af_Holder},
    {BER_CLASS_CON, 0, BER_FLAGS_NOOWNTAG, HF_x509af_issuer, dissect_x509af_AttCertIssuer},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_signature,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509af_serialNumber,
     dissect_x509af_CertificateSerialNumber},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_attrCertValidityPeriod,
     dissect_x509af_AttCertValidityPeriod},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_attributes,
     dissect_x509af_SEQUENCE_OF_Attribute},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_issuerUniqueID, dissect_x509af_UniqueIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_extensions, dissect_x509af_Extensions},
    X509_SEQ_END,
};
// Signed info, then signature algorithm, then signature bits; the same shape as
// Certificate_sequence.
const ber_sequence_t dissect_x509af_AttributeCertificate_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG,
     HF_x509af_signedAttributeCertificateInfo, dissect_x509af_AttributeCertificateInfo},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_algorithmIdentifier,
     dissect_x509af_AlgorithmIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509af_encrypted,
     dissect_x509af_BIT_STRING},
    X509_SEQ_END,
};
// Either form may appear under an implicit [0] or [1] tag, and both are optional.
const ber_sequence_t dissect_x509af_ACPathData_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_certificate,
     dissect_x509af_Certificate},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, HF_x509af_attributeCertificate,
     dissect_x509af_AttributeCertificate},
    X509_SEQ_END,
};
// The acPath element decoder is dissect_x509af_ACPathData, defined below from its table.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509af_SEQUENCE_OF_ACPathData, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_acPath_item,
                 dissect_x509af_ACPathData)
const ber_sequence_t dissect_x509af_AttributeCertificationPath_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509af_attributeCertificate,
     dissect_x509af_AttributeCertificate},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509af_acPath, dissect_x509af_SEQUENCE_OF_ACPathData},
    X509_SEQ_END,
};
}  // namespace
// These exported decoders are defined after the anonymous namespace but use its tables. The local
// ones above, Holder and T_attCertIssuer, call some of them before their definitions, which works
// because each is declared by the module headers.
X509_SEQUENCE(X509_EXPORT, dissect_x509af_IssuerSerial)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_ObjectDigestInfo)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_AttCertValidityPeriod)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_AttributeCertificateInfo)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_AttributeCertificate)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_ACPathData)
X509_SEQUENCE(X509_EXPORT, dissect_x509af_AttributeCertificationPath)
