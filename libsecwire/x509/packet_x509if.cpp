// InformationFramework types: attributes and their contexts, distinguished
// names, subtree specifications, structure and content rules, and search
// rules. Names are collected whole; the other types are decoded only to
// check that their values are well formed.
#include <cstring>

#include "x509.h"

namespace {

// Expands, for the x509if prefix, to the primitive decoders the tables below name (ANY,
// OBJECT_IDENTIFIER, BOOLEAN, NULL, INTEGER, BIT_STRING, ENUMERATED). Because they sit in the
// anonymous namespace, they are local to this file.
X509_PRIMITIVE_DECODERS(x509if)

X509_NAME_T* g_cur_name = nullptr;  // the name being filled (names may nest)
// These hold the fields of the attribute being decoded. The two field decoders below write them,
// and dissect_x509if_AttributeTypeAndValue reads them back as soon as its sequence returns. Each
// such call resets them first, so nothing carries over from the previous attribute.
BUF_PTR_T s_atv_type;
BUF_PTR_T s_atv_value;
// -1 means no universal tag was seen: either the value has another class or no value was decoded.
int32_t s_atv_tag = -1;

// The type of an attribute inside a name: its OID is kept for the name.
int dissect_x509if_T_type(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                          proto_tree* tree, int hf_index) {
  tvbuff_t oid;
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, &oid);
  // On failure s_atv_type stays as the caller reset it, with a null pointer.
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
  int off = 0;
  // Reads only the item's header: class, constructed flag, tag number, contents offset (off),
  // contents length and indefinite flag. end is the offset just past the whole item. Example: a
  // primitive item at offset 10 with one tag byte and a one-byte length of 2 gives off 12, len 2
  // and end 14, and the view kept below spans bytes 12 and 13.
  const int end = get_ber_item(tvb, offset, &cls, &pc, &tag, &off, &len, &ind);
  if (end < 0) return -1;
  // A constructed value is handed to dissect_unknown_ber only to check that it parses, and a
  // negative result rejects it. The view taken below still spans all of its nested items, headers
  // included.
  if (pc && dissect_unknown_ber(actx, tvb, offset, tree) < 0) return -1;
  // A primitive item cannot use indefinite length, so that pairing is refused.
  if (!pc && ind) return -1;
  s_atv_value = ber_view(tvb, off, static_cast<int>(len));
  // A value of context, application or private class, such as one tagged [0], stores -1 instead of
  // its tag number.
  s_atv_tag = cls == BER_CLASS_UNI ? tag : -1;
  return end;
}

// The type must be a universal OID. The value row accepts any class and tag (-1), so whatever
// single item follows the OID goes to dissect_x509if_T_value.
const ber_sequence_t AttributeTypeAndValue_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_type, dissect_x509if_T_type},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509if_value, dissect_x509if_T_value},
    X509_SEQ_END,
};

// One attribute of a name, added to the name being filled.
int dissect_x509if_AttributeTypeAndValue(bool implicit_tag, tvbuff_t* tvb, int offset,
                                         asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  // The reset makes a field the sequence never reached show up as empty, not as the previous
  // attribute's data.
  s_atv_type = BUF_PTR_T{};
  s_atv_value = BUF_PTR_T{};
  s_atv_tag = -1;
  const int end = dissect_ber_sequence(implicit_tag, actx, tree, tvb, offset,
                                       AttributeTypeAndValue_sequence, hf_index, -1);
  if (end < 0) return -1;
  if (s_atv_type.ptr == nullptr) return -1;  // not a SEQUENCE
  // Outside a Name decode g_cur_name is null, and the attribute is checked but not recorded. That
  // is the case for RDNSequences reached directly, such as a subtree base or a chop exclusion.
  X509_NAME_T* name = g_cur_name;
  if (name != nullptr) {
    // Attributes past X509_NAME_MAX_ATTR are not stored, but attr_count still grows. It can
    // therefore exceed the array size, and readers must clamp it to X509_NAME_MAX_ATTR.
    if (name->attr_count < X509_NAME_MAX_ATTR) {
      X509_NAME_ATTR_T& a = name->attr[name->attr_count];
      a.type = s_atv_type;
      a.value = s_atv_value;
      a.value_tag = s_atv_tag;
      // dissect_x509if_RelativeDistinguishedName raises rdn_count before decoding its set, so this
      // is the zero-based index of the enclosing RDN. Every attribute of the second RDN gets 1.
      a.rdn_index = name->rdn_count - 1;
    }
    ++name->attr_count;
  }
  return end;
}

