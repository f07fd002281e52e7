/*
 * Checks the simulator core: a virtual clock that sleeps advance at once, mapping of platform
 * paths under a root, armed fault returns, and a printer that keeps each page as a grey map and a
 * transcript, turning it into a PNG only on request. The clock mode and the root are changed
 * through free functions, so every test that changes them puts them back before it ends. The
 * SimPrinter fixture gives each test its own root under /tmp, so the first page printed is
 * page-0001 and the page files can be listed and damaged freely.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sim/png.h"
#include "sim/printer.h"
#include "sim/sim.h"

// With virtual time a 500 s sleep returns at once. It moves both the monotonic and the wall clock
// by exactly that amount.
TEST(SimClock, VirtualTimeRunsALongTimeoutInstantly) {
  sim::clock::set_virtual(true, 0);
  uint64_t start = sim::clock::mono_ms();
  int64_t wall = sim::clock::wall_ms();
  sim::clock::sleep_ms(500'000);
  EXPECT_EQ(sim::clock::mono_ms() - start, 500'000u);
  EXPECT_EQ(sim::clock::wall_ms() - wall, 500'000);
  sim::clock::set_virtual(false);
}

TEST(SimClock, BusyPollReachesItsDeadlineInVirtualTime) {
  // With 1 as the second argument, reading the clock moves it forward. The loop never sleeps, yet
  // it ends after at most 500000 reads, so each read advances at least 1 ms on average.
  sim::clock::set_virtual(true, 1);
  uint64_t deadline = sim::clock::mono_ms() + 500'000;
  uint64_t reads = 0;
  while (sim::clock::mono_ms() < deadline) ++reads;
  EXPECT_LE(reads, 500'000u);
  sim::clock::set_virtual(false);
}

TEST(SimClock, SetWallMovesOnlyTheWallClock) {
  // Host wall time is saved before switching modes, so the last line can restore it for later
  // tests.
  int64_t host_now = sim::clock::wall_ms();
  sim::clock::set_virtual(true, 0);
  uint64_t mono = sim::clock::mono_ms();
  // Setting the wall clock leaves the monotonic clock where it was, so timeouts measured on it do
  // not jump with a date change.
  sim::clock::set_wall_ms(1'700'000'000'000);
  EXPECT_EQ(sim::clock::wall_ms(), 1'700'000'000'000);
  EXPECT_EQ(sim::clock::mono_ms(), mono);
  sim::clock::set_virtual(false);
  // After leaving virtual mode the wall clock keeps the offset that was set and runs on, staying
  // within 5 s of the value.
  EXPECT_NEAR(static_cast<double>(sim::clock::wall_ms()), 1.7e12, 5000.0);
  sim::clock::set_wall_ms(host_now);
}

TEST(SimRoot, AbsolutePlatformPathsGoUnderTheRoot) {
  sim::set_root("/tmp/termroot");
  // Absolute paths get the root put in front. A relative path is left relative to the working
  // folder, and an empty path stays empty.
  EXPECT_EQ(sim::resolve("/data/appinfo/x"), "/tmp/termroot/data/appinfo/x");
  EXPECT_EQ(sim::resolve("./data/gvar.dat"), "./data/gvar.dat");
  EXPECT_EQ(sim::resolve(""), "");
  // A ".." part could lead out of the root or the working folder: no file.
  for (const char* path : {"/../etc/passwd", "/data/../../x", "../x", "data/..", ".."})
    EXPECT_EQ(sim::resolve(path), "") << path;
  // Only a whole ".." part is refused; "..x" is an ordinary name.
  EXPECT_EQ(sim::resolve("/data/..x"), "/tmp/termroot/data/..x");
  sim::set_root("");
}

TEST(SimFault, ArmedCallFailsTheChosenNumberOfTimes) {
  auto call = []() -> int {
    // SIM_FAULT_RETURN makes the lambda return the armed value for this name for as long as the
    // fault lasts.
    SIM_FAULT_RETURN("OsPrnStart");
    return 0;
  };
  // A count of 2 fails two calls and then lets the third through. Without a count, every call
  // fails until clear.
  sim::fault::set("OsPrnStart", -1007, 2);
  EXPECT_EQ(call(), -1007);
  EXPECT_EQ(call(), -1007);
  EXPECT_EQ(call(), 0);
  sim::fault::set("OsPrnStart", -3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call(), -3);
  sim::fault::clear();
  EXPECT_EQ(call(), 0);
}

namespace {
// A fresh sim root in /tmp, removed at the end.
class SimPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sim-printer-XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl in place, so tmpl then holds the name of the folder it
    // made.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    sim::set_root(root_);
    sim::printer::reset();
  }
  void TearDown() override {
    // The printer is reset before the root is unset and the folder removed, so no printer state
    // refers to a deleted root.
    sim::printer::reset();
    sim::set_root("");
    std::filesystem::remove_all(root_);
  }
  std::set<std::string> files() const {
    std::set<std::string> out;
    // The page files of the current root are kept in sim/print.
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/sim/print")) out.insert(e.path().filename());
    return out;
  }
  // Decodes a PNG to ARGB pixels, checks it spans a full line of dots, and returns its height
  // through h.
  static std::vector<uint32_t> pixels(const std::string& png, int* h) {
    int w = 0;
    std::vector<uint32_t> px;
    EXPECT_TRUE(sim::png::read_argb(png, &w, h, &px)) << png;
    EXPECT_EQ(w, sim::printer::kDotsPerLine);
    return px;
  }
  std::string root_;
};
}  // namespace

TEST_F(SimPrinter, PageAskedForAsPngHasTheInkPrintedAndOnlyThenCostsAFile) {
  // Every ink level, a strip off the left edge and blank paper after it.
  std::vector<uint8_t> ramp(300 * 20);
  // Each row counts up in steps of 7, wrapping at 256, with the row number added. Row 0 gives inks
  // 0, 7, 14 and so on, which the pixel checks below use.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7 + i / 300);
  sim::printer::add_text("first line");
  // The raster is 300 dots wide and 20 rows high, starting at dot 100. The page height is 20 + 5
  // fed = 25, so the text lines go into the transcript and add no ink rows.
  sim::printer::add_raster(ramp.data(), 300, 20, 100);
  sim::printer::feed(5);
  sim::printer::add_text("second");
  const sim::printer::Page printed = sim::printer::current();
  // print_page returns the base path without an extension, numbered from 1.
  const std::string first = sim::printer::print_page();
  ASSERT_EQ(first, root_ + "/sim/print/page-0001");
  // Even an empty page takes a number and writes its own grey map and text file.
  const std::string second = sim::printer::print_page();  // an empty page
  EXPECT_EQ(files(), (std::set<std::string>{"page-0001.pgm", "page-0001.txt", "page-0002.pgm", "page-0002.txt"}));

  sim::printer::Page back;
  // read_page rebuilds the height, ink and transcript from the files on disk.
  ASSERT_TRUE(sim::printer::read_page(first, &back));
  EXPECT_EQ(back.height, 25);
  EXPECT_EQ(back.ink, printed.ink);
  EXPECT_EQ(back.transcript, printed.transcript);

  // The PNG asked for decodes to what the page's PNG was when every page
  // was encoded as it printed.
  ASSERT_EQ(sim::printer::page_png(first), first + ".png");
  const std::string old = root_ + "/old.png";
  // This PNG is encoded straight from the printed ink. The one page_png made must decode to the
  // same pixels.
  ASSERT_TRUE(sim::png::write_gray_ink(old, sim::printer::kDotsPerLine, 25, printed.ink.data()));
  int h = 0, old_h = 0;
  const auto got = pixels(first + ".png", &h);
  EXPECT_EQ(h, 25);
  EXPECT_EQ(got, pixels(old, &old_h));
  EXPECT_EQ(got[0], 0xFFFFFFFFu);                      // paper
  // Grey is 255 minus the ink, so ink 0 is white. The next dot, ink 7, is 248 in each channel.
  EXPECT_EQ(got[100], 0xFF000000u | 0xFFu * 0x010101u);  // ramp starts at ink 0
  EXPECT_EQ(got[101], 0xFF000000u | (255u - 7u) * 0x010101u);
  // Only the page that was asked for gets a PNG file.
  EXPECT_EQ(files().count("page-0001.png"), 1u);
  EXPECT_EQ(files().count("page-0002.png"), 0u);

  // An empty page is one row of paper.
  ASSERT_EQ(sim::printer::page_png(second), second + ".png");
  const auto blank = pixels(second + ".png", &h);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(blank, std::vector<uint32_t>(sim::printer::kDotsPerLine, 0xFFFFFFFFu));

  // A terminal started again on the same root goes on after its pages.
  sim::printer::reset();
  // After a reset, numbering goes on from the files already in the root, so the next page is 3.
  EXPECT_EQ(sim::printer::print_page(), root_ + "/sim/print/page-0003");
}

TEST_F(SimPrinter, PageThatCannotBeReadGivesNoPng) {
  const std::string base = sim::printer::print_page();
  const std::string pgm = base + ".pgm";
  std::string whole;
  {
    std::ifstream f(pgm, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(f), {});
  }
  // An empty page is one row of 384 dots, stored as 0xFF. The map holds 255 minus the ink, so
  // paper is 0xFF and the hand-made all-zero row below reads back as ink 255.
  ASSERT_EQ(whole.substr(0, 15), "P5\n384 1\n255\n\xff\xff");
  const struct {
    const char* what;
    std::string pgm;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() - 1)},
      {"longer than its header", whole + "x"},
      {"another width", "P5\n383 1\n255\n" + std::string(383, '\xff')},
      {"two bytes a dot", "P5\n384 1\n65535\n" + std::string(768, '\xff')},
      {"a text map", "P2\n384 1\n255\n" + std::string(384, '9')},
      {"no rows", "P5\n384 0\n255\n"},
      {"a height past the roll", "P5\n384 99999999999999999999\n255\n"},
      {"empty", ""},
  };
  // Each damaged map must be refused by read_page and produce no PNG, and no PNG file may be left
  // behind.
  for (const auto& c : cases) {
    std::ofstream(pgm, std::ios::binary | std::ios::trunc) << c.pgm;
    sim::printer::Page page;
    EXPECT_FALSE(sim::printer::read_page(base, &page)) << c.what;
    EXPECT_EQ(sim::printer::page_png(base), "") << c.what;
    EXPECT_EQ(files().count("page-0001.png"), 0u) << c.what;
  }
  // A header with a comment and other blanks is still a grey map.
  std::ofstream(pgm, std::ios::binary | std::ios::trunc) << "P5 # made by hand\n384\t1 255\n" << std::string(384, '\0');
  sim::printer::Page page;
  ASSERT_TRUE(sim::printer::read_page(base, &page));
  EXPECT_EQ(page.ink, std::vector<uint8_t>(384, 255));

  // A page printed before pages were grey maps keeps its PNG.
  std::filesystem::remove(pgm);
  const std::string png = base + ".png";
  ASSERT_TRUE(sim::png::write_gray_ink(png, 384, 1, page.ink.data()));
  EXPECT_EQ(sim::printer::page_png(base), png);
  // A page that was never printed has neither file, so page_png returns an empty string.
  EXPECT_EQ(sim::printer::page_png(root_ + "/sim/print/page-0009"), "");
}
