// ISO 8583 codec: wire form of single fields, bitmaps, whole messages, the
// 1993 layout, the caller-buffer mode and the masked dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dl_iso8583.h"

namespace {

using Bytes = std::vector<DL_UINT8>;

std::string Hex(const Bytes& b) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (DL_UINT8 c : b) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

Bytes FromHex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(std::stoi(h.substr(i, 2), nullptr, 16));
  return b;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Msg {
  DL_ISO8583_MSG m;
  Msg() { DL_ISO8583_MSG_Init(nullptr, 0, &m); }
  ~Msg() { DL_ISO8583_MSG_Free(&m); }
  void Set(DL_UINT16 f, const Bytes& v) {
    ASSERT_EQ(0, DL_ISO8583_MSG_SetField_Bin(f, v.data(), static_cast<DL_UINT16>(v.size()), &m));
  }
  void Set(DL_UINT16 f, const std::string& v) { Set(f, Str(v)); }
  Bytes Get(DL_UINT16 f) const {
    DL_UINT8* p = nullptr;
    DL_UINT16 n = 0;
    if (DL_ISO8583_MSG_GetField_Bin(f, &m, &p, &n) != 0) return {};
    return Bytes(p, p + n);
  }
};

DL_ISO8583_HANDLER Handler1987() {
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  return h;
}

DL_ISO8583_HANDLER Handler1993() {
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1993_GetHandler(&h);
  return h;
}

// Packs one field of msg alone; empty with ok=false on failure.
Bytes PackField(DL_UINT16 f, const Msg& msg, bool* ok, size_t cap = 2048) {
  const DL_ISO8583_HANDLER h = Handler1987();
  Bytes out(cap);
  DL_UINT8* pos = out.data();
  *ok = _DL_ISO8583_FIELD_Pack(f, &msg.m, &h, &pos, out.data() + cap) == 0;
  out.resize(pos - out.data());
  return out;
}

const std::string kTrack36 = "6037991234567890D2712101123456789012";   // 36 characters
const std::string kTrack37 = "6037991234567890D27121011234567890123";  // 37 characters
const std::string kTrack38 = kTrack37 + "0";                            // padded to even

// Single fields, 1987 layout. `back` is what unpacking the bytes gives.
struct FieldVector {
  const char* name;
  DL_UINT16 field;
  Bytes value;
  Bytes wire;
  Bytes back;
};

std::vector<FieldVector> FieldVectors() {
  const Bytes block35 = Str("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");
  return {
      {"message type", 0, Str("0200"), FromHex("0200"), Str("0200")},
      {"processing code", 3, Str("310000"), FromHex("310000"), Str("310000")},
      {"short fixed BCD right-aligned", 11, Str("123"), FromHex("000123"), Str("000123")},
      {"odd fixed BCD", 22, Str("021"), FromHex("0021"), Str("021")},
      {"empty message type", 0, Str(""), FromHex("0000"), Str("0000")},
      {"hex letters in BCD", 35, Str("1234abcDEF"), FromHex("101234ABCDEF"), Str("1234ABCDEF")},
      {"track 2 of 36", 35, Str(kTrack36), FromHex("36" "6037991234567890D2712101123456789012"),
       Str(kTrack36)},
      {"track 2 of 37: leading zero nibble", 35, Str(kTrack37),
       FromHex("37" "06037991234567890D27121011234567890123"), Str(kTrack37)},
      // The padded track goes out with length 37; an odd count reads from
      // the low nibble, so this codec gets back the 37 characters after the
      // first one.
      {"track 2 of 38: length 37", 35, Str(kTrack38),
       FromHex("37" "6037991234567890D271210112345678901230"), Str(kTrack38.substr(1))},
      {"fixed text padded with spaces", 41, Str("1234"), Str("1234    "), Str("1234    ")},
      {"LLL text", 63, block35, Cat(FromHex("0035"), block35), block35},
      {"LLL text above 99", 48, Bytes(123, 'x'), Cat(FromHex("0123"), Bytes(123, 'x')),
       Bytes(123, 'x')},
      {"fixed binary padded with zeros", 52, FromHex("0102"), FromHex("0102000000000000"),
       FromHex("0102000000000000")},
      {"LL BCD card number", 2, Str("6037991234567890"), FromHex("166037991234567890"),
       Str("6037991234567890")},
      {"LL binary", 34, FromHex("00FF10"), FromHex("0300FF10"), FromHex("00FF10")},
  };
}

TEST(Iso8583Codec, FieldVectorsPackAndUnpack) {
  const DL_ISO8583_HANDLER h = Handler1987();
  for (const FieldVector& v : FieldVectors()) {
    SCOPED_TRACE(v.name);
    Msg in;
    in.Set(v.field, v.value);
    bool ok = false;
    EXPECT_EQ(Hex(v.wire), Hex(PackField(v.field, in, &ok)));
    EXPECT_TRUE(ok);

    Msg out;
    const DL_UINT8* pos = v.wire.data();
    ASSERT_EQ(0, _DL_ISO8583_FIELD_Unpack(v.field, &out.m, &h, &pos, v.wire.data() + v.wire.size()));
    EXPECT_EQ(v.wire.data() + v.wire.size(), pos);
    EXPECT_EQ(Hex(v.back), Hex(out.Get(v.field)));
    // Values keep a terminating zero so text fields read as strings.
    EXPECT_EQ(0, out.m.field[v.field].ptr[out.m.field[v.field].len]);
  }
}

// Packing refuses what the field or the output cannot take.
TEST(Iso8583Codec, PackRefusesOverLongValuesAndSmallOutput) {
  struct Case {
    const char* name;
    DL_UINT16 field;
    Bytes value;
    size_t cap;
  } cases[] = {
      {"fixed BCD longer than its maximum", 11, Str("1234567"), 64},
      {"fixed text longer than its maximum", 41, Str("123456789"), 64},
      {"fixed binary longer than its maximum", 52, Bytes(9, 1), 64},
      {"LL BCD above the table maximum", 2, Str("12345678901234567890"), 64},
      {"track 2 of 39", 35, Str(kTrack38 + "1"), 64},
      {"LLL text above the table maximum", 54, Bytes(121, 'a'), 512},
      {"LLL text above what the prefix holds", 48, Bytes(1000, 'a'), 2048},
      {"no room for the prefix", 63, Str("abc"), 1},
      {"no room for the value", 63, Str("abc"), 4},
      {"no room for a fixed BCD field", 4, Str("1"), 5},
      {"no room for a fixed text field", 42, Str("1"), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    m.Set(c.field, c.value);
    bool ok = true;
    PackField(c.field, m, &ok, c.cap);
    EXPECT_FALSE(ok);
  }
}

// Each length prefix carries its largest count (LL 99, LLL 999, as BCD or
// ASCII digits) and refuses one more. Fields of a test table allow one byte
// or digit above what the prefix holds, so only the prefix decides; the real
// layouts' fields whose maximum is the prefix's own are rows too.
TEST(Iso8583Codec, LengthPrefixesAtTheirLimits) {
  static DL_ISO8583_FIELD_DEF wide[kDL_ISO8583_FIELD_COUNT];
  std::memcpy(wide, _iso8583_1987_fields, sizeof wide);
  wide[100] = {kDL_ISO8583_ANS, 100, kDL_ISO8583_LLVAR};
  wide[101] = {kDL_ISO8583_N, 100, kDL_ISO8583_LLVAR};
  wide[102] = {kDL_ISO8583_ANS, 1000, kDL_ISO8583_LLLVAR};
  wide[103] = {kDL_ISO8583_ANS, 100, kDL_ISO8583_LLVAR_ASC};
  wide[104] = {kDL_ISO8583_ANS, 1000, kDL_ISO8583_LLLVAR_ASC};
  DL_ISO8583_HANDLER test;
  DL_ISO8583_COMMON_SetHandler(wide, kDL_ISO8583_FIELD_COUNT, &test);
  const DL_ISO8583_HANDLER h1987 = Handler1987(), h1993 = Handler1993();

  struct Row {
    const char* name;
    const DL_ISO8583_HANDLER* handler;
    DL_UINT16 field;
    size_t count;
    const char* prefix;  // hex of the prefix; null: refused
  } rows[] = {
      {"LL text 99", &test, 100, 99, "99"},
      {"LL text 100", &test, 100, 100, nullptr},
      {"LL BCD 99 digits", &test, 101, 99, "99"},
      {"LL BCD 100 digits", &test, 101, 100, nullptr},
      {"LLL text 999", &test, 102, 999, "0999"},
      {"LLL text 1000", &test, 102, 1000, nullptr},
      {"LL ASCII 99", &test, 103, 99, "3939"},
      {"LL ASCII 100", &test, 103, 100, nullptr},
      {"LLL ASCII 999", &test, 104, 999, "393939"},
      {"LLL ASCII 1000", &test, 104, 1000, nullptr},
      {"1987 field 48 at 999", &h1987, 48, 999, "0999"},
      {"1987 field 54 at its 120", &h1987, 54, 120, "0120"},
      {"1993 field 44 at 99", &h1993, 44, 99, "3939"},
      {"1993 field 47 at 999", &h1993, 47, 999, "393939"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool digits = r.handler->fieldArr[r.field].fieldType == kDL_ISO8583_N;
    const Bytes value(r.count, digits ? '7' : 'x');
    Msg in;
    in.Set(r.field, value);
    Bytes out(4096);
    DL_UINT8* pos = out.data();
    const bool packed = _DL_ISO8583_FIELD_Pack(r.field, &in.m, r.handler, &pos, out.data() + out.size()) == 0;
    EXPECT_EQ(r.prefix != nullptr, packed);
    if (!packed || !r.prefix) continue;
    out.resize(pos - out.data());
    const Bytes prefix = FromHex(r.prefix);
    EXPECT_EQ(r.prefix, Hex(Bytes(out.begin(), out.begin() + prefix.size())));
    EXPECT_EQ(prefix.size() + (digits ? (r.count + 1) / 2 : r.count), out.size());

    Msg back;
    const DL_UINT8* at = out.data();
    ASSERT_EQ(0, _DL_ISO8583_FIELD_Unpack(r.field, &back.m, r.handler, &at, out.data() + out.size()));
    EXPECT_EQ(out.data() + out.size(), at);
    EXPECT_EQ(value, back.Get(r.field));
  }
}

TEST(Iso8583Codec, OneBitmapWhenNoFieldAbove64) {
  Msg m;
  m.Set(0, "0800");
  m.Set(3, "990000");
  m.Set(64, "ABCDEFGH");
  const DL_ISO8583_HANDLER h = Handler1987();
  DL_UINT8 out[64];
  DL_UINT32 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m.m, out, sizeof out, &n));
  EXPECT_EQ("0800" "2000000000000001" "990000" "4142434445464748", Hex(Bytes(out, out + n)));
}

TEST(Iso8583Codec, SecondaryBitmapForFieldsAbove64) {
  Msg m;
  m.Set(0, "0800");
  m.Set(11, "000001");
  m.Set(70, "301");
  m.Set(128, FromHex("0102030405060708"));
  const DL_ISO8583_HANDLER h = Handler1987();
  DL_UINT8 out[64];
  DL_UINT32 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m.m, out, sizeof out, &n));
  const std::string wire =
      "0800" "8020000000000000" "0400000000000001" "000001" "0301" "0102030405060708";
  EXPECT_EQ(wire, Hex(Bytes(out, out + n)));

  Msg back;
  ASSERT_EQ(0, DL_ISO8583_MSG_Unpack(&h, out, n, &back.m));
  EXPECT_EQ(Str("0800"), back.Get(0));
  EXPECT_EQ(Str("000001"), back.Get(11));
  EXPECT_EQ(Str("301"), back.Get(70));
  EXPECT_EQ("0102030405060708", Hex(back.Get(128)));
  EXPECT_EQ("80200000000000000400000000000001", Hex(back.Get(1)));
}

