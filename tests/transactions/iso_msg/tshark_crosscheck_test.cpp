// Cross-check against an independent decoder: Wireshark's ISO 8583 dissector
// reads every message we pack (2-byte length + message, as on the wire
// without the TPDU) from a capture made with text2pcap, and must find the
// same message type, bitmaps and field values.
//
// The dissector counts the length of its track-2 field in bytes, not digits,
// so in a message that carries field 35 it only agrees up to that field; each
// message is therefore also decoded without field 35 to compare the rest,
// and field 35 itself is checked for position and content.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "iso_msg_layer.h"
#include "tshark_iso8583.h"
#include "sample_messages.h"

namespace {

using tsharkiso::Decoded;
using tsharkiso::Dissect;
using tsharkiso::HexLower;
using tsharkiso::OnPath;
using tsharkiso::Packet;
using tsharkiso::Printable;

std::string Pack(const std::vector<samples::Field>& fields) {
  DL_ISO8583_MSG msg;
  EXPECT_EQ(1, smlCostructIsoMsg(1987, &msg));
  for (const samples::Field& f : fields)
    DL_ISO8583_MSG_SetField_Bin(f.number, reinterpret_cast<const DL_UINT8*>(f.value.data()),
                                static_cast<DL_UINT16>(f.value.size()), &msg);
  unsigned char wire[512];
  unsigned int len = 0;
  EXPECT_EQ(1, mplPackIsoMessage(&msg, wire, sizeof wire, &len));
  smlDisposeIsoMsg(&msg);
  return std::string(reinterpret_cast<char*>(wire), len);
}

bool IsBcd(uint16_t field) {
  const uint8_t t = _iso8583_1987_fields[field].fieldType;
  return t == kDL_ISO8583_N || t == kDL_ISO8583_XN;
}

// Compares one field as the dissector shows it with what we packed.
void ExpectField(const Packet& p, const samples::Field& f) {
  SCOPED_TRACE("field " + std::to_string(f.number));
  if (f.number == 0) {
    ASSERT_TRUE(p.count("mti"));
    EXPECT_EQ(f.value, p.at("mti").show);
    return;
  }
  const std::string key = "bit" + std::to_string(f.number);
  ASSERT_TRUE(p.count(key)) << "dissector did not find the field";
  const Decoded& d = p.at(key);
  if (IsBcd(f.number))
    EXPECT_EQ(f.value, d.show);  // its own nibble decoding
  else if (Printable(f.value))
    EXPECT_EQ(f.value, d.show);
  else
    EXPECT_EQ(HexLower(f.value), d.value);
}

class TsharkCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("tshark") || !OnPath("text2pcap"))
      GTEST_SKIP() << "tshark or text2pcap not installed (Debian packages tshark, wireshark-common)";
    dir_ = testsupport::make_temp_dir("iso8583-tshark");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { testsupport::remove_temp_dir(dir_); }
  std::string dir_;
};

TEST_F(TsharkCrossCheck, EveryMessageWithoutTrack2) {
  const std::vector<samples::Message> all = samples::All();
  std::vector<std::vector<samples::Field>> fieldSets;
  std::vector<std::string> wires;
  for (const samples::Message& s : all) {
    std::vector<samples::Field> fields;
    for (const samples::Field& f : s.fields)
      if (f.number != 35) fields.push_back(f);
    fieldSets.push_back(fields);
    wires.push_back(Pack(fields));
  }
  const std::vector<Packet> packets = Dissect(dir_, wires);
  ASSERT_EQ(all.size(), packets.size());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    const Packet& p = packets[i];
    ASSERT_TRUE(p.count("len"));
    EXPECT_EQ(std::to_string(wires[i].size()), p.at("len").show);
    // The dissector also flags zero bytes inside a text field (field 60 of
    // the change-terminal request ends in them); only judge the others.
    bool zeroInText = false;
    for (const samples::Field& f : fieldSets[i])
      zeroInText |= !IsBcd(f.number) && f.number != 52 && !Printable(f.value);
    if (!zeroInText) {
      EXPECT_FALSE(p.count("MALFORMED"));
    }
    EXPECT_EQ(HexLower(wires[i].substr(2, 8)), p.at("map1").show);
    for (const samples::Field& f : fieldSets[i]) ExpectField(p, f);
    // Nothing the dissector found that we did not pack.
    size_t bits = 0;
    for (const auto& [name, d] : p) bits += name.rfind("bit", 0) == 0;
    EXPECT_EQ(fieldSets[i].size() - 1, bits);
  }
}

// With field 35 present the dissector agrees up to and including the start
// of the track: same offset, and our digits are the first bytes it takes.
TEST_F(TsharkCrossCheck, EveryMessageUpToTrack2) {
  const std::vector<samples::Message> all = samples::All();
  std::vector<std::string> wires;
  for (const samples::Message& s : all) wires.push_back(Pack(s.fields));
  const std::vector<Packet> packets = Dissect(dir_, wires);
  ASSERT_EQ(all.size(), packets.size());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    const Packet& p = packets[i];
    for (const samples::Field& f : all[i].fields) {
      if (f.number < 35) ExpectField(p, f);
      if (f.number != 35) continue;
      ASSERT_TRUE(p.count("bit35"));
      const Decoded& d = p.at("bit35");
      // Our packed digits, as the nibble text of the bytes after the prefix.
      const std::string digits = f.value.size() % 2 ? "0" + f.value : f.value;
      std::string lower;
      for (char c : digits) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(0u, d.value.find(lower)) << d.value;
      // Offset in the frame: 54 bytes of headers, 2 of length, then the message.
      std::vector<samples::Field> before;
      for (const samples::Field& g : all[i].fields)
        if (g.number < 35) before.push_back(g);
      const size_t prefixAt = Pack(before).size();
      EXPECT_EQ(54 + 2 + prefixAt + 1, d.pos);
    }
  }
}

}  // namespace
