// Code 128 rasters: the layout rule at its threshold, the modules against
// zint's own bitmap of the same text, and the printed raster read back by a
// barcode decoder.
#include <zint.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "pages_fixture.h"
#include "sim/png.h"

namespace tamrix {
// The cases below pin the rule. Fewer than 180 modules get 2-dot modules and anything longer gets
// 1-dot modules. A width over 384 dots, or a barcode that does not fit at its module width, is
// refused. When it fits, start centres the bars: 179 modules at 2 dots take 358 of 384 dots, so
// start = (384-358)/2 = 13.
bool code128_fixed_layout(int modules, int width, int* module, int* start);
}

namespace {

// Owns a zint symbol encoded as Code 128 on construction, so each test compares against zint's own
// module pattern for the same text.
struct Symbol {
  // The deleter is a function pointer, so ZBarcode_Delete runs even when an ASSERT returns early
  // from the test.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s{ZBarcode_Create(), ZBarcode_Delete};
  explicit Symbol(const std::string& text) {
    s->symbology = BARCODE_CODE128;
    // Encodes and also renders the RGB bitmap; modules() below reads that bitmap, so the plain
    // encode call would not be enough.
    ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()), 0);
  }
  // Modules of the first row as zint's bitmap shows them.
  std::vector<bool> modules() const {
    std::vector<bool> m;
    // Integer pixels per module, so x * px lands on the first pixel of module x. For example, a
    // 400-pixel bitmap of 200 modules gives px = 2.
    const int px = s->bitmap_width / s->width;  // pixels per module
    // Samples a single row halfway down the bitmap.
    const int y = s->bitmap_height / 2;
    // The bitmap holds three bytes per pixel; a zero first byte at a module's pixel counts as a
    // black module.
    for (int x = 0; x < s->width; x++) m.push_back(s->bitmap[(y * s->bitmap_width + x * px) * 3] == 0);
    return m;
  }
};

// Rows pack 8 dots per byte, most significant bit first: x = 9 reads byte 1 with mask 0x40.
bool dot(const unsigned char* row, int x) { return row[x / 8] & (0x80 >> (x % 8)); }

TEST(Code128Layout, ModuleWidthAndStartAroundTheThreshold) {
  struct Case {
    int modules, width, module, start;
  };
  // 180 modules no longer fit at 2 dots, so they drop to 1 dot each and start at (384-180)/2 =
  // 102; 100 modules exactly fill 200 dots at 2 each.
  const Case cases[] = {{179, 384, 2, 13}, {180, 384, 1, 102}, {100, 200, 2, 0}, {384, 384, 1, 0}};
  for (const auto& c : cases) {
    int module = 0, start = 0;
    EXPECT_TRUE(tamrix::code128_fixed_layout(c.modules, c.width, &module, &start)) << c.modules;
    EXPECT_EQ(module, c.module);
    EXPECT_EQ(start, c.start);
  }
  int module, start;
  // 385 modules exceed 384 dots even at 1 dot each.
  EXPECT_FALSE(tamrix::code128_fixed_layout(385, 384, &module, &start));
  // 101 modules are under the threshold, so they take 2-dot modules and need 202 dots, more than
  // the 200 given.
  EXPECT_FALSE(tamrix::code128_fixed_layout(101, 200, &module, &start));
  // Refused for the width alone, however few the modules.
  EXPECT_FALSE(tamrix::code128_fixed_layout(10, 385, &module, &start));
}