// Each member of an RDN must be a universal SEQUENCE, decoded as one attribute.
const ber_sequence_t RelativeDistinguishedName_set_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_RelativeDistinguishedName_item,
     dissect_x509if_AttributeTypeAndValue},
};

// Each element of the sequence must be a universal SET, one RDN.
const ber_sequence_t RDNSequence_sequence_of[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_RDNSequence_item,
     dissect_x509if_RelativeDistinguishedName},
};

// There is a single branch, so a Name is accepted only as an untagged SEQUENCE of RDNs.
const ber_choice_t Name_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_rdnSequence,
     dissect_x509if_RDNSequence},
    X509_CHOICE_END,
};

// A DirectoryString of the other module, for rows of this one.
int dissect_x509if_DirectoryString(bool implicit_tag, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                   proto_tree* tree, int hf_index) {
  // Passes every argument through unchanged, so the tag handling is the other module's.
  return dissect_x509sat_DirectoryString(implicit_tag, tvb, offset, actx, tree, hf_index);
}

}  // namespace

// ---- names -----------------------------------------------------------------

extern "C" int dissect_x509if_RelativeDistinguishedName(bool implicit_tag, tvbuff_t* tvb,
                                                        int offset, asn1_ctx_t* actx,
                                                        proto_tree* tree, int hf_index) {
  // Counted before the set is decoded so that each attribute inside can read its RDN's index. A
  // failed set leaves the count raised, but the Name then fails and is not collected.
  if (g_cur_name != nullptr) ++g_cur_name->rdn_count;
  return dissect_ber_set_of(implicit_tag, actx, tree, tvb, offset,
                            RelativeDistinguishedName_set_of, hf_index, -1);
}

// Subtree bases and chop exclusions call this directly, not through dissect_x509if_Name, so no
// name is filled there.
extern "C" int dissect_x509if_RDNSequence(bool implicit_tag, tvbuff_t* tvb, int offset,
                                          asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_ber_sequence_of(implicit_tag, actx, tree, tvb, offset, RDNSequence_sequence_of,
                                 hf_index, -1);
}

// Same encoding as an RDNSequence. It bypasses dissect_x509if_Name, so its attributes are recorded
// only if a Name decode is already in progress.
extern "C" int dissect_x509if_DistinguishedName(bool implicit_tag, tvbuff_t* tvb, int offset,
                                                asn1_ctx_t* actx, proto_tree* tree, int hf_index) {
  return dissect_x509if_RDNSequence(implicit_tag, tvb, offset, actx, tree, hf_index);
}

// Decodes a Name and hands it whole (with its DER view) to the collector.
extern "C" int dissect_x509if_Name(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                   proto_tree* tree, int hf_index) {
  // Only the attributes counted are filled (and copied by the collector).
  X509_NAME_T name;
  name.der = BUF_PTR_T{};
  name.rdn_count = 0;
  name.attr_count = 0;
  // The previous target is saved and restored before either return. A name decoded inside another
  // therefore leaves the outer one's g_cur_name in place.
  X509_NAME_T* saved = g_cur_name;
  g_cur_name = &name;
  // The implicit flag is ignored; the tag comes from Name_choice.
  const int end = dissect_ber_choice(actx, tree, tvb, offset, Name_choice, hf_index, -1, nullptr);
  g_cur_name = saved;
  // A failed name is never collected, and the negative result is passed on as it is.
  if (end < 0) return end;
  // The view runs from the name's first tag byte to end, headers included. A Name at offset 4 that
  // ends at 30 gives a 26-byte view.
  name.der = ber_view(tvb, offset, end - offset);
  // A collector failure turns an otherwise well-formed name into -1.
  if (ber_collect(actx, &name, sizeof(name), hf_index) < 0) return -1;
  return end;
}

// ---- attributes and contexts -----------------------------------------------

extern "C" X509_DECODER(dissect_x509if_AttributeType) {
  // The OID is checked but not kept, since the output pointer is null.
  return dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

extern "C" X509_DECODER(dissect_x509if_AttributeValue) {
  // Any single item; the implicit flag is passed through.
  return dissect_x509if_ANY(implicit_tag, tvb, offset, actx, tree, hf_index);
}

namespace {
// Context is a type OID, then a SET whose items may have any class or tag, then an optional
// universal BOOLEAN fallback.
X509_SET_OF(X509_LOCAL, dissect_x509if_T_contextValues, BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG,
            HF_x509if_contextValues_item, dissect_x509if_ANY)
const ber_sequence_t dissect_x509if_Context_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_contextType,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_contextValues,
     dissect_x509if_T_contextValues},
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_fallback, dissect_x509if_BOOLEAN},
    X509_SEQ_END,
};
}  // namespace
// Pairs with the table named dissect_x509if_Context_sequence above, as each X509_SEQUENCE here
// pairs with its name plus _sequence. The table stays in the anonymous namespace while the decoder
// is exported.
X509_SEQUENCE(X509_EXPORT, dissect_x509if_Context)

