// Receipts through the simulated printer: two-column and single lines,
// the date line, the footer and the logo (page PNGs and transcripts), and
// the message each printer status gives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dmg_print.h"
#include "sim/printer.h"
#include "sim/sim.h"
#include "ui_env.h"
#include "ui_msg_catalogue.h"
#include "ui_recp.h"

using namespace uitest;

namespace {

int g_testsInProcess = 0;

class Receipt : public UiEnv {
 protected:
  void SetUp() override {
    ++g_testsInProcess;
    UiEnv::SetUp();
    sim::printer::reset();
    g_byPrintFooter = 1;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every printed page's transcript lines, digits as ASCII.
std::vector<std::vector<std::string>> transcripts() {
  std::vector<std::vector<std::string>> out;
  for (const auto& page : sim::printer::printed_pages()) {
    std::stringstream ss(asciiDigits(readFile(page + ".txt")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    out.push_back(lines);
  }
  return out;
}

bool hasLineWith(const std::vector<std::string>& lines, const std::string& a, const std::string& b = "") {
  for (const auto& l : lines)
    if (l.find(a) != std::string::npos && (b.empty() || l.find(b) != std::string::npos)) return true;
  return false;
}

// How often the box's first line was drawn.
int boxShown(int32_t id) {
  const UiBoxRow* row = uiCatalogueFindBox(id);
  std::string line = utf8(row->field[1] ? row->field[1] : row->field[2]);
  int n = 0;
  for (const auto& d : drawnTexts())
    if (d.window == "root" && d.text == line) ++n;
  return n;
}

const std::string kAmount = "مبلغ";

}  // namespace

TEST_F(Receipt, PrintsLinesDateFooterAndLogo) {
  std::vector<RecpLine> lines(8);
  for (auto& l : lines) std::memset(&l, 0, sizeof l);
  uiRecpSetRecLine2("\xD1\xD3\xED\xCF \xE3\xD4\xCA\xD1\xED", "", 2, 24, 1, &lines[0]);  // customer receipt, bold
  uiRecpSetRecLine(502, "12345678", 3, 20, 0, &lines[1]);                               // two columns
  uiRecpSetRecLine(13, "1,000", 3, 20, 0, &lines[2]);
  uiRecpSetRecLine(13, "", 3, 20, 0, &lines[3]);  // the label alone
  uiRecpSetRecLine(79, "", 3, 20, 0, &lines[4]);  // a label without text prints nothing
  uiRecpSetDateTimeLine("20240321", "093005", &lines[5]);
  uiRecpSetRecLine(0, "", 2, 20, 0, &lines[6]);  // both texts empty
  uiRecpSetRecLine2("Thank you", "", 2, 20, 16, &lines[7]);  // reverse video
  ASSERT_EQ(uiRecpPrintReceipt("data\\shp.bmp", static_cast<uint16_t>(lines.size()), lines.data()), 1);

  auto pages = transcripts();
  ASSERT_EQ(pages.size(), 3u);  // the receipt, the line feed, the logo
  const auto& body = pages[0];
  EXPECT_TRUE(hasLineWith(body, "رسيد مشتري"));
  EXPECT_TRUE(hasLineWith(body, "شماره ترمينال", "12345678"));
  EXPECT_TRUE(hasLineWith(body, kAmount, "1,000"));
  EXPECT_TRUE(hasLineWith(body, "09:30:05", "1403/01/02"));
  EXPECT_TRUE(hasLineWith(body, "Thank you"));
  int amountLines = 0;
  for (const auto& l : body) amountLines += l.find(kAmount) != std::string::npos;
  EXPECT_EQ(amountLines, 2);  // not a third time for the label without text
  // The logo page: 55 raster lines with ink, saved as a picture.
  auto printed = sim::printer::printed_pages();
  std::ifstream png(sim::printer::page_png(printed[2]), std::ios::binary);
  EXPECT_TRUE(png.good());
  // Kept for a look at the paper: $POSVANE_UI_RECEIPT_DIR/page-N.png
  if (const char* keep = std::getenv("POSVANE_UI_RECEIPT_DIR"))
    for (size_t i = 0; i < printed.size(); ++i)
      (void)std::system(("cp '" + sim::printer::page_png(printed[i]) + "' '" + keep + "/page-" + std::to_string(i) + ".png'").c_str());
  // The box shown while printing.
  EXPECT_EQ(boxShown(6), 1);
}

TEST_F(Receipt, LogoImageFormat) {
  EXPECT_EQ(NetLogo[0], 55);
  size_t o = 1, inked = 0;
  for (int row = 0; row < 55; ++row) {
    ASSERT_EQ(NetLogo[o] * 256 + NetLogo[o + 1], 72) << row;
    o += 2;
    for (int b = 0; b < 72; ++b) inked += NetLogo[o + b] != 0;
    o += 72;
  }
  EXPECT_EQ(o, sizeof NetLogo);
  EXPECT_GT(inked, 200u);
}

TEST_F(Receipt, EmptyReceiptStillStartsAndFeedsTheFooter) {
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 0, nullptr), 1);
  EXPECT_EQ(sim::printer::printed_pages().size(), 3u);
  sim::printer::reset();
  g_byPrintFooter = 0;
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 0, nullptr), 1);
  EXPECT_EQ(sim::printer::printed_pages().size(), 1u);  // no line feed, no logo
}

