// Table-driven BER decoder. Each ASN.1 type is a decode function that walks a
// bounded view of the DER bytes, compares identifiers and hands every decoded
// primitive to the context's collector keyed by a field number.
#ifndef SECWIRE_PACKET_BER_H
#define SECWIRE_PACKET_BER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "secwire_core.h"
#include "tvbuff.h"

#ifdef __cplusplus
extern "C" {
#endif

// Classes
#define BER_CLASS_UNI 0
#define BER_CLASS_APP 1
#define BER_CLASS_CON 2
#define BER_CLASS_PRI 3
#define BER_CLASS_ANY 99

// Universal tags
#define BER_UNI_TAG_EOC 0
#define BER_UNI_TAG_BOOLEAN 1
#define BER_UNI_TAG_INTEGER 2
#define BER_UNI_TAG_BITSTRING 3
#define BER_UNI_TAG_OCTETSTRING 4
#define BER_UNI_TAG_NULL 5
#define BER_UNI_TAG_OID 6
#define BER_UNI_TAG_ENUMERATED 10
#define BER_UNI_TAG_UTF8String 12
#define BER_UNI_TAG_SEQUENCE 16
#define BER_UNI_TAG_SET 17
#define BER_UNI_TAG_NumericString 18
#define BER_UNI_TAG_PrintableString 19
#define BER_UNI_TAG_TeletexString 20
#define BER_UNI_TAG_VideotexString 21
#define BER_UNI_TAG_IA5String 22
#define BER_UNI_TAG_UTCTime 23
#define BER_UNI_TAG_GeneralizedTime 24
#define BER_UNI_TAG_GraphicString 25
#define BER_UNI_TAG_VisibleString 26
#define BER_UNI_TAG_GeneralString 27
#define BER_UNI_TAG_UniversalString 28
#define BER_UNI_TAG_BMPString 30

// Field-table flags
#define BER_FLAGS_OPTIONAL 0x01
#define BER_FLAGS_IMPLTAG 0x02
#define BER_FLAGS_NOOWNTAG 0x04
#define BER_FLAGS_NOTCHKTAG 0x08

// Limits against hostile input.
#define BER_MAX_NESTING 32      // constructed values inside one another
#define BER_MAX_TAG_BYTES 4     // continuation bytes of a long tag (28 bits)

typedef int (*ber_callback)(SECWIRE_DECODER_PARAMS);
typedef int (*ber_type_fn)(SECWIRE_DECODER_PARAMS);

// One component of a SEQUENCE or SET (or the element of a SEQUENCE OF);
// a row with a null func ends the table.
typedef struct ber_sequence_t {
  int ber_class;
  int tag;
  int flags;
  int hf_index;
  ber_callback func;
} ber_sequence_t;

// One branch of a CHOICE; a row with a null func ends the table.
typedef struct ber_choice_t {
  int value;
  int ber_class;
  int tag;
  int flags;
  int hf_index;
  ber_callback func;
} ber_choice_t;

typedef struct asn_namedbit {
  int bit;
  const char* name;
} asn_namedbit;

// Library-wide decoder state, reset by the entry points.
extern int level;           // current nesting depth
extern int g_sq_of_count;   // elements of the last SEQUENCE OF
extern int crl_item_parse;  // walk a CRL's revoked list item by item

void ber_reset_state(void);

// Identifier and length. Return the offset after them, or -1.
int get_ber_identifier(tvbuff_t* tvb, int offset, int8_t* ber_class, bool* pc, int32_t* tag);
int get_ber_length(tvbuff_t* tvb, int offset, uint32_t* length, bool* ind);
// Both at once: class, form and tag of the item at offset, its contents'
// offset and length. Returns the offset after the item (end-of-contents
// included), or -1.
int get_ber_item(tvbuff_t* tvb, int offset, int8_t* ber_class, bool* pc, int32_t* tag,
                 int* content_offset, uint32_t* length, bool* ind);
int dissect_ber_identifier(asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb, int offset,
                           int8_t* ber_class, bool* pc, int32_t* tag);
int dissect_ber_length(asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb, int offset,
                       uint32_t* length, bool* ind);
// True when end-of-contents octets 00 00 stand at offset.
bool dissect_eoc(asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb, int offset);

// Constructed decoders. Return the offset after the value, or -1.
int dissect_ber_sequence(bool implicit_tag, asn1_ctx_t* actx, proto_tree* parent, tvbuff_t* tvb,
                         int offset, const ber_sequence_t* seq, int hf_id, int ett_id);
int dissect_ber_set(bool implicit_tag, asn1_ctx_t* actx, proto_tree* parent, tvbuff_t* tvb,
                    int offset, const ber_sequence_t* set, int hf_id, int ett_id);
int dissect_ber_choice(asn1_ctx_t* actx, proto_tree* parent, tvbuff_t* tvb, int offset,
                       const ber_choice_t* choice, int hf_id, int ett_id, int* branch_taken);
int dissect_ber_sequence_of(bool implicit_tag, asn1_ctx_t* actx, proto_tree* parent,
                            tvbuff_t* tvb, int offset, const ber_sequence_t* seq, int hf_id,
                            int ett_id);
int dissect_ber_set_of(bool implicit_tag, asn1_ctx_t* actx, proto_tree* parent, tvbuff_t* tvb,
                       int offset, const ber_sequence_t* seq, int hf_id, int ett_id);
int dissect_ber_tagged_type(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                            int offset, int hf_id, int8_t tag_cls, int32_t tag_tag,
                            bool tag_impl, ber_type_fn type);

// Primitive decoders. Each passes the value to the collector.
int dissect_ber_integer(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                        int offset, int hf_id, uint32_t* value);
// An ENUMERATED, read like the 32-bit INTEGER.
int dissect_ber_enumerated(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                           int offset, int hf_id, uint32_t* value);
int dissect_ber_integer64(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                          int offset, int hf_id, int64_t* value);
// An INTEGER of any length, as a view of its content bytes.
int dissect_ber_integer_str(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                            int offset, int hf_id, BUF_PTR_T* out);
int dissect_ber_boolean(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                        int offset, int hf_id, bool* value);
int dissect_ber_null(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                     int offset, int hf_id);
// out (may be null) receives a sub-view of the contents.
int dissect_ber_octet_string(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                             int offset, int hf_id, tvbuff_t* out);
int dissect_ber_octet_string_wcb(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree,
                                 tvbuff_t* tvb, int offset, int hf_id, ber_callback func);
// named_bits may be null; bits_out (may be null) receives the first 32 named
// bits, most significant bit of the first content byte as bit 0. out (may be
// null) receives a sub-view of the bits after the unused-bits byte.
int dissect_ber_bitstring(bool implicit_tag, asn1_ctx_t* actx, proto_tree* parent, tvbuff_t* tvb,
                          int offset, const asn_namedbit* named_bits, int hf_id, int ett_id,
                          tvbuff_t* out, uint32_t* bits_out);
int dissect_ber_restricted_string(bool implicit_tag, int32_t type, asn1_ctx_t* actx,
                                  proto_tree* tree, tvbuff_t* tvb, int offset, int hf_id,
                                  tvbuff_t* out);
int dissect_ber_GeneralString(asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb, int offset,
                              int hf_id, char* name_string, unsigned name_len);
// out (may be null) receives a view of the OID's content bytes.
int dissect_ber_object_identifier(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree,
                                  tvbuff_t* tvb, int offset, int hf_id, tvbuff_t* out);
// str (may be null) receives the dotted text (shared buffer).
int dissect_ber_object_identifier_str(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree,
                                      tvbuff_t* tvb, int offset, int hf_id, const char** str);
// Walks an item of any type and its children; returns the offset after it or -1.
int dissect_unknown_ber(asn1_ctx_t* actx, tvbuff_t* tvb, int offset, proto_tree* tree);
// Runs the decoder registered for the OID (content bytes) on the value at offset.
int call_ber_oid_callback(const uint8_t* oid, int oid_len, tvbuff_t* tvb, int offset,
                          asn1_ctx_t* actx, proto_tree* tree);
int dissect_ber_oid_NULL_callback(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                  proto_tree* tree, int hf_index);

// Hands a value to the context's collector; -1 (and actx->failed set) when
// the collector refuses it.
static inline int ber_collect(asn1_ctx_t* actx, const void* value, int size, int hf_index) {
  if (actx == NULL || actx->collect == NULL) return 0;
  if (actx->collect(actx, value, size, hf_index) < 0) {
    actx->failed = 1;
    return -1;
  }
  return 0;
}
// A view of bytes of tvb as a BUF_PTR_T.
static inline BUF_PTR_T ber_view(const tvbuff_t* tvb, int offset, int length) {
  BUF_PTR_T b;
  b.ptr = (unsigned char*)(tvb->real_data + offset);
  b.len = length;
  return b;
}

// Prints the "Throw" line and flags the decode as failed.
void ber_throw(int err, const char* unit, int line);

#ifdef __cplusplus
}
#endif

#endif
