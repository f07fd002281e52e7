/*
 * Checks text composition for the printer against the simulated printer page. Each fixture test
 * starts from an empty page and loads a TrueType font at size 24, with plain style, left alignment
 * and no reverse or doubling, and frees the font afterwards. FtPrnStr lays text onto the page's
 * ink grid and records each line in a transcript, and FtPrn flushes what is pending. Tests then
 * count dark dots in rectangles to see where glyphs landed. AutoWrap is checked both with a fixed
 * 10-dots-per-character measure and with the font's own measure feeding FtPrnStr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bidi.h"
#include "ft.h"
#include "osal.h"
#include "sim/png.h"
#include "sim/printer.h"
#include "sim_root_fixture.h"

namespace {
class Ft : public SimRootTest {
 protected:
  void SetUp() override {
    SimRootTest::SetUp();
    sim::printer::reset();
    ASSERT_EQ(FtFontLoad("./res/BYekan.ttf"), 0);
    FtFontSize(24);
    FtFontStyle(0, 0);
    FtFontAlign(FT_ALIGN_LEFT);
    FtFontReverse(0);
    FtFontDoubleSize(0, 0);
  }
  void TearDown() override {
    FtFontFree();
    SimRootTest::TearDown();
  }
  // Dark dots of the page in a rectangle.
  static int ink(const sim::printer::Page& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < std::min(y1, p.height); ++y)
      for (int x = x0; x < x1; ++x)
        if (p.ink[static_cast<size_t>(y) * sim::printer::kDotsPerLine + x] > 128) ++n;
    return n;
  }
};

// AutoWrap callbacks: 10 dots a character, lines collected.
std::vector<std::string> g_lines;
// Skips UTF-8 continuation bytes (10xxxxxx), so each character costs 10 dots whatever its byte
// length: "خرید" is 8 bytes but 4 characters, 40 dots.
int ten_per_char(const char* text, int count) {
  int chars = 0;
  for (int i = 0; i < count; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  return chars * 10;
}
void collect(const char* text) { g_lines.emplace_back(text); }
// Copies the first count bytes into a string of their own, since FtGetStrArea measures a
// NUL-terminated string and the wrapped piece is not terminated.
int ft_width(const char* text, int count) {
  std::string part(text, static_cast<size_t>(count));
  int w = 0, h = 0;
  FtGetStrArea(part.c_str(), &w, &h);
  return w;
}
void ft_print(const char* text) {
  g_lines.emplace_back(text);
  FtPrnStr(text);
}
}  // namespace

TEST_F(Ft, PersianLinePrintsRightAlignedWithTranscript) {
  // The visual-order copy is heap-allocated and released with std::free once printing is done.
  char* visual = bidi_utf8strdup("خرید موفق");
  ASSERT_NE(visual, nullptr);
  FtFontAlign(FT_ALIGN_RIGHT);
  ASSERT_EQ(FtPrnStr(visual), 0);
  FtFontAlign(FT_ALIGN_CENTER);
  FtFontSize(20);
  // The leading newline closes the right-aligned line. The time then starts a new line, centred at
  // size 20.
  ASSERT_EQ(FtPrnStr("\n12:30:05"), 0);
  ASSERT_EQ(FtPrn(), 0);
  std::free(visual);

  auto page = sim::printer::current();
  ASSERT_GT(page.height, 40);
  EXPECT_EQ(page.transcript, (std::vector<std::string>{"خرید موفق", "12:30:05"}));
  // The first line's band is 28 rows, the 24-dot font size plus 4 rows of spacing. Right alignment
  // must put ink in columns 250 to 384 and none in 0 to 200.
  int first = 24 + 4;
  EXPECT_GT(ink(page, 250, 0, 384, first), 100);
  EXPECT_EQ(ink(page, 0, 0, 200, first), 0);
  // Centred on the 384-dot line, so the ink sits around column 192 and the left 120 columns stay
  // empty.
  EXPECT_GT(ink(page, 140, first, 244, page.height), 50);  // centred time
  EXPECT_EQ(ink(page, 0, first, 120, page.height), 0);

  // print_page writes the first page under sim/print as page-0001, with a .txt transcript beside
  // it and a PNG of the same height. It then starts a new empty page.
  std::string base = sim::printer::print_page();
  ASSERT_EQ(base, root_ + "/sim/print/page-0001");
  std::ifstream txt(base + ".txt");
  std::stringstream ss;
  ss << txt.rdbuf();
  EXPECT_EQ(ss.str(), "خرید موفق\n12:30:05\n");
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  const std::string png = sim::printer::page_png(base);
  ASSERT_TRUE(sim::png::read_argb(png, &w, &h, &px));
  EXPECT_EQ(w, 384);
  EXPECT_EQ(h, page.height);
  // When POSVANE_KEEP_PNG names a path, the rendered page is copied there for inspection.
  if (const char* keep = std::getenv("POSVANE_KEEP_PNG")) {
    std::ifstream src(png, std::ios::binary);
    std::ofstream(keep, std::ios::binary) << src.rdbuf();
  }
  EXPECT_EQ(sim::printer::current().height, 0);  // a new page begins
}

TEST_F(Ft, TwoTextsShareALineWhileTheyFit) {
  // A left-aligned text of this kind lets the right-aligned one that follows share its line while
  // both fit. The transcript joins the two with two blanks.
  FtFontAlign(FT_ALIGN_LEFT_ALT);
  FtPrnStr("Amount");
  FtFontAlign(FT_ALIGN_RIGHT);
  FtPrnStr("1,200");
  FtPrn();
  auto page = sim::printer::current();
  EXPECT_EQ(page.transcript, (std::vector<std::string>{"Amount  1,200"}));
  EXPECT_GT(ink(page, 0, 0, 100, page.height), 20);
  EXPECT_GT(ink(page, 300, 0, 384, page.height), 20);
  EXPECT_EQ(ink(page, 130, 0, 280, page.height), 0);

  // A reverse band of blanks fills its line; the next text goes below it.
  sim::printer::discard();
  // The blank count is 384 / space, so the band covers 384 - 384 % space dots. For example, a
  // 7-dot blank gives 54 blanks over 378 dots. The check skips the last blank's width, so only
  // columns 0 to 371 must be at least 90% inked. A line of blanks is recorded as an empty
  // transcript line.
  int space = 0, h = 0;
  FtFontReverse(1);
  ASSERT_EQ(FtGetStrArea(" ", &space, &h), 0);
  ASSERT_GT(space, 0);
  FtPrnStr(std::string(static_cast<size_t>(384 / space), ' ').c_str());
  FtPrnStr("Total");
  FtFontReverse(0);
  FtPrn();
  page = sim::printer::current();
  ASSERT_EQ(page.transcript.size(), 2u);
  EXPECT_EQ(page.transcript[0], "");
  EXPECT_EQ(page.transcript[1], "Total");
  EXPECT_GT(ink(page, 0, 0, 384 - 384 % space - space, 24), (384 - 384 % space - space) * 24 * 9 / 10);
}

TEST_F(Ft, SizesDoubleAndLineFeedsAddRows) {
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  ASSERT_EQ(FtGetStrArea("Receipt", &w1, &h1), 0);
  FtFontDoubleSize(1, 0);
  FtGetStrArea("Receipt", &w2, &h2);
  EXPECT_EQ(w2, 2 * w1);
  EXPECT_EQ(h2, h1);
  FtFontDoubleSize(0, 1);
  FtGetStrArea("Receipt", &w2, &h2);
  EXPECT_EQ(w2, w1);
  EXPECT_EQ(h2, 2 * h1);
  FtFontDoubleSize(0, 0);
  // A size of 4 and alignment value 7 are both refused with OS_ERR_PARAM; the doubling was reset
  // just before, so later measures are unaffected.
  EXPECT_EQ(FtFontSize(4), OS_ERR_PARAM);
  EXPECT_EQ(FtFontAlign(7), OS_ERR_PARAM);

  // Two line feeds with no text make two empty transcript lines and 2 × 28 rows with no ink.
  FtPrnStr("\n");
  FtPrnStr("\n");
  FtPrn();
  auto page = sim::printer::current();
  EXPECT_EQ(page.transcript.size(), 2u);
  EXPECT_EQ(page.height, 2 * (24 + 4));
  EXPECT_EQ(ink(page, 0, 0, 384, page.height), 0);
}

TEST_F(Ft, WithoutAFontNothingIsComposed) {
  // Once the font is freed, composing, measuring and flushing all return OS_ERR_NOT_OPEN.
  // Measuring zeroes the width it was given, and the page stays empty.
  FtFontFree();
  EXPECT_EQ(FtPrnStr("lost"), OS_ERR_NOT_OPEN);
  int w = 5, h = 5;
  EXPECT_EQ(FtGetStrArea("lost", &w, &h), OS_ERR_NOT_OPEN);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(FtPrn(), OS_ERR_NOT_OPEN);
  EXPECT_EQ(sim::printer::current().height, 0);
  EXPECT_EQ(FtFontLoad("/opt/fonts/missing.ttf"), OS_ERR_NOT_FOUND);
}

TEST(AutoWrap, CutsLinesToTheWidth) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // At 10 dots a character, "aaa bbb" is 70 dots and fits 70 exactly, while "aaa bbb ccc" at 110
  // fits on one line. A 40-dot width takes 4 characters a line. A 30-dot width cuts the
  // 8-character Persian word into 3, 3 and 2 whole characters.
  const Case cases[] = {
      {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 110, {"aaa bbb ccc"}},
      {"abcdefghij", 40, {"abcd", "efgh", "ij"}},          // a word too long is cut
      {"ab  cd", 30, {"ab", "cd"}},                       // blanks at a line start dropped
      {"  ", 30, {}},
      {"", 30, {}},
      {"xyz", 5, {"x", "y", "z"}},                        // a character wider than the line
      {"خرید کارت", 40, {"خرید", "کارت"}},                // never cut inside a character
      {"خریدکارت", 30, {"خری", "دکا", "رت"}},
  };
  for (const auto& c : cases) {
    g_lines.clear();
    EXPECT_EQ(AutoWrap(c.text, c.width, ten_per_char, collect), static_cast<int>(c.lines.size())) << c.text;
    EXPECT_EQ(g_lines, c.lines) << c.text;
  }
  // The return value is the number of lines handed to the callback. A width of zero or less, a
  // null text or a null measure is refused with OS_ERR_PARAM instead.
  EXPECT_EQ(AutoWrap("abc", 0, ten_per_char, collect), OS_ERR_PARAM);
  EXPECT_EQ(AutoWrap("abc", -5, ten_per_char, collect), OS_ERR_PARAM);
  EXPECT_EQ(AutoWrap(nullptr, 10, ten_per_char, collect), OS_ERR_PARAM);
  EXPECT_EQ(AutoWrap("abc", 10, nullptr, collect), OS_ERR_PARAM);
}

TEST_F(Ft, AutoWrapWithThePrinterFontKeepsEveryLineOnThePaper) {
  const char* text =
      "Card payment approved at the merchant terminal; keep this receipt for your records and disputes.";
  g_lines.clear();
  // Every wrapped line must measure at most 384 dots in the real font. Joining the lines with
  // single blanks must give back the text, so breaks fell only at single blanks, and each break's
  // blank was dropped.
  int n = AutoWrap(text, 384, ft_width, ft_print);
  ASSERT_GT(n, 1);
  std::string joined;
  for (const auto& l : g_lines) {
    int w = 0, h = 0;
    FtGetStrArea(l.c_str(), &w, &h);
    EXPECT_LE(w, 384) << l;
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, text);
  FtPrn();
  EXPECT_EQ(sim::printer::current().transcript, g_lines);
}