namespace {
// contextList is a SET of Context sequences, and values is a SET of items of any tag.
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_Context, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
            BER_FLAGS_NOOWNTAG, HF_x509if_contextList_item, dissect_x509if_Context)
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_AttributeValue, BER_CLASS_ANY, -1,
            BER_FLAGS_NOOWNTAG, HF_x509if_values_item, dissect_x509if_AttributeValue)
const ber_sequence_t dissect_x509if_T_valuesWithContext_item_sequence[] = {
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509if_value, dissect_x509if_AttributeValue},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_contextList,
     dissect_x509if_SET_OF_Context},
    X509_SEQ_END,
};
// Each valuesWithContext item is a value of any tag, then a mandatory SET of contexts.
X509_SEQUENCE(X509_LOCAL, dissect_x509if_T_valuesWithContext_item)
X509_SET_OF(X509_LOCAL, dissect_x509if_T_valuesWithContext, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
            BER_FLAGS_NOOWNTAG, HF_x509if_valuesWithContext_item,
            dissect_x509if_T_valuesWithContext_item)
const ber_sequence_t dissect_x509if_Attribute_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_type,
     dissect_x509if_AttributeType},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_values,
     dissect_x509if_SET_OF_AttributeValue},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_valuesWithContext, dissect_x509if_T_valuesWithContext},
    X509_SEQ_END,
};
}  // namespace
// Both values and valuesWithContext are untagged SETs. values is mandatory and comes first, so a
// second SET can only be taken as valuesWithContext.
X509_SEQUENCE(X509_EXPORT, dissect_x509if_Attribute)

namespace {
// ContextAssertion has the same shape as Context without the fallback, and uses its own field
// numbers for the values.
X509_SET_OF(X509_LOCAL, dissect_x509if_T_ca_contextValues, BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG,
            HF_x509if_ca_contextValues_item, dissect_x509if_ANY)
const ber_sequence_t dissect_x509if_ContextAssertion_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_contextType,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_ca_contextValues,
     dissect_x509if_T_ca_contextValues},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509if_ContextAssertion)

namespace {
// allContexts is a NULL under [0]. selectedContexts, under [1], is a SET of ContextAssertion.
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_ContextAssertion, BER_CLASS_UNI,
            BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_selectedContexts_item,
            dissect_x509if_ContextAssertion)
const ber_choice_t dissect_x509if_T_assertedContexts_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509if_allContexts, dissect_x509if_NULL},
    {1, BER_CLASS_CON, 1, 0, HF_x509if_selectedContexts, dissect_x509if_SET_OF_ContextAssertion},
    X509_CHOICE_END,
};
// Optional and untagged: no branch for the item lets the SEQUENCE skip it.
int dissect_x509if_T_assertedContexts(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                      proto_tree* tree, int hf_index) {
  // The implicit flag is ignored; the tag found, [0] or [1], picks the branch.
  return dissect_ber_choice(actx, tree, tvb, offset, dissect_x509if_T_assertedContexts_choice,
                            hf_index, -1, nullptr);
}
// The assertion row takes any item, and the optional assertedContexts row also takes any class and
// tag. Any item left after the assertion therefore goes to the choice.
const ber_sequence_t dissect_x509if_AttributeValueAssertion_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_type,
     dissect_x509if_AttributeType},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509if_assertion, dissect_x509if_ANY},
    {BER_CLASS_ANY, -1, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509if_assertedContexts,
     dissect_x509if_T_assertedContexts},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509if_AttributeValueAssertion)

namespace {
// Here the ContextAssertions form an ordered SEQUENCE OF, not the SET OF used by selectedContexts,
// and they report under their own item field number.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_ContextAssertion, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_ata_assertedContexts_item,
                 dissect_x509if_ContextAssertion)
const ber_sequence_t dissect_x509if_AttributeTypeAssertion_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_type,
     dissect_x509if_AttributeType},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_ata_assertedContexts, dissect_x509if_SEQUENCE_OF_ContextAssertion},
    X509_SEQ_END,
};

