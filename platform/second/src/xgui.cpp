// GUI of the second platform: a 16-bit colour screen drawn into the
// simulator's frame, GBK text in a TrueType font that covers Chinese, a
// message queue fed by the simulated keypad and touch panel, menus and boxes.
#include "xgui.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "font_face.h"
#include "qd_driver.h"
#include "second_gui_state.h"
#include "second_paths.h"
#include "sim/bmp.h"
#include "sim/ctl.h"
#include "second_sim.h"
#include "sim/screen.h"
#include "sim/sim.h"

namespace second_gui {
namespace {

// The platform font stands in as this system font (it covers Chinese).
constexpr const char* kFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Box and UTF-8 text of one string drawn on the screen, so the text source can read the screen
// back as lines. Fills and later text that overlap the box drop it.
struct TextItem {
  int x, y, w, h;
  std::string utf8;
};

// All GUI state sits in this one object behind `mu`. `fb` holds `width*height` RGB565 pixels, row
// by row. Drawing always targets `fb`, `texts` and `title`, whichever display they belong to.
struct State {
  std::mutex mu;
  int width = 320, height = 240;
  std::vector<uint16_t> fb = std::vector<uint16_t>(320 * 240, XGUI_COLOR_WHITE);
  uint16_t fg = XGUI_COLOR_BLACK, bg = XGUI_COLOR_WHITE;
  std::vector<TextItem> texts;
  std::string title;
  std::deque<XguiMsg> queue;
  // `xgui_GetMessageWithTime` moves each entry whose time has come to the tail of `queue`.
  std::vector<std::pair<uint64_t, XguiMsg>> timed;  // messages that arrive later, by sim time
  std::unique_ptr<first::Font> font;
  // The font is opened at most once. If that open fails, `font` stays null and text falls back to
  // estimated widths with no glyphs drawn.
  bool font_tried = false;
  bool registered = false;
  // Device type 29's second display: what is not being drawn on waits here
  // (swapped with fb, texts and title when the other display is selected).
  int display = 1;
  std::vector<uint16_t> other_fb = std::vector<uint16_t>(320 * 240, XGUI_COLOR_WHITE);
  std::vector<TextItem> other_texts;
  std::string other_title;
};

// Device type, as reported by `qd_get_devtype`, that has a second display.
constexpr int kDualDisplayType = 29;
constexpr int kDisplayGap = 4;  // grey rows between the two displays in the frame

// Function-local static, built on first use.
State& st() {
  static State s;
  return s;
}

// Widens each 5/6/5 field to 8 bits with full alpha. For example, 0xF800 gives r=31→255, g=b=0, so
// 0xFFFF0000.
uint32_t argb_of(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return 0xFF000000u | ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
}

// Mixes each channel linearly by coverage 0..255: 0 keeps `bg` and 255 gives `fg`. For a red
// channel with bg 31, fg 0 and cov 128: (31*127)/255 = 15.
uint16_t blend(uint16_t bg, uint16_t fg, uint8_t cov) {
  auto mix = [cov](uint32_t a, uint32_t b) { return (a * (255u - cov) + b * cov) / 255u; };
  uint32_t r = mix((bg >> 11) & 31, (fg >> 11) & 31), g = mix((bg >> 5) & 63, (fg >> 5) & 63),
           b = mix(bg & 31, fg & 31);
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Callers hold the lock.
void put(State& s, int x, int y, uint16_t c) {
  // Pixels outside the screen are dropped silently.
  if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.fb[static_cast<size_t>(y * s.width + x)] = c;
}

// Overlap uses half-open ranges, so boxes that only touch are kept. A text at x=0, w=10 survives a
// rectangle starting at x=10.
void forget_texts_in(State& s, int x, int y, int w, int h) {
  s.texts.erase(std::remove_if(s.texts.begin(), s.texts.end(),
                               [&](const TextItem& t) {
                                 return t.x < x + w && x < t.x + t.w && t.y < y + h && y < t.y + t.h;
                               }),
                s.texts.end());
}

// Lazily opens `kFontPath` on first need; the caller holds the lock.
first::Font* font(State& s) {
  if (!s.font_tried) {
    s.font_tried = true;
    s.font = first::Font::open(kFontPath, 0);
  }
  return s.font.get();
}

// One tenth of the screen height, but never below 10: 240 gives 24, and 64 gives 10.
int font_px(const State& s) { return std::max(10, s.height / 10); }

void register_sources();

}  // namespace

// A null input gives an empty string. If no converter can be opened, the GBK bytes are returned
// unchanged.
std::string gbk_to_utf8(const char* gbk) {
  if (!gbk) return {};
  std::string in(gbk), out;
  // One converter for every text: opening one costs more than a page's
  // drawing.
  static std::mutex mu;
  // Opened once, on first call; the mutex below serialises its use.
  static iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::lock_guard<std::mutex> lock(mu);
  // Resets the shift state left by any earlier conversion that stopped part way.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Allows three output bytes per input byte plus slack. That covers GBK's two-byte characters,
  // which become at most three UTF-8 bytes, and the one-byte '?' per skipped byte.
  out.resize(in.size() * 3 + 4);
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  // Each failed `iconv` call skips exactly one input byte and resumes, so the loop ends once all
  // input is consumed or the output is full.
  while (il > 0) {
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      // An invalid byte is shown as '?' and skipped.
      if (ol == 0) break;
      *op++ = '?';
      ol--;
      ip++;
      il--;
    }
  }
  // Trims the unused tail of the output buffer.
  out.resize(out.size() - ol);
  return out;
}

// Small screens get 16-pixel lines; otherwise a line is a sixth of the height, so 240 gives 40.
int line_height_of(int height) { return height <= 64 ? 16 : height / 6; }

// Resizes both displays to white, selects display 1, and drops queued and timed messages. The font
// is kept.
void reset_gui(int width, int height) {
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  s.width = width;
  s.height = height;
  s.fb.assign(static_cast<size_t>(width * height), XGUI_COLOR_WHITE);
  s.fg = XGUI_COLOR_BLACK;
  s.bg = XGUI_COLOR_WHITE;
  s.texts.clear();
  s.title.clear();
  s.queue.clear();
  s.timed.clear();
  s.display = 1;
  s.other_fb.assign(static_cast<size_t>(width * height), XGUI_COLOR_WHITE);
  s.other_texts.clear();
  s.other_title.clear();
}

// `at_ms` is compared against `sim::clock::mono_ms()`.
void post_at(uint64_t at_ms, const XguiMsg& msg) {
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  s.timed.emplace_back(at_ms, msg);
}

// Key codes of the simulated keypad (Linux input codes) on this platform.
int platform_key(int linux_code) {
  struct Map {
    int linux_code, key;
  };
  static constexpr std::array<Map, 21> kMap{{
      {11, '0'}, {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'},
      {14, XGUI_KEY_BACKSPACE}, {28, XGUI_KEY_ENTER}, {223, XGUI_KEY_CANCEL}, {1, XGUI_KEY_CANCEL},
      {59, XGUI_KEY_F1}, {60, XGUI_KEY_F2}, {61, XGUI_KEY_F3}, {103, XGUI_KEY_UP}, {108, XGUI_KEY_DOWN},
      {105, XGUI_KEY_LEFT}, {106, XGUI_KEY_RIGHT},
  }};
  for (const auto& m : kMap)
    if (m.linux_code == linux_code) return m.key;
  return -1;
}

namespace {
// Installs the frame, text and touch callbacks of the simulated screen once, on the first GUI call
// that needs them.
void register_sources() {
  static std::once_flag once;
  std::call_once(once, [] {
    sim::screen::set_sources(
        [] {
          State& s = st();
          std::lock_guard<std::mutex> lock(s.mu);
          sim::screen::Frame f;
          f.width = s.width;
          f.height = s.height;
          // The device type is checked on every frame, not cached.
          const bool dual = qd_get_devtype() == kDualDisplayType;
          // Display 1 is always on top, whichever buffer currently holds it.
          const auto& main_fb = s.display == 1 ? s.fb : s.other_fb;
          f.argb.reserve(main_fb.size() * (dual ? 2 : 1));
          for (uint16_t c : main_fb) f.argb.push_back(argb_of(c));
          if (dual) {
            // The customer's display below the main one.
            const auto& cust_fb = s.display == 0 ? s.fb : s.other_fb;
            f.argb.insert(f.argb.end(), static_cast<size_t>(s.width * kDisplayGap), 0xFF808080u);
            for (uint16_t c : cust_fb) f.argb.push_back(argb_of(c));
            // Two displays plus the gap: 240 rows each give 484.
            f.height = s.height * 2 + kDisplayGap;
          }
          return f;
        },
        [] {
          State& s = st();
          std::lock_guard<std::mutex> lock(s.mu);
          // Copied, then sorted by y and then x so lines read top to bottom and left to right. The
          // stable sort keeps drawing order for equal positions.
          std::vector<TextItem> items = s.texts;
          std::stable_sort(items.begin(), items.end(),
                           [](const TextItem& a, const TextItem& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
          std::string out = s.title.empty() ? "" : "[" + s.title + "]\n";
          for (const auto& t : items) out += t.utf8 + "\n";
          if (qd_get_devtype() == kDualDisplayType) {
            // The display not selected now, after a marker line.
            std::vector<TextItem> other = s.other_texts;
            std::stable_sort(other.begin(), other.end(),
                             [](const TextItem& a, const TextItem& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
            // The marker names the display whose lines follow it.
            out += s.display == 1 ? "-- customer display --\n" : "-- main display --\n";
            if (!s.other_title.empty()) out += "[" + s.other_title + "]\n";
            for (const auto& t : other) out += t.utf8 + "\n";
          }
          return out;
        },
        [](int x, int y) {
          // A tap is handed on as a one-point stroke.
          second_sim::touch_stroke({{x, y}});
          return true;
        });
  });
}
}  // namespace
// A program of this platform on a PC, started with POSVANE_SIM_CTL=1, serves
// the simulator's control socket from its first page on, so that a person
// or a script can press the keys its pages wait for.
namespace {
// The environment variable is read only once. `start_background_if_enabled` is still called on
// every message wait.
void serve_control_socket_if_asked() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* asked = std::getenv("POSVANE_SIM_CTL");
    if (asked && std::strcmp(asked, "1") == 0) sim::ctl::enable_background();
  });
  sim::ctl::start_background_if_enabled();
}
}  // namespace

}  // namespace second_gui

using namespace second_gui;

extern "C" {

// At most 256 messages are kept; later posts are dropped without notice.
void xgui_PostMessage(int message, int wparam, int lparam) {
  register_sources();
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.queue.size() < 256) s.queue.push_back(XguiMsg{message, wparam, lparam});
}

// Returns 1 with `*msg` filled, or 0 on timeout or a null `msg`. Each pass checks due timed
// messages, then the queue, then one keypad key. Only after that does it wait, so a negative `ms`
// means a single poll.
int xgui_GetMessageWithTime(XguiMsg* msg, int ms) {
  register_sources();
  serve_control_socket_if_asked();
  if (!msg) return 0;
  State& s = st();
  const uint64_t deadline = sim::clock::mono_ms() + static_cast<uint64_t>(std::max(ms, 0));
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.mu);
      const uint64_t now = sim::clock::mono_ms();
      // Due messages go behind those already queued, keeping their posting order.
      for (auto it = s.timed.begin(); it != s.timed.end();) {
        if (it->first <= now) {
          s.queue.push_back(it->second);
          it = s.timed.erase(it);
        } else {
          ++it;
        }
      }
      if (!s.queue.empty()) {
        *msg = s.queue.front();
        s.queue.pop_front();
        return 1;
      }
    }
    int code = 0;
    if (sim::keys::take(&code)) {
      int key = platform_key(code);
      if (key >= 0) {
        *msg = XguiMsg{XGUI_MSG_KEY, key, 0};
        return 1;
      }
      // An unmapped key is thrown away and the loop retries at once, draining any backlog of keys
      // before waiting.
      continue;
    }
    uint64_t now = sim::clock::mono_ms();
    if (now >= deadline) return 0;
    // Waits are at most 10 ms, so posted and timed messages are noticed within one slice.
    uint64_t left = std::min<uint64_t>(deadline - now, 10);
    // With a virtual clock it only sleeps, and keys are picked up by `take` on the next pass. With
    // real time it blocks on the keypad instead.
    if (sim::clock::is_virtual()) {
      sim::clock::sleep_ms(left);
    } else if (sim::keys::wait(&code, left)) {
      int key = platform_key(code);
      if (key >= 0) {
        *msg = XguiMsg{XGUI_MSG_KEY, key, 0};
        return 1;
      }
    }
  }
}

