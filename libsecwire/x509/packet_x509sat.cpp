// SelectedAttributeTypes: the value types of directory attributes (strings,
// addresses, guides, assertions, time specifications). No collector reads
// them; they are decoded only to check that their values are well formed.
#include "x509.h"

namespace {

// Because the macro expands inside the anonymous namespace, whatever it defines has internal
// linkage and can be used only by this file.
X509_PRIMITIVE_DECODERS(x509sat)

X509_DECODER(dissect_x509sat_TeletexString) {
  // Each of these four passes its own universal tag, so the BER layer checks the element's tag
  // against that tag. When implicit_tag is set, a context tag from the caller stands in for it
  // instead.
  return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_TeletexString, actx, tree, tvb,
                                       offset, hf_index, nullptr);
}
X509_DECODER(dissect_x509sat_UniversalString) {
  return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_UniversalString, actx, tree, tvb,
                                       offset, hf_index, nullptr);
}
X509_DECODER(dissect_x509sat_UTF8String) {
  return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_UTF8String, actx, tree, tvb,
                                       offset, hf_index, nullptr);
}
X509_DECODER(dissect_x509sat_BMPString) {
  return dissect_ber_restricted_string(implicit_tag, BER_UNI_TAG_BMPString, actx, tree, tvb,
                                       offset, hf_index, nullptr);
}

// A choice is resolved by the element's own class and tag. For example, a universal UTF8String
// element selects entry 3 and goes to the UTF8String decoder, while a universal PrintableString
// element selects entry 1. An element whose tag is none of these five universal string tags
// matches no entry.
const ber_choice_t dissect_x509sat_DirectoryString_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_TeletexString, BER_FLAGS_NOOWNTAG, HF_x509sat_teletexString,
     dissect_x509sat_TeletexString},
    {1, BER_CLASS_UNI, BER_UNI_TAG_PrintableString, BER_FLAGS_NOOWNTAG,
     HF_x509sat_printableString, dissect_x509sat_PrintableString},
    {2, BER_CLASS_UNI, BER_UNI_TAG_UniversalString, BER_FLAGS_NOOWNTAG,
     HF_x509sat_universalString, dissect_x509sat_UniversalString},
    {3, BER_CLASS_UNI, BER_UNI_TAG_UTF8String, BER_FLAGS_NOOWNTAG, HF_x509sat_uTF8String,
     dissect_x509sat_UTF8String},
    {4, BER_CLASS_UNI, BER_UNI_TAG_BMPString, BER_FLAGS_NOOWNTAG, HF_x509sat_bmpString,
     dissect_x509sat_BMPString},
    X509_CHOICE_END,
};

}  // namespace

// DirectoryString ::= CHOICE of the five string types.
X509_CHOICE(X509_EXPORT, dissect_x509sat_DirectoryString)

// ---- simple string and number types -----------------------------------------

