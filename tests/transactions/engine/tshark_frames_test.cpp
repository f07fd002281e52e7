// The golden purchase and advice frames, which the exchange tests show the
// switch receives byte for byte, decoded by Wireshark's ISO 8583 dissector.
// The dissector reads the message after the TPDU. It counts the track-2
// length in bytes rather than digits, so each message is decoded twice: as
// it is, where the dissector agrees up to the track, and with the track cut
// out (its bytes removed and its bitmap bit cleared), for the fields after.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "trn_fixture.h"
#include "trn_frames.h"
#include "tshark_iso8583.h"

namespace {

struct Golden {
  const char* name;
  const std::string* hex;
  size_t track2At;  // offset of field 35 in the message
  std::map<std::string, std::string> shown;  // dissector name -> what it shows
  std::map<std::string, std::string> bytes;  // dissector name -> its bytes (hex)
};

const std::vector<Golden>& Goldens() {
  static const std::vector<Golden> g = {
      {"purchase",
       &trntest::kGoldenPurchaseHex,
       27,
       {{"mti", "0200"}, {"map1", "3020058020c01006"}, {"bit3", "000000"}, {"bit4", "000000150000"},
        {"bit11", "000123"}, {"bit22", "021"}, {"bit24", "003"}, {"bit25", "00"}, {"bit41", "12345678"},
        {"bit42", "123456789012345"}, {"bit62", "000001"}},
       {{"bit52", "1122334455667788"},
        {"bit63", "0033" "3939" "0020" "4b483036303030303030534e303034324e345838" "0007" "4b483130303337"}}},
      {"advice",
       &trntest::kGoldenAdviceHex,
       32,
       {{"mti", "0220"}, {"map1", "303805802cc01006"}, {"bit3", "000000"}, {"bit4", "000000150000"},
        {"bit11", "000123"}, {"bit12", "101530"}, {"bit13", "1212"}, {"bit22", "021"}, {"bit24", "003"},
        {"bit25", "00"}, {"bit37", "123456789012"}, {"bit38", "654321"}, {"bit41", "12345678"},
        {"bit42", "123456789012345"}, {"bit62", "000001"}},
       {{"bit52", "0000000000000000"},
        {"bit63", "0036" "3939" "0020" "4b483036303030303030534e303034324e345838" "0004" "4b483039" "0004" "4b483130"}}},
  };
  return g;
}

TEST(TsharkFrames, GoldenFramesAsTheDissectorReadsThem) {
  if (!tsharkiso::OnPath("tshark") || !tsharkiso::OnPath("text2pcap"))
    GTEST_SKIP() << "tshark or text2pcap not installed (Debian packages tshark, wireshark-common)";
  const std::string tmpl = testsupport::make_temp_dir("trn-tshark");
  ASSERT_FALSE(tmpl.empty());
  std::vector<std::string> messages;
  for (const Golden& g : Goldens()) {
    const std::string frame = trntest::Unhex(*g.hex);
    ASSERT_EQ(frame.size() - 2, (static_cast<uint8_t>(frame[0]) << 8 | static_cast<uint8_t>(frame[1])));
    const std::string msg = frame.substr(7);
    std::string cut = msg;
    ASSERT_EQ('\x37', cut[g.track2At]);  // prefix 37: 19 bytes follow
    cut.erase(g.track2At, 20);
    cut[2 + 4] = static_cast<char>(cut[2 + 4] & ~0x20);  // bit 35
    messages.push_back(msg);
    messages.push_back(cut);
  }
  const std::vector<tsharkiso::Packet> packets = tsharkiso::Dissect(tmpl, messages);
  testsupport::remove_temp_dir(tmpl);
  ASSERT_EQ(messages.size(), packets.size());
  for (size_t i = 0; i < Goldens().size(); ++i) {
    const Golden& g = Goldens()[i];
    SCOPED_TRACE(g.name);
    const tsharkiso::Packet& whole = packets[2 * i];
    const tsharkiso::Packet& cut = packets[2 * i + 1];
    for (const auto& [name, want] : g.shown) {
      const bool beforeTrack = name == "mti" || name == "map1" || std::stoi(name.substr(3)) < 35;
      const tsharkiso::Packet& p = beforeTrack ? whole : cut;
      ASSERT_TRUE(p.count(name)) << name;
      if (name == "map1" && !beforeTrack) continue;
      EXPECT_EQ(want, p.at(name).show) << name;
    }
    for (const auto& [name, want] : g.bytes) {
      ASSERT_TRUE(cut.count(name)) << name;
      EXPECT_EQ(want, cut.at(name).value) << name;
    }
    // The track: where the dissector expects it, starting with our digits.
    ASSERT_TRUE(whole.count("bit35"));
    EXPECT_EQ(0u, whole.at("bit35").value.find("6037991234567890d29121011234567890123"));
    // Every field we sent and no other (the dissector also marks the zero
    // bytes of field 63's block as malformed text, so that mark is no test).
    size_t bits = 0;
    for (const auto& entry : cut) bits += entry.first.rfind("bit", 0) == 0;
    size_t want = 0;
    for (const auto& entry : g.shown) want += entry.first.rfind("bit", 0) == 0;
    EXPECT_EQ(want + g.bytes.size(), bits);
  }
}

}  // namespace
