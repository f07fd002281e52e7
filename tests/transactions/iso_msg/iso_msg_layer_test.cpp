// Message layer: construction by version, field access with the caller's
// size, and a pack -> unpack round trip of every message the terminal sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iso_msg_layer.h"
#include "sample_messages.h"

namespace {

// Sets every sample field as raw bytes, including field 0, the message type. An ASSERT inside a
// void helper only returns from the helper, so the calling test goes on after a failed set; the
// streamed number names the field that failed.
void SetFields(const samples::Message& s, DL_ISO8583_MSG* msg) {
  for (const samples::Field& f : s.fields)
    ASSERT_EQ(0, DL_ISO8583_MSG_SetField_Bin(f.number,
                                             reinterpret_cast<const DL_UINT8*>(f.value.data()),
                                             static_cast<DL_UINT16>(f.value.size()), msg))
        << f.number;
}

// Builds the string from the returned length rather than a terminating zero, so binary values such
// as the PIN block come back whole; a zero return from smlGetIsoField gives "<absent>", which no
// sample value equals.
std::string Field(int number, const DL_ISO8583_MSG* msg) {
  unsigned char buf[1024];
  unsigned int len = 0;
  if (!smlGetIsoField(number, buf, sizeof buf, &len, msg)) return "<absent>";
  return std::string(reinterpret_cast<char*>(buf), len);
}

// Each sample is packed with one message, then unpacked into a second, freshly constructed one.
// This way nothing left over from the packing side can satisfy the checks.
TEST(IsoMsgLayer, EveryMessageRoundTrips) {
  for (const samples::Message& s : samples::All()) {
    SCOPED_TRACE(s.name);
    DL_ISO8583_MSG msg;
    ASSERT_EQ(1, smlCostructIsoMsg(1987, &msg));
    SetFields(s, &msg);
    unsigned char wire[512];  // the transaction engine's buffer
    unsigned int len = 0;
    ASSERT_EQ(1, mplPackIsoMessage(&msg, wire, sizeof wire, &len));
    smlDisposeIsoMsg(&msg);

    DL_ISO8583_MSG back;
    ASSERT_EQ(1, smlCostructIsoMsg(1987, &back));
    ASSERT_EQ(1, mplUnPackIsoMessage(wire, len, &back));
    int present = 0;
    // Counting starts at 2 because field 0 is the message type and field 1 is the bitmap, neither
    // counted as present data.
    for (int f = 2; f <= kDL_ISO8583_MAX_FIELD_IDX; ++f) present += DL_ISO8583_MSG_HaveField(f, &back);
    EXPECT_EQ(s.fields.size() - 1, static_cast<size_t>(present));  // all but the message type
    // Each value is compared with samples::Unpacked, so a 38-character track is expected back
    // without its first character.
    for (const samples::Field& f : s.fields)
      EXPECT_EQ(samples::Unpacked(f), Field(f.number, &back)) << "field " << f.number;
    smlDisposeIsoMsg(&back);
  }
}

TEST(IsoMsgLayer, ConstructRefusesUnknownVersion) {
  DL_ISO8583_MSG msg;
  // The 0xA5 fill shows any write: a refused construction must leave every byte of the message as
  // it was.
  std::memset(&msg, 0xA5, sizeof msg);
  EXPECT_EQ(0, smlCostructIsoMsg(2003, &msg));
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&msg);
  for (size_t i = 0; i < sizeof msg; ++i) ASSERT_EQ(0xA5, raw[i]) << "byte " << i;
  // The version is also refused by table setup and by handler lookup, not only by construction.
  EXPECT_EQ(0, smlInitConfigTable(2003));
  DL_ISO8583_HANDLER h{};
  EXPECT_EQ(0, smlGetProtocolHandler(2003, &h));
}

// The working table and the handler follow the version last constructed.
TEST(IsoMsgLayer, ConstructChoosesTheTable) {
  DL_ISO8583_MSG msg;
  ASSERT_EQ(1, smlCostructIsoMsg(1993, &msg));
  EXPECT_EQ(_iso8583_1993_fields, g_isoHandler.fieldArr);
  // Constructing 1993 copies that table into the working table g_Iso8583_fields, whose entry 0 is
  // then text.
  EXPECT_EQ(kDL_ISO8583_AN, g_Iso8583_fields[0].fieldType);
  smlDisposeIsoMsg(&msg);
  ASSERT_EQ(1, smlCostructIsoMsg(1987, &msg));
  EXPECT_EQ(_iso8583_1987_fields, g_isoHandler.fieldArr);
  // 129 entries cover fields 0 through 128.
  EXPECT_EQ(129, g_isoHandler.fieldItems);
  // Constructing 1987 after 1993 must overwrite the whole working table, not only the entries both
  // versions share.
  EXPECT_EQ(0, std::memcmp(g_Iso8583_fields, _iso8583_1987_fields, sizeof g_Iso8583_fields));
  smlDisposeIsoMsg(&msg);
}