// Only the queue is cleared; timed messages still arrive later.
void xgui_ClearMessages(void) {
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  s.queue.clear();
}

int xgui_ScreenWidth(void) {
  std::lock_guard<std::mutex> lock(st().mu);
  return st().width;
}

int xgui_ScreenHeight(void) {
  std::lock_guard<std::mutex> lock(st().mu);
  return st().height;
}

// For example, a 240-row screen gives 40.
int xgui_LineHeight(void) { return line_height_of(xgui_ScreenHeight()); }

int xgui_FontHeight(void) {
  std::lock_guard<std::mutex> lock(st().mu);
  return font_px(st());
}

void xgui_SetTextColor(uint16_t fg, uint16_t bg) {
  std::lock_guard<std::mutex> lock(st().mu);
  st().fg = fg;
  st().bg = bg;
}

// Resets the pixels and forgets every text, but keeps the title string.
void xgui_ClearScreen(void) {
  register_sources();
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  std::fill(s.fb.begin(), s.fb.end(), XGUI_COLOR_WHITE);
  s.texts.clear();
  sim::screen::log("clear");
}

// Paints the clipped rectangle, but forgets text overlapping the unclipped one. A zero or negative
// `w` or `h` paints nothing.
void xgui_FillRect(int x, int y, int w, int h, uint16_t color) {
  register_sources();
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  for (int yy = std::max(y, 0); yy < std::min(y + h, s.height); yy++)
    for (int xx = std::max(x, 0); xx < std::min(x + w, s.width); xx++) put(s, xx, yy, color);
  forget_texts_in(s, x, y, w, h);
  sim::screen::changed();
}