class Barcode : public PagesTest {
 protected:
  // Reads a whole file under the test root. A missing file gives an empty vector, which the
  // refusal test relies on.
  std::vector<unsigned char> file(const std::string& rel) {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The raster as an image with white borders, decoded by zbarimg.
  std::string decode(const unsigned char* raster, int dots, int rows) {
    // A 40-pixel white margin surrounds the bars, and each raster row is repeated three times so
    // the decoder sees taller bars: 50 rows become 150 + 80 pixel rows.
    const int margin = 40, w = dots + 2 * margin, h = rows * 3 + 2 * margin;
    std::vector<uint8_t> ink(static_cast<size_t>(w * h), 0);
    for (int y = 0; y < rows * 3; y++)
      for (int x = 0; x < dots; x++)
        ink[static_cast<size_t>((y + margin) * w + x + margin)] = dot(raster + (y / 3) * (dots / 8), x) ? 255 : 0;
    const std::string png = root_ + "/bar.png";
    EXPECT_TRUE(sim::png::write_gray_ink(png, w, h, ink.data()));
    // --raw prints only the decoded data, which is then stripped of its trailing newline.
    std::string out = testsupport::shell("zbarimg -q --raw '" + png + "' 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
};

TEST_F(Barcode, FixedRasterMatchesZintAndDecodes) {
  // Widths on both sides of the 179-module threshold.
  for (const std::string text : {"ABCDEFGHIJKL", "ABCDEFGHIJKLMNOPQR", "20261212ABCDEFGH"}) {
    SCOPED_TRACE(text);
    Symbol sym(text);
    const std::vector<bool> modules = sym.modules();
    const int m = static_cast<int>(modules.size());
    ASSERT_GT(m, 0);
    ASSERT_EQ(print_bar_creat(text.c_str()), 0);
    std::vector<unsigned char> img = file("xxxx/barcode.img");
    // 2400 bytes are 50 rows of 48 bytes, one bit per dot across 384 dots.
    ASSERT_EQ(img.size(), 2400u);
    // Rebuilds the layout rule independently: a 179-module text gets 2-dot modules starting at dot
    // 13.
    const int module = m <= 179 ? 2 : 1, start = (384 - m * module) / 2;
    for (int x = 0; x < 384; x++) {
      const int i = (x - start) / module;
      // x >= start is tested first because integer division rounds toward zero: a dot just left of
      // start gives i = 0 and would otherwise read module 0.
      const bool black = x >= start && i < m && modules[static_cast<size_t>(i)];
      ASSERT_EQ(dot(img.data(), x), black) << "dot " << x;
    }
    // Every one of the 50 rows must equal the first 48-byte row.
    for (int r = 1; r < 50; r++) ASSERT_TRUE(std::equal(img.begin(), img.begin() + 48, img.begin() + r * 48));
    EXPECT_EQ(decode(img.data(), 384, 50), text);
  }
}

TEST_F(Barcode, MemoryRasterAndPrinting) {
  const std::string text = "TX-000123";
  Symbol sym(text);
  const int m = sym.s->width;
  int width = 0;
  // The library returns a malloc'd buffer, released here with std::free even if an assertion
  // fails.
  std::unique_ptr<unsigned char, void (*)(void*)> buf(print_bar_creat_buff(300, 20, text.c_str(), &width), std::free);
  ASSERT_TRUE(buf);
  // 300 dots round up to 38 bytes, so the raster is 304 dots wide.
  const int rowBytes = (300 + 7) / 8;
  EXPECT_EQ(width, rowBytes * 8);
  // The module width fills as much of the rounded width as whole modules allow, and half the
  // leftover dots go before the bars; for example, 100 modules in 304 dots would give a module of
  // 3 and a start of 2.
  const int module = width / m, start = (width % m) / 2;
  const std::vector<bool> modules = sym.modules();
  for (int x = 0; x < width; x++) {
    const int i = (x - start) / module;
    ASSERT_EQ(dot(buf.get(), x), x >= start && i < m && modules[static_cast<size_t>(i)]) << x;
  }
  EXPECT_EQ(decode(buf.get(), width, 20), text);

  // The printed raster must come out as one block of 20 rows of 38 bytes.
  ASSERT_EQ(print_bar_add(buf.get(), width, 20), 0);
  auto blocks = second_sim::printed_blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].width, width);
  EXPECT_EQ(blocks[0].rows.size(), static_cast<size_t>(rowBytes * 20));
}

TEST_F(Barcode, TooWideOrEmptyIsRefused) {
  const std::string wide(100, 'A');  // over 1,100 modules
  EXPECT_EQ(print_bar_creat(wide.c_str()), -1);
  // A refused barcode writes no file, so file() reads nothing.
  EXPECT_TRUE(file("xxxx/barcode.img").empty());
  int width = 0;
  EXPECT_EQ(print_bar_creat_buff(0, 10, wide.c_str(), &width), nullptr);
  EXPECT_EQ(print_bar_creat(""), -1);
  EXPECT_EQ(print_bar_creat_type(100, "ABCDEFGHIJKL", "xxxx\\b.img"), -1);  // 2-dot modules need more
  EXPECT_EQ(print_bar_creat_type(384, "ABC", "xxxx\\b.img"), 0);
  // The 384-dot target file has the same 50 rows of 48 bytes as the default one.
  EXPECT_EQ(file("xxxx/b.img").size(), 2400u);
}

}  // namespace
