// The bank-name table against the system's iconv: the UTF-8 names of the
// source, converted by iconv to CP1256, must equal the built table byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "banknames.h"
#include "iconv_cmd.h"

namespace {

struct Row {
  std::string bin;
  std::string utf8;
};

std::vector<Row> sourceRows() {
  std::ifstream in(std::string(POSVANE_SOURCE_DIR) + "/src/common/bank_names.def.in");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string src = ss.str();
  std::vector<Row> rows;
  std::regex re("POSVANE_BANK\\((\\d+), \"([^\"]*)\"\\)");
  for (std::sregex_iterator it(src.begin(), src.end(), re), end; it != end; ++it) {
    char bin[8];
    std::snprintf(bin, sizeof bin, "%06d", std::atoi((*it)[1].str().c_str()));
    rows.push_back({bin, (*it)[2].str()});
  }
  return rows;
}

// Folds what Windows-1256 lacks the way the terminal's texts do: Farsi yeh to
// Arabic yeh, Persian and Arabic-Indic digits to ASCII.
std::string fold(std::string s) {
  auto replace = [&s](const std::string& from, const std::string& to) {
    for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, from.size(), to);
  };
  replace("\xDB\x8C", "\xD9\x8A");
  for (int d = 0; d < 10; ++d) {
    replace(std::string("\xDB") + static_cast<char>(0xB0 + d), std::string(1, static_cast<char>('0' + d)));
    replace(std::string("\xD9") + static_cast<char>(0xA0 + d), std::string(1, static_cast<char>('0' + d)));
  }
  return s;
}

std::vector<std::string> iconvLines(const std::vector<Row>& rows) {
  std::vector<std::string> folded;
  for (const auto& r : rows) folded.push_back(fold(r.utf8));
  return testsupport::IconvLines("UTF-8", "CP1256", folded);
}

}  // namespace

TEST(BankNames, TableMatchesIconvByteForByte) {
  std::vector<Row> rows = sourceRows();
  ASSERT_EQ(rows.size(), 52u);
  std::vector<std::string> expect = iconvLines(rows);
  ASSERT_EQ(expect.size(), rows.size()) << "iconv failed";
  size_t longest = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    char name[32];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(mapBinToName(rows[i].bin.c_str(), name), 1) << rows[i].bin;
    EXPECT_EQ(std::string(name), expect[i]) << rows[i].bin;
    char byPan[32];
    std::string pan = rows[i].bin + "1234567890";
    ASSERT_EQ(getBankName(pan.c_str(), byPan), 1);
    EXPECT_STREQ(byPan, name);
    longest = std::max(longest, std::strlen(name));
  }
  EXPECT_EQ(longest, size_t{kBankNameMax});
}

TEST(BankNames, LookupCases) {
  char name[32];
  ASSERT_EQ(getBankName("6037991234567890", name), 1);
  EXPECT_STREQ(name, "\xE3\xE1\xED ");  // with its trailing blank
  ASSERT_EQ(getBankName("010060**********", name), 1);  // a masked number still has its BIN
  EXPECT_STREQ(name, " \xE3\xD1\x98\xD2\xED");
  std::strcpy(name, "unchanged");
  EXPECT_EQ(getBankName("1234561234567890", name), 0);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_EQ(getBankName("", name), 0);
  EXPECT_EQ(getBankName("60", name), 0);
  EXPECT_STREQ(name, "unchanged");
}
