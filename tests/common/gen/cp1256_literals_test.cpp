// The build step that turns UTF-8 texts into Windows-1256 literals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "temp_root.h"

namespace {

struct GenResult {
  int rc;
  std::string out;
};

GenResult generate(const std::string& input) {
  const std::string dir = testsupport::make_temp_dir("cp1256-literals");
  if (dir.empty()) return {-1, ""};
  std::string in = std::string(dir) + "/t.def.in", out = std::string(dir) + "/t.def";
  std::ofstream(in, std::ios::binary) << input;
  std::string cmd = std::string(POSVANE_RUN_PREFIX GENERATOR) + " '" + in + "' '" + out + "' 2>/dev/null";
  int rc = std::system(cmd.c_str());
  std::stringstream ss;
  ss << std::ifstream(out, std::ios::binary).rdbuf();
  testsupport::remove_temp_dir(dir);
  std::string text = ss.str();
  size_t nl = text.find('\n');  // drop the generated-file banner
  return {rc, nl == std::string::npos ? text : text.substr(nl + 1)};
}

}  // namespace

TEST(Cp1256Literals, RewritesQuotedTextsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"X(1, \"\xD8\xA7\xD8\xA8\")\n", "X(1, \"\\xC7\"\"\\xC8\"\"\")\n"},
      // Farsi yeh and Persian digits fold to what the code page has.
      {"\"\xDB\x8C\xDB\xB1\xDB\xB2\"", "\"\\xED\"\"12\""},
      // Text outside quotes and escapes inside them stay as written.
      {"/* \xD8\xA7 */ \"a\\\"b\"", "/* \xD8\xA7 */ \"a\\\"b\""},
      {"\"\xDA\xA9 1\"", "\"\\x98\"\" 1\""},
  };
  for (const auto& c : cases) {
    GenResult r = generate(c.in);
    EXPECT_EQ(r.rc, 0) << c.in;
    EXPECT_EQ(r.out, c.out) << c.in;
  }
}

TEST(Cp1256Literals, FailsTheBuildOnTextsWithoutACode) {
  EXPECT_NE(generate("\"\xE4\xB8\xAD\"").rc, 0);  // a CJK character
  EXPECT_NE(generate("\"\xC3\x28\"").rc, 0);      // malformed UTF-8
  EXPECT_NE(generate("\"open\n").rc, 0);          // unterminated text
}
