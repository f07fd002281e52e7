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
#include "sample_messages.h"

namespace {

constexpr int kPort = 40583;  // only a number inside the capture file

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string HexLower(const std::string& bytes) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

std::string XmlUnescape(std::string s) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : kEntities)
    for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, std::strlen(from), to);
  return s;
}

struct Decoded {
  std::string show, value;
  size_t pos = 0, size = 0;
};
using Packet = std::map<std::string, Decoded>;  // by field name without "iso8583."

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Packs each message, writes one capture of all of them and returns what the
// dissector found, one packet per message.
std::vector<Packet> Dissect(const std::string& dir, const std::vector<std::string>& wires) {
  const std::string hex = dir + "/msgs.txt", pcap = dir + "/msgs.pcap";
  {
    std::ofstream f(hex);
    for (const std::string& w : wires) {
      const std::string framed = std::string{char(w.size() >> 8), char(w.size() & 0xFF)} + w;
      f << "0000";
      for (unsigned char c : framed) f << ' ' << HexLower(std::string(1, c));
      f << "\n";
    }
  }
  const std::string port = std::to_string(kPort);
  Run("text2pcap -q -T 40000," + port + " " + hex + " " + pcap + " 2>&1");
  const std::string xml =
      Run("tshark -r " + pcap +
          " -o 'iso8583.charset:Digits represented in nibbles'"
          " -o 'iso8583.binencode:Bin data not encoded'"
          " -o 'iso8583.len_endian:Big endian'"
          " -d tcp.port==" + port + ",iso8583 -T pdml 2>/dev/null");
  std::vector<Packet> packets;
  const std::regex field(R"re(<field name="iso8583\.(\w+)"[^>]*? size="(\d+)" pos="(\d+)" show="([^"]*)" value="([0-9a-f]*)")re");
  std::stringstream lines(xml);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<packet>") != std::string::npos) packets.emplace_back();
    std::smatch m;
    if (!packets.empty() && std::regex_search(line, m, field))
      packets.back()[m[1]] = {XmlUnescape(m[4]), m[5], std::stoul(m[3]), std::stoul(m[2])};
  }
  return packets;
}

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
    char tmpl[] = "/tmp/iso8583_tshark_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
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
