// BER-TLV over EMV data: templates, filler, length forms, truncation and the
// error codes. Inputs sit in exactly-sized heap buffers so a read past the
// end trips AddressSanitizer.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../tamrix_fixture.h"
#include "tamrix.h"

namespace {

// FCI of a payment application: 6F { 84 AID, A5 { 50 label, 87, 9F38 PDOL, 5F2D } }
const std::string kFci = "6F1F8407A0000000031010A5145004564953418701019F38039F1A025F2D02656E";
// READ RECORD template 70 with a two-byte length (81 BB), track 2, name, a
// 140-byte discretionary object and a three-byte tag DF8101.
std::string repeat(const std::string& s, int n) {
  std::string r;
  while (n--) r += s;
  return r;
}
const std::string kRecord = "7081BB57114761739001010010D221220111438044005F200F43415244484F4C4445522F544553549F1F818C" +
                            repeat("41", 140) + "DF8101020102";

struct HeapBuf {
  std::unique_ptr<unsigned char[]> p;
  int n;
  explicit HeapBuf(const std::vector<unsigned char>& v, size_t len) : p(new unsigned char[len ? len : 1]), n(int(len)) {
    std::memcpy(p.get(), v.data(), len);
  }
};

TEST(TamrixTlv, TagAndLengthForms) {
  TlvItem it{};
  const unsigned char t1[] = {0x9F, 0x02}, t2[] = {0xDF, 0x81, 0x01}, t3[] = {0x5A};
  EXPECT_EQ(Ex_TLV_Parse_Tag(&it, t1)->tagLen, 2);
  EXPECT_EQ(Ex_TLV_Parse_Tag(&it, t2)->tagLen, 3);
  EXPECT_EQ(Ex_TLV_Parse_Tag(&it, t3)->tagLen, 1);

  std::vector<unsigned char> l80(2 + 128, 0x11);
  l80[0] = 0xC1;
  l80[1] = 0x80;  // 0x80 is a length of 128
  ASSERT_EQ(TLV_Parser(&it, l80.data(), int(l80.size())), 0);
  EXPECT_EQ(it.valueLen, 128);
  const unsigned char l84[] = {0xC1, 0x84, 0, 0, 0, 1, 0};
  EXPECT_EQ(TLV_Parser(&it, l84, sizeof l84), -1);
  const unsigned char zero[] = {0x9F, 0x03, 0x00};
  ASSERT_EQ(TLV_Parser(&it, zero, 3), 0);
  EXPECT_EQ(it.valueLen, 0);
  EXPECT_EQ(it.value, nullptr);
}

// The one-object parser over every tag size and length form: the whole
// object parses, every shorter prefix of it is refused within its bytes.
TEST(TamrixTlv, OneObjectParserFormsAndPrefixes) {
  struct Case {
    const char* header;  // tag and length bytes, in hex
    int tagLen, valueLen;
  };
  const Case cases[] = {
      {"5A08", 1, 8},       {"5A00", 1, 0},         {"5A80", 1, 128},        {"5A8181", 1, 129},
      {"9F0206", 2, 6},     {"9F0200", 2, 0},       {"9F1F818C", 2, 140},    {"5F2D820102", 2, 258},
      {"DF810102", 3, 2},   {"DF810100", 3, 0},     {"DF810181C8", 3, 200},  {"DF8101830001F4", 3, 500},
      {"FF81820304", 4, 4}, {"FF8182038130", 4, 48}, {"7F8182830102", 5, 2},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> obj = unhex(c.header);
    const int headerLen = int(obj.size());
    obj.resize(obj.size() + size_t(c.valueLen), 0x33);
    HeapBuf whole(obj, obj.size());
    TlvItem it{};
    ASSERT_EQ(TLV_Parser(&it, whole.p.get(), whole.n), 0) << c.header;
    EXPECT_EQ(it.tag, whole.p.get()) << c.header;
    EXPECT_EQ(it.tagLen, c.tagLen) << c.header;
    EXPECT_EQ(it.valueLen, c.valueLen) << c.header;
    EXPECT_EQ(it.value, c.valueLen ? whole.p.get() + headerLen : nullptr) << c.header;
    for (size_t cut = 0; cut < obj.size(); cut++) {
      HeapBuf b(obj, cut);
      EXPECT_EQ(TLV_Parser(&it, b.p.get(), b.n), -1) << c.header << " cut " << cut;
    }
  }
  // Lengths in four or more bytes are refused whatever the tag size.
  for (const char* refused : {"5A8400000001AA", "9F0284000000010000", "DF810185000000000100"}) {
    const std::vector<unsigned char> obj = unhex(refused);
    HeapBuf b(obj, obj.size());
    TlvItem it{};
    EXPECT_EQ(TLV_Parser(&it, b.p.get(), b.n), -1) << refused;
  }
}

TEST(TamrixTlv, FillerIsSkipped) {
  const unsigned char run[] = {0x00, 0xFF, 0x5A, 0x02, 0x12, 0x34};
  int n = -1;
  ASSERT_EQ(Ex_TLV_Count(run, sizeof run, &n), 0);
  EXPECT_EQ(n, 1);
  TlvItem* items = nullptr;
  ASSERT_EQ(Ex_TLV_Unpack_Data(&items, run, sizeof run, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(items[0].value, run + 4);
  std::free(items);
  // The _EX forms skip only 0x00: FF starts a two-byte tag FF 5A.
  ASSERT_EQ(Ex_TLV_Unpack_Data_EX(&items, run, sizeof run, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(items[0].tagLen, 2);
  std::free(items);
  const unsigned char tail[] = {0x00, 0xFF};
  ASSERT_EQ(Ex_TLV_Count(tail, sizeof tail, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Ex_TLV_Count_EX(tail, sizeof tail, &n), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2101);
  EXPECT_EQ(Ex_TLV_Unpack_Data_EX(&items, tail, sizeof tail, &n), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2100);
  EXPECT_EQ(items, nullptr);
}

TEST(TamrixTlv, EmvTemplatesAndSearches) {
  auto fci = unhex(kFci);
  HeapBuf b(fci, fci.size());
  unsigned char out[64];
  int len = 0;
  const unsigned char path[] = {0x6F, 0xA5, 0};
  ASSERT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\x50", path, b.p.get(), b.n, out, sizeof out, &len),
            0);
  EXPECT_EQ(std::string((char*)out, len), "VISA");
  ASSERT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\x9F\x38", path, b.p.get(), b.n, out, sizeof out, &len), 0);
  EXPECT_EQ(tohex(out, len), "9F1A02");
  const unsigned char onlyFci[] = {0x6F, 0};
  ASSERT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\x84", onlyFci, b.p.get(), b.n, out, sizeof out, &len), 0);
  EXPECT_EQ(tohex(out, len), "A0000000031010");
  // Only the top level is searched without a path.
  EXPECT_EQ(Ex_TLV_GetDataByTag((const unsigned char*)"\x50", b.p.get(), b.n, out, sizeof out, &len), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2103);
  const unsigned char badPath[] = {0x6F, 0xBF, 0};
  EXPECT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\x50", badPath, b.p.get(), b.n, out, sizeof out, &len), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2105);
  EXPECT_EQ(Ex_TLV_GetDataByTag((const unsigned char*)"\x6F", b.p.get(), 0, out, sizeof out, &len), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2104);
  // The caller's buffer has a capacity.
  EXPECT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\x50", path, b.p.get(), b.n, out, 3, &len), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2108);

  auto rec = unhex(kRecord);
  HeapBuf r(rec, rec.size());
  const unsigned char p70[] = {0x70, 0};
  unsigned char big[200];
  ASSERT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\x9F\x1F", p70, r.p.get(), r.n, big, sizeof big, &len), 0);
  EXPECT_EQ(len, 140);
  EXPECT_EQ(big[139], 0x41);
  ASSERT_EQ(Ex_TLV_GetDataByTagandTmplt((const unsigned char*)"\xDF\x81\x01", p70, r.p.get(), r.n, big, sizeof big, &len), 0);
  EXPECT_EQ(tohex(big, len), "0102");
  const unsigned char* vp = nullptr;
  ASSERT_EQ(TLV_GetData((const unsigned char*)"\x70", r.p.get(), r.n, &vp, &len), 0);
  EXPECT_EQ(len, 0xBB);
  EXPECT_EQ(vp, r.p.get() + 3);

  // Offsets leave filler out.
  std::vector<unsigned char> run = {0x00, 0x5A, 0x01, 0x99, 0xFF, 0x9F, 0x02, 0x02, 0x12, 0x34};
  int off = -1, objLen = -1;
  ASSERT_EQ(Ex_TLV_GetTagOff((const unsigned char*)"\x9F\x02", run.data(), int(run.size()), &off, &objLen), 0);
  EXPECT_EQ(off, 3);
  EXPECT_EQ(objLen, 5);
  EXPECT_EQ(Ex_TLV_GetTagOff((const unsigned char*)"\x9F\x03", run.data(), int(run.size()), &off, &objLen), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2104);

  TlvItem* items = nullptr;
  int n = 0;
  ASSERT_EQ(Ex_TLV_Unpack_Data(&items, run.data(), int(run.size()), &n), 0);
  ASSERT_EQ(n, 2);
  int idx = -1;
  ASSERT_EQ(Ex_TLV_GetDataFromTlv(items, n, (const unsigned char*)"\x9F\x02", out, sizeof out, &len, &idx), 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(tohex(out, len), "1234");
  EXPECT_EQ(Ex_TLV_GetDataFromTlv(items, n, (const unsigned char*)"\x9F\x03", out, sizeof out, &len, &idx), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2106);
  EXPECT_EQ(Ex_TLV_IsDuplicates(items, n, (const unsigned char*)"\x5A"), 1);
  EXPECT_EQ(Ex_TLV_IsDuplicates(nullptr, n, (const unsigned char*)"\x5A"), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2102);
  std::free(items);
}

TEST(TamrixTlv, EveryTruncationFailsWithinTheInput) {
  for (const auto& data : {unhex(kFci), unhex(kRecord)}) {
    for (size_t cut = 1; cut < data.size(); cut++) {
      HeapBuf b(data, cut);
      int n = -1;
      EXPECT_EQ(Ex_TLV_Count(b.p.get(), b.n, &n), -1) << cut;
      EXPECT_EQ(Ex_Get_Public_ErrCode(), -2101) << cut;
      TlvItem* items = nullptr;
      EXPECT_EQ(Ex_TLV_Unpack_Data(&items, b.p.get(), b.n, &n), -1) << cut;
      EXPECT_EQ(Ex_Get_Public_ErrCode(), -2100) << cut;
      EXPECT_EQ(items, nullptr);
      unsigned char out[256];
      int len = 0;
      EXPECT_EQ(Ex_TLV_GetDataByTag((const unsigned char*)"\x70", b.p.get(), b.n, out, sizeof out, &len), -1);
      EXPECT_EQ(Ex_Get_Public_ErrCode(), -2103) << cut;
      TlvItem it;
      EXPECT_EQ(TLV_Parser(&it, b.p.get(), b.n), -1) << cut;
    }
  }
}

TEST(TamrixTlv, PackingAndPrivateForms) {
  unsigned char out[400], val[300];
  std::memset(val, 0xAB, sizeof val);
  int len = 0;
  ASSERT_EQ(Ex_TLV_Pack_Data(out, sizeof out, (const unsigned char*)"\x9F\x02", val, 6, &len), 0);
  EXPECT_EQ(len, 9);
  EXPECT_EQ(tohex(out, 3), "9F0206");
  ASSERT_EQ(Ex_TLV_Pack_Data(out, sizeof out, (const unsigned char*)"\x9F\x02", val, 200, &len), 0);
  EXPECT_EQ(tohex(out, 4), "9F0281C8");
  ASSERT_EQ(Ex_TLV_Pack_Data(out, sizeof out, (const unsigned char*)"\x9F\x02", val, 300, &len), 0);
  EXPECT_EQ(tohex(out, 5), "9F0282012C");
  EXPECT_EQ(Ex_TLV_Pack_Data(out, sizeof out, (const unsigned char*)"\x9F\x81", val, 1, &len), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2107);
  EXPECT_EQ(Ex_TLV_Pack_Data(out, 8, (const unsigned char*)"\x9F\x02", val, 6, &len), -1);  // 9 bytes needed
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2108);
  // A packed object parses back.
  ASSERT_EQ(Ex_TLV_Pack_Data(out, sizeof out, (const unsigned char*)"\xDF\x81\x01", val, 130, &len), 0);
  TlvItem it;
  ASSERT_EQ(TLV_Parser(&it, out, len), 0);
  EXPECT_EQ(it.tagLen, 3);
  EXPECT_EQ(it.valueLen, 130);

  EXPECT_EQ(ecsn_tlv_data(out, (const unsigned char*)"AB", val, 7), 12);
  EXPECT_EQ(std::string((char*)out, 5), "AB007");
  EXPECT_EQ(ecsn_tlv_data(out, (const unsigned char*)"AB", val, 0), 0);
  EXPECT_EQ(ecsn_tlv2_data(out, 0x5A, val, 3), 5);
  EXPECT_EQ(tohex(out, 2), "5A03");
}

}  // namespace