extern "C" X509_DECODER(dissect_x509sat_UniqueIdentifier) {
  // implicit_tag and hf_index are passed through unchanged, so a caller that replaced the BIT
  // STRING tag with a context tag still gets it honoured.
  return dissect_x509sat_BIT_STRING(implicit_tag, tvb, offset, actx, tree, hf_index);
}
// Only the PrintableString decoder's own checks apply; no length or alphabet limit is added here.
extern "C" X509_DECODER(dissect_x509sat_CountryName) {
  return dissect_x509sat_PrintableString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_TelephoneNumber) {
  return dissect_x509sat_PrintableString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_X121Address) {
  // X121Address and InternationalISDNNumber share the NumericString decoder and differ only in the
  // field they are reported under.
  return dissect_x509sat_NumericString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_InternationalISDNNumber) {
  return dissect_x509sat_NumericString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_DestinationIndicator) {
  return dissect_x509sat_PrintableString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_ZonalResult) {
  // Range checking of the enumeration value, if any, is left to the generic ENUMERATED decoder.
  return dissect_x509sat_ENUMERATED(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_LanguageContextSyntax) {
  return dissect_x509sat_PrintableString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_SyntaxBMPString) {
  return dissect_x509sat_BMPString(implicit_tag, tvb, offset, actx, tree, hf_index);
}
extern "C" X509_DECODER(dissect_x509sat_GUID) {
  return dissect_x509sat_OCTET_STRING(implicit_tag, tvb, offset, actx, tree, hf_index);
}

// ---- guides and criteria ---------------------------------------------------

namespace {
// A local forwarder that lets the tables below name a decoder with this file's prefix. It adds
// nothing beyond the call to the InformationFramework decoder.
X509_DECODER(dissect_x509sat_AttributeType) {
  return dissect_x509if_AttributeType(implicit_tag, tvb, offset, actx, tree, hf_index);
}
// All five alternatives decode the same AttributeType and differ only in their context tag. For
// example, an element tagged [2] is reported as greaterOrEqual, and one tagged [4] as
// approximateMatch. Flags 0 means the tag is an explicit wrapper around the inner OID element.
const ber_choice_t dissect_x509sat_CriteriaItem_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509sat_equality, dissect_x509sat_AttributeType},
    {1, BER_CLASS_CON, 1, 0, HF_x509sat_substrings, dissect_x509sat_AttributeType},
    {2, BER_CLASS_CON, 2, 0, HF_x509sat_greaterOrEqual, dissect_x509sat_AttributeType},
    {3, BER_CLASS_CON, 3, 0, HF_x509sat_lessOrEqual, dissect_x509sat_AttributeType},
    {4, BER_CLASS_CON, 4, 0, HF_x509sat_approximateMatch, dissect_x509sat_AttributeType},
    X509_CHOICE_END,
};
// Criteria is recursive: alternatives [1] and [2] hold a SET OF Criteria and [3] holds one
// Criteria. A value such as not(and(equality x, substrings y)) therefore re-enters the Criteria
// decoder once for each level. The SET OF element tag is left open (-1) because each member
// carries whichever context tag its alternative uses.
X509_CHOICE(X509_LOCAL, dissect_x509sat_CriteriaItem)
X509_SET_OF(X509_LOCAL, dissect_x509sat_SET_OF_Criteria, BER_CLASS_CON, -1, BER_FLAGS_NOOWNTAG,
            HF_x509sat_and_item, dissect_x509sat_Criteria)
const ber_choice_t dissect_x509sat_Criteria_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509sat_type, dissect_x509sat_CriteriaItem},
    {1, BER_CLASS_CON, 1, 0, HF_x509sat_and, dissect_x509sat_SET_OF_Criteria},
    {2, BER_CLASS_CON, 2, 0, HF_x509sat_or, dissect_x509sat_SET_OF_Criteria},
    {3, BER_CLASS_CON, 3, 0, HF_x509sat_not, dissect_x509sat_Criteria},
    X509_CHOICE_END,
};
// objectClass [0] and criteria [1] are required here, and only subset [2] may be absent. Guide
// below differs in that its objectClass is optional.
const ber_sequence_t dissect_x509sat_EnhancedGuide_sequence[] = {
    {BER_CLASS_CON, 0, 0, HF_x509sat_objectClass, dissect_x509sat_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 1, 0, HF_x509sat_criteria, dissect_x509sat_Criteria},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509sat_subset, dissect_x509sat_INTEGER},
    X509_SEQ_END,
};
const ber_sequence_t dissect_x509sat_Guide_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509sat_objectClass,
     dissect_x509sat_OBJECT_IDENTIFIER},
    {BER_CLASS_CON, 1, 0, HF_x509sat_criteria, dissect_x509sat_Criteria},
    X509_SEQ_END,
};
}  // namespace
// Defined outside the anonymous namespace, so these three decoders have external linkage while
// their tables stay local.
X509_CHOICE(X509_EXPORT, dissect_x509sat_Criteria)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_EnhancedGuide)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_Guide)

// ---- addresses -------------------------------------------------------------

X509_SEQUENCE_OF(X509_EXPORT, dissect_x509sat_PostalAddress, BER_CLASS_UNI, -1, BER_FLAGS_NOOWNTAG,
                 HF_x509sat_PostalAddress_item, dissect_x509sat_DirectoryString)

