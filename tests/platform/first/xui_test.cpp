#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "bidi.h"
#include "iconv_cmd.h"
#include "osal.h"
#include "sim/png.h"
#include "sim/screen.h"
#include "sim_root_fixture.h"
#include "xui.h"

namespace {
class Xui : public SimRootTest {
 protected:
  void SetUp() override {
    SimRootTest::SetUp();
    sim::screen::clear_log();
    sim::keys::clear();
    char rotate[] = "ROTATE=0", bar[] = "STATUSBAR=40";
    char* opts[] = {rotate, bar};
    ASSERT_EQ(XuiOpen(2, opts), 0);
  }
  void TearDown() override {
    XuiClose();
    SimRootTest::TearDown();
  }
  static uint32_t pixel(const sim::screen::Frame& f, int x, int y) { return f.argb[static_cast<size_t>(y) * f.width + x]; }
  // Dark pixels in a screen rectangle.
  static int ink(const sim::screen::Frame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, f.height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, f.width); ++x)
        if ((pixel(f, x, y) & 0xFF) < 0x80) ++n;
    return n;
  }
  bool logged(const std::string& part) {
    for (const auto& e : sim::screen::draw_log())
      if (e.find(part) != std::string::npos) return true;
    return false;
  }
};

std::string visual_of(const char* utf8) {
  char* v = bidi_utf8strdup(utf8);
  std::string out = v ? v : "";
  std::free(v);
  return out;
}
}  // namespace

TEST_F(Xui, PersianCp1256TextIsDrawnShapedRightToLeft) {
  // Windows-1256 bytes of a Persian word, made by iconv.
  const std::string cp1256 = testsupport::Iconv("UTF-8", "CP1256", "خريد");
  ASSERT_EQ(cp1256, "\xCE\xD1\xED\xCF");
  char utf8[1014];
  ASSERT_GT(OsCodeConvert("cp1256", "UTF-8", cp1256.c_str(), utf8, sizeof utf8), 0);
  ASSERT_STREQ(utf8, "خريد");

  char* visual = bidi_utf8strdup(utf8);
  ASSERT_NE(visual, nullptr);
  // Final dal, initial yeh, final reh, initial khah: shaped and reversed,
  // as GNU FriBidi's own command gives it.
  EXPECT_STREQ(visual, "\uFEAA\uFEF3\uFEAE\uFEA7");
  EXPECT_EQ(std::string(visual) + "\n", run("printf '%s\\n' 'خريد' | fribidi --nopad"));

  XuiFont* font = XuiCreateFont("/opt/fonts/BYekan.ttf", 0, 0);  // stood in for by a system font
  ASSERT_NE(font, nullptr);
  XuiWindow* root = XuiRootCanvas();
  ASSERT_NE(root, nullptr);
  int width = XuiTextWidth(font, 48, visual);
  EXPECT_GT(width, 40);
  EXPECT_LT(width, 200);
  int x = root->width - width - 10;  // right-aligned, as Persian lines are
  ASSERT_EQ(XuiCanvasDrawText(root, x, 60, 48, font, 0, 0xFF000000, visual), 0);

  std::string png = root_ + "/persian.png";
  ASSERT_TRUE(sim::screen::save_png(png));
  auto f = sim::screen::frame();
  int screen_y = 40 + 60;  // the root canvas starts below the status bar
  EXPECT_GT(ink(f, x, screen_y, x + width, screen_y + 60), 150);
  EXPECT_EQ(ink(f, 0, 40, x - 4, 240), 0);
  EXPECT_TRUE(logged("\"" + std::string(visual) + "\" logical=\"خريد\""));
  EXPECT_EQ(sim::screen::text(), "خريد\n");
  if (const char* keep = std::getenv("POSVANE_KEEP_PNG")) {
    std::ifstream src(png, std::ios::binary);
    std::ofstream(keep, std::ios::binary) << src.rdbuf();
  }
  std::free(visual);
  XuiDestroyFont(font);
}

TEST_F(Xui, BidiMatchesFribidiOnMixedLines) {
  const char* lines[] = {"مبلغ: 12,500 ریال", "کارت 6037-99 بانک", "Amount 1200", "لا اله", "(خرید)", ""};
  for (const char* line : lines) {
    std::string cmd = std::string("printf '%s\\n' '") + line + "' | fribidi --nopad";
    std::string peer = run(cmd);
    if (!peer.empty()) peer.pop_back();
    // The command keeps the filler a lam-alef ligature leaves; we drop it.
    for (size_t at; (at = peer.find("\xEF\xBB\xBF")) != std::string::npos;) peer.erase(at, 3);
    EXPECT_EQ(visual_of(line), peer) << line;
  }
  EXPECT_EQ(bidi_utf8strdup(nullptr), nullptr);
}

