// Decode functions of the SelectedAttributeTypes types (module "x509sat"): each takes
// (implicit flag, view, offset, context, tree, field number) and returns the
// offset after the value, or -1.
#ifndef SECWIRE_PACKET_X509SAT_H
#define SECWIRE_PACKET_X509SAT_H

#include "packet_x509_prims.h"

#ifdef __cplusplus
extern "C" {
#endif

// Each X509_DECODER line declares one decoder with the signature the macro from
// packet_x509_prims.h supplies. A caller passes the offset of the value's tag and continues
// decoding from the returned offset. A return of -1 means the value could not be decoded and the
// caller must stop.
X509_DECODER(dissect_x509sat_CaseIgnoreListMatch);
X509_DECODER(dissect_x509sat_CountryName);
X509_DECODER(dissect_x509sat_Criteria);
X509_DECODER(dissect_x509sat_DestinationIndicator);
X509_DECODER(dissect_x509sat_DirectoryString);
X509_DECODER(dissect_x509sat_EnhancedGuide);
X509_DECODER(dissect_x509sat_FacsimileTelephoneNumber);
X509_DECODER(dissect_x509sat_GUID);
X509_DECODER(dissect_x509sat_Guide);
X509_DECODER(dissect_x509sat_InternationalISDNNumber);
X509_DECODER(dissect_x509sat_LanguageContextSyntax);
X509_DECODER(dissect_x509sat_LocaleContextSyntax);
X509_DECODER(dissect_x509sat_MultipleMatchingLocalities);
X509_DECODER(dissect_x509sat_NameAndOptionalUID);
X509_DECODER(dissect_x509sat_OctetSubstringAssertion);
// The names have C linkage here, so each declaration must match its definition's name exactly.
// Renaming one means changing the definition and every calling decoder together.
X509_DECODER(dissect_x509sat_PostalAddress);
X509_DECODER(dissect_x509sat_PreferredDeliveryMethod);
X509_DECODER(dissect_x509sat_PresentationAddress);
X509_DECODER(dissect_x509sat_ProtocolInformation);
X509_DECODER(dissect_x509sat_SubstringAssertion);
X509_DECODER(dissect_x509sat_SyntaxBMPString);
X509_DECODER(dissect_x509sat_TelephoneNumber);
X509_DECODER(dissect_x509sat_TelexNumber);
X509_DECODER(dissect_x509sat_TimeAssertion);
X509_DECODER(dissect_x509sat_TimeSpecification);
X509_DECODER(dissect_x509sat_UUIDPair);
X509_DECODER(dissect_x509sat_UniqueIdentifier);
X509_DECODER(dissect_x509sat_X121Address);
X509_DECODER(dissect_x509sat_ZonalResult);
X509_DECODER(dissect_x509sat_ZonalSelect);

#ifdef __cplusplus
}
#endif

#endif
