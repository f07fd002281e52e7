// GUI stand-in: opening, windows, buttons and composing the screen.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "osal.h"
#include "sim/screen.h"
#include "sim/ctl.h"
#include "sim/sim.h"
#include "xui_state.h"

namespace first::xui {
namespace {
// A missing or unreadable property, and any value that atoi turns into zero or less (for example
// "abc" gives 0), yields the fallback.
int property_int(const char* name, int fallback) {
  char value[OS_PROP_VALUE_MAX];
  if (OsRegGetValue(name, value) <= 0) return fallback;
  int v = std::atoi(value);
  return v > 0 ? v : fallback;
}

// The window is owned by the state's window list; callers keep only the raw pointer, which stays
// valid until destroy_tree or close_locked erases the record.
Win* add_window(Kind kind, Win* parent, int x, int y, int width, int height) {
  State& s = state();
  auto w = std::make_unique<Win>();
  w->kind = kind;
  w->parent = parent;
  w->pub.width = width;
  w->pub.height = height;
  w->pub.x = x;
  w->pub.y = y;
  w->pub.id = s.next_id++;
  // Buttons start fully transparent (0) so their parent shows through; other kinds start filled
  // with bg_color as it is before the parent's colour is copied.
  w->px.assign(static_cast<size_t>(width) * height, kind == Kind::kButton ? 0u : w->bg_color);
  if (parent) {
    // The child inherits the parent's background colour for later clearing of its canvas.
    w->bg_color = parent->bg_color;
    parent->children.push_back(w.get());
  }
  s.windows.push_back(std::move(w));
  return s.windows.back().get();
}

// Depth first, last child first: each recursive call unlinks the child from w->children, so the
// loop ends when all are gone. The final erase frees w itself, so w must not be used after this
// returns.
void destroy_tree(Win* w) {
  State& s = state();
  while (!w->children.empty()) destroy_tree(w->children.back());
  if (w->parent) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  }
  s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(), [&](const auto& p) { return p.get() == w; }),
                  s.windows.end());
}

// Visible windows from the bottom of the stack to the top.
void stack(Win* w, std::vector<Win*>* out) {
  // A hidden window hides its whole subtree; children follow their parent, so later children paint
  // over earlier ones and the parent.
  if (!w->visible) return;
  out->push_back(w);
  for (Win* c : w->children) stack(c, out);
}

// The status bar and root both have no parent and the root sits below the bar, so their order here
// only matters for sorting equal positions.
std::vector<Win*> visible_stack() {
  State& s = state();
  std::vector<Win*> out;
  if (s.bar) stack(s.bar, &out);
  if (s.root) stack(s.root, &out);
  return out;
}

// Callers hold the mutex. Clearing the list frees every window, so win() no longer recognises any
// handle given out before.
void close_locked() {
  State& s = state();
  s.windows.clear();
  s.root = s.bar = nullptr;
  s.open = false;
  s.suspended = false;
}

// The screen: the status bar with the page canvas below it.
int screen_height(const State& s) { return s.statusbar + s.height; }

// A closed library gives the default, empty frame; a suspended one gives a full frame of opaque
// black.
sim::screen::Frame compose() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  sim::screen::Frame f;
  if (!s.open) return f;
  f.width = s.width;
  f.height = screen_height(s);
  f.argb.assign(static_cast<size_t>(f.width) * f.height, 0xFF000000);
  if (s.suspended) return f;
  for (Win* w : visible_stack()) {
    int ox, oy;
    screen_origin(w, &ox, &oy);
    for (int y = 0; y < w->pub.height; ++y) {
      int sy = oy + y;
      if (sy < 0 || sy >= f.height) continue;
      for (int x = 0; x < w->pub.width; ++x) {
        int sx = ox + x;
        // Window pixels outside the screen are clipped one by one; y is checked against the full
        // height including the status bar.
        if (sx < 0 || sx >= s.width) continue;
        uint32_t p = w->px[static_cast<size_t>(y) * w->pub.width + x];
        // Each window's own pixel alpha decides how it covers what lies below; a transparent
        // button pixel (0) leaves the screen unchanged.
        blend(&f.argb[static_cast<size_t>(sy) * s.width + sx], p, 255);
      }
    }
  }
  return f;
}

