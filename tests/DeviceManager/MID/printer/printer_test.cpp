// Printer: a page with the logo, Persian and Latin lines saved as PNG and
// transcript; result codes and their log lines; logo limits; conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../screen_printer_fixture.h"
#include "../mid_test_support.h"
#include "ft.h"
#include "iconv_cmd.h"
#include "osal.h"
#include "printf.h"
#include "sim/ctl.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "ui.h"

namespace {

// A logo of `lines` lines of `bytes` bytes each: a frame and a diagonal.
std::vector<unsigned char> logo(int lines, int bytes) {
  std::vector<unsigned char> img{static_cast<unsigned char>(lines)};
  for (int y = 0; y < lines; ++y) {
    img.push_back(0);
    img.push_back(static_cast<unsigned char>(bytes));
    for (int b = 0; b < bytes; ++b) {
      unsigned char v = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = b * 8 + bit;
        const bool on = y < 3 || y >= lines - 3 || x < 3 || x >= bytes * 8 - 3 || (x / 8 == y) || (x / 8 == lines - y);
        if (on) v = static_cast<unsigned char>(v | (0x80 >> bit));
      }
      img.push_back(v);
    }
  }
  return img;
}

// A picture of exactly `size` bytes: 80 lines, the last one trimmed.
std::vector<unsigned char> logo_of_size(int size) {
  std::vector<unsigned char> img{80};
  int left = size - 1;
  for (int i = 0; i < 80; ++i) {
    const int len = i < 79 ? 248 : left - 2;
    img.push_back(0);
    img.push_back(static_cast<unsigned char>(len));
    img.insert(img.end(), static_cast<size_t>(len), 0x0F);
    left -= 2 + len;
  }
  return img;
}

class Printer : public ScreenPrinterTest {};

TEST_F(Printer, PageWithLogoPersianAndLatinLines) {
  ASSERT_EQ(PrnInit(), 0);
  EXPECT_EQ(simctl::prn::gray(), 4);
  const auto img = logo(48, 48);
  ASSERT_EQ(PrnLogo(img.data()), 0);

  const std::string cp1256 = testsupport::Iconv("UTF-8", "CP1256", "مبلغ: 125,000 ريال");
  ASSERT_FALSE(cp1256.empty());
  ArNumberType(1);
  char* line = Cp1256ToUtf8(cp1256.c_str());
  ASSERT_NE(line, nullptr);
  FtPrnStr(line);
  FtPrnStr("\n");
  free(line);
  char* title = Cp1256ToUtf8(testsupport::Iconv("UTF-8", "CP1256", "خريد موفق").c_str());
  FtPrnStr(title);
  FtPrnStr("\n");
  free(title);
  FtFontAlign(FT_ALIGN_LEFT);
  FtPrnStr("Terminal 00012345");
  FtPrnStr("\n");
  ASSERT_EQ(PrnStart(), 0);

  const auto pages = sim::printer::printed_pages();
  ASSERT_EQ(pages.size(), 1u);
  const std::string transcript = midtest::slurp(pages[0] + ".txt");
  EXPECT_EQ(transcript,
            "[picture 384x48]\nمبلغ: ۱۲۵,۰۰۰ ريال\nخريد موفق\nTerminal 00012345\n");
  const std::string png = sim::printer::page_png(pages[0]);
  EXPECT_TRUE(midtest::exists(png));
  if (const char* keep = std::getenv("POSVANE_KEEP_PAGES")) {
    EXPECT_EQ(std::system(("cp '" + png + "' '" + keep + "'").c_str()), 0);
  }
}

TEST_F(Printer, StatusCodesMapWithTheirLogLines) {
  ASSERT_EQ(PrnInit(), 0);
  struct Case {
    int platform;
    int legacy;
    bool logged;
  };
  const Case cases[] = {
      {0, 0, false},      {-3701, 1, true},  {-3702, 2, true},  {-3703, 3, true},   {-1004, 5, true},
      {-1003, 6, true},   {-1005, 7, true},  {-3704, 8, true},  {-1008, 9, true},   {-1000, 16, true},
      {-3705, 254, true}, {-2000, 255, true}, {5, 255, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    simctl::prn::set_status(c.platform);
    EXPECT_EQ(PrnStatus(), c.legacy);
    EXPECT_EQ(logs().find("OsPrnCheck(): " + std::to_string(c.platform)) != std::string::npos, c.logged);
    simctl::prn::set_status(0);
    sim::fault::set("OsPrnStart", c.platform, 1);
    sim::screen::clear_log();
    EXPECT_EQ(PrnStart(), c.legacy);
    EXPECT_EQ(logs().find("OsPrnStart(): " + std::to_string(c.platform)) != std::string::npos, c.logged);
    // The printer icon is switched on and off again whatever the result.
    const auto log = sim::screen::draw_log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("clear statusbar " + std::to_string(ICON_POSITION[ICON_PRINTER]) + ",0"),
              std::string::npos)
        << log.back();
  }
  EXPECT_EQ(sim::ctl::execute("printer -3702"), "ok\n");  // the console's paper-out
  EXPECT_EQ(PrnStatus(), 2);
  EXPECT_EQ(sim::ctl::execute("printer 0"), "ok\n");
  EXPECT_EQ(PrnStatus(), 0);
  EXPECT_EQ(sim::ctl::execute("printer x").rfind("error", 0), 0u);
  EXPECT_EQ(PrnRet("x", 0), 0);
  sim::fault::set("OsPrnSetIndent", -1003, 1);
  EXPECT_EQ(PrnLeftIndent(0), 6);
  EXPECT_NE(logs().find("OsPrnSetIndent(): -1003"), std::string::npos);
}

