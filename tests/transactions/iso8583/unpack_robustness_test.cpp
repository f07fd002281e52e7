// Unpacking bytes from the network: truncated, over-long and corrupted
// messages fail cleanly (run under ASan/UBSan, every read stays inside the
// input), and what was read before the fault stays readable.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dl_iso8583.h"

namespace {

using Bytes = std::vector<DL_UINT8>;

struct MsgHolder {
  DL_ISO8583_MSG m;
  MsgHolder() { DL_ISO8583_MSG_Init(nullptr, 0, &m); }
  ~MsgHolder() { DL_ISO8583_MSG_Free(&m); }
};

DL_ISO8583_HANDLER Handler(int version) {
  DL_ISO8583_HANDLER h;
  if (version == 1993)
    DL_ISO8583_DEFS_1993_GetHandler(&h);
  else
    DL_ISO8583_DEFS_1987_GetHandler(&h);
  return h;
}

// A reply with every length kind of the 1987 layout the switch uses:
// fixed BCD, LL BCD (35), fixed text, LLL (48, 63) and binary (52).
// Offsets of its parts are fixed and used by the corruption table.
Bytes Reply1987() {
  MsgHolder msg;
  auto set = [&](DL_UINT16 f, const std::string& v) {
    DL_ISO8583_MSG_SetField_Bin(f, reinterpret_cast<const DL_UINT8*>(v.data()),
                                static_cast<DL_UINT16>(v.size()), &msg.m);
  };
  set(0, "0210");
  set(3, "000000");
  set(11, "000123");
  set(35, "6037991234567890D2712101123456789012");
  set(39, "00");
  set(48, "ABC");
  set(52, std::string(8, '\x11'));
  set(63, "XYZ");
  const DL_ISO8583_HANDLER h = Handler(1987);
  Bytes out(256);
  DL_UINT32 n = 0;
  EXPECT_EQ(0, DL_ISO8583_MSG_Pack(&h, &msg.m, out.data(), out.size(), &n));
  out.resize(n);
  return out;
}

// Layout of Reply1987(): MTI 0-1, bitmap 2-9, field 3 at 10, field 11 at 13,
// field 35 prefix at 16 (data 17-34), field 39 at 35, field 48 prefix at 37
// (data 39-41), field 52 at 42, field 63 prefix at 50 (data 52-54).
constexpr size_t kBitmap = 2, kF35Len = 16, kF48Len = 37, kF63Len = 50;

// Unpacks a copy of exactly `bytes` in its own heap block so ASan sees any
// read past the end.
int Unpack(int version, const Bytes& bytes, MsgHolder& into) {
  std::unique_ptr<DL_UINT8[]> copy(new DL_UINT8[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  const DL_ISO8583_HANDLER h = Handler(version);
  return DL_ISO8583_MSG_Unpack(&h, copy.get(), static_cast<DL_UINT32>(bytes.size()), &into.m);
}

TEST(Iso8583Unpack, ReferenceReplyUnpacks) {
  const Bytes reply = Reply1987();
  ASSERT_EQ(55u, reply.size());
  EXPECT_EQ(0x36, reply[kF35Len]);
  EXPECT_EQ(0x00, reply[kF48Len]);
  EXPECT_EQ(0x03, reply[kF48Len + 1]);
  EXPECT_EQ(0x03, reply[kF63Len + 1]);
  MsgHolder m;
  EXPECT_EQ(0, Unpack(1987, reply, m));
}

TEST(Iso8583Unpack, EveryTruncationFails) {
  const Bytes reply = Reply1987();
  for (size_t n = 0; n < reply.size(); ++n) {
    SCOPED_TRACE(n);
    MsgHolder m;
    EXPECT_NE(0, Unpack(1987, Bytes(reply.begin(), reply.begin() + n), m));
  }
}

TEST(Iso8583Unpack, CorruptedInputsFail) {
  struct Case {
    const char* name;
    int version;
    std::function<void(Bytes&)> corrupt;
  } cases[] = {
      {"one byte more", 1987, [](Bytes& b) { b.push_back(0); }},
      {"LL length with a non-decimal nibble", 1987, [](Bytes& b) { b[kF35Len] = 0x3A; }},
      {"LL length above the table maximum (38 > 37)", 1987, [](Bytes& b) { b[kF35Len] = 0x38; }},
      {"LL length 99", 1987, [](Bytes& b) { b[kF35Len] = 0x99; }},
      {"LL length shorter than the data", 1987, [](Bytes& b) { b[kF35Len] = 0x34; }},
      {"LLL hundreds byte above 9", 1987, [](Bytes& b) { b[kF48Len] = 0x0A; }},
      {"LLL tens and units not decimal", 1987, [](Bytes& b) { b[kF48Len + 1] = 0x0F; }},
      {"LLL length past the end of the input", 1987,
       [](Bytes& b) { b[kF63Len] = 0x09, b[kF63Len + 1] = 0x99; }},
      {"LLL length one past the end", 1987, [](Bytes& b) { b[kF63Len + 1] = 0x04; }},
      {"bitmap announces a field that is missing", 1987, [](Bytes& b) { b[kBitmap + 7] |= 0x01; }},
      {"bitmap drops the last field so bytes are left over", 1987,
       [](Bytes& b) { b[kBitmap + 7] &= static_cast<DL_UINT8>(~0x02); }},
      {"secondary bitmap flagged but absent", 1987, [](Bytes& b) { b[kBitmap] |= 0x80; }},
      {"third bitmap flagged", 1987,
       [](Bytes& b) {
         b[kBitmap] |= 0x80;
         Bytes second = {0x80, 0, 0, 0, 0, 0, 0, 0};
         b.insert(b.begin() + kBitmap + 8, second.begin(), second.end());
       }},
      {"empty input", 1987, [](Bytes& b) { b.clear(); }},
      {"ASCII length with a non-digit", 1993, [](Bytes& b) {
         b = {'1', '2', '0', '0', 0x40, 0, 0, 0, 0, 0, 0, 0, '1', 'x', '1'};
       }},
      {"ASCII length past the end", 1993, [](Bytes& b) {
         b = {'1', '2', '0', '0', 0x40, 0, 0, 0, 0, 0, 0, 0, '1', '9', '1'};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = Reply1987();
    c.corrupt(b);
    MsgHolder m;
    EXPECT_NE(0, Unpack(c.version, b, m));
  }
}

// Lengths above the table's maximum are refused even when the bytes are
// there; the maximum itself is accepted.
TEST(Iso8583Unpack, FieldLengthsBoundedByTable) {
  struct Case {
    const char* name;
    DL_UINT16 field;
    Bytes wire;
    bool ok;
  } cases[] = {
      {"track 2 of 37 digits", 35, [] { Bytes b(20, 0x11); b[0] = 0x37; return b; }(), true},
      {"track 2 of 38 digits", 35, [] { Bytes b(20, 0x11); b[0] = 0x38; return b; }(), false},
      {"field 54 of 120 bytes", 54, [] { Bytes b(122, 'a'); b[0] = 0x01; b[1] = 0x20; return b; }(),
       true},
      {"field 54 of 121 bytes", 54, [] { Bytes b(123, 'a'); b[0] = 0x01; b[1] = 0x21; return b; }(),
       false},
      {"card number of 19 digits", 2, [] { Bytes b(11, 0x22); b[0] = 0x19; return b; }(), true},
      {"card number of 20 digits", 2, [] { Bytes b(11, 0x22); b[0] = 0x20; return b; }(), false},
  };
  const DL_ISO8583_HANDLER h = Handler(1987);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgHolder m;
    const DL_UINT8* pos = c.wire.data();
    const int rc = _DL_ISO8583_FIELD_Unpack(c.field, &m.m, &h, &pos, c.wire.data() + c.wire.size());
    EXPECT_EQ(c.ok, rc == 0);
    if (c.ok) {
      EXPECT_EQ(c.wire.data() + c.wire.size(), pos);
    }
  }
}

// A valid short 1993 message proves the ASCII cases above fail for the
// reason they name.
TEST(Iso8583Unpack, Ascii1993LengthAccepted) {
  const Bytes b = {'1', '2', '0', '0', 0x40, 0, 0, 0, 0, 0, 0, 0, '0', '1', '7'};
  MsgHolder m;
  ASSERT_EQ(0, Unpack(1993, b, m));
  EXPECT_STREQ("7", reinterpret_cast<char*>(m.m.field[2].ptr));
}

TEST(Iso8583Unpack, FieldsBeforeTheFaultStay) {
  Bytes b = Reply1987();
  b[kF63Len + 1] = 0x09;  // field 63 runs past the end
  MsgHolder m;
  ASSERT_NE(0, Unpack(1987, b, m));
  ASSERT_EQ(1, DL_ISO8583_MSG_HaveField(39, &m.m));
  EXPECT_STREQ("00", reinterpret_cast<char*>(m.m.field[39].ptr));
  EXPECT_STREQ("ABC", reinterpret_cast<char*>(m.m.field[48].ptr));
  EXPECT_EQ(0, DL_ISO8583_MSG_HaveField(63, &m.m));
}

// Unpacking replaces what the message held before.
TEST(Iso8583Unpack, ClearsOldValues) {
  MsgHolder m;
  DL_ISO8583_MSG_SetField_Str(70, "301", &m.m);
  ASSERT_EQ(0, Unpack(1987, Reply1987(), m));
  EXPECT_EQ(0, DL_ISO8583_MSG_HaveField(70, &m.m));
}

}  // namespace
