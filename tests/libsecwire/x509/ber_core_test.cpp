// BER core: identifiers, lengths, OIDs, table-driven sequences and hostile
// input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oids.h"
#include "packet_ber.h"
#include "x509.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both length arguments are the vector's size, so a decoder sees exactly these bytes; the vector
// must outlive every use of the returned buffer.
tvbuff_t view(const Bytes& b) {
  tvbuff_t t;
  tvb_set_real_data(&t, b.data(), static_cast<int>(b.size()), static_cast<int>(b.size()));
  return t;
}

TEST(BerCore, IdentifierAndLengthForms) {
  {
    Bytes b = {0x1f, 0x81, 0x01, 0x00};  // tag 31 continued: 0x81 0x01 -> 129
    tvbuff_t t = view(b);
    int8_t cls;
    bool pc;
    int32_t tag;
    // 0x1f sets all five low tag bits, so the tag number continues in the next bytes, seven bits
    // each while the top bit is set; three bytes are used, so the returned offset is 3.
    EXPECT_EQ(3, get_ber_identifier(&t, 0, &cls, &pc, &tag));
    EXPECT_EQ(129, tag);
    // Class comes from the top two bits of 0x1f, both zero, and the clear 0x20 bit makes the
    // identifier primitive.
    EXPECT_EQ(BER_CLASS_UNI, cls);
    EXPECT_FALSE(pc);
    EXPECT_EQ(-1, get_ber_identifier(&t, 4, &cls, &pc, &tag));
  }
  struct Case {
    const char* what;
    Bytes bytes;  // a length field followed by content
    int expect_offset;
    uint32_t expect_len;
    bool expect_ind;
  };
  // The length bytes 01 00 give 256, and the resize adds exactly 256 content bytes after them, so
  // the content ends at the buffer's end.
  Bytes long256 = {0x82, 0x01, 0x00};
  long256.resize(3 + 256, 0x41);
  // The indefinite row's length 7 covers the inner indefinite SEQUENCE with its own
  // end-of-contents (30 80 02 01 05 00 00) and stops before the outer 00 00.
  const std::vector<Case> cases = {
      {"short form", {0x03, 1, 2, 3}, 1, 3, false},
      {"0x82 0x01 0x00 is 256", long256, 3, 256, false},
      {"indefinite to the matching 00 00", {0x80, 0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00},
       1, 7, true},
      {"one byte longer than left", {0x04, 1, 2, 3}, -1, 0, false},
      {"five length bytes", {0x85, 0, 0, 0, 0, 1, 0}, -1, 0, false},
      {"length bytes cut off", {0x82, 0x01}, -1, 0, false},
      {"indefinite without end", {0x80, 0x04, 0x01, 0x00}, -1, 0, false},
  };
  for (const Case& c : cases) {
    tvbuff_t t = view(c.bytes);
    uint32_t len = 0;
    bool ind = false;
    EXPECT_EQ(c.expect_offset, get_ber_length(&t, 0, &len, &ind)) << c.what;
    if (c.expect_offset >= 0) {
      EXPECT_EQ(c.expect_len, len) << c.what;
      EXPECT_EQ(c.expect_ind, ind) << c.what;
    }
  }
}