TEST_F(Printer, FailedOpenIsTriedAgainOnce) {
  sim::fault::set("OsPrnOpen", -1004, 1);
  EXPECT_EQ(PrnInit(), 5);
  EXPECT_NE(logs().find("OsPrnOpen(): -1004"), std::string::npos);
  EXPECT_EQ(PrnInit(), 0);
  EXPECT_EQ(PrnInit(), 0);
  int opens = 0;
  for (const auto& e : sim::events()) opens += e.kind == "prnopen";
  EXPECT_EQ(opens, 2);
}

TEST_F(Printer, LogoSizeLimit) {
  ASSERT_EQ(PrnInit(), 0);
  auto exact = logo_of_size(20000);
  ASSERT_EQ(exact.size(), 20000u);
  EXPECT_EQ(PrnLogo(exact.data()), 0);
  auto over = logo_of_size(20001);
  ASSERT_EQ(over.size(), 20001u);
  EXPECT_EQ(PrnLogo(over.data()), 254);
  EXPECT_NE(logs().find("PrnLogo:Beyond the LOGOMAXLENG"), std::string::npos);
  const unsigned char empty[] = {0};
  EXPECT_EQ(PrnLogo(empty), 0);
  // A picture claiming 255 lines of 255 bytes inside a buffer of exactly the
  // limit: the walk stops at the limit instead of reading past it.
  std::vector<unsigned char> claim(20000, 0xFF);
  EXPECT_EQ(PrnLogo(claim.data()), 254);
}

TEST_F(Printer, DigitStyleOfTheConverter) {
  ArNumberType(1);
  EXPECT_EQ(GetArNumberType(), 1);
  char* p = Cp1256ToUtf8("12");
  EXPECT_STREQ(p, "\xDB\xB1\xDB\xB2");
  free(p);
  ArNumberType(0);
  p = Cp1256ToUtf8("12");
  EXPECT_STREQ(p, "12");
  free(p);
  EXPECT_EQ(Cp1256ToUtf8(nullptr), nullptr);
  ArNumberType(7);
  std::string many(5000, '9');
  p = Cp1256ToUtf8(many.c_str());  // far beyond a fixed 1,024-byte buffer
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::strlen(p), 10000u);
  free(p);
}

TEST_F(Printer, GlyphMatrix) {
  unsigned char block[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  Con8(block);
  const unsigned char want[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(block, want, 8), 0);
  // Four quarter turns give the block back.
  unsigned char any[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, copy[8];
  std::memcpy(copy, any, 8);
  for (int i = 0; i < 4; ++i) Con8(any);
  EXPECT_EQ(std::memcmp(any, copy, 8), 0);

  // A glyph 3 dots wide placed in a 16-wide cell: each buffer with its own
  // row length.
  unsigned char glyph[4 + 3072] = {};
  glyph[1] = 4;  // ascent
  glyph[2] = 3;  // width
  glyph[3] = 2;  // height
  glyph[4] = 0xE0;  // row 0: three dots
  glyph[5] = 0xA0;  // row 1: outer two
  unsigned char cell[32];
  FillDot(glyph, 16, 16, cell, sizeof cell);
  // Centred: left (16 - 3) / 2 = 6; top 16 - 4 - 4 = 8.
  EXPECT_EQ(cell[8 * 2 + 0], 0x03);
  EXPECT_EQ(cell[8 * 2 + 1], 0x80);
  EXPECT_EQ(cell[9 * 2 + 0], 0x02);
  EXPECT_EQ(cell[9 * 2 + 1], 0x80);

  unsigned char out[16 * 4];
  int len = 0;
  EXPECT_EQ(s_GetMatrixDot(reinterpret_cast<const unsigned char*>("AB"), out, &len, 4), 0);
  EXPECT_EQ(len, 32);
  unsigned char small[7];
  EXPECT_EQ(GetPackDot(0, reinterpret_cast<const unsigned char*>("A"), 8, 16, small, sizeof small), -1003);
}

// A font that cannot be opened fails the glyph path with its code and no
// glyph bytes, even when the log line itself was written.
TEST_F(Printer, GlyphPathFailsWithoutItsFont) {
  for (int code : {-1003, -1005}) {
    sim::fault::set("OsOpenFont", code, 1);
    unsigned char out[16 * 4];
    int len = 99;
    EXPECT_EQ(s_GetMatrixDot(reinterpret_cast<const unsigned char*>("AB"), out, &len, 4), code);
    EXPECT_EQ(len, 0);
  }
  EXPECT_NE(logs().find("OsOpenFont return -1005"), std::string::npos);
}
}  // namespace