TEST_F(Xui, ClearingRemovesTextAndMissingFontDrawsNothing) {
  XuiWindow* root = XuiRootCanvas();
  XuiFont* font = XuiCreateFont("/opt/fonts/BYekan.ttf", 0, 0);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(XuiCanvasDrawText(root, 10, 10, 24, font, 0, 0xFF000000, "Hello"), 0);
  ASSERT_EQ(XuiCanvasDrawText(root, 10, 50, 24, font, 0, 0xFF000000, "World"), 0);
  EXPECT_EQ(sim::screen::text(), "Hello\nWorld\n");
  ASSERT_EQ(XuiClearArea(root, 0, 0, root->width, 30), 0);
  EXPECT_EQ(sim::screen::text(), "World\n");
  EXPECT_EQ(ink(sim::screen::frame(), 0, 40, 320, 70), 0);

  EXPECT_EQ(XuiCreateFont("/opt/fonts/none.ttf", 0, 0), nullptr);
  auto before = sim::screen::frame();
  EXPECT_EQ(XuiCanvasDrawText(root, 10, 100, 24, nullptr, 0, 0xFF000000, "Lost"), 0);
  EXPECT_EQ(sim::screen::frame().argb, before.argb);
  EXPECT_TRUE(logged("\"Lost\" nofont"));
  EXPECT_EQ(XuiTextWidth(nullptr, 24, "Lost"), 0);
  XuiDestroyFont(font);
}