TEST(BerCore, OidTextAndAlgorithmIds) {
  struct Case {
    Bytes oid;
    const char* text;
    int id;
    const char* name;
  };
  // Each OID is checked as dotted text, as an algorithm id and as that id's name; OIDs with no
  // algorithm entry give ALGID_NONE.
  const std::vector<Case> cases = {
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}, "1.2.840.113549.1.1.5", 5,
       "sha1WithRSAEncryption"},
      {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, "1.3.14.3.2.26", 326, "SHA-1"},
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}, "1.2.840.113549.1.1.1", 1,
       "rsaEncryption"},
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05}, "1.2.840.113549.2.5", 105, "MD5"},
      {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, "2.16.840.1.101.3.4.2.1", 201,
       "SHA256"},
      {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}, "1.2.840.10045.4.3.2", ALGID_NONE,
       "N/A AlgID"},
      {{0x51}, "2.1", ALGID_NONE, "N/A AlgID"},  // first subidentifier 81
      {{0x55, 0x1D, 0x13}, "2.5.29.19", ALGID_NONE, "N/A AlgID"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.text), oid_encoded2string(c.oid.data(), static_cast<int>(c.oid.size())));
    EXPECT_EQ(c.id, getAlgID(c.oid.data(), static_cast<int>(c.oid.size()))) << c.text;
    EXPECT_STREQ(c.name, algid2str(c.oid.data(), static_cast<int>(c.oid.size()))) << c.text;
  }
  // An arc that does not fit 32 bits ends the text.
  const Bytes big = {0x2A, 0x90, 0x80, 0x80, 0x80, 0x00};
  // After 0x2A (1.2) the next arc gathers five seven-bit groups, 0x10 then four zeros, so 0x10 <<
  // 28 = 2^32, one past the 32-bit range, and the text stops at "1.2".
  EXPECT_EQ(std::string("1.2"), oid_encoded2string(big.data(), static_cast<int>(big.size())));
  // Extension table lookup by last arc.
  const Bytes bc = {0x55, 0x1D, 0x13};
  const oid_diss_t* row = oid_match_table(ceIDTree, 2, ceDissTable, ceDissTableSize, bc.data(), 3);
  ASSERT_NE(nullptr, row);
  EXPECT_STREQ("X509v3 Basic Constraints", row->name);
}

TEST(BerCore, ValueStrings) {
  static const value_string vs[] = {{1, "one"}, {7, "seven"}, {0, nullptr}};
  static const range_string rs[] = {{10, 19, "teens"}, {0, 0, nullptr}};
  // idx starts at 5 to show that match_strval_idx overwrites it: the row index 1 on a hit, -1 on a
  // miss.
  int idx = 5;
  EXPECT_STREQ("seven", match_strval_idx(7, vs, &idx));
  EXPECT_EQ(1, idx);
  EXPECT_EQ(nullptr, match_strval_idx(3, vs, &idx));
  EXPECT_EQ(-1, idx);
  EXPECT_STREQ("Unknown (3)", val_to_str(3, vs, "Unknown (%u)"));
  // Range bounds are inclusive: 19 matches 10..19, while 20 falls through to the pattern.
  EXPECT_STREQ("teens", rval_to_str(19, rs, "Unknow %u"));
  EXPECT_STREQ("Unknow 20", rval_to_str(20, rs, "Unknow %u"));
  EXPECT_STREQ("HF_x509af_serialNumber", hf_str(207));
  EXPECT_STREQ("Unknow Index", hf_str(12345));
  const uint8_t raw[] = {'a', 0x01, '~', 0x7f};
  // Printable bytes such as 'a' and '~' stay; 0x01 and 0x7f become a backslash and two lowercase
  // hex digits.
  EXPECT_STREQ("a\\01~\\7f", format_text(raw, 4));
}

// A two-field SEQUENCE { [0] INTEGER OPTIONAL, INTEGER } collected by number.
struct Seen {
  std::vector<std::pair<int, uint32_t>> ints;
};
// Installed as actx->collect; only 4-byte values are kept, here the decoded integers, stored in
// the Seen that run_two_ints puts in actx->record.
int collect_ints(asn1_ctx_t* actx, const void* v, int size, int hf) {
  if (size == 4) static_cast<Seen*>(actx->record)->ints.push_back({hf, *static_cast<const uint32_t*>(v)});
  return 0;
}
int int_field(bool impl, tvbuff_t* tvb, int off, asn1_ctx_t* actx, proto_tree* tree, int hf) {
  return dissect_ber_integer(impl, actx, tree, tvb, off, hf, nullptr);
}
// Rows give class, tag, flags, field number and decoder, ended by the all-zero row; the first is
// [0] with an implicit tag decoded as an INTEGER, and the second, lacking BER_FLAGS_OPTIONAL, is
// mandatory.
const ber_sequence_t kTwoInts[] = {
    {BER_CLASS_CON, 0, BER_FLAGS_OPTIONAL | BER_FLAGS_IMPLTAG, 1, int_field},
    {BER_CLASS_UNI, BER_UNI_TAG_INTEGER, BER_FLAGS_NOOWNTAG, 2, int_field},
    {0, 0, 0, 0, nullptr},
};