// Field 65 has no bit of its own: packing it would shift every later field.
TEST(Iso8583Codec, PackRefusesField65) {
  Msg m;
  m.Set(0, "0800");
  m.Set(65, Bytes(8, 0));
  const DL_ISO8583_HANDLER h = Handler1987();
  DL_UINT8 out[64];
  DL_UINT32 n = 0;
  EXPECT_NE(0, DL_ISO8583_MSG_Pack(&h, &m.m, out, sizeof out, &n));
}

TEST(Iso8583Codec, PackStopsAtCapacityAndReportsWhatItWrote) {
  Msg m;
  m.Set(0, "0200");
  m.Set(63, Bytes(200, 'z'));
  const DL_ISO8583_HANDLER h = Handler1987();
  std::vector<DL_UINT8> out(300, 0xEE);
  DL_UINT32 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m.m, out.data(), out.size(), &n));
  EXPECT_EQ(2u + 8u + 2u + 200u, n);
  for (DL_UINT32 cap = 0; cap < n; ++cap) {
    SCOPED_TRACE(cap);
    std::fill(out.begin(), out.end(), 0xEE);
    DL_UINT32 partial = 1234;
    EXPECT_NE(0, DL_ISO8583_MSG_Pack(&h, &m.m, out.data(), cap, &partial));
    EXPECT_LE(partial, cap);
    for (size_t i = cap; i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]) << "wrote past " << cap;
  }
}

