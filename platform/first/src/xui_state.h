// Inner state of the GUI stand-in, shared by its source files.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "font_face.h"
#include "xui.h"

struct XuiFont {
  std::unique_ptr<first::Font> font;
};

namespace first::xui {

enum class Kind { kRoot, kStatusbar, kCanvas, kButton };

// A text on a canvas, for the screen's text read-out.
struct TextItem {
  int x, y, w, h;
  std::string visual;
  std::string logical;
};

struct Look {
  XuiButtonStat stat{};
  std::string text;          // owned copy of stat.text
  std::vector<uint32_t> img; // owned copy of the picture
  int img_w = 0, img_h = 0;
  bool set = false;
};

struct Win {
  XuiWindow pub{};  // first: XuiWindow* and Win* convert
  Kind kind = Kind::kCanvas;
  Win* parent = nullptr;
  std::vector<Win*> children;
  bool visible = false;
  std::vector<uint32_t> px;
  uint32_t bg_color = 0xFF000000;
  std::vector<uint32_t> bg_img;
  int bg_w = 0, bg_h = 0, bg_mode = 0;
  std::vector<uint32_t> bg_px;  // the background already blended, made on first use
  uint32_t bg_px_color = 0;     // the colour bg_px was made with
  int key = -1;
  Look looks[2];
  int state = 0;
  std::vector<TextItem> texts;
};
static_assert(offsetof(Win, pub) == 0, "XuiWindow must begin the window record");

struct State {
  std::recursive_mutex mutex;
  bool open = false;
  bool suspended = false;
  int width = 320, height = 240, statusbar = 0, rotate = 0;
  std::vector<std::unique_ptr<Win>> windows;  // every window, root first
  Win* root = nullptr;
  Win* bar = nullptr;
  int next_id = 1;
};
State& state();

Win* win(XuiWindow* w);               // nullptr unless a live window
std::string name(const Win* w);       // "root", "canvas#3", ...
void screen_origin(const Win* w, int* x, int* y);
// Paints the background over a rectangle of the canvas (clipped).
void paint_background(Win* w, int x, int y, int width, int height);
// Forgets texts inside a rectangle that was painted over.
void drop_texts(Win* w, int x, int y, int width, int height, bool only_covered);
void render_button(Win* w);
// Source over destination with the source's alpha scaled by `coverage`.
// Inline: it runs once a pixel.
inline void blend(uint32_t* dst, uint32_t src, uint8_t coverage) {
  uint32_t a = ((src >> 24) * coverage + 127) / 255;
  if (a == 0) return;
  if (a == 255) {
    *dst = src | 0xFF000000u;
    return;
  }
  uint32_t d = *dst, out_a = a + (((d >> 24) * (255 - a) + 127) / 255);
  auto mix = [&](int shift) {
    uint32_t sc = (src >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    return ((sc * a + dc * (255 - a) + 127) / 255) << shift;
  };
  *dst = (out_a << 24) | mix(16) | mix(8) | mix(0);
}
std::string hex(uint32_t v);
void log(const std::string& entry);

}  // namespace first::xui