TEST_F(Xui, TheTerminalFontIsUsedWhenInstalled) {
  XuiFont* standin = XuiCreateFont("./res/BYekan.ttf", 0, 0);
  ASSERT_NE(standin, nullptr);
  // A real font file under the terminal's name wins over the stand-in.
  for (const char* name : {"/opt/fonts/BYekan.ttf", "/opt/fonts/other.ttf"}) {
    ASSERT_TRUE(sim::make_parent_dirs(root_ + name));
    std::ifstream src("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(src.good());
    std::ofstream(root_ + name, std::ios::binary) << src.rdbuf();
  }
  XuiFont* installed = XuiCreateFont("/opt/fonts/BYekan.ttf", 0, 0);
  XuiFont* other = XuiCreateFont("/opt/fonts/other.ttf", 0, 0);
  ASSERT_NE(installed, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(XuiTextWidth(installed, 20, "Terminal 123"), XuiTextWidth(other, 20, "Terminal 123"));
  EXPECT_NE(XuiTextWidth(installed, 20, "Terminal 123"), XuiTextWidth(standin, 20, "Terminal 123"));
  XuiDestroyFont(installed);
  XuiDestroyFont(other);
  XuiDestroyFont(standin);
}

TEST_F(Xui, CanvasesStackBelowTheStatusBar) {
  XuiWindow* root = XuiRootCanvas();
  XuiWindow* bar = XuiStatusbarCanvas();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(root->width, 320);
  EXPECT_EQ(root->height, 240);
  EXPECT_EQ(bar->height, 40);
  XuiCanvasSetBackground(bar, 0, nullptr, 0xFF555555);
  XuiClearArea(bar, 0, 0, bar->width, bar->height);
  XuiCanvasDrawRect(root, 0, 0, 10, 10, 0xFFFF0000, 0, 1);
  XuiCanvasDrawRect(root, 20, 20, 10, 10, 0xFF0000FF, 0, 0);  // outline only
  auto f = sim::screen::frame();
  EXPECT_EQ(pixel(f, 5, 20), 0xFF555555u);
  EXPECT_EQ(pixel(f, 5, 45), 0xFFFF0000u);
  EXPECT_EQ(pixel(f, 20, 60), 0xFF0000FFu);
  EXPECT_EQ(pixel(f, 25, 65), 0xFFFFFFFFu);
  // The whole page lies on the screen, below the bar.
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 280);
  XuiCanvasDrawRect(root, 0, 239, 320, 1, 0xFF00FF00, 0, 1);
  EXPECT_EQ(pixel(sim::screen::frame(), 319, 279), 0xFF00FF00u);

  // A page canvas hides what is under it until it is hidden again.
  XuiWindow* page = XuiCreateCanvas(root, 0, 0, root->width, root->height);
  ASSERT_NE(page, nullptr);
  XuiCanvasSetBackground(page, 0, nullptr, 0xFF00FF00);
  XuiClearArea(page, 0, 0, page->width, page->height);
  EXPECT_EQ(pixel(sim::screen::frame(), 5, 45), 0xFFFF0000u);  // not shown yet
  XuiShowWindow(page, 1, 0);
  EXPECT_EQ(pixel(sim::screen::frame(), 5, 45), 0xFF00FF00u);
  XuiShowWindow(page, 0, 0);
  EXPECT_EQ(pixel(sim::screen::frame(), 5, 45), 0xFFFF0000u);
  XuiDestroyWindow(page);
  EXPECT_EQ(XuiShowWindow(page, 1, 0), OS_ERR_PARAM);
}

TEST_F(Xui, RotationAndNoStatusBar) {
  char rotate[] = "ROTATE=90", bar[] = "STATUSBAR=0";
  char* opts[] = {rotate, bar};
  ASSERT_EQ(XuiOpen(2, opts), 0);
  EXPECT_EQ(XuiStatusbarCanvas(), nullptr);
  EXPECT_EQ(XuiRootCanvas()->width, 240);
  EXPECT_EQ(XuiRootCanvas()->height, 320);
  auto f = sim::screen::frame();
  EXPECT_EQ(f.width, 240);
  EXPECT_EQ(f.height, 320);
  XuiClose();
  EXPECT_EQ(XuiRootCanvas(), nullptr);
  EXPECT_EQ(XuiGetKey(), OS_ERR_NOT_OPEN);
}

TEST_F(Xui, TouchedButtonPostsItsKey) {
  XuiWindow* root = XuiRootCanvas();
  XuiWindow* up = XuiCreateButton(root, 5, 140, 50, 60);
  ASSERT_NE(up, nullptr);
  ASSERT_EQ(XuiButtonSetKey(up, 103), 0);
  XuiButtonStat look{};
  look.bg = 0xFF123456;
  ASSERT_EQ(XuiButtonSetStat(up, 0, &look), 0);
  ASSERT_EQ(XuiButtonSetStat(up, 1, &look), 0);
  EXPECT_FALSE(sim::screen::touch(10, 190));  // hidden buttons take no touch
  XuiShowWindow(up, 1, 0);
  EXPECT_EQ(pixel(sim::screen::frame(), 10, 190), 0xFF123456u);
  EXPECT_TRUE(sim::screen::touch(10, 190));  // screen y = 40 + 140 + 10
  EXPECT_FALSE(sim::screen::touch(100, 190));
  EXPECT_EQ(XuiHasKey(), 1);
  EXPECT_EQ(XuiGetKey(), 103);
  EXPECT_EQ(XuiHasKey(), 0);
  EXPECT_EQ(XuiButtonSetStat(root, 0, &look), OS_ERR_PARAM);
}

TEST_F(Xui, KeyQueueKeepsOrderAndClears) {
  sim::keys::post(2);
  sim::keys::post(28);
  EXPECT_EQ(XuiGetKey(), 2);
  XuiClearKey();
  EXPECT_EQ(XuiHasKey(), 0);
  sim::keys::post(223);
  EXPECT_EQ(XuiGetKey(), 223);
  // A wait for a key ends when another thread posts one, or closes the GUI.
  std::thread poster([] { sim::keys::post(108); });
  EXPECT_EQ(XuiGetKey(), 108);
  poster.join();
  std::thread closer([] { XuiClose(); });
  EXPECT_EQ(XuiGetKey() < 0 || !XuiIsOpen(), true);
  closer.join();
}

TEST_F(Xui, PicturesLoadFromPngAndBmp) {
  const uint32_t px[] = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  ASSERT_TRUE(sim::png::write_argb(root_ + "/res/a.png", 3, 2, px));
  XuiImg* img = XuiImgLoadFromFile("/res/a.png");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(std::vector<uint32_t>(img->pixels, img->pixels + 6), std::vector<uint32_t>(px, px + 6));

  // 2x2 bottom-up 24-bit BMP: rows are padded to 4 bytes.
  unsigned char bmp[54 + 16] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; ++i) bmp[at + i] = (v >> (8 * i)) & 0xFF; };
  put32(2, sizeof bmp);
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 24;
  const unsigned char rows[16] = {0, 0, 255, 0, 255, 0, 0, 0,     // bottom row: red, green
                                  255, 0, 0, 255, 255, 255, 0, 0};  // top row: blue, white
  std::memcpy(bmp + 54, rows, 16);
  std::ofstream(root_ + "/res/b.bmp", std::ios::binary).write(reinterpret_cast<char*>(bmp), sizeof bmp);
  XuiImg* b = XuiImgLoadFromFile("/res/b.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(b->pixels, b->pixels + 4),
            (std::vector<uint32_t>{0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00}));

  XuiWindow* root = XuiRootCanvas();
  ASSERT_EQ(XuiCanvasDrawImg(root, 0, 0, 4, 4, 0, b), 0);  // scaled up twice
  auto f = sim::screen::frame();
  EXPECT_EQ(pixel(f, 1, 41), 0xFF0000FFu);
  EXPECT_EQ(pixel(f, 3, 43), 0xFF00FF00u);

  std::ofstream(root_ + "/res/c.png") << "not a picture";
  EXPECT_EQ(XuiImgLoadFromFile("/res/c.png"), nullptr);
  EXPECT_EQ(XuiImgLoadFromFile("/res/missing.png"), nullptr);
  XuiImgFree(img);
  XuiImgFree(b);
}

