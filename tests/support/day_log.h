// The text of the MID layer's day files under "./log" of the working folder,
// for tests that look for (or at) the lines a module logs.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Of the working folder, or of the terminal root `root`.
inline std::string dayLogText(const std::string& root = ".") {
  std::string all;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root + "/log", ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

// How many times `text` occurs in the day files.
inline size_t dayLogCount(const std::string& text) {
  const std::string all = dayLogText();
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
  return n;
}

}  // namespace testsupport