TEST(IsoMsgLayer, GetIsoFieldHonoursTheDestinationSize) {
  DL_ISO8583_MSG msg;
  ASSERT_EQ(1, smlCostructIsoMsg(1987, &msg));
  ASSERT_EQ(1, smlSetIsoField(37, "123456789012", &msg));
  unsigned char buf[16];
  std::memset(buf, '#', sizeof buf);
  unsigned int len = 99;
  // An absent field returns 0, sets len to 0 and leaves the buffer untouched.
  EXPECT_EQ(0, smlGetIsoField(39, buf, sizeof buf, &len, &msg));  // absent
  EXPECT_EQ(0u, len);
  EXPECT_EQ('#', buf[0]);
  len = 99;
  // The 12-byte value does not fit in 11 bytes: it is refused whole rather than cut, and nothing
  // is written.
  EXPECT_EQ(0, smlGetIsoField(37, buf, 11, &len, &msg));  // one byte too small
  EXPECT_EQ(0u, len);
  EXPECT_EQ('#', buf[0]);
  EXPECT_EQ(1, smlGetIsoField(37, buf, 12, &len, &msg));
  EXPECT_EQ(12u, len);
  EXPECT_EQ(0, std::memcmp(buf, "123456789012", 12));
  EXPECT_EQ('#', buf[12]);  // no terminating zero
  // 129 is past the last field index, and -1 is below the first; both are refused.
  EXPECT_EQ(0, smlGetIsoField(129, buf, sizeof buf, &len, &msg));
  EXPECT_EQ(0, smlSetIsoField(-1, "1", &msg));
  smlDisposeIsoMsg(&msg);
}

TEST(IsoMsgLayer, PackFailsWhenTheOutputIsTooSmall) {
  DL_ISO8583_MSG msg;
  ASSERT_EQ(1, smlCostructIsoMsg(1987, &msg));
  // Index 1 of the samples is the purchase 0200.
  SetFields(samples::All()[1], &msg);
  unsigned char wire[512];
  unsigned int full = 0, len = 0;
  ASSERT_EQ(1, mplPackIsoMessage(&msg, wire, sizeof wire, &full));
  // One byte less than the packed size must fail. Unpacking those same bytes fails too, because
  // they are a truncated message.
  EXPECT_EQ(0, mplPackIsoMessage(&msg, wire, full - 1, &len));
  EXPECT_EQ(0, mplUnPackIsoMessage(wire, full - 1, &msg));
  smlDisposeIsoMsg(&msg);
}

TEST(IsoMsgLayer, MacPlaceholders) {
  DL_ISO8583_MSG msg;
  ASSERT_EQ(1, smlCostructIsoMsg(1987, &msg));
  SetFields(samples::All()[1], &msg);
  // Generation sets field 64 to an empty value; packing writes it as its last 8 bytes.
  ASSERT_EQ(1, smlGenerateMessageMac(&msg));
  EXPECT_EQ("", Field(64, &msg));
  unsigned char wire[512];
  unsigned int len = 0;
  ASSERT_EQ(1, mplPackIsoMessage(&msg, wire, sizeof wire, &len));
  EXPECT_EQ(0, std::memcmp(wire + len - 8, "        ", 8));  // empty field 64 as 8 spaces
  EXPECT_EQ(0, smlControlMessageMac(wire, len, 0));           // nothing can be verified
  smlDisposeIsoMsg(&msg);
}

TEST(IsoMsgLayer, DumpMasksCardData) {
  DL_ISO8583_MSG msg;
  ASSERT_EQ(1, smlCostructIsoMsg(1987, &msg));
  SetFields(samples::All()[1], &msg);
  char out[2048];
  // The dump must fit in 2048 bytes and return 1.
  ASSERT_EQ(1, smlDumpIsoMessage(out, sizeof out, &msg));
  const std::string d = out;
  // The track keeps the card number's first four and last four digits with eight stars between
  // them, then the track's full digit count.
  EXPECT_NE(std::string::npos, d.find("[035] 5022********7890... (38 digits)"));
  // Private field 63 by its length only.
  EXPECT_NE(std::string::npos, d.find("[063] (35 bytes)"));
  EXPECT_EQ(std::string::npos, d.find(samples::kField63Purchase));
  // The expiry-and-service part of the track must not appear anywhere in the dump.
  EXPECT_EQ(std::string::npos, d.find("D2712101"));
  smlDisposeIsoMsg(&msg);
}

}  // namespace