int run_two_ints(const Bytes& b, Seen* seen) {
  tvbuff_t t = view(b);
  asn1_ctx_t actx{};
  actx.tvb = &t;
  actx.record = seen;
  actx.collect = collect_ints;
  ber_reset_state();
  return dissect_ber_sequence(false, &actx, nullptr, &t, 0, kTwoInts, 0, -1);
}

TEST(BerCore, SequenceOptionalAndMandatoryComponents) {
  Seen both, second_only, none;
  // A 30 06 header, then 80 01 07 gives field 1 = 7 and 02 01 09 gives field 2 = 9, eight bytes in
  // all.
  EXPECT_EQ(8, run_two_ints({0x30, 0x06, 0x80, 0x01, 0x07, 0x02, 0x01, 0x09}, &both));
  EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{1, 7}, {2, 9}}), both.ints);
  EXPECT_EQ(5, run_two_ints({0x30, 0x03, 0x02, 0x01, 0xFF}, &second_only));
  // The one-byte INTEGER 0xFF is -1, so the 32-bit value collected is all ones.
  EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{2, 0xFFFFFFFF}}), second_only.ints);
  EXPECT_EQ(-1, run_two_ints({0x30, 0x03, 0x80, 0x01, 0x07}, &none));  // mandatory missing
  // Indefinite form closed by end-of-contents.
  Seen ind;
  EXPECT_EQ(7, run_two_ints({0x30, 0x80, 0x02, 0x01, 0x01, 0x00, 0x00}, &ind));
  EXPECT_EQ(1u, ind.ints.size());
  // A component running past the sequence's own end fails.
  Seen over;
  // The SEQUENCE's 3 bytes end at offset 5, but the INTEGER claims 2 content bytes from offset 4,
  // running to 6.
  EXPECT_EQ(-1, run_two_ints({0x30, 0x03, 0x02, 0x02, 0x01, 0x01}, &over));
}

// The decoders read one- and two-byte lengths themselves; each form at the
// edge of the bytes left, beside the forms they leave to the general readers.
TEST(BerCore, LengthFormsInsideTheDecoders) {
  struct Case {
    const char* what;
    Bytes bytes;
    int expect;  // offset after the item, or -1
  };
  // Traced: 1f 81 01 is a three-byte tag, so 81 01 AA ends at 6; 30 80 holds an empty OCTET STRING
  // 04 00 and closes with 00 00 at 6; in the last row the SEQUENCE ends at 6 but its OCTET STRING
  // needs bytes 5 and 6.
  const std::vector<Case> cases = {
      {"0x81 exactly fits", {0x04, 0x81, 0x01, 0xAA}, 4},
      {"0x81 one byte over", {0x04, 0x81, 0x02, 0xAA}, -1},
      {"0x82 exactly fits", {0x04, 0x82, 0x00, 0x01, 0xAA}, 5},
      {"0x82 one byte over", {0x04, 0x82, 0x00, 0x02, 0xAA}, -1},
      {"0x82 length bytes cut off", {0x04, 0x82, 0x00}, -1},
      {"0x81 with nothing after", {0x04, 0x81, 0x00}, 3},
      {"long tag with 0x81", {0x1f, 0x81, 0x01, 0x81, 0x01, 0xAA}, 6},
      {"three length bytes", {0x04, 0x83, 0x00, 0x00, 0x01, 0xAA}, 6},
      {"indefinite, closed", {0x30, 0x80, 0x04, 0x00, 0x00, 0x00}, 6},
      {"0x81 inside a SEQUENCE, over its end",
       {0x30, 0x04, 0x04, 0x81, 0x02, 0xAA, 0xBB}, -1},
  };
  asn1_ctx_t actx{};
  for (const Case& c : cases) {
    tvbuff_t t = view(c.bytes);
    ber_reset_state();
    EXPECT_EQ(c.expect, dissect_unknown_ber(&actx, &t, 0, nullptr)) << c.what;
  }
}