// The end of the input must be the end of the last field.
TEST(Iso8583Codec, UnpackNeedsExactLength) {
  Msg m;
  m.Set(0, "0210");
  m.Set(3, "000000");
  m.Set(39, "00");
  const DL_ISO8583_HANDLER h = Handler1987();
  DL_UINT8 out[64];
  DL_UINT32 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m.m, out, sizeof out, &n));
  Msg exact;
  EXPECT_EQ(0, DL_ISO8583_MSG_Unpack(&h, out, n, &exact.m));
  EXPECT_EQ(Str("00"), exact.Get(39));
  out[n] = 0;
  Msg runOn;
  EXPECT_NE(0, DL_ISO8583_MSG_Unpack(&h, out, n + 1, &runOn.m));
  // The fields read before the fault stay readable (field 39 is the last).
  EXPECT_EQ(Str("00"), runOn.Get(39));
}

TEST(Iso8583Codec, Layout1993RoundTrip) {
  const DL_ISO8583_HANDLER h = Handler1993();
  Msg m;
  m.Set(0, "1200");
  m.Set(2, "6037991234567890");
  m.Set(3, "000000");
  m.Set(11, "12");
  m.Set(35, kTrack37);
  m.Set(48, "private data");
  m.Set(52, FromHex("0011223344556677"));
  m.Set(55, FromHex("9F02060000000010009F2701"));
  m.Set(100, "123");
  DL_UINT8 out[512];
  DL_UINT32 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m.m, out, sizeof out, &n));
  const std::string wire(reinterpret_cast<char*>(out), n);
  EXPECT_EQ(0u, wire.find("1200"));
  // Text prefixes: 16 digits of card number, track 2 at full 37 characters.
  EXPECT_NE(std::string::npos, wire.find("166037991234567890000000" "12    "));
  EXPECT_NE(std::string::npos, wire.find("37" + kTrack37));
  EXPECT_NE(std::string::npos, wire.find("012private data"));

  Msg back;
  ASSERT_EQ(0, DL_ISO8583_MSG_Unpack(&h, out, n, &back.m));
  EXPECT_EQ(Str(kTrack37), back.Get(35));
  EXPECT_EQ(Str("12    "), back.Get(11));
  EXPECT_EQ("9F02060000000010009F2701", Hex(back.Get(55)));
  EXPECT_EQ(Str("123"), back.Get(100));
}

