// Hex text of APDUs and card data, as the simulated card readers keep them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim::hex {
inline std::string encode(const std::vector<uint8_t>& b) {
  std::string s;
  char t[3];
  for (uint8_t c : b) {
    std::snprintf(t, sizeof t, "%02X", c);
    s += t;
  }
  return s;
}
inline std::vector<uint8_t> decode(const std::string& h) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}
}  // namespace sim::hex
