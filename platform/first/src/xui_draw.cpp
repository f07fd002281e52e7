// GUI stand-in: drawing on canvases.
#include <algorithm>

#include "osal.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "xui_state.h"

namespace first::xui {
namespace {
// Formats a rectangle for the log, for example "10,20 30x40".
std::string at(int x, int y, int w, int h) {
  return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
}

// Clips the rectangle to the canvas, then blends at full opacity, so x -5 with width 10 fills
// columns 0 to 4.
void fill(Win* w, int x, int y, int width, int height, uint32_t color) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, w->pub.width), y1 = std::min(y + height, w->pub.height);
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) blend(&w->px[static_cast<size_t>(py) * w->pub.width + px], color, 255);
}

// Scaled picture (nearest pixel), blended over the canvas.
void put_image(Win* w, int x, int y, int width, int height, const uint32_t* img, int iw, int ih) {
  // An empty target or source size draws nothing, so the divisions below never divide by zero.
  if (width <= 0 || height <= 0 || iw <= 0 || ih <= 0) return;
  for (int py = 0; py < height; ++py) {
    int dy = y + py;
    if (dy < 0 || dy >= w->pub.height) continue;
    // The source row is picked by truncation: drawing 4 rows into 8 maps rows 0 and 1 to row 0,
    // rows 2 and 3 to row 1, and so on. The 64-bit products keep large sizes from overflowing.
    int sy = static_cast<int>(static_cast<int64_t>(py) * ih / height);
    for (int px = 0; px < width; ++px) {
      int dx = x + px;
      if (dx < 0 || dx >= w->pub.width) continue;
      int sx = static_cast<int>(static_cast<int64_t>(px) * iw / width);
      blend(&w->px[static_cast<size_t>(dy) * w->pub.width + dx], img[static_cast<size_t>(sy) * iw + sx], 255);
    }
  }
}

void put_text(Win* w, int x, int y, int size, first::Font* font, uint32_t color, const std::string& text) {
  // Each covered pixel is blended with its coverage as opacity, and pixels off the canvas are
  // dropped.
  font->draw(size, text, x, y, false, [&](int px, int py, uint8_t cov) {
    if (px < 0 || py < 0 || px >= w->pub.width || py >= w->pub.height) return;
    blend(&w->px[static_cast<size_t>(py) * w->pub.width + px], color, cov);
  });
}
}  // namespace

// Rows between a centred picture and the title it stands on.
constexpr int kPictureGap = 3;

// Rebuilds the button's pixels wholly from the look for its current state: cleared to 0, then
// background, picture and title in that order, so the title lies on top. A look that was never set
// leaves the button fully clear.
void render_button(Win* w) {
  const Look& look = w->looks[w->state];
  std::fill(w->px.begin(), w->px.end(), 0u);
  if (!look.set) return;
  const XuiButtonStat& st = look.stat;
  // A title is drawn only with a loaded font and non-empty text.
  const bool titled = st.font && st.font->font && !look.text.empty();
  // A picture button's face is its picture and title: the parent (and what
  // is drawn on it, such as a selection frame) shows around them.
  if (look.img.empty()) fill(w, 0, 0, w->pub.width, w->pub.height, st.bg);
  if (!look.img.empty()) {
    switch (st.img_style) {
      // Style 1 stretches the picture over the whole button, style 2 centres it at its own size,
      // and any other style places it at img_x, img_y at its own size.
      case 1: put_image(w, 0, 0, w->pub.width, w->pub.height, look.img.data(), look.img_w, look.img_h); break;
      case 2: {
        // Centred; a title in the lower half that the centred picture would
        // reach lifts the picture to stand on it.
        int y = (w->pub.height - look.img_h) / 2;
        // Example: in a button 100 high with a picture 40 high and a title at text_y 70, the
        // centred y is 30. The title is below 30 + 40 + 3 = 73, so y becomes 70 - 3 - 40 = 27.
        if (titled && st.text_y >= w->pub.height / 2 && st.text_y < y + look.img_h + kPictureGap)
          y = std::max(0, st.text_y - kPictureGap - look.img_h);
        put_image(w, (w->pub.width - look.img_w) / 2, y, look.img_w, look.img_h, look.img.data(), look.img_w,
                  look.img_h);
        break;
      }
      default: put_image(w, st.img_x, st.img_y, look.img_w, look.img_h, look.img.data(), look.img_w, look.img_h);
    }
  }
  if (titled)
    put_text(w, st.text_x, st.text_y, st.text_size, st.font->font.get(), st.fg ? st.fg : 0xFF000000u, look.text);
}

}  // namespace first::xui

using namespace first::xui;