// A picture button as the customer menu makes one: 95x127, a 54-pixel
// picture centred, its title at 85. The picture stands above the title, and
// a frame drawn on the canvas beneath shows around the two.
TEST_F(Xui, PictureButtonStandsItsPictureOnItsTitle) {
  XuiWindow* root = XuiRootCanvas();
  XuiFont* font = XuiCreateFont("./res/BYekan.ttf", 0, 0);
  ASSERT_NE(font, nullptr);
  std::vector<uint32_t> pink(54 * 54, 0xFFFF00FFu);  // not ink: its blue is high
  XuiImg img{54, 54, pink.data()};
  XuiWindow* button = XuiCreateButton(root, 30, 0, 95, 127);
  ASSERT_NE(button, nullptr);
  XuiButtonStat look{};
  look.img = &img;
  look.img_style = 2;
  look.bg = 0xFFFFFFFFu;
  look.font = font;
  look.text = "Buy";
  look.text_x = 30;
  look.text_y = 85;
  look.text_size = 20;
  ASSERT_EQ(XuiButtonSetStat(button, 0, &look), 0);
  XuiCanvasDrawRect(root, 25, 12, 95, 5, 0xFF0000FFu, 0, 1);  // a frame's top bar
  XuiShowWindow(button, 1, 0);
  auto f = sim::screen::frame();
  int top = -1, bottom = -1;
  for (int y = 0; y < f.height; ++y)
    if (pixel(f, 30 + 47, y) == 0xFFFF00FFu) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_EQ(bottom - top + 1, 54);
  EXPECT_LT(bottom, 40 + 85);               // above the title
  EXPECT_EQ(ink(f, 30, 40, 125, 40 + 85), 0);  // no title ink beside or under the picture
  EXPECT_GT(ink(f, 30, 40 + 85, 125, 40 + 105), 0);
  EXPECT_EQ(pixel(f, 60, 40 + 14), 0xFF0000FFu);  // the frame shows through
  EXPECT_EQ(pixel(f, 35, 40 + 110), 0xFFFFFFFFu);  // the page's own background, not the button's

  // Without a title the picture is centred.
  look.font = nullptr;
  ASSERT_EQ(XuiButtonSetStat(button, 0, &look), 0);
  f = sim::screen::frame();
  EXPECT_NE(pixel(f, 30 + 47, 40 + 35), 0xFFFF00FFu);
  EXPECT_EQ(pixel(f, 30 + 47, 40 + 36), 0xFFFF00FFu);  // (127 - 54) / 2
  EXPECT_EQ(pixel(f, 30 + 47, 40 + 89), 0xFFFF00FFu);
  EXPECT_NE(pixel(f, 30 + 47, 40 + 90), 0xFFFF00FFu);
  XuiDestroyFont(font);
}

// A viewer asks the change count before it asks for the frame.
TEST_F(Xui, ChangeCountMovesWithDrawingOnly) {
  const uint64_t before = sim::screen::changes();
  sim::screen::frame();
  sim::screen::text();
  EXPECT_EQ(sim::screen::changes(), before);
  XuiCanvasDrawRect(XuiRootCanvas(), 0, 0, 4, 4, 0xFF00FF00, 0, 1);
  EXPECT_GT(sim::screen::changes(), before);
}