namespace {
// All three fields share the PrintableString tag and none is optional, so they are matched by
// position alone. The first string is telexNumber, the second countryCode and the third
// answerback.
const ber_sequence_t dissect_x509sat_TelexNumber_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_PrintableString, BER_FLAGS_NOOWNTAG, HF_x509sat_telexNumber,
     dissect_x509sat_PrintableString},
    {BER_CLASS_UNI, BER_UNI_TAG_PrintableString, BER_FLAGS_NOOWNTAG, HF_x509sat_countryCode,
     dissect_x509sat_PrintableString},
    {BER_CLASS_UNI, BER_UNI_TAG_PrintableString, BER_FLAGS_NOOWNTAG, HF_x509sat_answerback,
     dissect_x509sat_PrintableString},
    X509_SEQ_END,
};
// The optional fax parameters carry a distinct BIT STRING tag. This lets the sequence decoder tell
// whether they follow the telephone number or the sequence has ended.
const ber_sequence_t dissect_x509sat_FacsimileTelephoneNumber_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_PrintableString, BER_FLAGS_NOOWNTAG, HF_x509sat_telephoneNumber,
     dissect_x509sat_TelephoneNumber},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509sat_fax_parameters, dissect_x509sat_BIT_STRING},
    X509_SEQ_END,
};
// The three selectors [0] to [2] may each be absent, but nAddresses [3] is required. A value
// holding only [3] with one OCTET STRING inside is therefore well formed.
X509_SET_OF(X509_LOCAL, dissect_x509sat_T_nAddresses, BER_CLASS_UNI, BER_UNI_TAG_OCTETSTRING,
            BER_FLAGS_NOOWNTAG, HF_x509sat_nAddresses_item, dissect_x509sat_OCTET_STRING)
const ber_sequence_t dissect_x509sat_PresentationAddress_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509sat_pSelector, dissect_x509sat_OCTET_STRING},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509sat_sSelector, dissect_x509sat_OCTET_STRING},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509sat_tSelector, dissect_x509sat_OCTET_STRING},
    {BER_CLASS_CON, 3, 0, HF_x509sat_nAddresses, dissect_x509sat_T_nAddresses},
    X509_SEQ_END,
};
// A ProtocolInformation is an nAddress octet string followed by a SET of profile OIDs, both
// untagged and both required, in that order.
X509_SET_OF(X509_LOCAL, dissect_x509sat_T_profiles, BER_CLASS_UNI, BER_UNI_TAG_OID,
            BER_FLAGS_NOOWNTAG, HF_x509sat_profiles_item, dissect_x509sat_OBJECT_IDENTIFIER)
const ber_sequence_t dissect_x509sat_ProtocolInformation_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OCTETSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_nAddress,
     dissect_x509sat_OCTET_STRING},
    {BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509sat_profiles,
     dissect_x509sat_T_profiles},
    X509_SEQ_END,
};
// This forwarder is needed because the tables may name only decoders visible here. The dn it
// decodes must start with a universal SEQUENCE tag, and the uid after it is optional.
X509_DECODER(dissect_x509sat_DistinguishedName) {
  return dissect_x509if_DistinguishedName(implicit_tag, tvb, offset, actx, tree, hf_index);
}
const ber_sequence_t dissect_x509sat_NameAndOptionalUID_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509sat_dn,
     dissect_x509sat_DistinguishedName},
    {BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG, HF_x509sat_uid,
     dissect_x509sat_UniqueIdentifier},
    X509_SEQ_END,
};
}  // namespace
// PreferredDeliveryMethod items are plain INTEGERs. Any meaning of the individual numbers is not
// interpreted here.
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_TelexNumber)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_FacsimileTelephoneNumber)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509sat_PreferredDeliveryMethod, BER_CLASS_UNI,
                 BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, HF_x509sat_PreferredDeliveryMethod_item,
                 dissect_x509sat_INTEGER)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_PresentationAddress)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_ProtocolInformation)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_NameAndOptionalUID)

// ---- matching assertions ------------------------------------------------------

