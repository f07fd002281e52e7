// Decode functions of the CertificateExtensions types (module "x509ce"): each takes
// (implicit flag, view, offset, context, tree, field number) and returns the
// offset after the value, or -1.
#ifndef SECWIRE_PACKET_X509CE_H
#define SECWIRE_PACKET_X509CE_H

#include "packet_x509_prims.h"

#ifdef __cplusplus
extern "C" {
#endif

// X509_DECODER expands to a function header whose parameters are named implicit_tag, tvb, offset,
// actx, tree and hf_index, as the bodies written with it in the x509if code show. Inside this
// extern "C" block each name gets C linkage, so C and C++ callers reach the same symbol.
X509_DECODER(dissect_x509ce_AttributesSyntax);
X509_DECODER(dissect_x509ce_AuthorityKeyIdentifier);
X509_DECODER(dissect_x509ce_BaseCRLNumber);
X509_DECODER(dissect_x509ce_BaseDistance);
X509_DECODER(dissect_x509ce_BaseRevocationInfo);
X509_DECODER(dissect_x509ce_BasicConstraintsSyntax);
X509_DECODER(dissect_x509ce_CRLDistPointsSyntax);
X509_DECODER(dissect_x509ce_CRLNumber);
X509_DECODER(dissect_x509ce_CRLReason);
X509_DECODER(dissect_x509ce_CRLReferral);
X509_DECODER(dissect_x509ce_CRLScopeSyntax);
X509_DECODER(dissect_x509ce_CRLStreamIdentifier);
X509_DECODER(dissect_x509ce_CertPolicyId);
X509_DECODER(dissect_x509ce_CertificateGroup);
X509_DECODER(dissect_x509ce_CertificateGroupNumberRange);
X509_DECODER(dissect_x509ce_CertificatePoliciesSyntax);
X509_DECODER(dissect_x509ce_CertificateSerialNumbers);
X509_DECODER(dissect_x509ce_DeltaInformation);
X509_DECODER(dissect_x509ce_DeltaRefInfo);
X509_DECODER(dissect_x509ce_DistributionPoint);
X509_DECODER(dissect_x509ce_DistributionPointName);
X509_DECODER(dissect_x509ce_EDIPartyName);
X509_DECODER(dissect_x509ce_GeneralName);
X509_DECODER(dissect_x509ce_GeneralNames);
X509_DECODER(dissect_x509ce_GeneralSubtree);
X509_DECODER(dissect_x509ce_GeneralSubtrees);
X509_DECODER(dissect_x509ce_HoldInstruction);
X509_DECODER(dissect_x509ce_InvalidityDate);
X509_DECODER(dissect_x509ce_IssuingDistPointSyntax);
X509_DECODER(dissect_x509ce_KeyIdentifier);
// The names are in ASCII order, so KeyPurposeIDs comes before KeyPurposeId because capitals sort
// first. The order has no effect on decoding, and a new type can go at its sorted place.
X509_DECODER(dissect_x509ce_KeyPurposeIDs);
X509_DECODER(dissect_x509ce_KeyPurposeId);
X509_DECODER(dissect_x509ce_KeyUsage);
X509_DECODER(dissect_x509ce_NameConstraintsSyntax);
X509_DECODER(dissect_x509ce_NumberRange);
X509_DECODER(dissect_x509ce_OnlyCertificateTypes);
X509_DECODER(dissect_x509ce_OrderedListSyntax);
X509_DECODER(dissect_x509ce_PerAuthorityScope);
X509_DECODER(dissect_x509ce_PolicyConstraintsSyntax);
X509_DECODER(dissect_x509ce_PolicyInformation);
X509_DECODER(dissect_x509ce_PolicyMappingsSyntax);
X509_DECODER(dissect_x509ce_PolicyQualifierInfo);
X509_DECODER(dissect_x509ce_PrivateKeyUsagePeriod);
X509_DECODER(dissect_x509ce_ReasonFlags);
X509_DECODER(dissect_x509ce_ReasonInfo);
X509_DECODER(dissect_x509ce_RevokedGroupsSyntax);
X509_DECODER(dissect_x509ce_SkipCerts);
X509_DECODER(dissect_x509ce_StatusReferral);
X509_DECODER(dissect_x509ce_StatusReferrals);
X509_DECODER(dissect_x509ce_SubjectKeyIdentifier);
X509_DECODER(dissect_x509ce_ToBeRevokedGroup);
// Every name is declared with the same macro. A definition must therefore keep that exact
// parameter list, or callers and definition disagree.
X509_DECODER(dissect_x509ce_ToBeRevokedSyntax);

#ifdef __cplusplus
}
#endif

#endif
