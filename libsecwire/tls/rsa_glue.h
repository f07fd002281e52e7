// RSA keys from parsed numbers, the digest of a signature algorithm and the
// signature checks of the certificate policy.
#ifndef SECWIRE_RSA_GLUE_H
#define SECWIRE_RSA_GLUE_H

#include "tls_internal.h"
#include "x509.h"

// Digest type of the TLS CertificateVerify: MD5 and SHA-1 together.
constexpr int kTypeMd5Sha1 = 114;

// Null when the numbers are missing or OpenSSL refuses them.
EVP_PKEY* sw_rsa_public(const BUF_PTR_T& n, const BUF_PTR_T& e);
EVP_PKEY* sw_rsa_private(const X509_PRIVKEY_T& key);

extern "C" {
const EVP_MD* getMD(int id);
int X509_Verify(int alg, const BUF_PTR_T* signed_part, const X509_PUBKEY_T* key,
                const BUF_PTR_T* sig);
int ssl_crlVerify(X509_CRL_T* crl, X509V3_CERT_T** certs, int count);
}

#endif