namespace {
X509_DECODER(dissect_x509sat_AttributeValueAssertion) {
  return dissect_x509if_AttributeValueAssertion(implicit_tag, tvb, offset, actx, tree, hf_index);
}
// attributeList items must each be a universal SEQUENCE, which is the form AttributeValueAssertion
// takes.
X509_SEQUENCE_OF(X509_LOCAL, dissect_x509sat_T_attributeList, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
                 BER_FLAGS_NOOWNTAG, HF_x509sat_attributeList_item,
                 dissect_x509sat_AttributeValueAssertion)
const ber_sequence_t dissect_x509sat_MultipleMatchingLocalities_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509sat_matchingRuleUsed, dissect_x509sat_OBJECT_IDENTIFIER},
    {BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509sat_attributeList,
     dissect_x509sat_T_attributeList},
    X509_SEQ_END,
};
// Forwards to the InformationFramework Attribute decoder for the control alternative below.
X509_DECODER(dissect_x509sat_Attribute) {
  return dissect_x509if_Attribute(implicit_tag, tvb, offset, actx, tree, hf_index);
}
// initial, any and final are explicit context tags [0] to [2] around a DirectoryString. control is
// recognised by its universal SEQUENCE tag. Because the alternatives mix context and universal
// classes, SubstringAssertion declares its items with class ANY and tag -1.
const ber_choice_t dissect_x509sat_T_SubstringAssertion_item_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509sat_initial, dissect_x509sat_DirectoryString},
    {1, BER_CLASS_CON, 1, 0, HF_x509sat_any, dissect_x509sat_DirectoryString},
    {2, BER_CLASS_CON, 2, 0, HF_x509sat_final, dissect_x509sat_DirectoryString},
    {3, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509sat_control,
     dissect_x509sat_Attribute},
    X509_CHOICE_END,
};
// The octet variant mirrors the string one but holds raw OCTET STRINGs and has no control
// alternative, so its items are all context-class.
X509_CHOICE(X509_LOCAL, dissect_x509sat_T_SubstringAssertion_item)
const ber_choice_t dissect_x509sat_T_OctetSubstringAssertion_item_choice[] = {
    {0, BER_CLASS_CON, 0, 0, HF_x509sat_initial_substring, dissect_x509sat_OCTET_STRING},
    {1, BER_CLASS_CON, 1, 0, HF_x509sat_any_substring, dissect_x509sat_OCTET_STRING},
    {2, BER_CLASS_CON, 2, 0, HF_x509sat_final_substring, dissect_x509sat_OCTET_STRING},
    X509_CHOICE_END,
};
X509_CHOICE(X509_LOCAL, dissect_x509sat_T_OctetSubstringAssertion_item)
}  // namespace
// CaseIgnoreListMatch leaves the item tag open because each DirectoryString alternative brings its
// own universal tag. ZonalSelect items are OIDs decoded as AttributeType.
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_MultipleMatchingLocalities)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509sat_SubstringAssertion, BER_CLASS_ANY, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509sat_SubstringAssertion_item,
                 dissect_x509sat_T_SubstringAssertion_item)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509sat_CaseIgnoreListMatch, BER_CLASS_UNI, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509sat_CaseIgnoreListMatch_item,
                 dissect_x509sat_DirectoryString)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509sat_OctetSubstringAssertion, BER_CLASS_CON, -1,
                 BER_FLAGS_NOOWNTAG, HF_x509sat_OctetSubstringAssertion_item,
                 dissect_x509sat_T_OctetSubstringAssertion_item)
X509_SEQUENCE_OF(X509_EXPORT, dissect_x509sat_ZonalSelect, BER_CLASS_UNI, BER_UNI_TAG_OID,
                 BER_FLAGS_NOOWNTAG, HF_x509sat_ZonalSelect_item, dissect_x509sat_AttributeType)

// ---- time specifications -------------------------------------------------

namespace {
// Only hour [0] is required; minute [1] and second [2] may be absent. Any range check on the
// numbers is left to the INTEGER decoder.
const ber_sequence_t dissect_x509sat_DayTime_sequence[] = {
    {BER_CLASS_CON, 0, 0, HF_x509sat_hour, dissect_x509sat_INTEGER},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509sat_minute, dissect_x509sat_INTEGER},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509sat_second_of_minute, dissect_x509sat_INTEGER},
    X509_SEQ_END,
};
// Both ends of a band are optional, so an empty SEQUENCE is a valid DayTimeBand.
X509_SEQUENCE(X509_LOCAL, dissect_x509sat_DayTime)
const ber_sequence_t dissect_x509sat_DayTimeBand_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509sat_startDayTime, dissect_x509sat_DayTime},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509sat_endDayTime, dissect_x509sat_DayTime},
    X509_SEQ_END,
};
// SET_OF_INTEGER is shared by intDay, intWeek, intMonth and years, so its items are reported under
// the one item field named here.
X509_SEQUENCE(X509_LOCAL, dissect_x509sat_DayTimeBand)
X509_SET_OF(X509_LOCAL, dissect_x509sat_T_timesOfDay, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
            BER_FLAGS_NOOWNTAG, HF_x509sat_timesOfDay_item, dissect_x509sat_DayTimeBand)
X509_SET_OF(X509_LOCAL, dissect_x509sat_SET_OF_INTEGER, BER_CLASS_UNI, BER_UNI_TAG_INTEGER,
            BER_FLAGS_NOOWNTAG, HF_x509sat_intDay_item, dissect_x509sat_INTEGER)