TEST(Iso8583Codec, SetGetAndHaveField) {
  Msg m;
  EXPECT_EQ(0, DL_ISO8583_MSG_HaveField(4, &m.m));
  EXPECT_NE(0, DL_ISO8583_MSG_SetField_Str(129, "1", &m.m));
  m.Set(4, "100");
  m.Set(4, "250");  // replaces
  DL_UINT8* p = nullptr;
  ASSERT_EQ(0, DL_ISO8583_MSG_GetField_Str(4, &m.m, &p));
  EXPECT_STREQ("250", reinterpret_cast<char*>(p));
  EXPECT_EQ(1, DL_ISO8583_MSG_HaveField(4, &m.m));
  EXPECT_NE(0, DL_ISO8583_MSG_GetField_Str(5, &m.m, &p));
  EXPECT_NE(0, DL_ISO8583_MSG_GetField_Str(129, &m.m, &p));
  // A value may be set from its own storage.
  DL_UINT16 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_GetField_Bin(4, &m.m, &p, &n));
  ASSERT_EQ(0, DL_ISO8583_MSG_SetField_Bin(4, p + 1, 2, &m.m));
  EXPECT_EQ(Str("50"), m.Get(4));
}

TEST(Iso8583Codec, CallerBufferMode) {
  DL_UINT8 buf[16];
  DL_ISO8583_MSG m;
  ASSERT_EQ(0, DL_ISO8583_MSG_Init(buf, sizeof buf, &m));
  EXPECT_EQ(0, DL_ISO8583_MSG_SetField_Str(3, "000000", &m));  // 7 bytes
  EXPECT_EQ(0, DL_ISO8583_MSG_SetField_Str(39, "00", &m));     // 3 bytes
  EXPECT_EQ(1000, DL_ISO8583_MSG_SetField_Str(41, "12345678", &m));
  EXPECT_EQ(buf, m.field[3].ptr);
  EXPECT_EQ(0, DL_ISO8583_MSG_HaveField(41, &m));
  DL_ISO8583_MSG_Free(&m);
  EXPECT_EQ(0, DL_ISO8583_MSG_HaveField(3, &m));
}

