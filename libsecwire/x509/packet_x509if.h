// Decode functions of the InformationFramework types (module "x509if"): each takes
// (implicit flag, view, offset, context, tree, field number) and returns the
// offset after the value, or -1.
#ifndef SECWIRE_PACKET_X509IF_H
#define SECWIRE_PACKET_X509IF_H

#include "packet_x509_prims.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declared with C linkage, so the C++ decoders can call these by their unmangled names. The
// SelectedAttributeTypes decoders reach four of them through local wrappers: Attribute,
// AttributeType, AttributeValueAssertion and DistinguishedName.
X509_DECODER(dissect_x509if_AllowedSubset);
// Decodes the control alternative of a substring assertion item, which is the one alternative
// there that carries a universal SEQUENCE tag.
X509_DECODER(dissect_x509if_Attribute);
X509_DECODER(dissect_x509if_AttributeCombination);
// Decodes every CriteriaItem alternative ([0] to [4]) and each ZonalSelect item.
X509_DECODER(dissect_x509if_AttributeType);
X509_DECODER(dissect_x509if_AttributeTypeAndDistinguishedValue);
X509_DECODER(dissect_x509if_AttributeTypeAssertion);
X509_DECODER(dissect_x509if_AttributeValue);
// Decodes each element of the attributeList in MultipleMatchingLocalities.
X509_DECODER(dissect_x509if_AttributeValueAssertion);
X509_DECODER(dissect_x509if_BaseDistance);
X509_DECODER(dissect_x509if_ChopSpecification);
X509_DECODER(dissect_x509if_Context);
X509_DECODER(dissect_x509if_ContextAssertion);
X509_DECODER(dissect_x509if_ContextCombination);
X509_DECODER(dissect_x509if_ContextProfile);
X509_DECODER(dissect_x509if_ControlOptions);
X509_DECODER(dissect_x509if_DITContentRule);
X509_DECODER(dissect_x509if_DITContextUse);
X509_DECODER(dissect_x509if_DITStructureRule);
// Decodes the dn field of NameAndOptionalUID, which the caller expects to begin with a universal
// SEQUENCE tag.
X509_DECODER(dissect_x509if_DistinguishedName);
X509_DECODER(dissect_x509if_EntryLimit);
X509_DECODER(dissect_x509if_HierarchyBelow);
X509_DECODER(dissect_x509if_HierarchyLevel);
X509_DECODER(dissect_x509if_ImposedSubset);
X509_DECODER(dissect_x509if_MRMapping);
X509_DECODER(dissect_x509if_MRSubstitution);
X509_DECODER(dissect_x509if_Mapping);
X509_DECODER(dissect_x509if_MatchingUse);
X509_DECODER(dissect_x509if_Name);
X509_DECODER(dissect_x509if_RDNSequence);
X509_DECODER(dissect_x509if_Refinement);
X509_DECODER(dissect_x509if_RelativeDistinguishedName);
X509_DECODER(dissect_x509if_RelaxationPolicy);
X509_DECODER(dissect_x509if_RequestAttribute);
X509_DECODER(dissect_x509if_ResultAttribute);
X509_DECODER(dissect_x509if_RuleIdentifier);
X509_DECODER(dissect_x509if_SearchRule);
X509_DECODER(dissect_x509if_SearchRuleDescription);
X509_DECODER(dissect_x509if_SearchRuleId);
X509_DECODER(dissect_x509if_SubtreeSpecification);

#ifdef __cplusplus
}
#endif

#endif
