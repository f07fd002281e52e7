// OID text conversion, algorithm ids and OID-selected decoder tables.
#include "oids.h"

#include <cstdio>
#include <cstring>

namespace {

// Size of the buffer that every call of oid_encoded2string shares. Text that would not fit ends at
// the last whole arc that did.
constexpr int kOidTextSize = 256;

const uint8_t kPkcs1[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01};  // 1.2.840.113549.1.1
const uint8_t kRsaDigest[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02};     // 1.2.840.113549.2
const uint8_t kNistHash[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02}; // 2.16.840.1.101.3.4.2
const uint8_t kOiw[] = {0x2b, 0x0e, 0x03, 0x02};                              // 1.3.14.3.2

const value_string kPkcs1Names[] = {
    {1, "rsaEncryption"},
    {2, "md2WithRSAEncryption"},
    {3, "md4WithRSAEncryption"},
    {4, "md5WithRSAEncryption"},
    {5, "sha1WithRSAEncryption"},
    {11, "sha256WithRSAEncryption"},
    {12, "sha384WithRSAEncryption"},
    {13, "sha512WithRSAEncryption"},
    {14, "sha224WithRSAEncryption"},
    {0, nullptr},
};
const value_string kRsaDigestNames[] = {
    {102, "MD2"}, {104, "MD4"}, {105, "MD5"}, {0, nullptr},
};
const value_string kNistHashNames[] = {
    {201, "SHA256"}, {202, "SHA384"}, {203, "SHA512"}, {204, "SHA224"}, {0, nullptr},
};
const value_string kOiwNames[] = {
    {318, "sha"}, {326, "SHA-1"}, {0, nullptr},
};

// Each group maps the single arc after its prefix to low_id + arc, accepted up to high_id. The id
// ranges do not overlap, so AlgID2Str can pick a group by range alone. For example, arc 5 under
// the second prefix gives 105.
const alg_oid_group_t kAlgGroups[] = {
    {kPkcs1, sizeof(kPkcs1), kPkcs1Names, 0, 15},
    {kRsaDigest, sizeof(kRsaDigest), kRsaDigestNames, 100, 106},
    {kNistHash, sizeof(kNistHash), kNistHashNames, 200, 205},
    {kOiw, sizeof(kOiw), kOiwNames, 300, 327},
};

// Reads one base-128 subidentifier; false when it does not fit 32 bits or
// is cut off.
bool read_arc(const uint8_t* p, int len, int* pos, uint32_t* arc) {
  // Accumulates in 64 bits so the overflow test below sees the value before it is narrowed. For
  // example, bytes 0x81 0x01 give (1 << 7) | 1 = 129.
  uint64_t v = 0;
  while (*pos < len) {
    const uint8_t b = p[(*pos)++];
    v = (v << 7) | (b & 0x7f);
    if (v > 0xffffffffu) return false;
    // A clear top bit ends the subidentifier, and *pos is then just past its last byte.
    if (!(b & 0x80)) {
      *arc = static_cast<uint32_t>(v);
      return true;
    }
  }
  // The data ran out while the top bit still asked for more bytes.
  return false;
}

// True when oid begins with prefix (short prefixes: compared in place).
bool has_prefix(const uint8_t* oid, int oid_len, const uint8_t* prefix, int prefix_len) {
  // The OID must be strictly longer than the prefix, so at least one byte is left for an arc after
  // it.
  if (oid == nullptr || oid_len <= prefix_len) return false;
  for (int i = 0; i < prefix_len; ++i)
    if (oid[i] != prefix[i]) return false;
  return true;
}

}  // namespace