// Declared ahead so the SET OF wrapper on the next line can name it. Its table and definition
// follow the export of AttributeTypeAssertion.
X509_DECODER(dissect_x509if_T_valueswithContext_item);
X509_SET_OF(X509_LOCAL, dissect_x509if_T_valueswithContext, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
            BER_FLAGS_NOOWNTAG, HF_x509if_valueswithContext_item,
            dissect_x509if_T_valueswithContext_item)
}  // namespace
// AttributeTypeAssertion is a type, then an optional untagged SEQUENCE of context assertions.
X509_SEQUENCE(X509_EXPORT, dissect_x509if_AttributeTypeAssertion)

namespace {
// Unlike T_valuesWithContext_item above, the value here is optional and carried under [0], while
// the SET of contexts stays mandatory.
const ber_sequence_t dissect_x509if_T_valueswithContext_item_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_distingAttrValue, dissect_x509if_ANY},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509if_contextList,
     dissect_x509if_SET_OF_Context},
    X509_SEQ_END,
};
// Completes the declaration made ahead, using the table just above, so the SET OF wrapper defined
// earlier now has a body to call.
X509_SEQUENCE(, dissect_x509if_T_valueswithContext_item)
}  // namespace

namespace {
// The order is type, value, then the optional BOOLEAN and the optional SET. When
// primaryDistinguished is absent, a SET may follow the value directly.
const ber_sequence_t dissect_x509if_AttributeTypeAndDistinguishedValue_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_type,
     dissect_x509if_AttributeType},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509if_value, dissect_x509if_AttributeValue},
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_primaryDistinguished, dissect_x509if_BOOLEAN},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_valueswithContext, dissect_x509if_T_valueswithContext},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509if_AttributeTypeAndDistinguishedValue)

// ---- subtree specifications ------------------------------------------------

extern "C" X509_DECODER(dissect_x509if_BaseDistance) {
  // The distance is checked but not kept.
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

namespace {
// chopBefore [0] and chopAfter [1] both carry a bare RDNSequence, decoded without any name being
// filled.
const ber_choice_t dissect_x509if_T_specificExclusions_item_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509if_chopBefore, dissect_x509if_RDNSequence},
    {1, BER_CLASS_CON, 1, 0, HF_x509if_chopAfter, dissect_x509if_RDNSequence},
    X509_CHOICE_END,
};
// The SET OF row below accepts any context tag (-1), so this choice picks the branch from the tag.
X509_CHOICE(X509_LOCAL, dissect_x509if_T_specificExclusions_item)
X509_SET_OF(X509_LOCAL, dissect_x509if_T_specificExclusions, BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG,
            HF_x509if_specificExclusions_item, dissect_x509if_T_specificExclusions_item)
const ber_sequence_t dissect_x509if_ChopSpecification_sequence[] = {
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_specificExclusions,
     dissect_x509if_T_specificExclusions},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_minimum, dissect_x509if_BaseDistance},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509if_maximum, dissect_x509if_BaseDistance},
    X509_SEQ_END,
};
}  // namespace
// All three rows are optional, so an empty SEQUENCE is a valid ChopSpecification. Tags [1] to [3]
// match the same components of SubtreeSpecification.
X509_SEQUENCE(X509_EXPORT, dissect_x509if_ChopSpecification)

namespace {
// Refinement is recursive: and [1] and or [2] hold a SET of Refinements, not [3] wraps one, and
// item [0] is an OID that ends the recursion. Decoding goes one call deeper per level of nesting.
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_Refinement, BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG,
            HF_x509if_refinement_and_item, dissect_x509if_Refinement)
const ber_choice_t dissect_x509if_Refinement_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509if_item, dissect_x509if_OBJECT_IDENTIFIER},
    {1, BER_CLASS_CON, 1, 0, HF_x509if_refinement_and, dissect_x509if_SET_OF_Refinement},
    {2, BER_CLASS_CON, 2, 0, HF_x509if_refinement_or, dissect_x509if_SET_OF_Refinement},
    {3, BER_CLASS_CON, 3, 0, HF_x509if_refinement_not, dissect_x509if_Refinement},
    X509_CHOICE_END,
};
}  // namespace
// The SET OF wrapper above already names this exported decoder, so its declaration must be in
// scope before that point.
X509_CHOICE(X509_EXPORT, dissect_x509if_Refinement)

namespace {
// Every row is optional with distinct tags [0] to [4]. Components may be left out, but those
// present follow table order.
const ber_sequence_t dissect_x509if_SubtreeSpecification_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_base, dissect_x509if_RDNSequence},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_specificExclusions,
     dissect_x509if_T_specificExclusions},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_minimum, dissect_x509if_BaseDistance},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509if_maximum, dissect_x509if_BaseDistance},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL, HF_x509if_specificationFilter,
     dissect_x509if_Refinement},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509if_SubtreeSpecification)