TEST(BerCore, HostileInputFailsCleanly) {
  asn1_ctx_t actx{};
  // Deep nesting: 5000 SEQUENCEs inside one another, indefinite and definite.
  Bytes deep_ind;
  // The 10000 zero bytes are exactly 5000 end-of-contents pairs, so the input is well formed and
  // only its depth can refuse it.
  for (int i = 0; i < 5000; ++i) deep_ind.insert(deep_ind.end(), {0x30, 0x80});
  deep_ind.insert(deep_ind.end(), 10000, 0x00);
  tvbuff_t t = view(deep_ind);
  ber_reset_state();
  EXPECT_EQ(-1, dissect_unknown_ber(&actx, &t, 0, nullptr));
  // Definite lengths, each exact: 2000 levels.
  Bytes deep_def;
  // Built inside out: each pass prepends a header whose length is the size built so far, 30 00,
  // then 30 02 30 00 and so on; a level adds at most 4 bytes, so the total stays under 8000 and
  // the 0x82 form always suffices.
  for (int i = 0; i < 2000; ++i) {
    const size_t n = deep_def.size();
    Bytes head = {0x30};
    if (n < 0x80) head.push_back(static_cast<uint8_t>(n));
    else if (n < 0x100) head.insert(head.end(), {0x81, static_cast<uint8_t>(n)});
    else head.insert(head.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    deep_def.insert(deep_def.begin(), head.begin(), head.end());
  }
  t = view(deep_def);
  EXPECT_EQ(-1, dissect_unknown_ber(&actx, &t, 0, nullptr));
  // level must read 0 after the refused decode, so the next call starts from the same value.
  EXPECT_EQ(0, level);
  // Correct nesting just past the limit.
  Bytes nest;
  // Level i is 30 followed by the length 2 * i, the size of the i levels inside it, so
  // BER_MAX_NESTING + 1 levels are built.
  for (int i = 0; i <= BER_MAX_NESTING; ++i) nest.insert(nest.begin(), {0x30, static_cast<uint8_t>(2 * i)});
  t = view(nest);
  EXPECT_EQ(-1, dissect_unknown_ber(&actx, &t, 0, nullptr));
  // The last 2 * BER_MAX_NESTING bytes are the innermost BER_MAX_NESTING levels alone; they must
  // decode fully, so the limit admits that many levels and refuses one more.
  Bytes shallow(nest.end() - 2 * BER_MAX_NESTING, nest.end());
  t = view(shallow);
  EXPECT_EQ(static_cast<int>(shallow.size()), dissect_unknown_ber(&actx, &t, 0, nullptr));
  // Long tags: more continuation bytes than a 28-bit tag needs.
  const Bytes long_tag = {0x1f, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00};
  t = view(long_tag);
  EXPECT_EQ(-1, dissect_unknown_ber(&actx, &t, 0, nullptr));
  // Lengths beyond the input, including the largest 4-byte length.
  for (const Bytes& b : {Bytes{0x30, 0x84, 0xff, 0xff, 0xff, 0xff}, Bytes{0x04, 0x7f, 0x00},
                         Bytes{0x30, 0x03, 0x04, 0x05, 0x00}}) {
    // The inputs are a four-byte length of 0xFFFFFFFF, an OCTET STRING claiming 127 bytes with one
    // present, and a SEQUENCE of 3 holding an OCTET STRING claiming 5.
    t = view(b);
    EXPECT_EQ(-1, dissect_unknown_ber(&actx, &t, 0, nullptr));
  }
  X509V3_CERT_T cert;
  // The certificate parser refuses the same deep input and leaves version all ones, its mark of a
  // refused certificate.
  EXPECT_EQ(-117, x509_cert_init(&cert, deep_ind.data(), static_cast<int>(deep_ind.size())));
  EXPECT_EQ(0xFFFFFFFFu, cert.version);
}

}  // namespace