// Returns one line per text, ordered top to bottom and then left to right; a closed or suspended
// screen has no text.
std::string screen_text() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.open || s.suspended) return {};
  struct Line {
    int y, x;
    std::string text;
  };
  std::vector<Line> lines;
  for (Win* w : visible_stack()) {
    int ox, oy;
    screen_origin(w, &ox, &oy);
    for (const auto& t : w->texts) {
      // Only the bottom edge is checked; texts further right than the screen, above it or left of
      // it are still listed.
      if (oy + t.y >= screen_height(s)) continue;  // below the screen's edge
      // The logical (reading) order is listed when it was recorded, otherwise the visual string.
      lines.push_back({oy + t.y, ox + t.x, t.logical.empty() ? t.visual : t.logical});
    }
    if (w->kind == Kind::kButton) {
      const Look& look = w->looks[w->state];
      if (look.set && !look.text.empty()) {
        // A button's text is turned into logical order here; an empty result falls back to the
        // stored text.
        std::string logical = sim::text::logical_of(look.text);
        lines.push_back({oy + look.stat.text_y, ox + look.stat.text_x, logical.empty() ? look.text : logical});
      }
    }
  }
  // stable_sort keeps stacking order among texts at exactly the same position.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::string out;
  for (const auto& l : lines) out += l.text + "\n";
  return out;
}

// Walks the stack from the top; canvases are skipped so they never block a button below them. The
// first button under the point takes the touch even when no key is set, so nothing below it is
// tried.
bool touch(int x, int y) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.open || s.suspended) return false;
  auto st = visible_stack();
  for (auto it = st.rbegin(); it != st.rend(); ++it) {
    Win* w = *it;
    if (w->kind != Kind::kButton) continue;
    int ox, oy;
    screen_origin(w, &ox, &oy);
    if (x < ox || y < oy || x >= ox + w->pub.width || y >= oy + w->pub.height) continue;
    log("touch " + std::to_string(x) + "," + std::to_string(y) + " " + name(w) + " key=" + std::to_string(w->key));
    // A button with the default key -1 is logged but posts nothing.
    if (w->key >= 0) sim::keys::post(w->key);
    return true;
  }
  return false;
}
}  // namespace

// One state for the process, built on first use.
State& state() {
  static State s;
  return s;
}

// Handles are checked by a linear search of live windows, so a destroyed or foreign pointer gives
// nullptr instead of a cast.
Win* win(XuiWindow* w) {
  if (!w) return nullptr;
  State& s = state();
  for (const auto& p : s.windows)
    if (&p->pub == w) return p.get();
  return nullptr;
}

std::string name(const Win* w) {
  switch (w->kind) {
    case Kind::kRoot: return "root";
    case Kind::kStatusbar: return "statusbar";
    case Kind::kCanvas: return "canvas#" + std::to_string(w->pub.id);
    case Kind::kButton: return "button#" + std::to_string(w->pub.id);
  }
  return "?";
}

// Adds the offsets up the parent chain; a canvas at 10,5 on the root below a 20-pixel status bar
// starts at 10,25 on the screen.
void screen_origin(const Win* w, int* x, int* y) {
  int ox = 0, oy = 0;
  for (; w; w = w->parent) {
    ox += w->pub.x;
    oy += w->pub.y;
  }
  *x = ox;
  *y = oy;
}