// ---- structure, content and context-use rules -----------------------------

extern "C" X509_DECODER(dissect_x509if_RuleIdentifier) {
  // The rule number is checked but not kept.
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

namespace {
// superiorStructureRules is a SET of rule identifiers, each a universal INTEGER.
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_RuleIdentifier, BER_CLASS_UNI, BER_UNI_TAG_INTEGER,
            BER_FLAGS_NOOWNTAG, HF_x509if_superiorStructureRules_item,
            dissect_x509if_RuleIdentifier)
const ber_sequence_t dissect_x509if_DITStructureRule_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509if_ruleIdentifier,
     dissect_x509if_RuleIdentifier},
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_nameForm,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_superiorStructureRules, dissect_x509if_SET_OF_RuleIdentifier},
    X509_SEQ_END,
};
// This set is shared by the content rule (auxiliaries untagged, mandatory [1], optional [2],
// precluded [3]) and by the context-use rule ([1] and [2]). Its items always report under the
// auxiliaries item field number, whichever row holds them.
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_OBJECT_IDENTIFIER, BER_CLASS_UNI, BER_UNI_TAG_OID,
            BER_FLAGS_NOOWNTAG, HF_x509if_auxiliaries_item, dissect_x509if_OBJECT_IDENTIFIER)
const ber_sequence_t dissect_x509if_DITContentRule_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_structuralObjectClass,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_auxiliaries, dissect_x509if_SET_OF_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_mandatory,
     dissect_x509if_SET_OF_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_optional,
     dissect_x509if_SET_OF_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509if_precluded,
     dissect_x509if_SET_OF_OBJECT_IDENTIFIER},
    X509_SEQ_END,
};
// DITContextUse is an attribute type, then the optional mandatory [1] and optional [2] sets of
// context OIDs.
const ber_sequence_t dissect_x509if_DITContextUse_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_attributeType,
     dissect_x509if_AttributeType},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_mandatoryContexts,
     dissect_x509if_SET_OF_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_optionalContexts,
     dissect_x509if_SET_OF_OBJECT_IDENTIFIER},
    X509_SEQ_END,
};
}  // namespace
// The three rule decoders are exported after the namespace closes, while their tables stay local
// to the file.
X509_SEQUENCE(X509_EXPORT, dissect_x509if_DITStructureRule)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_DITContentRule)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_DITContextUse)

// ---- search rules ------------------------------------------------------------

extern "C" X509_DECODER(dissect_x509if_HierarchyLevel) {
  // The level is checked but not kept.
  return dissect_ber_integer_str(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

extern "C" X509_DECODER(dissect_x509if_HierarchyBelow) {
  // A BOOLEAN, decoded without keeping its value.
  return dissect_ber_boolean(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

extern "C" X509_DECODER(dissect_x509if_AllowedSubset) {
  // With no named-bit table and no output, only the BIT STRING's form is checked.
  return dissect_ber_bitstring(implicit_tag, actx, tree, tvb, offset, nullptr, hf_index, -1,
                               nullptr, nullptr);
}

extern "C" X509_DECODER(dissect_x509if_ImposedSubset) {
  // The enumerated value is checked but not kept.
  return dissect_ber_enumerated(implicit_tag, actx, tree, tvb, offset, hf_index, nullptr);
}

namespace {
// dmdId [0] has flags 0, not BER_FLAGS_OPTIONAL, so a SearchRuleId without it fails. The same two
// rows open both search-rule tables below.
const ber_sequence_t dissect_x509if_SearchRuleId_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509if_id, dissect_x509if_INTEGER},
    {BER_CLASS_CON, 0, 0, HF_x509if_dmdId, dissect_x509if_OBJECT_IDENTIFIER},
    X509_SEQ_END,
};
}  // namespace
X509_SEQUENCE(X509_EXPORT, dissect_x509if_SearchRuleId)

namespace {
// Several tables below name exported decoders such as ContextProfile, MatchingUse and MRMapping,
// which are defined only after this namespace closes. They can be named here only because their
// declarations are already in scope.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_ContextProfile, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_contexts_item,
                 dissect_x509if_ContextProfile)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_AttributeValue, BER_CLASS_ANY, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509if_ra_values_item, dissect_x509if_AttributeValue)
const ber_sequence_t dissect_x509if_T_defaultValues_item_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509if_entryType,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_ra_values,
     dissect_x509if_SEQUENCE_OF_AttributeValue},
    X509_SEQ_END,
};
// Each defaultValues item is an optional entry type OID, then a mandatory SEQUENCE of values.
X509_SEQUENCE(X509_LOCAL, dissect_x509if_T_defaultValues_item)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_T_defaultValues, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
                 BER_FLAGS_NOOWNTAG, HF_x509if_defaultValues_item,
                 dissect_x509if_T_defaultValues_item)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_MatchingUse, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_matchingUse_item,
                 dissect_x509if_MatchingUse)
