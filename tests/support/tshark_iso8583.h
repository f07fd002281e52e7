// Wireshark's ISO 8583 dissector as an independent decoder: messages framed
// with a 2-byte length (no TPDU) go into one capture made with text2pcap, and
// the fields tshark finds come back one packet per message.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "temp_root.h"

namespace tsharkiso {

constexpr int kPort = 40583;  // only a number inside the capture file

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

inline std::string HexLower(const std::string& bytes) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

inline bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

inline std::string XmlUnescape(std::string s) {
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

inline std::string Run(const std::string& cmd) { return testsupport::shell(cmd); }

// Packs each message, writes one capture of all of them and returns what the
// dissector found, one packet per message.
inline std::vector<Packet> Dissect(const std::string& dir, const std::vector<std::string>& wires) {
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

}  // namespace tsharkiso
