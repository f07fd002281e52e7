// Decoders of the built-in ASN.1 types the X.509 modules use in their
// components, one set per module (static, in the module's own file), so every
// field table row names a decode function of its own module. Also the
// declaration form shared by the module headers.
#ifndef SECWIRE_PACKET_X509_PRIMS_H
#define SECWIRE_PACKET_X509_PRIMS_H

#include "packet_ber.h"

// Declares (or begins the definition of) one type's decode function.
#define X509_DECODER(name) int name(SECWIRE_DECODER_PARAMS)

// Ends a field table.
#define X509_SEQ_END {0, 0, 0, 0, nullptr}
#define X509_CHOICE_END {0, 0, 0, 0, 0, nullptr}

#ifdef __cplusplus
// A CHOICE decoder's result as a type's result: no branch for the item is a
// failure like any other.
inline int x509_choice_result(int r) { return r < 0 ? -1 : r; }

// The contents of an implicitly tagged ANY: a run of whole items.
inline int x509_any_run(asn1_ctx_t* actx, tvbuff_t* tvb, int offset, proto_tree* tree) {
  int pos = offset;
  while (pos < tvb_length(tvb)) {
    pos = dissect_unknown_ber(actx, tvb, pos, tree);
    if (pos < 0) return -1;
  }
  return pos;
}

// A SEQUENCE OF or SET OF type: its one element row and its decode function.
#define X509_SEQUENCE_OF(storage, fn, cls, tag, flags, hf, elem)                              \
  const ber_sequence_t fn##_sequence_of[1] = {{cls, tag, flags, hf, elem}};                  \
  storage X509_DECODER(fn) {                                                                  \
    return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset, fn##_sequence_of,   \
                                   hf_index, -1);                                             \
  }
#define X509_SET_OF(storage, fn, cls, tag, flags, hf, elem)                                   \
  const ber_sequence_t fn##_set_of[1] = {{cls, tag, flags, hf, elem}};                       \
  storage X509_DECODER(fn) {                                                                  \
    return dissect_ber_set_of(implicit_tag, actx, tree, tvb, offset, fn##_set_of, hf_index,   \
                              -1);                                                            \
  }
// A SEQUENCE type decoded by its field table fn_sequence.
#define X509_SEQUENCE(storage, fn)                                                            \
  storage X509_DECODER(fn) {                                                                  \
    return dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset, fn##_sequence,         \
                                hf_index, -1);                                                \
  }
// A CHOICE type decoded by its branch table fn_choice.
#define X509_CHOICE(storage, fn)                                                              \
  storage X509_DECODER(fn) {                                                                  \
    (void)implicit_tag;                                                                       \
    return x509_choice_result(                                                                \
        dissect_ber_choice(actx, tree, tvb, offset, fn##_choice, hf_index, -1, nullptr));     \
  }
// Storage of a type's decode function: exported with C linkage, or local.
#define X509_EXPORT extern "C"
#define X509_LOCAL static

#define X509_PRIMITIVE_DECODERS(mod)                                                          \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_OBJECT_IDENTIFIER) {                          \
    return dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index,     \
                                         nullptr);                                            \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_INTEGER) {                                    \
    return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr); \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_ENUMERATED) {                                 \
    return dissect_ber_enumerated(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);  \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_BOOLEAN) {                                    \
    return dissect_ber_boolean(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);     \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_NULL) {                                       \
    return dissect_ber_null(implicit_tag, actx, tree, tvb, offset, hf_index);                 \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_OCTET_STRING) {                               \
    return dissect_ber_octet_string(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);\
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_BIT_STRING) {                                 \
    return dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, nullptr, hf_index, -1,\
                                 nullptr, nullptr);                                           \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_GeneralizedTime) {                            \
    return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_GeneralizedTime, actx,     \
                                         tree, tvb, offset, hf_index, nullptr);               \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_IA5String) {                                  \
    return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_IA5String, actx, tree, tvb,\
                                         offset, hf_index, nullptr);                          \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_PrintableString) {                            \
    return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_PrintableString, actx,     \
                                         tree, tvb, offset, hf_index, nullptr);               \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_NumericString) {                              \
    return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_NumericString, actx, tree, \
                                         tvb, offset, hf_index, nullptr);                     \
  }                                                                                           \
  [[maybe_unused]] X509_DECODER(dissect_##mod##_ANY) {                                        \
    if (implicit_tag) return x509_any_run(actx, tvb, offset, tree);                           \
    return dissect_unknown_ber(actx, tvb, offset, tree);                                      \
  }
#endif

#endif