const ber_sequence_t dissect_x509if_RequestAttribute_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_attributeType,
     dissect_x509if_AttributeType},
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_includeSubtypes, dissect_x509if_BOOLEAN},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_ra_selectedValues,
     dissect_x509if_SEQUENCE_OF_AttributeValue},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_defaultValues, dissect_x509if_T_defaultValues},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509if_contexts,
     dissect_x509if_SEQUENCE_OF_ContextProfile},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL, HF_x509if_contextCombination,
     dissect_x509if_ContextCombination},
    {BER_CLASS_CON, 5, BER_FLAGS_OPTIONAL, HF_x509if_matchingUse,
     dissect_x509if_SEQUENCE_OF_MatchingUse},
    X509_SEQ_END,
};
// contextValue items may be of any class and tag.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_ANY, BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG,
                 HF_x509if_contextValue_item, dissect_x509if_ANY)
const ber_sequence_t dissect_x509if_ContextProfile_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_contextType,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_contextValue, dissect_x509if_SEQUENCE_OF_ANY},
    X509_SEQ_END,
};
// ContextCombination recurses like Refinement but uses an ordered SEQUENCE OF for and [1] and or
// [2]. not [3] wraps one combination, and context [0] is the leaf OID.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_ContextCombination, BER_CLASS_CON, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509if_contextcombination_and_item,
                 dissect_x509if_ContextCombination)
const ber_choice_t dissect_x509if_ContextCombination_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509if_context, dissect_x509if_OBJECT_IDENTIFIER},
    {1, BER_CLASS_CON, 1, 0, HF_x509if_contextcombination_and,
     dissect_x509if_SEQUENCE_OF_ContextCombination},
    {2, BER_CLASS_CON, 2, 0, HF_x509if_contextcombination_or,
     dissect_x509if_SEQUENCE_OF_ContextCombination},
    {3, BER_CLASS_CON, 3, 0, HF_x509if_contextcombination_not, dissect_x509if_ContextCombination},
    X509_CHOICE_END,
};
// MatchingUse is a restriction type OID followed by a value of any tag.
const ber_sequence_t dissect_x509if_MatchingUse_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_restrictionType,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509if_restrictionValue, dissect_x509if_ANY},
    X509_SEQ_END,
};
// AttributeCombination has the same and/or/not shape, with an attribute type under [0] as the
// leaf.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_AttributeCombination, BER_CLASS_CON, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509if_and_item, dissect_x509if_AttributeCombination)
const ber_choice_t dissect_x509if_AttributeCombination_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509if_attribute, dissect_x509if_AttributeType},
    {1, BER_CLASS_CON, 1, 0, HF_x509if_and, dissect_x509if_SEQUENCE_OF_AttributeCombination},
    {2, BER_CLASS_CON, 2, 0, HF_x509if_or, dissect_x509if_SEQUENCE_OF_AttributeCombination},
    {3, BER_CLASS_CON, 3, 0, HF_x509if_not, dissect_x509if_AttributeCombination},
    X509_CHOICE_END,
};
// selectedValues is an untagged SEQUENCE of items of any tag, and matchedValuesOnly is a universal
// NULL.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_T_selectedValues, BER_CLASS_ANY, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509if_selectedValues_item, dissect_x509if_ANY)
const ber_choice_t dissect_x509if_T_outputValues_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_selectedValues,
     dissect_x509if_T_selectedValues},
    {1, BER_CLASS_UNI, BER_UNI_TAG_NULL, BER_FLAGS_NOOWNTAG, HF_x509if_matchedValuesOnly,
     dissect_x509if_NULL},
    X509_CHOICE_END,
};
// Optional and untagged: no branch for the item lets the SEQUENCE skip it.
int dissect_x509if_T_outputValues(bool, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                                  proto_tree* tree, int hf_index) {
  // The universal tag found picks the branch: SEQUENCE for selectedValues, NULL for
  // matchedValuesOnly.
  return dissect_ber_choice(actx, tree, tvb, offset, dissect_x509if_T_outputValues_choice,
                            hf_index, -1, nullptr);
}
// The outputValues row accepts any universal tag (-1), while contexts is tagged [0]. A [0] item
// right after the type therefore leaves outputValues absent and is decoded as contexts.
const ber_sequence_t dissect_x509if_ResultAttribute_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_attributeType,
     dissect_x509if_AttributeType},
    {BER_CLASS_UNI, -1, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509if_outputValues,
     dissect_x509if_T_outputValues},
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_contexts,
     dissect_x509if_SEQUENCE_OF_ContextProfile},
    X509_SEQ_END,
};
// Each option is an optional BIT STRING under its own tag, [0] to [2].
const ber_sequence_t dissect_x509if_ControlOptions_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_serviceControls, dissect_x509if_BIT_STRING},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_searchOptions, dissect_x509if_BIT_STRING},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_hierarchyOptions, dissect_x509if_BIT_STRING},
    X509_SEQ_END,
};
// Both limits are mandatory untagged INTEGERs, so only their position tells them apart: default
// first, then max.
const ber_sequence_t dissect_x509if_EntryLimit_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509if_default,
     dissect_x509if_INTEGER},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509if_max, dissect_x509if_INTEGER},
    X509_SEQ_END,
};
// basic [0] is a single MRMapping, while tightenings [1] and relaxations [2] are sequences of
// them. The maximum and minimum relaxation are the INTEGERs at [3] and [4].
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_MRMapping, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_tightenings_item,
                 dissect_x509if_MRMapping)
