// Decode functions of the AuthenticationFramework types (module "x509af"): each takes
// (implicit flag, view, offset, context, tree, field number) and returns the
// offset after the value, or -1.
#ifndef SECWIRE_PACKET_X509AF_H
#define SECWIRE_PACKET_X509AF_H

#include "packet_x509_prims.h"

#ifdef __cplusplus
extern "C" {
#endif

// Each X509_DECODER line only declares one decoder. The extern "C" block around them gives these
// names C linkage, so any definition must also have C linkage to match.
X509_DECODER(dissect_x509af_ACPathData);
X509_DECODER(dissect_x509af_AlgorithmIdentifier);
X509_DECODER(dissect_x509af_AttCertValidityPeriod);
X509_DECODER(dissect_x509af_AttributeCertificate);
X509_DECODER(dissect_x509af_AttributeCertificateInfo);
X509_DECODER(dissect_x509af_AttributeCertificationPath);
X509_DECODER(dissect_x509af_Certificate);
X509_DECODER(dissect_x509af_CertificateList);
X509_DECODER(dissect_x509af_CertificatePair);
// The certificate-extension module wraps this decoder twice: once for the authority key
// identifier's serial number and once for each item of the certificate serial-number lists. The
// wrapper passes the implicit flag and field through unchanged.
X509_DECODER(dissect_x509af_CertificateSerialNumber);
X509_DECODER(dissect_x509af_Certificates);
X509_DECODER(dissect_x509af_CertificationPath);
X509_DECODER(dissect_x509af_CrossCertificates);
X509_DECODER(dissect_x509af_DigestInfo);
X509_DECODER(dissect_x509af_Extension);
X509_DECODER(dissect_x509af_Extensions);
X509_DECODER(dissect_x509af_ForwardCertificationPath);
X509_DECODER(dissect_x509af_IssuerSerial);
X509_DECODER(dissect_x509af_ObjectDigestInfo);
X509_DECODER(dissect_x509af_RSAPrivateKey);
X509_DECODER(dissect_x509af_RevokedCertificates);
X509_DECODER(dissect_x509af_SubjectPublicKeyInfo);
X509_DECODER(dissect_x509af_Time);
X509_DECODER(dissect_x509af_Validity);
X509_DECODER(dissect_x509af_Version);

#ifdef __cplusplus
}
#endif

#endif
