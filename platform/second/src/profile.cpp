// Ini-profile calls of the second platform's OS layer: "[section]" headers
// and "key=value" lines, read and rewritten whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "osl_pub.h"
#include "second_paths.h"
#include "sim/sim.h"

namespace {

std::string trim(const std::string& s) {
  // Strips spaces, tabs, CR and LF at both ends; an all-whitespace line gives an empty string.
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> read_lines(const std::string& path) {
  // A missing or unreadable file yields no lines, which lookup treats as not found and
  // write_profile_string treats as an empty profile.
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool section_header(const std::string& line, std::string* name) {
  std::string t = trim(line);
  // Accepts "[name]" after trimming and also trims spaces inside the brackets; "[]" yields an
  // empty name.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *name = trim(t.substr(1, t.size() - 2));
  return true;
}

bool key_line(const std::string& line, std::string* key, std::string* value) {
  std::string t = trim(line);
  // Lines starting with ';' or '#' and lines without '=' are not keys. The value is everything
  // after the first '=', so "a=b=c" gives key "a" and value "b=c".
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq));
  *value = trim(t.substr(eq + 1));
  return true;
}

bool lookup(const char* section, const char* key, const char* file, std::string* value) {
  if (!section || !key || !file) return false;
  std::string cur, k, v;
  // Keys before any header belong to the section named "". The first match in file order wins, so
  // a repeated section or key is read from its first occurrence.
  for (const auto& line : read_lines(second::host_path(file))) {
    if (section_header(line, &cur)) continue;
    if (cur == section && key_line(line, &k, &v) && k == key) {
      *value = v;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

int read_profile_int(const char* section, const char* key, int def, const char* file) {
  std::string v;
  if (!lookup(section, key, file, &v) || v.empty()) return def;
  // strtol with base 0 takes decimal, 0x-prefixed hex and leading-zero octal: "0x10" gives 16 and
  // "010" gives 8. Text that is not a number gives 0, not def; only a missing or empty value gives
  // def.
  return static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
}

int read_profile_string(const char* section, const char* key, char* out, int cap, const char* def,
                        const char* file) {
  if (!out || cap < 1) return -1;
  std::string v;
  // A missing key or a null argument falls back to def, and a null def to an empty string. A key
  // that exists with an empty value stays empty. The result is truncated to cap-1 characters.
  if (!lookup(section, key, file, &v)) v = def ? def : "";
  size_t n = std::min(v.size(), static_cast<size_t>(cap - 1));
  std::memcpy(out, v.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

int write_profile_string(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !key || !value || !file) return -1;
  std::string path = second::host_path(file);
  std::vector<std::string> lines = read_lines(path);
  std::string cur, k, v;
  // Index just after the header or after the last non-blank line of the matching section; a new
  // key is inserted there.
  int sectionEnd = -1;
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; i++) {
    std::string name;
    if (section_header(lines[i], &name)) {
      // The next header after the matching section ends the scan, so only the first occurrence of
      // the section is changed.
      if (cur == section) break;
      cur = name;
      if (cur == section) sectionEnd = static_cast<int>(i) + 1;
      continue;
    }
    if (cur == section) {
      if (key_line(lines[i], &k, &v) && k == key) {
        // The matching line is rewritten as key=value, dropping its original spacing.
        lines[i] = std::string(key) + "=" + value;
        done = true;
      } else if (!trim(lines[i]).empty()) {
        sectionEnd = static_cast<int>(i) + 1;
      }
    }
  }
  if (!done) {
    // Without such a section, a header is appended at the end of the file and the key goes right
    // after it.
    if (sectionEnd < 0) {
      lines.push_back(std::string("[") + section + "]");
      sectionEnd = static_cast<int>(lines.size());
    }
    lines.insert(lines.begin() + sectionEnd, std::string(key) + "=" + value);
  }
  // Profiles hold keys: the new text is readable by this user only and is on
  // the disk whole before it replaces the old file.
  std::string text;
  // Every line is written with a newline, including the last.
  for (const auto& line : lines) text += line + '\n';
  return sim::replace_file(path, text) ? 0 : -1;
}

int write_profile_int(const char* section, const char* key, int value, const char* file) {
  return write_profile_string(section, key, std::to_string(value).c_str(), file);
}

}  // extern "C"