const ber_sequence_t dissect_x509if_RelaxationPolicy_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_basic, dissect_x509if_MRMapping},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_tightenings,
     dissect_x509if_SEQUENCE_OF_MRMapping},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_relaxations,
     dissect_x509if_SEQUENCE_OF_MRMapping},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509if_maximum_relaxation, dissect_x509if_INTEGER},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL, HF_x509if_minimum_relaxation, dissect_x509if_INTEGER},
    X509_SEQ_END,
};
// An MRMapping may be empty, since both its mapping list [0] and its substitution list [1] are
// optional.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_Mapping, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_mapping_item,
                 dissect_x509if_Mapping)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_MRSubstitution, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_substitution_item,
                 dissect_x509if_MRSubstitution)
const ber_sequence_t dissect_x509if_MRMapping_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_mapping, dissect_x509if_SEQUENCE_OF_Mapping},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_substitution,
     dissect_x509if_SEQUENCE_OF_MRSubstitution},
    X509_SEQ_END,
};
// Mapping is a function OID, then an optional untagged level INTEGER.
const ber_sequence_t dissect_x509if_Mapping_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_mappingFunction,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509if_level,
     dissect_x509if_INTEGER},
    X509_SEQ_END,
};
// MRSubstitution is an attribute type, then the optional old [0] and new [1] matching-rule OIDs.
const ber_sequence_t dissect_x509if_MRSubstitution_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_attribute,
     dissect_x509if_AttributeType},
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509if_oldMatchingRule,
     dissect_x509if_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_newMatchingRule,
     dissect_x509if_OBJECT_IDENTIFIER},
    X509_SEQ_END,
};
// These are the lists the search rules use: request attributes [3], result attributes [5] and
// additional control attribute types [12].
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_RequestAttribute, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_inputAttributeTypes_item,
                 dissect_x509if_RequestAttribute)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_ResultAttribute, BER_CLASS_UNI,
                 BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509if_outputAttributeTypes_item,
                 dissect_x509if_ResultAttribute)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_SEQUENCE_OF_AttributeType, BER_CLASS_UNI,
                 BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509if_additionalControl_item,
                 dissect_x509if_AttributeType)
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509if_T_familySelect, BER_CLASS_UNI, BER_UNI_TAG_OID,
                 BER_FLAGS_NOOWNTAG, HF_x509if_familySelect_item, dissect_x509if_OBJECT_IDENTIFIER)
const ber_sequence_t dissect_x509if_FamilyReturn_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_ENUMERATED, BER_FLAGS_NOOWNTAG, HF_x509if_memberSelect,
     dissect_x509if_ENUMERATED},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509if_familySelect, dissect_x509if_T_familySelect},
    X509_SEQ_END,
};
// FamilyReturn is reached from the familyReturn [10] row. The name set after it accepts any
// universal tag, since DirectoryString is itself a choice of string types.
X509_SEQUENCE(X509_LOCAL, dissect_x509if_FamilyReturn)
X509_SET_OF(X509_LOCAL, dissect_x509if_SET_OF_DirectoryString, BER_CLASS_UNI, -1,
            BER_FLAGS_NOOWNTAG, HF_x509if_name_item, dissect_x509if_DirectoryString)

