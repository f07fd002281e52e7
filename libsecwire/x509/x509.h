// Internals of the X.509 parser: name comparison and the collectors. The
// records, entry points and field numbers are declared in secwire_core.h.
#ifndef SECWIRE_X509_H
#define SECWIRE_X509_H

#include <stdint.h>

#include "oids.h"
#include "packet_ber.h"
#include "packet_x509_prims.h"
#include "secwire_core.h"
#include "tvbuff.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 when both names have the same DER encoding.
int x509_name_equal(const X509_NAME_T* a, const X509_NAME_T* b);

// Collectors: store one decoded value by field number. 0, or -1 on a
// mismatch between the value and the record field.
int collect_signedCertificate(asn1_ctx_t* actx, const void* value, int size, int hf_index);
int collect_CertificateList(asn1_ctx_t* actx, const void* value, int size, int hf_index);
int collect_privKey(asn1_ctx_t* actx, const void* value, int size, int hf_index);
int collect_digest(asn1_ctx_t* actx, const void* value, int size, int hf_index);

#ifdef __cplusplus
}
#endif

#endif
