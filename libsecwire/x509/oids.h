// OID conversion, algorithm ids, extension tables and value-string helpers.
#ifndef SECWIRE_OIDS_H
#define SECWIRE_OIDS_H

#include <stdint.h>

#include "packet_ber.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct value_string {
  uint32_t value;
  const char* strptr;
} value_string;

typedef struct range_string {
  uint32_t value_min;
  uint32_t value_max;
  const char* strptr;
} range_string;

// One row of an OID decoder table: last arc, name, decoder (may be null).
typedef struct oid_diss_t {
  uint32_t arc;
  const char* name;
  ber_callback func;
} oid_diss_t;

// One group of the algorithm table.
typedef struct alg_oid_group_t {
  const uint8_t* prefix;
  int prefix_len;
  const value_string* names;
  int low_id;
  int high_id;
} alg_oid_group_t;

// Algorithm ids
#define ALGID_NONE (-1)
#define ALGID_rsaEncryption 1
#define ALGID_md2WithRSA 2
#define ALGID_md4WithRSA 3
#define ALGID_md5WithRSA 4
#define ALGID_sha1WithRSA 5
#define ALGID_sha256WithRSA 11
#define ALGID_sha384WithRSA 12
#define ALGID_sha512WithRSA 13
#define ALGID_sha224WithRSA 14
#define ALGID_MD2 102
#define ALGID_MD4 104
#define ALGID_MD5 105
#define ALGID_SHA256 201
#define ALGID_SHA384 202
#define ALGID_SHA512 203
#define ALGID_SHA224 204
#define ALGID_sha 318
#define ALGID_SHA1 326

extern const uint8_t ceIDTree[2];  // 2.5.29
extern const oid_diss_t ceDissTable[];
extern const int ceDissTableSize;
extern const uint8_t nsIDTree[8];  // 2.16.840.1.113730.1
extern const oid_diss_t nsDissTable[];
extern const int nsDissTableSize;

// Dotted text of an encoded OID in a shared buffer ("" when empty).
const char* oid_encoded2string(const uint8_t* oid, int oid_len);
// The table row whose last arc follows the prefix, or null.
const oid_diss_t* oid_match_table(const uint8_t* prefix, int prefix_len, const oid_diss_t* table,
                                  int table_size, const uint8_t* oid, int oid_len);
// Looks the OID up in the table. When found and decode is set, runs the
// row's decoder on the value at offset with the nesting counter raised and
// returns its result; when found without decoding returns offset; -2 when the
// OID is not in the table.
int dissect_oid(const uint8_t* prefix, int prefix_len, const oid_diss_t* table, int table_size,
                const uint8_t* oid, int oid_len, bool decode, tvbuff_t* tvb, int offset,
                asn1_ctx_t* actx, proto_tree* tree);
// Runs a matched row's decoder on the value at offset with the nesting
// counter raised (offset when the row has no decoder).
int oid_call_row(const oid_diss_t* row, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                 proto_tree* tree);

int getAlgID(const uint8_t* oid, int oid_len);  // ALGID_NONE when unmatched
const char* algid2str(const uint8_t* oid, int oid_len);
const char* AlgID2Str(int id);

// Value strings
const char* ep_strdup_printf(const char* fmt, ...);
const char* val_to_str(uint32_t val, const value_string* vs, const char* fmt);
const char* match_strval(uint32_t val, const value_string* vs);
const char* match_strval_idx(uint32_t val, const value_string* vs, int* idx);
const char* rval_to_str(uint32_t val, const range_string* rs, const char* fmt);
const char* match_strrval(uint32_t val, const range_string* rs);
const char* match_strrval_idx(uint32_t val, const range_string* rs, int* idx);

// The field-number table: (number, name) rows in number order, ended by a
// row without a name.
extern const value_string HF_arr[];
extern const int HF_arr_size;

// Name of a field number, or "Unknow Index".
const char* hf_str(int hf_index);

#ifdef __cplusplus
}
#endif

#endif