// Texts under the pixel are kept.
void xgui_PutPixel(int x, int y, uint16_t color) {
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  put(s, x, y, color);
  sim::screen::changed();
}

// Bresenham's line. Each point stamps a `width`×`width` square reaching right and down, and a
// width below 1 counts as 1. Tracing (0,0) to (3,1): dx=3, dy=-1 and err=2 give the points (0,0),
// (1,0), (2,1), (3,1).
void xgui_Line(int x0, int y0, int x1, int y1, int width, uint16_t color) {
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  sim::screen::changed();
  for (;;) {
    for (int i = 0; i < std::max(width, 1); i++)
      for (int j = 0; j < std::max(width, 1); j++) put(s, x0 + i, y0 + j, color);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Outline drawn on the inside edge of the `w`×`h` box; texts inside are kept.
void xgui_DrawRect(int x, int y, int w, int h, uint16_t color) {
  xgui_Line(x, y, x + w - 1, y, 1, color);
  xgui_Line(x, y + h - 1, x + w - 1, y + h - 1, 1, color);
  xgui_Line(x, y, x, y + h - 1, 1, color);
  xgui_Line(x + w - 1, y, x + w - 1, y + h - 1, 1, color);
}

// Without a font, a string is estimated at half the font size per UTF-8 byte. At 24 px, "ab" gives
// 24 and one Chinese character (3 bytes) gives 36.
int xgui_TextWidth(const char* gbk) {
  State& s = st();
  std::string utf8 = gbk_to_utf8(gbk);
  std::lock_guard<std::mutex> lock(s.mu);
  first::Font* f = s.fb.empty() ? nullptr : font(s);  // a screen of no pixels measures nothing
  if (!f) return static_cast<int>(utf8.size()) * font_px(s) / 2;
  return f->width(font_px(s), utf8);
}

// Only glyph coverage is blended in the foreground colour; `bg` is not painted behind the text.
// The string is always recorded, even when nothing is drawn.
void xgui_TextOut(int x, int y, const char* gbk) {
  register_sources();
  State& s = st();
  std::string utf8 = gbk_to_utf8(gbk);
  std::lock_guard<std::mutex> lock(s.mu);
  const int px = font_px(s);
  first::Font* f = s.fb.empty() ? nullptr : font(s);  // nothing to draw on: texts are only recorded
  int w = f ? f->width(px, utf8) : static_cast<int>(utf8.size()) * px / 2;
  if (f) {
    const uint16_t fg = s.fg;
    f->draw(px, utf8, x, y, false, [&](int xx, int yy, uint8_t cov) {
      if (xx >= 0 && yy >= 0 && xx < s.width && yy < s.height) {
        uint16_t& d = s.fb[static_cast<size_t>(yy * s.width + xx)];
        d = blend(d, fg, cov);
      }
    });
  }
  // Forgetting first means the new text replaces any older text in its box. Its height is one font
  // size and its width is at least 1.
  forget_texts_in(s, x, y, std::max(w, 1), px);
  s.texts.push_back(TextItem{x, y, std::max(w, 1), px, utf8});
  sim::screen::log("text " + std::to_string(x) + "," + std::to_string(y) + " " + utf8);
}

// Keeps the top 5/6/5 bits of each 0xAARRGGBB pixel and ignores alpha: 0xFFFF8000 gives r=31,
// g=32, b=0, so 0xFC00. Texts under the bitmap are kept.
void xgui_DrawBitmap(int x, int y, int w, int h, const uint32_t* rgb) {
  if (!rgb || w <= 0 || h <= 0) return;
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  for (int yy = 0; yy < h; yy++)
    for (int xx = 0; xx < w; xx++) {
      uint32_t c = rgb[yy * w + xx];
      uint16_t v = static_cast<uint16_t>((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31));
      put(s, x + xx, y + yy, v);
    }
  sim::screen::log("bitmap " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                   std::to_string(h));
}

// Each step takes the lock on its own, because the `xgui_` calls lock it themselves and
// `std::mutex` is not recursive. The caller's text colours are restored at the end.
void xgui_SetTitle(const char* gbk) {
  register_sources();
  std::string utf8 = gbk_to_utf8(gbk);
  {
    std::lock_guard<std::mutex> lock(st().mu);
    st().title = utf8;
  }
  sim::screen::log("title " + utf8);
  // The title bar is the first line band, white on blue.
  const int lh = xgui_LineHeight();
  xgui_FillRect(0, 0, xgui_ScreenWidth(), lh, XGUI_COLOR_BLUE);
  uint16_t fg, bg;
  {
    std::lock_guard<std::mutex> lock(st().mu);
    fg = st().fg;
    bg = st().bg;
  }
  xgui_SetTextColor(XGUI_COLOR_WHITE, XGUI_COLOR_BLUE);
  // Text wider than the screen starts at 0. Width 320 with text 100 wide gives 110.
  int x = (xgui_ScreenWidth() - xgui_TextWidth(gbk)) / 2;
  // Vertically centred in the band: line height 40 with font 24 gives y=8.
  xgui_TextOut(x > 0 ? x : 0, (lh - xgui_FontHeight()) / 2, gbk);
  {
    std::lock_guard<std::mutex> lock(st().mu);
    // `xgui_TextOut` always appends one item, so this removes exactly the title's line.
    st().texts.pop_back();  // the title is read back as the title, not a line
  }
  xgui_SetTextColor(fg, bg);
}

// Gives -1 unless the device has two displays and `index` is 0 or 1. Drawing always goes to `fb`,
// so switching swaps the displays' contents in and out. Selecting the current display only logs.
int xgui_SelectDisplay(int index) {
  if (qd_get_devtype() != kDualDisplayType || (index != 0 && index != 1)) return -1;
  State& s = st();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.display != index) {
    std::swap(s.fb, s.other_fb);
    std::swap(s.texts, s.other_texts);
    std::swap(s.title, s.other_title);
    s.display = index;
  }
  sim::screen::log("display " + std::to_string(index));
  return 0;
}

namespace {
// A null or empty path fails. Others are mapped to a host path first.
bool read_picture(const char* path, int* w, int* h, std::vector<uint32_t>* px) {
  if (!path || !*path) return false;
  return sim::bmp::read_argb(second::host_path(path), w, h, px);
}
}  // namespace

// Decodes the whole file just to learn its size. A null out pointer is skipped.
int xgui_PictureSize(const char* path, int* width, int* height) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!read_picture(path, &w, &h, &px)) return -1;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

// The picture is drawn at its own size, clipped to the screen; -1 if it cannot be read.
int xgui_ShowPicture(int x, int y, const char* path) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!read_picture(path, &w, &h, &px)) return -1;
  register_sources();
  xgui_DrawBitmap(x, y, w, h, px.data());
  sim::screen::log(std::string("picture ") + path);
  return 0;
}

// Drawing goes straight into the frame buffer, so there is nothing to begin or end.
void xgui_BeginPaint(void) {}
void xgui_EndPaint(void) {}

}  // extern "C"