// Eight upper-case hex digits; 12 bytes hold them and the terminator.
std::string hex(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

void log(const std::string& entry) { sim::screen::log(entry); }

// With only_covered a text goes only when it lies wholly inside the rectangle; otherwise any
// overlap removes it. Edges that merely touch do not overlap: a rectangle at x=0 of width 10 keeps
// a text starting at x=10.
void drop_texts(Win* w, int x, int y, int width, int height, bool only_covered) {
  auto& t = w->texts;
  t.erase(std::remove_if(t.begin(), t.end(),
                         [&](const TextItem& i) {
                           if (only_covered) return i.x >= x && i.y >= y && i.x + i.w <= x + width && i.y + i.h <= y + height;
                           return i.x < x + width && x < i.x + i.w && i.y < y + height && y < i.y + i.h;
                         }),
          t.end());
}

// The background over the whole canvas, blended once: a page clears its
// canvas again and again, and blending the picture each time would cost
// more than the page's drawing.
const std::vector<uint32_t>& blended_background(Win* w) {
  // The cache is rebuilt only when empty or the colour has changed; a change of bg_img, bg_mode or
  // size is seen only once bg_px is cleared.
  if (!w->bg_px.empty() && w->bg_px_color == w->bg_color) return w->bg_px;
  w->bg_px.assign(static_cast<size_t>(w->pub.width) * w->pub.height, w->bg_color);
  w->bg_px_color = w->bg_color;
  if (w->bg_img.empty()) return w->bg_px;
  for (int py = 0; py < w->pub.height; ++py)
    for (int px = 0; px < w->pub.width; ++px) {
      int ix = px, iy = py;
      // Mode 1 stretches the picture over the canvas by nearest pixel: a 160-wide picture on a
      // 320-wide canvas maps px 319 to 319*160/320 = 159. Other modes place it at 1:1 from the
      // top-left, clipped below.
      if (w->bg_mode == 1) {
        ix = px * w->bg_w / std::max(w->pub.width, 1);
        iy = py * w->bg_h / std::max(w->pub.height, 1);
      }
      if (ix < w->bg_w && iy < w->bg_h)
        blend(&w->bg_px[static_cast<size_t>(py) * w->pub.width + px], w->bg_img[static_cast<size_t>(iy) * w->bg_w + ix],
              255);
    }
  return w->bg_px;
}

void paint_background(Win* w, int x, int y, int width, int height) {
  // The rectangle is clipped to the canvas; an empty result paints nothing and keeps the texts.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, w->pub.width), y1 = std::min(y + height, w->pub.height);
  if (x1 <= x0 || y1 <= y0) return;
  const std::vector<uint32_t>& bg = blended_background(w);
  for (int py = y0; py < y1; ++py) {
    const size_t row = static_cast<size_t>(py) * w->pub.width;
    // Each row is copied from the cached blend, so clearing costs one copy per pixel.
    std::copy(bg.begin() + static_cast<ptrdiff_t>(row + x0), bg.begin() + static_cast<ptrdiff_t>(row + x1),
              w->px.begin() + static_cast<ptrdiff_t>(row + x0));
  }
  // Texts are dropped against the unclipped rectangle, by any overlap.
  drop_texts(w, x, y, width, height, false);
}

}  // namespace first::xui

using namespace first::xui;

// Opening again first closes the open screen and frees all its windows. Later ROTATE= and
// STATUSBAR= arguments override earlier ones.
extern "C" int XuiOpen(int argc, char** argv) {
  SIM_FAULT_RETURN("XuiOpen");
  sim::ctl::start_background_if_enabled();
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (s.open) close_locked();
  int rotate = 0, bar = 0;
  for (int i = 0; argv && i < argc; ++i) {
    if (!argv[i]) continue;
    if (std::strncmp(argv[i], "ROTATE=", 7) == 0) rotate = std::atoi(argv[i] + 7);
    if (std::strncmp(argv[i], "STATUSBAR=", 10) == 0) bar = std::atoi(argv[i] + 10);
  }
  // Folds any angle into 0..359; -90 becomes ((-90 % 360) + 360) % 360 = 270.
  rotate = ((rotate % 360) + 360) % 360;
  if (rotate % 90 != 0) return OS_ERR_PARAM;
  int w = property_int("sim.lcd.width", 320), h = property_int("sim.lcd.height", 240);
  // The limit is checked before the swap, on the panel's own width and height.
  if (w > 2048 || h > 2048) return OS_ERR_PARAM;
  if (rotate == 90 || rotate == 270) std::swap(w, h);
  // The status bar may take at most the page height; the screen is the bar's height plus the
  // page's.
  bar = std::clamp(bar, 0, h);
  s.width = w;
  s.height = h;
  s.rotate = rotate;
  s.statusbar = bar;
  // The root lies under the status bar, at y equal to the bar's height.
  s.root = add_window(Kind::kRoot, nullptr, 0, bar, w, h);
  s.root->bg_color = 0xFFFFFFFF;
  // add_window filled the pixels with the default black, so they are filled again with the root's
  // white.
  std::fill(s.root->px.begin(), s.root->px.end(), s.root->bg_color);
  s.root->visible = true;
  if (bar > 0) {
    s.bar = add_window(Kind::kStatusbar, nullptr, 0, 0, w, bar);
    s.bar->visible = true;
  }
  s.open = true;
  // The screen hooks are set only after the state is complete, so they never see a half-built
  // screen.
  sim::screen::set_sources(compose, screen_text, touch);
  log("open " + std::to_string(w) + "x" + std::to_string(h) + " rotate=" + std::to_string(rotate) +
      " statusbar=" + std::to_string(bar));
  return 0;
}

