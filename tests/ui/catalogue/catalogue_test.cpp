// The catalogue's two tables against the system's iconv: every UTF-8 text of
// the source, folded the way the terminal's texts are and converted by iconv
// to CP1256, must equal the built table byte for byte. The id sets are the
// ones the rest of the program addresses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "iconv_cmd.h"
#include "ui_msg.h"
#include "ui_msg_catalogue.h"

namespace {

std::string source() {
  // Reads the catalogue source as binary from the tree named by POSVANE_SOURCE_DIR. If the file
  // cannot be opened, nothing is streamed and the result is an empty string, which
  // TextsMatchIconvByteForByte rejects before parsing.
  std::ifstream in(std::string(POSVANE_SOURCE_DIR) + "/src/ui/ui_msg_catalogue.def.in", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Farsi yeh to Arabic yeh, Persian digits to ASCII: what Windows-1256 lacks.
std::string fold(std::string s) {
  auto replace = [&s](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so replaced bytes are never scanned again.
    // Lengths may differ: a Persian digit is two bytes and becomes one.
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  };
  replace("\xDB\x8C", "\xD9\x8A");
  for (int d = 0; d < 10; ++d)
    replace(std::string("\xDB") + static_cast<char>(0xB0 + d), std::string(1, static_cast<char>('0' + d)));
  return s;
}

// Converts each text with one iconv run (one text a line).
std::vector<std::string> iconvCp1256(const std::vector<std::string>& texts) {
  std::vector<std::string> folded;
  for (const auto& t : texts) folded.push_back(fold(t));
  // All texts go through a single conversion. Callers treat a result whose count differs from the
  // input count as an iconv failure.
  return testsupport::IconvLines("UTF-8", "CP1256", folded);
}

struct SourceRow {
  int id;
  std::vector<std::string> texts;  // as written; "\x01" marks UI_NO
};

std::vector<SourceRow> rowsOf(const std::string& src, const std::string& macro) {
  std::vector<SourceRow> rows;
  // Matches a whole line of the form MACRO(id, NAME, args). Group 1 is the decimal id and group 2
  // is the run of ", "-separated quoted strings or UI_NO. For example, UI_BOX(5, X, "a", UI_NO)
  // gives id 5 and args `, "a", UI_NO`. A quoted text cannot hold a double quote, and lines that
  // do not match are skipped silently. The macro name is pasted in as a regex.
  std::regex line("^" + macro + "\\((\\d+), [A-Z][A-Z0-9_]*((?:, (?:\"[^\"]*\"|UI_NO))*)\\)$");
  // For UI_NO, group 1 is empty, so the caller tests the whole match to tell UI_NO from an empty
  // quoted text.
  std::regex arg("\"([^\"]*)\"|UI_NO");
  std::stringstream ss(src);
  for (std::string l; std::getline(ss, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    SourceRow r{std::stoi(m[1]), {}};
    std::string args = m[2];
    for (std::sregex_iterator it(args.begin(), args.end(), arg), end; it != end; ++it)
      r.texts.push_back((*it)[0] == "UI_NO" ? std::string("\x01") : (*it)[1].str());
    rows.push_back(r);
  }
  return rows;
}

// Each pair is inclusive at both ends, so {103, 103} is one id; overlapping pairs collapse in the
// set.
std::set<int> ranges(std::initializer_list<std::pair<int, int>> rs) {
  std::set<int> s;
  for (auto [a, b] : rs)
    for (int i = a; i <= b; ++i) s.insert(i);
  return s;
}

}  // namespace

TEST(Catalogue, IdSetsAreTheAddressedOnes) {
  std::set<int> labels = ranges({{2, 87}, {91, 100}, {103, 103}, {110, 112}, {139, 139}, {146, 146}, {149, 150},
                                 {152, 152}, {154, 160}, {500, 539}, {543, 561}, {564, 564}, {566, 571},
                                 {574, 589}, {609, 616}});
  std::set<int> boxes = ranges({{2, 2}, {4, 4}, {6, 11}, {27, 32}, {38, 42}, {44, 46}, {48, 90}, {95, 95},
                                {98, 98}, {102, 109}, {113, 136}, {140, 145}, {147, 147}, {151, 151}, {153, 153},
                                {161, 169}, {540, 542}, {562, 563}, {565, 565}, {572, 573}, {588, 588},
                                {591, 591}, {593, 607}});
  // These sizes guard the hand-written ranges above: a mistyped bound changes the count before any
  // comparison with the built tables.
  ASSERT_EQ(labels.size(), 202u);
  ASSERT_EQ(boxes.size(), 142u);
  size_t n = 0;
  const UiLabelRow* l = uiCatalogueLabels(&n);
  std::set<int> gotLabels, empty;
  for (size_t i = 0; i < n; ++i) {
    gotLabels.insert(l[i].id);
    // A null text marks a label with no text; exactly the ten ids below may be empty.
    if (!l[i].text) empty.insert(l[i].id);
  }
  EXPECT_EQ(gotLabels, labels);
  EXPECT_EQ(empty, (std::set<int>{79, 80, 81, 82, 83, 84, 85, 86, 578, 579}));
  const UiBoxRow* b = uiCatalogueBoxes(&n);
  std::set<int> gotBoxes;
  int threeLines = 0;
  for (size_t i = 0; i < n; ++i) {
    gotBoxes.insert(b[i].id);
    // Every box needs a first field. Box 55 has its own title, and every other box must carry one
    // of the two titles checked below.
    ASSERT_NE(b[i].field[0], nullptr) << b[i].id;
    std::string title = b[i].field[0];
    if (b[i].id == 55)
      EXPECT_EQ(title, "\xD1\xE3\xD2 \x98\xC7\xD1\xCA") << "card PIN";
    else
      EXPECT_TRUE(title == "\xCE\xD8\xC7" || title == "\xCA\xE6\xCC\xE5") << b[i].id;  // error, attention
    // Counts boxes whose fourth field is set; more than ten must have one.
    if (b[i].field[3]) ++threeLines;
  }
  EXPECT_EQ(gotBoxes, boxes);
  EXPECT_GT(threeLines, 10);
}

TEST(Catalogue, TextsMatchIconvByteForByte) {
  std::string src = source();
  ASSERT_FALSE(src.empty());
  std::vector<std::string> utf8;
  std::vector<const char*> built;
  std::vector<std::string> where;
  // "UI_LABEL2?" is used as a regex, so it matches both UI_LABEL and UI_LABEL2 lines.
  for (const auto& r : rowsOf(src, "UI_LABEL2?")) {
    const UiLabelRow* row = uiCatalogueFindLabel(r.id);
    ASSERT_NE(row, nullptr) << r.id;
    utf8.push_back(r.texts[0]);
    built.push_back(row->text);
    where.push_back("label " + std::to_string(r.id));
    // A label with one text must have the same conversion in its no-printer text.
    utf8.push_back(r.texts.size() > 1 ? r.texts[1] : r.texts[0]);
    built.push_back(row->textNoPrinter);
    where.push_back("label " + std::to_string(r.id) + " without printer");
  }
  for (const auto& r : rowsOf(src, "UI_BOX")) {
    const UiBoxRow* row = uiCatalogueFindBox(r.id);
    ASSERT_NE(row, nullptr) << r.id;
    // Each UI_BOX line in the source must give exactly four fields, counting UI_NO.
    ASSERT_EQ(r.texts.size(), 4u) << r.id;
    for (int f = 0; f < 4; ++f) {
      // UI_NO fields are checked for a null built field and never sent to iconv, so utf8, built
      // and where stay aligned index by index.
      if (r.texts[f] == "\x01") {
        EXPECT_EQ(row->field[f], nullptr) << "box " << r.id << " field " << f;
        continue;
      }
      utf8.push_back(r.texts[f]);
      built.push_back(row->field[f]);
      where.push_back("box " + std::to_string(r.id) + " field " + std::to_string(f));
    }
  }
  // Demands more than 192 * 2 + 142 = 526 texts. A parse that silently matched too few lines fails
  // here instead of passing on a short comparison.
  ASSERT_GT(utf8.size(), 192u * 2 + 142u);
  std::vector<std::string> expect = iconvCp1256(utf8);
  ASSERT_EQ(expect.size(), utf8.size()) << "iconv failed";
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Checked before building a std::string from the pointer.
    ASSERT_NE(built[i], nullptr) << where[i];
    EXPECT_EQ(std::string(built[i]), expect[i]) << where[i];
  }
}

// The prompts of the link editors' entry pages, as a supervisor reads them:
// the telephone page is not the prefix page, the port page not a telephone
// page.
TEST(Catalogue, LinkPagePromptsSayWhatThePageAsks) {
  struct Prompt {
    int id;
    const char* text;
  };
  const Prompt prompts[] = {
      {19, "نوع آدرس سرور"},     {21, "DNS سرور"},  {22, "شماره درگاه سرور"},
      {69, "شماره تلفن"},        {139, "پيش شماره"}, {94, "APN"},
  };
  std::vector<std::string> utf8;
  for (const auto& p : prompts) utf8.push_back(p.text);
  const std::vector<std::string> expect = iconvCp1256(utf8);
  ASSERT_EQ(expect.size(), utf8.size()) << "iconv failed";
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Zeroed so the text is terminated even if the call writes nothing; a return of 0 is required
    // before the text is compared.
    char text[64] = {};
    ASSERT_EQ(uiMsgGetMessage(prompts[i].id, 0, text), 0u) << prompts[i].id;
    EXPECT_EQ(std::string(text), expect[i]) << "label " << prompts[i].id;
  }
}