TEST(Iso8583Codec, UnpackField48And62AsHex) {
  Msg m;
  m.Set(0, "0210");
  m.Set(48, FromHex("01AB"));
  m.Set(62, "000001");
  const DL_ISO8583_HANDLER h = Handler1987();
  DL_UINT8 out[64];
  DL_UINT32 n = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m.m, out, sizeof out, &n));
  Msg back;
  char f48[16], f62[13];
  DL_UINT32 n48 = 0, n62 = 0;
  ASSERT_EQ(0, DL_ISO8583_MSG_Unpack_FIELD48_FIELD62(&h, out, n, &back.m, f48, sizeof f48, &n48,
                                                      f62, sizeof f62, &n62));
  EXPECT_STREQ("01AB", f48);
  EXPECT_EQ(4u, n48);
  EXPECT_STREQ("303030303031", f62);
  EXPECT_EQ(12u, n62);
  // An output too small for the hex text is left empty.
  Msg again;
  EXPECT_NE(0, DL_ISO8583_MSG_Unpack_FIELD48_FIELD62(&h, out, n, &again.m, f48, sizeof f48, &n48,
                                                      f62, 12, &n62));
  EXPECT_STREQ("", f62);
}

TEST(Iso8583Codec, DumpMasksCardData) {
  Msg m;
  m.Set(0, "0200");
  m.Set(2, "6037991234567890");
  m.Set(35, kTrack38);
  m.Set(41, "12345678");
  m.Set(45, "B6037991234567890^NAME^2712101");
  m.Set(52, FromHex("1122334455667788"));
  m.Set(55, FromHex("9F0206000000001000"));
  const DL_ISO8583_HANDLER h = Handler1987();
  char out[1024];
  ASSERT_EQ(0, DL_ISO8583_MSG_Dump(out, sizeof out, &h, &m.m));
  const std::string d = out;
  EXPECT_EQ(0u, d.find("\n\r------- ISO8583 MSG DUMP -------\n\r[000] 0200\n\r"));
  EXPECT_NE(std::string::npos, d.find("[002] 6037********7890\n\r"));
  EXPECT_NE(std::string::npos, d.find("[035] 6037********7890... (38 digits)\n\r"));
  EXPECT_NE(std::string::npos, d.find("[041] 12345678\n\r"));
  EXPECT_NE(std::string::npos, d.find("[045] (30 bytes)\n\r"));
  EXPECT_NE(std::string::npos, d.find("[052] (8 bytes)\n\r"));
  EXPECT_NE(std::string::npos, d.find("[055] (9 bytes)\n\r"));
  const std::string closing = "\n\r" + std::string(32, '-') + "\n\r";
  EXPECT_EQ(d.size() - closing.size(), d.rfind(closing));
  for (const char* secret : {"1234567890", "2712101", "1122334455", "9F02", "NAME"})
    EXPECT_EQ(std::string::npos, d.find(secret)) << secret;

  char small[40];
  EXPECT_NE(0, DL_ISO8583_MSG_Dump(small, sizeof small, &h, &m.m));
  EXPECT_EQ(sizeof small - 1, std::strlen(small));
}