// Not reentrant: the returned text lives in one static buffer that the next call overwrites. A
// malformed arc ends the text at the arcs already written.
extern "C" const char* oid_encoded2string(const uint8_t* oid, int oid_len) {
  static char text[kOidTextSize];
  text[0] = '\0';
  if (oid == nullptr || oid_len <= 0) return text;
  int pos = 0;
  size_t used = 0;
  bool first = true;
  while (pos < oid_len) {
    uint32_t arc = 0;
    if (!read_arc(oid, oid_len, &pos, &arc)) break;
    char part[32];
    if (first) {
      // The first encoded arc holds two arcs. Values below 40 give a first arc of 0, values below
      // 80 give 1, and anything larger gives 2 with the rest as the second arc. For example, 85
      // gives 2.5.
      const uint32_t a = arc < 40 ? 0 : arc < 80 ? 1 : 2;
      std::snprintf(part, sizeof(part), "%u.%u", a, arc - a * 40);
      first = false;
    } else {
      std::snprintf(part, sizeof(part), ".%u", arc);
    }
    const size_t n = std::strlen(part);
    if (used + n + 1 > sizeof(text)) break;  // more arcs than the buffer holds
    // Copies the terminator too, so text is a valid string after every arc.
    std::memcpy(text + used, part, n + 1);
    used += n;
  }
  return text;
}

extern "C" const oid_diss_t* oid_match_table(const uint8_t* prefix, int prefix_len,
                                             const oid_diss_t* table, int table_size,
                                             const uint8_t* oid, int oid_len) {
  if (!has_prefix(oid, oid_len, prefix, prefix_len)) return nullptr;
  int pos = prefix_len;
  uint32_t arc = 0;
  // Only OIDs with exactly one arc after the prefix can match, because a longer OID leaves pos
  // short of oid_len.
  if (!read_arc(oid, oid_len, &pos, &arc) || pos != oid_len) return nullptr;
  // Linear scan, so with duplicate arcs the first row wins, and an empty table never matches.
  for (int i = 0; i < table_size; ++i)
    if (table[i].arc == arc) return &table[i];
  return nullptr;
}

extern "C" int dissect_oid(const uint8_t* prefix, int prefix_len, const oid_diss_t* table,
                           int table_size, const uint8_t* oid, int oid_len, bool decode,
                           tvbuff_t* tvb, int offset, asn1_ctx_t* actx, proto_tree* tree) {
  const oid_diss_t* row = oid_match_table(prefix, prefix_len, table, table_size, oid, oid_len);
  // -2 is the value the sequence and set walkers in packet_ber.cpp treat as no match, so an
  // optional row or another row can try the same item.
  if (row == nullptr) return -2;
  if (!decode) return offset;
  return oid_call_row(row, tvb, offset, actx, tree);
}

extern "C" int oid_call_row(const oid_diss_t* row, tvbuff_t* tvb, int offset, asn1_ctx_t* actx,
                            proto_tree* tree) {
  // A row without a decoder counts as matched and consumes nothing.
  if (row->func == nullptr) return offset;
  // Shares the nesting counter level with the constructed decoders, so decoders reached through
  // OID tables count toward the same BER_MAX_NESTING limit. The counter is restored on both the
  // refused path and the normal path.
  if (++level > BER_MAX_NESTING) {
    --level;
    return -1;
  }
  const int r = row->func(false, tvb, offset, actx, tree, 0);
  --level;
  return r;
}

extern "C" int getAlgID(const uint8_t* oid, int oid_len) {
  for (const alg_oid_group_t& g : kAlgGroups) {
    if (!has_prefix(oid, oid_len, g.prefix, g.prefix_len)) continue;
    int pos = g.prefix_len;
    uint32_t arc = 0;
    if (!read_arc(oid, oid_len, &pos, &arc) || pos != oid_len) continue;
    // Example: arc 6 under the first prefix gives 6. It lies inside 0..15 although no name exists
    // for it, so AlgID2Str falls back to its default text.
    const uint32_t id = static_cast<uint32_t>(g.low_id) + arc;
    // A prefix match whose arc lies beyond the group's range goes on to the remaining groups.
    if (arc <= static_cast<uint32_t>(g.high_id - g.low_id)) return static_cast<int>(id);
  }
  return ALGID_NONE;
}

extern "C" const char* AlgID2Str(int id) {
  for (const alg_oid_group_t& g : kAlgGroups) {
    // ALGID_NONE is below every low_id, so it always reaches the default text.
    if (id < g.low_id || id > g.high_id) continue;
    // When match_strval gives null, the loop goes on to later groups.
    const char* s = match_strval(static_cast<uint32_t>(id), g.names);
    if (s) return s;
  }
  return "N/A AlgID";
}

extern "C" const char* algid2str(const uint8_t* oid, int oid_len) {
  return AlgID2Str(getAlgID(oid, oid_len));
}