extern "C" void XuiClose(void) {
  State& s = state();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.open) return;
    close_locked();
    log("close");
  }
  // Interrupted outside the lock so that a waiting key reader, which takes the lock to check
  // XuiIsOpen, can wake and see the close.
  sim::keys::interrupt();  // a key wait ends with the library
}

// Windows are kept; while suspended the screen shows black and gives no text and takes no touches.
extern "C" int XuiSuspend(void) {
  SIM_FAULT_RETURN("XuiSuspend");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.open) return OS_ERR_NOT_OPEN;
  s.suspended = true;
  log("suspend");
  return 0;
}

extern "C" int XuiResume(void) {
  SIM_FAULT_RETURN("XuiResume");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.open) return OS_ERR_NOT_OPEN;
  s.suspended = false;
  log("resume");
  return 0;
}

extern "C" int XuiIsOpen(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.open ? 1 : 0;
}

// The handle is the pub member of the window record, valid until the window is destroyed or the
// library closes.
extern "C" XuiWindow* XuiRootCanvas(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.root ? &s.root->pub : nullptr;
}

extern "C" XuiWindow* XuiStatusbarCanvas(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.bar ? &s.bar->pub : nullptr;
}

static XuiWindow* create_child(Kind kind, XuiWindow* parent, int x, int y, int width, int height) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* p = win(parent);
  // Sizes must be 1 to 4096; positions are not limited and may be negative, since compose clips.
  if (!p || width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
  Win* w = add_window(kind, p, x, y, width, height);
  log("create " + name(w) + " on " + name(p) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
      std::to_string(width) + "x" + std::to_string(height));
  return &w->pub;
}

extern "C" XuiWindow* XuiCreateCanvas(XuiWindow* parent, int x, int y, int width, int height) {
  return create_child(Kind::kCanvas, parent, x, y, width, height);
}

extern "C" XuiWindow* XuiCreateButton(XuiWindow* parent, int x, int y, int width, int height) {
  return create_child(Kind::kButton, parent, x, y, width, height);
}

extern "C" void XuiDestroyWindow(XuiWindow* window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(window);
  // The root and status bar are removed only by XuiClose.
  if (!w || w->kind == Kind::kRoot || w->kind == Kind::kStatusbar) return;
  log("destroy " + name(w));
  destroy_tree(w);
}

// Any window may be hidden, including the root, which hides everything on it; a button is redrawn
// on both show and hide.
extern "C" int XuiShowWindow(XuiWindow* window, int show, int flags) {
  SIM_FAULT_RETURN("XuiShowWindow");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(window);
  if (!w) return OS_ERR_PARAM;
  w->visible = show != 0;
  if (w->kind == Kind::kButton) render_button(w);
  log((show ? "show " : "hide ") + name(w));
  return 0;
}

extern "C" int XuiButtonSetKey(XuiWindow* button, int key) {
  SIM_FAULT_RETURN("XuiButtonSetKey");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(button);
  if (!w || w->kind != Kind::kButton) return OS_ERR_PARAM;
  w->key = key;
  log("key " + name(w) + " " + std::to_string(key));
  return 0;
}

extern "C" int XuiButtonSetStat(XuiWindow* button, int st, const XuiButtonStat* stat) {
  SIM_FAULT_RETURN("XuiButtonSetStat");
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Win* w = win(button);
  // Only looks 0 and 1 exist.
  if (!w || w->kind != Kind::kButton || !stat || st < 0 || st > 1) return OS_ERR_PARAM;
  Look& look = w->looks[st];
  look.stat = *stat;
  // Text and picture are copied and the stored pointers cleared, so the caller may free its
  // buffers after the call.
  look.text = stat->text ? stat->text : "";
  look.stat.text = nullptr;
  look.img.clear();
  look.img_w = look.img_h = 0;
  if (stat->img && stat->img->pixels && stat->img->width > 0 && stat->img->height > 0) {
    // The picture's pixels are width times height words from the caller's XuiImg.
    look.img.assign(stat->img->pixels, stat->img->pixels + static_cast<size_t>(stat->img->width) * stat->img->height);
    look.img_w = stat->img->width;
    look.img_h = stat->img->height;
  }
  look.stat.img = nullptr;
  look.set = true;
  // Changing the look of the state not shown does not redraw the button.
  if (st == w->state) render_button(w);
  log("look " + name(w) + " state=" + std::to_string(st) + " \"" + look.text + "\"");
  return 0;
}