// Every field that carries a card number, track data, private data or an
// account number, in both layouts: only the masked number or the length
// reaches the dump.
TEST(Iso8583Codec, DumpHidesEveryCardField) {
  struct Case {
    DL_UINT16 field;
    std::string value, shown;
  };
  const Case kCases[] = {
      {2, "6037991234567890", "6037********7890"},
      {34, "6037991234567890123", "60379**********0123"},
      {36, "016037991234567890=2712101123456789", "(35 bytes)"},
      // private data and account numbers: their length only
      {48, "0112345678901234567890", "(22 bytes)"},
      {62, "6037991234567890", "(16 bytes)"},
      {102, "0101234567890", "(13 bytes)"},
      {103, "IR1234567890123", "(15 bytes)"},
      // expiry, the voucher PIN, the new identity, private blocks, and any
      // field not known to be harmless
      {14, "2712", "(4 bytes)"},
      {60, "0012161234567890123456", "(22 bytes)"},
      {61, "POS|KESTRA|1234567890|09121234567", "(33 bytes)"},
      {63, "99KH061234567890", "(16 bytes)"},
      {54, "0001364C000001234567", "(20 bytes)"},
  };
  for (const DL_ISO8583_HANDLER& h : {Handler1987(), Handler1993()}) {
    for (const Case& c : kCases) {
      Msg m;
      m.Set(c.field, c.value);
      char out[512];
      ASSERT_EQ(0, DL_ISO8583_MSG_Dump(out, sizeof out, &h, &m.m)) << c.field;
      const std::string d = out;
      char tag[16];
      std::snprintf(tag, sizeof tag, "[%03u] ", c.field);
      EXPECT_NE(std::string::npos, d.find(tag + c.shown + "\n\r")) << d;
      EXPECT_EQ(std::string::npos, d.find("1234567890")) << d;
    }
  }
}

}  // namespace

namespace {

// A heap-mode message keeps small values inside itself and takes heap blocks
// once that room is gone; values read back the same either way, a value can
// be replaced by a piece of itself, and Free gives everything back (the
// sanitizer build reports a leaked or doubly freed block).
TEST(Codec, ValuesPastTheMessagesOwnRoomReadBackTheSame) {
  const struct {
    DL_UINT16 field;
    size_t size;
  } kCases[] = {{48, 900}, {62, 300}, {63, 200}, {61, 20}, {60, 999}, {11, 6}};
  Msg m;
  for (int round = 0; round < 2; ++round) {  // the second after Free
    for (const auto& c : kCases) m.Set(c.field, Bytes(c.size, static_cast<DL_UINT8>('0' + c.field % 10)));
    for (const auto& c : kCases)
      EXPECT_EQ(m.Get(c.field), Bytes(c.size, static_cast<DL_UINT8>('0' + c.field % 10))) << c.field;
    for (DL_UINT16 f : {48, 62}) {  // pooled and heap values replaced by their own first bytes
      DL_UINT8* p = nullptr;
      ASSERT_EQ(0, DL_ISO8583_MSG_GetField_Bin(f, &m.m, &p, nullptr));
      ASSERT_EQ(0, DL_ISO8583_MSG_SetField_Bin(f, p, 5, &m.m));
      EXPECT_EQ(m.Get(f), Bytes(5, static_cast<DL_UINT8>('0' + f % 10))) << f;
    }
    DL_ISO8583_MSG_Free(&m.m);
    for (const auto& c : kCases) EXPECT_FALSE(DL_ISO8583_MSG_HaveField(c.field, &m.m)) << c.field;
  }
}

}  // namespace