// The components of a search rule; a description adds its name, text and
// obsolete flag ([28] to [30]).
#define X509IF_SEARCH_RULE_ROWS                                                                 \
  {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509if_id, dissect_x509if_INTEGER}, \
      {BER_CLASS_CON, 0, 0, HF_x509if_dmdId, dissect_x509if_OBJECT_IDENTIFIER},                 \
      {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509if_serviceType,                             \
       dissect_x509if_OBJECT_IDENTIFIER},                                                       \
      {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509if_userClass, dissect_x509if_INTEGER},      \
      {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509if_inputAttributeTypes,                     \
       dissect_x509if_SEQUENCE_OF_RequestAttribute},                                            \
      {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL, HF_x509if_attributeCombination,                    \
       dissect_x509if_AttributeCombination},                                                    \
      {BER_CLASS_CON, 5, BER_FLAGS_OPTIONAL, HF_x509if_outputAttributeTypes,                    \
       dissect_x509if_SEQUENCE_OF_ResultAttribute},                                             \
      {BER_CLASS_CON, 6, BER_FLAGS_OPTIONAL, HF_x509if_defaultControls,                         \
       dissect_x509if_ControlOptions},                                                          \
      {BER_CLASS_CON, 7, BER_FLAGS_OPTIONAL, HF_x509if_mandatoryControls,                       \
       dissect_x509if_ControlOptions},                                                          \
      {BER_CLASS_CON, 8, BER_FLAGS_OPTIONAL, HF_x509if_searchRuleControls,                      \
       dissect_x509if_ControlOptions},                                                          \
      {BER_CLASS_CON, 9, BER_FLAGS_OPTIONAL, HF_x509if_familyGrouping,                          \
       dissect_x509if_ENUMERATED},                                                              \
      {BER_CLASS_CON, 10, BER_FLAGS_OPTIONAL, HF_x509if_familyReturn,                           \
       dissect_x509if_FamilyReturn},                                                            \
      {BER_CLASS_CON, 11, BER_FLAGS_OPTIONAL, HF_x509if_relaxation,                             \
       dissect_x509if_RelaxationPolicy},                                                        \
      {BER_CLASS_CON, 12, BER_FLAGS_OPTIONAL, HF_x509if_additionalControl,                      \
       dissect_x509if_SEQUENCE_OF_AttributeType},                                               \
      {BER_CLASS_CON, 13, BER_FLAGS_OPTIONAL, HF_x509if_allowedSubset,                          \
       dissect_x509if_AllowedSubset},                                                           \
      {BER_CLASS_CON, 14, BER_FLAGS_OPTIONAL, HF_x509if_imposedSubset,                          \
       dissect_x509if_ImposedSubset},                                                           \
      {BER_CLASS_CON, 15, BER_FLAGS_OPTIONAL, HF_x509if_entryLimit, dissect_x509if_EntryLimit}

const ber_sequence_t dissect_x509if_SearchRule_sequence[] = {
    X509IF_SEARCH_RULE_ROWS,
    X509_SEQ_END,
};
// Shares the seventeen search-rule rows through the macro, so editing a row changes both tables.
// The added tags [28] to [30] come after [15], keeping the tags in ascending order.
const ber_sequence_t dissect_x509if_SearchRuleDescription_sequence[] = {
    X509IF_SEARCH_RULE_ROWS,
    {BER_CLASS_CON, 28, BER_FLAGS_OPTIONAL, HF_x509if_name, dissect_x509if_SET_OF_DirectoryString},
    {BER_CLASS_CON, 29, BER_FLAGS_OPTIONAL, HF_x509if_description, dissect_x509if_DirectoryString},
    {BER_CLASS_CON, 30, BER_FLAGS_OPTIONAL, HF_x509if_obsolete, dissect_x509if_BOOLEAN},
    X509_SEQ_END,
};
#undef X509IF_SEARCH_RULE_ROWS
}  // namespace

// Each decoder here must follow its table, so all of them come after the namespace that holds the
// tables. ContextCombination and AttributeCombination name themselves through their and/or/not
// rows.
X509_SEQUENCE(X509_EXPORT, dissect_x509if_RequestAttribute)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_ContextProfile)
X509_CHOICE(X509_EXPORT, dissect_x509if_ContextCombination)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_MatchingUse)
X509_CHOICE(X509_EXPORT, dissect_x509if_AttributeCombination)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_ResultAttribute)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_ControlOptions)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_EntryLimit)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_RelaxationPolicy)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_MRMapping)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_Mapping)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_MRSubstitution)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_SearchRule)
X509_SEQUENCE(X509_EXPORT, dissect_x509if_SearchRuleDescription)