extern "C" int XuiCanvasSetBackground(XuiWindow* canvas, int mode, const XuiImg* img, XuiColor color) {
  SIM_FAULT_RETURN("XuiCanvasSetBackground");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(canvas);
  if (!w) return OS_ERR_PARAM;
  // A picture counts only when it has pixels and a positive size; otherwise the background is
  // colour only.
  const bool has_img = img && img->pixels && img->width > 0 && img->height > 0;
  // Pages set the same background before every clear: the blended copy
  // stays while the picture and its mode do (a new colour remakes it).
  const bool same = mode == w->bg_mode &&
                    (has_img ? img->width == w->bg_w && img->height == w->bg_h &&
                                   std::equal(w->bg_img.begin(), w->bg_img.end(), img->pixels)
                             : w->bg_img.empty());
  // The colour is always stored, even when the picture and mode are kept.
  w->bg_color = color;
  // A changed mode or picture drops both the stored picture and bg_px, so nothing of the old
  // background remains.
  if (!same) {
    w->bg_mode = mode;
    w->bg_img.clear();
    w->bg_px.clear();
    w->bg_w = w->bg_h = 0;
    if (has_img) {
      // The pixels are copied, so the caller's picture is not referenced after the call.
      w->bg_img.assign(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
      w->bg_w = img->width;
      w->bg_h = img->height;
    }
  }
  log("background " + name(w) + " mode=" + std::to_string(mode) + " color=" + hex(color) + " img=" +
      std::to_string(w->bg_w) + "x" + std::to_string(w->bg_h));
  return 0;
}

extern "C" int XuiClearArea(XuiWindow* canvas, int x, int y, int width, int height) {
  SIM_FAULT_RETURN("XuiClearArea");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(canvas);
  if (!w) return OS_ERR_PARAM;
  // The area is repainted with the canvas's own background rather than with a fixed colour.
  paint_background(w, x, y, width, height);
  log("clear " + name(w) + " " + at(x, y, width, height));
  return 0;
}

extern "C" int XuiCanvasDrawRect(XuiWindow* canvas, int x, int y, int width, int height, XuiColor color, int round,
                                 int fill_it) {
  SIM_FAULT_RETURN("XuiCanvasDrawRect");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(canvas);
  if (!w) return OS_ERR_PARAM;
  // A zero or negative size draws nothing, but the call is still logged.
  if (width > 0 && height > 0) {
    if (fill_it) {
      fill(w, x, y, width, height, color);
      // A filled rectangle hides the texts under it, so they are dropped from the record. An
      // outline draws four one-pixel sides and leaves the texts in place.
      drop_texts(w, x, y, width, height, false);
    } else {
      fill(w, x, y, width, 1, color);
      fill(w, x, y + height - 1, width, 1, color);
      fill(w, x, y, 1, height, color);
      fill(w, x + width - 1, y, 1, height, color);
    }
  }
  log("rect " + name(w) + " " + at(x, y, width, height) + " color=" + hex(color) + " fill=" + std::to_string(fill_it));
  return 0;
}

extern "C" int XuiCanvasDrawText(XuiWindow* canvas, int x, int y, int size, XuiFont* font, int style, XuiColor color,
                                 const char* text) {
  SIM_FAULT_RETURN("XuiCanvasDrawText");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(canvas);
  if (!w || !text) return OS_ERR_PARAM;
  std::string visual(text);
  // The logical form is added to the log only when it is non-empty.
  std::string logical = sim::text::logical_of(visual);
  std::string entry = "text " + name(w) + " " + std::to_string(x) + "," + std::to_string(y) + " size=" +
                      std::to_string(size) + " color=" + hex(color) + " \"" + visual + "\"";
  if (!logical.empty()) entry += " logical=\"" + logical + "\"";
  // Without a usable font, or with a size of 0 or less, the call is logged with nofont and still
  // returns success.
  if (!font || !font->font || size <= 0) {
    log(entry + " nofont");
    return 0;  // nothing to draw with
  }
  int width = font->font->width(size, visual);
  // Texts already under the new text's box are dropped first. The new text is then recorded with
  // its measured width, and with its size as its height.
  drop_texts(w, x, y, width, size, false);
  put_text(w, x, y, size, font->font.get(), color, visual);
  w->texts.push_back(TextItem{x, y, width, size, visual, logical});
  log(entry);
  return 0;
}

extern "C" int XuiCanvasDrawImg(XuiWindow* canvas, int x, int y, int width, int height, int style, const XuiImg* img) {
  SIM_FAULT_RETURN("XuiCanvasDrawImg");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(canvas);
  if (!w || !img || !img->pixels || img->width <= 0 || img->height <= 0) return OS_ERR_PARAM;
  // A width or height of 0 or less draws the picture at its own size in that direction.
  if (width <= 0) width = img->width;
  if (height <= 0) height = img->height;
  put_image(w, x, y, width, height, img->pixels, img->width, img->height);
  drop_texts(w, x, y, width, height, true);
  log("img " + name(w) + " " + at(x, y, width, height));
  return 0;
}