TEST_F(Xui, DrawingCallsHonourFaultInjection) {
  sim::fault::set("XuiCanvasDrawText", -7, 1);
  EXPECT_EQ(XuiCanvasDrawText(XuiRootCanvas(), 0, 0, 20, nullptr, 0, 0, "x"), -7);
  sim::fault::set("XuiCreateFont", -1, 1);
  EXPECT_EQ(XuiCreateFont("./res/BYekan.ttf", 0, 0), nullptr);
  sim::fault::set("XuiOpen", -1006, 1);
  EXPECT_EQ(XuiOpen(0, nullptr), -1006);
}

// The background is kept blended between clears: a new picture, the same
// picture with other pixels, or a new colour under a see-through picture
// shows at the next clear; the same background set again keeps it.
TEST_F(Xui, ClearingShowsTheBackgroundSetLast) {
  XuiWindow* root = XuiRootCanvas();
  std::vector<uint32_t> px(4 * 4, 0xFF0000FFu);  // opaque blue
  XuiImg img{4, 4, px.data()};
  const int sx = 1, sy = 40 + 1;  // the root canvas's pixel (1,1) on the screen
  struct Step {
    uint32_t picture;  // every pixel of the 4x4 picture
    uint32_t color;
    uint32_t shown;
  };
  const Step steps[] = {
      {0xFF0000FFu, 0xFFFFFFFFu, 0xFF0000FFu},  // the picture
      {0xFF0000FFu, 0xFFFFFFFFu, 0xFF0000FFu},  // set again, same
      {0xFF00FF00u, 0xFFFFFFFFu, 0xFF00FF00u},  // same size, other pixels
      {0x00000000u, 0xFFFF0000u, 0xFFFF0000u},  // see-through: the colour
      {0x00000000u, 0xFF00FF00u, 0xFF00FF00u},  // another colour under it
  };
  for (const Step& s : steps) {
    std::fill(px.begin(), px.end(), s.picture);
    ASSERT_EQ(XuiCanvasSetBackground(root, 0, &img, s.color), 0);
    ASSERT_EQ(XuiClearArea(root, 0, 0, root->width, root->height), 0);
    const auto f = sim::screen::frame();
    EXPECT_EQ(pixel(f, sx, sy), s.shown) << std::hex << s.picture << " over " << s.color;
    EXPECT_EQ(pixel(f, 100, 100), s.color) << "outside the picture";
  }
  // Without a picture only the colour is left.
  ASSERT_EQ(XuiCanvasSetBackground(root, 0, nullptr, 0xFF123456u), 0);
  ASSERT_EQ(XuiClearArea(root, 0, 0, 10, 10), 0);
  EXPECT_EQ(pixel(sim::screen::frame(), sx, sy), 0xFF123456u);
  EXPECT_EQ(pixel(sim::screen::frame(), 100, 100), 0xFF00FF00u) << "outside the cleared area";
}

// Glyphs are kept per size: measuring and drawing sizes in turn gives each
// size's own widths and ink every time.
TEST_F(Xui, TextSizesDoNotMixWhenDrawnInAnyOrder) {
  XuiWindow* root = XuiRootCanvas();
  XuiFont* font = XuiCreateFont("/opt/fonts/BYekan.ttf", 0, 0);
  ASSERT_NE(font, nullptr);
  const char* text = "Terminal 123";
  const int small = XuiTextWidth(font, 16, text), large = XuiTextWidth(font, 32, text);
  EXPECT_GT(large, small + small / 2);
  auto inkOf = [&](int size) {
    XuiClearArea(root, 0, 0, root->width, root->height);
    XuiCanvasDrawText(root, 0, 0, size, font, 0, 0xFF000000, text);
    return ink(sim::screen::frame(), 0, 40, 320, 280);
  };
  const int inkSmall = inkOf(16), inkLarge = inkOf(32);
  EXPECT_GT(inkLarge, 2 * inkSmall);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(XuiTextWidth(font, 32, text), large);
    EXPECT_EQ(inkOf(16), inkSmall);
    EXPECT_EQ(XuiTextWidth(font, 16, text), small);
    EXPECT_EQ(inkOf(32), inkLarge);
  }
  XuiDestroyFont(font);
}