const ber_choice_t dissect_x509sat_NamedDay_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_ENUMERATED, BER_FLAGS_NOOWNTAG, HF_x509sat_intNamedDays,
     dissect_x509sat_ENUMERATED},
    {1, BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_bitNamedDays,
     dissect_x509sat_BIT_STRING},
    X509_CHOICE_END,
};
// The enumerated and bit-string forms of a day are told apart only by their universal tags.
X509_CHOICE(X509_LOCAL, dissect_x509sat_NamedDay)
const ber_choice_t dissect_x509sat_XDayOf_choice[] = {
    {1, BER_CLASS_CON, 1, 0, HF_x509sat_first, dissect_x509sat_NamedDay},
    {2, BER_CLASS_CON, 2, 0, HF_x509sat_second, dissect_x509sat_NamedDay},
    {3, BER_CLASS_CON, 3, 0, HF_x509sat_third, dissect_x509sat_NamedDay},
    {4, BER_CLASS_CON, 4, 0, HF_x509sat_fourth, dissect_x509sat_NamedDay},
    {5, BER_CLASS_CON, 5, 0, HF_x509sat_fifth, dissect_x509sat_NamedDay},
    X509_CHOICE_END,
};
// Choice indices start at 1 to match the tags [1] to [5] (first to fifth). A [0] tag matches no
// entry.
X509_CHOICE(X509_LOCAL, dissect_x509sat_XDayOf)
const ber_choice_t dissect_x509sat_T_days_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509sat_intDay,
     dissect_x509sat_SET_OF_INTEGER},
    {1, BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_bitDay,
     dissect_x509sat_BIT_STRING},
    {2, BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509sat_dayOf, dissect_x509sat_XDayOf},
    X509_CHOICE_END,
};
// Entries are tried in order. A SET selects intDay, a BIT STRING selects bitDay, and the last
// entry (class ANY, tag -1) hands any other element to XDayOf, which then requires one of [1] to
// [5]. This entry therefore has to stay last.
X509_CHOICE(X509_LOCAL, dissect_x509sat_T_days)
const ber_choice_t dissect_x509sat_T_weeks_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_NULL, BER_FLAGS_NOOWNTAG, HF_x509sat_allWeeks,
     dissect_x509sat_NULL},
    {1, BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509sat_intWeek,
     dissect_x509sat_SET_OF_INTEGER},
    {2, BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_bitWeek,
     dissect_x509sat_BIT_STRING},
    X509_CHOICE_END,
};
// For weeks and months, a NULL element selects the "all" alternative, so no list of numbers
// follows.
X509_CHOICE(X509_LOCAL, dissect_x509sat_T_weeks)
const ber_choice_t dissect_x509sat_T_months_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_NULL, BER_FLAGS_NOOWNTAG, HF_x509sat_allMonths,
     dissect_x509sat_NULL},
    {1, BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509sat_intMonth,
     dissect_x509sat_SET_OF_INTEGER},
    {2, BER_CLASS_UNI, BER_UNI_TAG_BITSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_bitMonth,
     dissect_x509sat_BIT_STRING},
    X509_CHOICE_END,
};
X509_CHOICE(X509_LOCAL, dissect_x509sat_T_months)
const ber_sequence_t dissect_x509sat_Period_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509sat_timesOfDay, dissect_x509sat_T_timesOfDay},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509sat_days, dissect_x509sat_T_days},
    {BER_CLASS_CON, 2, BER_FLAGS_OPTIONAL, HF_x509sat_weeks, dissect_x509sat_T_weeks},
    {BER_CLASS_CON, 3, BER_FLAGS_OPTIONAL, HF_x509sat_months, dissect_x509sat_T_months},
    {BER_CLASS_CON, 4, BER_FLAGS_OPTIONAL, HF_x509sat_years, dissect_x509sat_SET_OF_INTEGER},
    X509_SEQ_END,
};
// Every Period field, [0] to [4], is optional, so an empty SEQUENCE decodes as a Period.
X509_SEQUENCE(X509_LOCAL, dissect_x509sat_Period)
const ber_sequence_t dissect_x509sat_T_absolute_sequence[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL, HF_x509sat_startTime, dissect_x509sat_GeneralizedTime},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509sat_endTime, dissect_x509sat_GeneralizedTime},
    X509_SEQ_END,
};
// Both times are optional GeneralizedTimes under explicit [0] and [1]. T_time below picks absolute
// or periodic by whether the element is a SEQUENCE or a SET.
X509_SEQUENCE(X509_LOCAL, dissect_x509sat_T_absolute)
X509_SET_OF(X509_LOCAL, dissect_x509sat_T_periodic, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE,
            BER_FLAGS_NOOWNTAG, HF_x509sat_periodic_item, dissect_x509sat_Period)
