// The iconv command as the independent oracle of the code-page tests:
// converts bytes, or many texts in one run, between two encodings.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "temp_root.h"

namespace testsupport {

// `in` converted by `iconv -f from -t to`; false when iconv refused it.
// The scratch file lives in a folder of its own under TMPDIR for the call.
inline bool Iconv(const std::string& from, const std::string& to, const std::string& in, std::string* out) {
  const std::string dir = make_temp_dir("posvane-iconv");
  if (dir.empty()) return false;
  const std::string path = dir + "/in.txt";
  std::ofstream(path, std::ios::binary) << in;
  CommandResult r = run_command("iconv -f " + from + " -t " + to + " '" + path + "'");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (out) *out = r.out;
  return r.ok();
}

// `in` converted, "" when iconv refused it.
inline std::string Iconv(const std::string& from, const std::string& to, const std::string& in) {
  std::string out;
  return Iconv(from, to, in, &out) ? out : std::string();
}

// Each text converted, with one iconv run for all of them (one a line); an
// empty list when iconv failed.
inline std::vector<std::string> IconvLines(const std::string& from, const std::string& to,
                                           const std::vector<std::string>& texts) {
  std::string all;
  for (const auto& t : texts) all += t + '\n';
  std::string out;
  std::vector<std::string> lines;
  if (!Iconv(from, to, all, &out)) return lines;
  std::stringstream ls(out);
  for (std::string l; std::getline(ls, l);) lines.push_back(l);
  return lines;
}

}  // namespace testsupport