TEST_F(Receipt, UnknownLabelStopsBeforeThePrintStarts) {
  RecpLine lines[2];
  std::memset(lines, 0, sizeof lines);
  uiRecpSetRecLine(3, "x", 3, 20, 0, &lines[0]);   // a label id: printed
  uiRecpSetRecLine(90, "y", 3, 20, 0, &lines[1]);  // not in the label table
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 2, lines), 0);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
}

TEST_F(Receipt, MoreThan250LinesAreRefused) {
  std::vector<RecpLine> lines(251);
  for (auto& l : lines) uiRecpSetRecLine(0, "x", 1, 20, 0, &l);
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 251, lines.data()), 0);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 250, lines.data()), 1);
}

TEST_F(Receipt, DateLineUsesItsOwnCopy) {
  struct {
    char date[9];
    char guard[8];
  } in;
  std::memcpy(in.date, "20240321", 9);
  std::memset(in.guard, 0x5A, sizeof in.guard);
  RecpLine line;
  std::memset(&line, 0x33, sizeof line);
  uiRecpSetDateTimeLine(in.date, "093005", &line);
  EXPECT_STREQ(in.date, "20240321");
  for (char c : in.guard) EXPECT_EQ(c, 0x5A);
  EXPECT_EQ(line.kind, 0u);
  EXPECT_STREQ(line.right, "09:30:05     1403/01/02");
  EXPECT_EQ(line.left[0], '\0');
  EXPECT_EQ(line.align, 2);
  EXPECT_EQ(line.fontSize, 20);
  EXPECT_EQ(line.flags, 0u);
}

TEST_F(Receipt, SettersClearOrKeepTexts) {
  RecpLine line;
  std::memset(&line, 0, sizeof line);
  std::strcpy(line.left, "old left");
  std::strcpy(line.right, "old right");
  uiRecpSetRecLine2("", "new", 1, 20, 8, &line);
  EXPECT_STREQ(line.left, "old left");  // an empty input keeps the field
  EXPECT_STREQ(line.right, "new");
  uiRecpSetRecLine(13, "", 3, 24, 1, &line);
  EXPECT_EQ(line.kind, 13u);
  EXPECT_STREQ(line.left, "");
  EXPECT_STREQ(line.right, "");
  EXPECT_EQ(uiRecpCheckOneLine("anything", 8), 1);
}

TEST_F(Receipt, EachPrinterStatusGivesItsMessage) {
  struct Case {
    int status;
    int32_t box;
  };
  const Case cases[] = {{1, 7},   {240, 7},  {2, 8},   {3, 9},   {252, 9},  {254, 9},  {8, 11},
                        {13, 10}, {14, 10},  {15, 10}, {16, 10}, {17, 10},  {18, 10},  {19, 10},
                        {20, 10}, {-1, 10},  {5, 10},  {0, 10}};
  for (const auto& c : cases) EXPECT_EQ(uiRecpGetErrMsgId(c.status), c.box) << c.status;
}

TEST_F(Receipt, PaperOutAtInitialisationAsksTwiceAtMost) {
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);       // the printer is there...
  overrides().initPrinter = {2, 2, 2, 2};  // ...and then reports no paper
  script({"cancel"});
  script({"cancel"});
  RecpLine line;
  uiRecpSetRecLine(0, "x", 1, 20, 0, &line);
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 1, &line), 1);  // printing goes on
  EXPECT_EQ(boxShown(8), 2);
  EXPECT_EQ(overrides().initPrinter.size(), 2u);  // two attempts, no third
}

TEST_F(Receipt, PaperOutFromThePrinterItself) {
  // The printer's own report of a missing roll at the first opening (the
  // printer is opened once a process, so only the first test can see it).
  if (g_testsInProcess > 1) GTEST_SKIP() << "needs a process of its own, as ctest runs it";
  sim::fault::set("OsPrnOpen", -3702, 1);
  script({"enter"});
  RecpLine line;
  uiRecpSetRecLine(0, "x", 1, 20, 0, &line);
  uiRecpPrintReceipt(nullptr, 1, &line);
  EXPECT_EQ(boxShown(8), 1);
}

TEST_F(Receipt, EnterStopsTheInitialisationRetries) {
  ASSERT_EQ(dmgPrn_InitPrinter(), 0);
  overrides().initPrinter = {2, 2};
  script({"enter"});
  RecpLine line;
  uiRecpSetRecLine(0, "x", 1, 20, 0, &line);
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 1, &line), 1);  // printing goes on without asking again
  EXPECT_EQ(boxShown(8), 1);
  EXPECT_EQ(overrides().initPrinter.size(), 1u);
}

TEST_F(Receipt, FailedStartIsShownAndRetriedOnce) {
  sim::fault::set("OsPrnStart", -3702, 1);  // paper out at the start: code 20
  RecpLine line;
  uiRecpSetRecLine(0, "x", 1, 20, 0, &line);
  uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 1, &line), 1);
  EXPECT_GE(sim::clock::mono_ms() - t0, 30000u);  // the box waited its 30 s
  EXPECT_EQ(boxShown(10), 1);
  sim::printer::reset();
  sim::fault::set("OsPrnStart", -3702, 2);
  EXPECT_EQ(uiRecpPrintReceipt(nullptr, 1, &line), 0);  // shown once, retried once
  EXPECT_EQ(boxShown(10), 2);
}