const ber_choice_t dissect_x509sat_T_time_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509sat_absolute,
     dissect_x509sat_T_absolute},
    {1, BER_CLASS_UNI, BER_UNI_TAG_SET, BER_FLAGS_NOOWNTAG, HF_x509sat_periodic,
     dissect_x509sat_T_periodic},
    X509_CHOICE_END,
};
X509_CHOICE(X509_LOCAL, dissect_x509sat_T_time)
X509_DECODER(dissect_x509sat_TimeZone) {
  return dissect_x509sat_INTEGER(implicit_tag, tvb, offset, actx, tree, hf_index);
}
// The first entry leaves the tag open (-1) because T_time arrives as either a SEQUENCE or a SET.
// The two optional fields that follow are identified by their distinct BOOLEAN and INTEGER tags.
const ber_sequence_t dissect_x509sat_TimeSpecification_sequence[] = {
    {BER_CLASS_UNI, -1, BER_FLAGS_NOOWNTAG, HF_x509sat_time, dissect_x509sat_T_time},
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509sat_notThisTime, dissect_x509sat_BOOLEAN},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509sat_timeZone, dissect_x509sat_TimeZone},
    X509_SEQ_END,
};
// Unlike T_absolute, startTime [0] is required here. A between value holding only [0] is accepted,
// with endTime and entirely absent.
const ber_sequence_t dissect_x509sat_T_between_sequence[] = {
    {BER_CLASS_CON, 0, 0, HF_x509sat_startTime, dissect_x509sat_GeneralizedTime},
    {BER_CLASS_CON, 1, BER_FLAGS_OPTIONAL, HF_x509sat_endTime, dissect_x509sat_GeneralizedTime},
    {BER_CLASS_UNI, BER_UNI_TAG_BOOLEAN, BER_FLAGS_OPTIONAL | BER_FLAGS_NOOWNTAG,
     HF_x509sat_entirely, dissect_x509sat_BOOLEAN},
    X509_SEQ_END,
};
X509_SEQUENCE(X509_LOCAL, dissect_x509sat_T_between)
const ber_choice_t dissect_x509sat_TimeAssertion_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_NULL, BER_FLAGS_NOOWNTAG, HF_x509sat_now, dissect_x509sat_NULL},
    {1, BER_CLASS_UNI, BER_UNI_TAG_GeneralizedTime, BER_FLAGS_NOOWNTAG, HF_x509sat_at,
     dissect_x509sat_GeneralizedTime},
    {2, BER_CLASS_UNI, BER_UNI_TAG_SEQUENCE, BER_FLAGS_NOOWNTAG, HF_x509sat_between,
     dissect_x509sat_T_between},
    X509_CHOICE_END,
};
// An OID selects localeID1. Any other element reaches the class-ANY entry and is decoded as a
// DirectoryString, so the OID entry must come first.
const ber_choice_t dissect_x509sat_LocaleContextSyntax_choice[] = {
    {0, BER_CLASS_UNI, BER_UNI_TAG_OID, BER_FLAGS_NOOWNTAG, HF_x509sat_localeID1,
     dissect_x509sat_OBJECT_IDENTIFIER},
    {1, BER_CLASS_ANY, -1, BER_FLAGS_NOOWNTAG, HF_x509sat_localeID2,
     dissect_x509sat_DirectoryString},
    X509_CHOICE_END,
};
X509_DECODER(dissect_x509sat_UUID) {
  return dissect_x509sat_OCTET_STRING(implicit_tag, tvb, offset, actx, tree, hf_index);
}
// The two UUIDs share the OCTET STRING tag and are both required, so they are told apart only by
// position.
const ber_sequence_t dissect_x509sat_UUIDPair_sequence[] = {
    {BER_CLASS_UNI, BER_UNI_TAG_OCTETSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_uuid1,
     dissect_x509sat_UUID},
    {BER_CLASS_UNI, BER_UNI_TAG_OCTETSTRING, BER_FLAGS_NOOWNTAG, HF_x509sat_uuid2,
     dissect_x509sat_UUID},
    X509_SEQ_END,
};
}  // namespace
// These exported decoders use the tables above, which are local to this file.
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_TimeSpecification)
X509_CHOICE(X509_EXPORT, dissect_x509sat_TimeAssertion)
X509_CHOICE(X509_EXPORT, dissect_x509sat_LocaleContextSyntax)
X509_SEQUENCE(X509_EXPORT, dissect_x509sat_UUIDPair)
