// The field-number table: the numbers the collectors and callers rely on keep
// their names, every row is unique and in order, and the names group by
// module.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "oids.h"
#include "x509.h"

namespace {

// A field number paired with the name hf_str must return for it.
struct Anchor {
  int number;
  const char* name;
};

// Fixed field numbers: a decoder and a collector meet on these.
constexpr Anchor kAnchors[] = {
    {200, "HF_x509af_Certificate_PDU"},     {205, "HF_x509af_signedCertificate"},
    {206, "HF_x509af_version"},             {207, "HF_x509af_serialNumber"},
    {208, "HF_x509af_signature"},           {209, "HF_x509af_issuer"},
    {211, "HF_x509af_subject"},             {216, "HF_x509af_algorithmIdentifier"},
    {217, "HF_x509af_encrypted"},           {221, "HF_x509af_notBefore"},
    {222, "HF_x509af_notAfter"},            {224, "HF_x509af_subjectAlgorithm"},
    {228, "HF_x509af_Extensions_item"},     {240, "HF_x509af_signedCertificateList"},
    {241, "HF_x509af_thisUpdate"},          {242, "HF_x509af_nextUpdate"},
    {243, "HF_x509af_revokedCertificates"}, {245, "HF_x509af_revokedUserCertificate"},
    {246, "HF_x509af_revocationDate"},      {275, "HF_x509af_N"},
    {276, "HF_x509af_E"},                   {277, "HF_x509af_D"},
    {278, "HF_x509af_P"},                   {279, "HF_x509af_Q"},
    {280, "HF_x509af_exponent1"},           {281, "HF_x509af_exponent2"},
    {282, "HF_x509af_coefficient"},         {284, "HF_x509af_digestAlgorithm"},
    {285, "HF_x509af_digest"},              {430, "HF_x509ce_KeyUsage_PDU"},
    {431, "HF_x509ce_KeyPurposeIDs_PDU"},   {437, "HF_x509ce_BasicConstraintsSyntax_PDU"},
    {780, "HF_ns_cert_type"},
};

// Each anchor is checked through hf_str and through a direct match_strval over HF_arr.
TEST(FieldTable, AnchorsKeepNumberAndName) {
  for (const Anchor& a : kAnchors) {
    EXPECT_STREQ(a.name, hf_str(a.number)) << a.number;
    EXPECT_EQ(a.name, std::string(match_strval(static_cast<uint32_t>(a.number), HF_arr)));
  }
  // The macros the collectors switch on carry the same numbers.
  EXPECT_EQ(205, HF_x509af_signedCertificate);
  EXPECT_EQ(243, HF_x509af_revokedCertificates);
  EXPECT_EQ(282, HF_x509af_coefficient);
  EXPECT_EQ(437, HF_x509ce_BasicConstraintsSyntax_PDU);
  EXPECT_EQ(780, HF_ns_cert_type);
}

// HF_arr holds 581 named rows numbered from 200, so the last is 780, followed by a row with a null
// name that ends the table.
TEST(FieldTable, RowsUniqueOrderedAndGrouped) {
  ASSERT_EQ(581, HF_arr_size);
  ASSERT_EQ(nullptr, HF_arr[HF_arr_size].strptr);
  std::set<std::string> names;
  std::map<std::string, int> groups;
  for (int i = 0; i < HF_arr_size; ++i) {
    const value_string& r = HF_arr[i];
    ASSERT_NE(nullptr, r.strptr);
    // Row i must carry 200 + i, so the numbers have no gaps and rise with the index.
    EXPECT_EQ(static_cast<uint32_t>(200 + i), r.value) << r.strptr;
    // A failed insert means a name appears twice.
    EXPECT_TRUE(names.insert(r.strptr).second) << r.strptr;
    EXPECT_STREQ(r.strptr, hf_str(static_cast<int>(r.value)));
    const std::string n = r.strptr;
    ASSERT_EQ(0u, n.rfind("HF_", 0)) << n;
    // The group is the text between "HF_" and the next underscore: "HF_x509af_version" counts
    // under "x509af".
    ++groups[n.substr(3, n.find('_', 3) - 3)];
  }
  // The six group counts add up to 581, so no row has any other prefix.
  EXPECT_EQ(36, groups["ber"]);
  EXPECT_EQ(85, groups["x509af"]);
  EXPECT_EQ(152, groups["x509ce"]);
  EXPECT_EQ(142, groups["x509if"]);
  EXPECT_EQ(165, groups["x509sat"]);
  EXPECT_EQ(1, groups["ns"]);
  // 199 and 781 lie just outside 200..780, and -1 checks a negative number.
  EXPECT_STREQ("Unknow Index", hf_str(199));
  EXPECT_STREQ("Unknow Index", hf_str(781));
  EXPECT_STREQ("Unknow Index", hf_str(-1));
}

}  // namespace
