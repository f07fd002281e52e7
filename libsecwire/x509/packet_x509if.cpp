// Distinguished names: Name, RDNSequence, RelativeDistinguishedName and
// AttributeTypeAndValue, and the directory string types of their values.
#include <cstring>

#include "x509.h"

namespace {

X509_NAME_T* g_cur_name = nullptr;  // the name being filled (names may nest)
BUF_PTR_T s_atv_type;
BUF_PTR_T s_atv_value;
int32_t s_atv_tag = -1;

int dissect_x509if_AttributeType(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                 proto_tree* tree, int hf_index) {
  tvbuff_t oid;
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, &oid);
  if (end < 0) return -1;
  s_atv_type = ber_view(&oid, 0, oid.length);
  return end;
}

// The value of an attribute: any single item. Its contents and universal
// tag are kept; a constructed value is checked to be well formed.
int dissect_x509if_T_value(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree,
                           int) {
  int8_t cls = 0;
  bool pc = false;
  int32_t tag = 0;
  uint32_t len = 0;
  bool ind = false;
  int off = get_ber_identifier(tvb, offset, &cls, &pc, &tag);
  if (off < 0) return -1;
  off = get_ber_length(tvb, off, &len, &ind);
  if (off < 0) return -1;
  if (pc && dissect_unknown_ber(actx, tvb, offset, tree) < 0) return -1;
  if (!pc && ind) return -1;
  s_atv_value = ber_view(tvb, off, static_cast<int>(len));
  s_atv_tag = cls == BER_CLASS_UNI ? tag : -1;
  return off + static_cast<int>(len) + (ind ? 2 : 0);
}

const ber_sequence_t AttributeTypeAndValue_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_type,
     dissect_x509if_AttributeType},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509if_value, dissect_x509if_T_value},
    {0, 0, 0, 0, nullptr},
};

int dissect_x509if_AttributeTypeAndValue(bool implicit_tag, tvbuff_t* tvb, int offset,
                                         asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  s_atv_type = BUF_PTR_T{};
  s_atv_value = BUF_PTR_T{};
  s_atv_tag = -1;
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset,
                                       AttributeTypeAndValue_sequence, hf_index, -1);
  if (end < 0) return -1;
  if (s_atv_type.ptr == nullptr) return -1;  // not a SEQUENCE
  X509_NAME_T* name = g_cur_name;
  if (name != nullptr) {
    if (name->attr_count < X509_NAME_MAX_ATTR) {
      X509_NAME_ATTR_T& a = name->attr[name->attr_count];
      a.type = s_atv_type;
      a.value = s_atv_value;
      a.value_tag = s_atv_tag;
      a.rdn_index = name->rdn_count - 1;
    }
    ++name->attr_count;
  }
  return end;
}

const ber_sequence_t RelativeDistinguishedName_set_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_RDNSequence_item,
     dissect_x509if_AttributeTypeAndValue},
};

int dissect_x509if_RelativeDistinguishedName(bool implicit_tag, tvbuff_t* tvb, int offset,
                                             asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  if (g_cur_name != nullptr) ++g_cur_name->rdn_count;
  return dissect_ber_set_of(implicit_tag, actx, tree, tvb, offset,
                            RelativeDistinguishedName_set_of, hf_index, -1);
}

const ber_sequence_t RDNSequence_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_RDNSequence_item,
     dissect_x509if_RelativeDistinguishedName},
};

int dissect_x509if_RDNSequence(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                               proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset, RDNSequence_sequence_of,
                                 hf_index, -1);
}

const ber_choice_t Name_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_RDNSequence_item,
     dissect_x509if_RDNSequence},
    {0, 0, 0, 0, 0, nullptr},
};

}  // namespace

// Decodes a Name and hands it whole (with its DER view) to the collector.
extern "C" int dissect_x509if_Name(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                   proto_tree* tree, int hf_index) {
  X509_NAME_T name;
  std::memset(&name, 0, sizeof(name));
  X509_NAME_T* saved = g_cur_name;
  g_cur_name = &name;
  const int end = dissect_ber_choice(actx, tree, tvb, offset, Name_choice, hf_index, -1, nullptr);
  g_cur_name = saved;
  if (end < 0) return end;
  name.der = ber_view(tvb, offset, end - offset);
  if (ber_collect(actx, &name, sizeof(name), hf_index) < 0) return -1;
  return end;
}

// DirectoryString ::= CHOICE of the five string types.
namespace {
int dir_string(bool implicit_tag, int32_t type, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
               proto_tree* tree, int hf_index) {
  return dissect_ber_restricted_string(implicit_tag, type, actx, tree, tvb, offset, hf_index,
                                       nullptr);
}
int teletex(bool i, tvbuff_t* t, int o, asn1_ctx_t* a, proto_tree* tr, int hf) {
  return dir_string(i, BER_UNI_TAG_TeletexString, t, o, a, tr, hf);
}
int printable(bool i, tvbuff_t* t, int o, asn1_ctx_t* a, proto_tree* tr, int hf) {
  return dir_string(i, BER_UNI_TAG_PrintableString, t, o, a, tr, hf);
}
int universal(bool i, tvbuff_t* t, int o, asn1_ctx_t* a, proto_tree* tr, int hf) {
  return dir_string(i, BER_UNI_TAG_UniversalString, t, o, a, tr, hf);
}
int utf8(bool i, tvbuff_t* t, int o, asn1_ctx_t* a, proto_tree* tr, int hf) {
  return dir_string(i, BER_UNI_TAG_UTF8String, t, o, a, tr, hf);
}
int bmp(bool i, tvbuff_t* t, int o, asn1_ctx_t* a, proto_tree* tr, int hf) {
  return dir_string(i, BER_UNI_TAG_BMPString, t, o, a, tr, hf);
}
const ber_choice_t DirectoryString_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_TeletexString, BER_FLAGS_NOOWNTAG, HF_x509sat_DirectoryString, teletex},
    {1, BER_CLASS_UNI, BER_UNI_TAG_PrintableString, BER_FLAGS_NOOWNTAG, HF_x509sat_DirectoryString, printable},
    {2, BER_CLASS_UNI, BER_UNI_TAG_UniversalString, BER_FLAGS_NOOWNTAG, HF_x509sat_DirectoryString, universal},
    {3, BER_CLASS_UNI, BER_UNI_TAG_UTF8String, BER_FLAGS_NOOWNTAG, HF_x509sat_DirectoryString, utf8},
    {4, BER_CLASS_UNI, BER_UNI_TAG_BMPString, BER_FLAGS_NOOWNTAG, HF_x509sat_DirectoryString, bmp},
    {0, 0, 0, 0, 0, nullptr},
};
}  // namespace

extern "C" int dissect_x509sat_DirectoryString(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                               proto_tree* tree, int hf_index) {
  return dissect_ber_choice(actx, tree, tvb, offset, DirectoryString_choice, hf_index, -1, nullptr);
}
