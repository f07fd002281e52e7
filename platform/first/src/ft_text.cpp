// Printer text: composing lines of TrueType text into the 384-dot page.
#include "ft.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "font_face.h"
#include "osal.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "sim/sim.h"

namespace {
// Page width in dots (384 for this printer); every line raster is this wide, and segments are
// wrapped and clipped to it.
constexpr int kWidth = sim::printer::kDotsPerLine;
constexpr int kLineGap = 4;  // dots between lines

// Attributes are copied into each segment when it is added, so a later FtFont* call changes only
// text added after it.
struct Attr {
  int size = 24;
  bool bold = false;
  int align = FT_ALIGN_LEFT;
  bool reverse = false;
  bool wide = false, tall = false;
};

// A run of text with one set of attributes; its width and height are measured once when it is
// added, already doubled for wide or tall.
struct Segment {
  std::string text;
  Attr attr;
  int width = 0;
  int height = 0;
};

// All printer-text state, shared by every Ft* call and guarded by mutex; lines gathers composed
// text until FtPrn renders and clears it.
struct Ft {
  std::mutex mutex;
  std::unique_ptr<first::Font> font;
  Attr attr;
  std::vector<std::vector<Segment>> lines;  // composed, the last one open
  // True while the last line can still take segments; false after a newline, so the next text
  // starts a new line.
  bool line_open = false;
};
Ft& ft() {
  static Ft s;
  return s;
}

// Example: text 100 dots wide at this size, with wide set, takes 200 dots.
int seg_width(first::Font& font, const Attr& a, const std::string& text) {
  return font.width(a.size, text) * (a.wide ? 2 : 1);
}
// Never less than the point size, so a line of short glyphs keeps its full height: size 24 text
// measuring 22 gives 24, or 48 when tall.
int seg_height(first::Font& font, const Attr& a, const std::string& text) {
  return std::max(font.height(a.size, text), a.size) * (a.tall ? 2 : 1);
}

int line_width(const std::vector<Segment>& line) {
  int w = 0;
  for (const auto& s : line) w += s.width;
  return w;
}

// Empty text closes the open line, or adds an empty line when none is open. A segment that would
// push the open line past the page width starts a new line; one wider than the page still goes
// alone on its own line and is clipped when rendered.
void add_segment(Ft& s, std::string text) {
  if (text.empty()) {
    if (!s.line_open) s.lines.emplace_back();  // an empty line feeds paper
    s.line_open = false;
    return;
  }
  Segment seg{text, s.attr, seg_width(*s.font, s.attr, text), seg_height(*s.font, s.attr, text)};
  if (!s.line_open || line_width(s.lines.back()) + seg.width > kWidth) {
    s.lines.emplace_back();
    s.line_open = true;
  }
  s.lines.back().push_back(std::move(seg));
}

// Renders one line into rows of ink and its transcript text.
void render_line(Ft& s, const std::vector<Segment>& line, std::vector<uint8_t>* ink, int* height, std::string* words) {
  // Line height is the tallest segment plus the gap; an empty line takes the current size, so a
  // blank line still feeds paper. Segments 24 and 48 high give 52 rows.
  int h = 0;
  for (const auto& seg : line) h = std::max(h, seg.height);
  if (h == 0) h = s.attr.size;
  h += kLineGap;
  ink->assign(static_cast<size_t>(kWidth) * h, 0);
  *height = h;

  // Left segments fill rightward from 0 and right segments fill leftward from the page edge, so
  // the first right segment ends up rightmost. All centre segments are centred together as one
  // block: centre segments of 100 and 84 dots start at (384-184)/2 = 100.
  int left_x = 0, right_x = kWidth, centre_total = 0;
  for (const auto& seg : line)
    if (seg.attr.align == FT_ALIGN_CENTER) centre_total += seg.width;
  int centre_x = (kWidth - centre_total) / 2;
  for (const auto& seg : line) {
    int x;
    switch (seg.attr.align) {
      case FT_ALIGN_RIGHT: x = right_x -= seg.width; break;
      case FT_ALIGN_CENTER: x = centre_x; centre_x += seg.width; break;
      default: x = left_x; left_x += seg.width;
    }
    // With 52 rows, a 24-high segment gets top 24 and ends just above the 4-row gap, level with a
    // 48-high one.
    int top = h - kLineGap - seg.height;  // texts stand on the line's bottom
    int sx = seg.attr.wide ? 2 : 1, sy = seg.attr.tall ? 2 : 1;
    std::vector<uint8_t> glyphs(static_cast<size_t>(seg.width) * seg.height, 0);
    int gw = seg.width, gh = seg.height;
    // Glyphs are drawn unscaled and each pixel is spread over sx by sy cells: pixel (3,5) drawn
    // wide lands at columns 6 and 7 of row 5. Cells outside the box are dropped, and overlapping
    // writes keep the largest coverage.
    s.font->draw(seg.attr.size, seg.text, 0, 0, seg.attr.bold, [&](int px, int py, uint8_t cov) {
      for (int dy = 0; dy < sy; ++dy)
        for (int dx = 0; dx < sx; ++dx) {
          int gx = px * sx + dx, gy = py * sy + dy;
          if (gx < 0 || gy < 0 || gx >= gw || gy >= gh) continue;
          uint8_t& d = glyphs[static_cast<size_t>(gy) * gw + gx];
          d = std::max(d, cov);
        }
    });
    for (int gy = 0; gy < gh; ++gy)
      for (int gx = 0; gx < gw; ++gx) {
        int dx = x + gx, dy = top + gy;
        // Drops whatever overflows the page, such as a negative centre x when centred text is
        // wider than the page.
        if (dx < 0 || dx >= kWidth || dy < 0 || dy >= h) continue;
        // Reverse inverts only inside the segment's box; the rest of the line stays blank.
        uint8_t v = glyphs[static_cast<size_t>(gy) * gw + gx];
        (*ink)[static_cast<size_t>(dy) * kWidth + dx] = seg.attr.reverse ? static_cast<uint8_t>(255 - v) : v;
      }
    // The transcript joins segments with two spaces and uses the raw text when logical_of yields
    // nothing; trailing spaces are removed at the end.
    std::string logical = sim::text::logical_of(seg.text);
    if (!words->empty()) *words += "  ";
    *words += logical.empty() ? seg.text : logical;
  }
  while (!words->empty() && words->back() == ' ') words->pop_back();
}
}  // namespace

// A font that fails to open leaves any loaded font in place.
extern "C" int FtFontLoad(const char* path) {
  SIM_FAULT_RETURN("FtFontLoad");
  auto font = first::Font::open(path, 0);
  if (!font) return OS_ERR_NOT_FOUND;
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.font = std::move(font);
  return 0;
}

// Also drops lines that were composed but not yet printed.
extern "C" int FtFontFree(void) {
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.font.reset();
  s.lines.clear();
  s.line_open = false;
  return 0;
}

extern "C" int FtFontSize(int size) {
  SIM_FAULT_RETURN("FtFontSize");
  if (size < 8 || size > 96) return OS_ERR_PARAM;
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.attr.size = size;
  return 0;
}

extern "C" int FtFontStyle(int bold, int italic) {
  SIM_FAULT_RETURN("FtFontStyle");
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.attr.bold = bold != 0;
  return 0;
}

extern "C" int FtFontAlign(int align) {
  SIM_FAULT_RETURN("FtFontAlign");
  if (align < 0 || align > 3) return OS_ERR_PARAM;
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.attr.align = align == FT_ALIGN_LEFT_ALT ? FT_ALIGN_LEFT : align;
  return 0;
}

extern "C" int FtFontReverse(int on) {
  SIM_FAULT_RETURN("FtFontReverse");
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.attr.reverse = on != 0;
  return 0;
}

extern "C" int FtFontDoubleSize(int wide, int tall) {
  SIM_FAULT_RETURN("FtFontDoubleSize");
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.attr.wide = wide != 0;
  s.attr.tall = tall != 0;
  return 0;
}

// Each newline ends a line. "a\n\nb" gives line "a", an empty paper-feed line, then "b". Text with
// no newline leaves its line open for the next call.
extern "C" int FtPrnStr(const char* text) {
  SIM_FAULT_RETURN("FtPrnStr");
  if (!text) return OS_ERR_PARAM;
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.font) return OS_ERR_NOT_OPEN;
  std::string_view rest(text);
  for (;;) {
    size_t nl = rest.find('\n');
    add_segment(s, std::string(rest.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    // add_segment leaves the line open after non-empty text, so it is closed here; for an empty
    // piece add_segment has already closed it.
    if (nl > 0) s.line_open = false;  // "text\n" ends the text's line
    rest.remove_prefix(nl + 1);
    // A trailing newline only closes the line and adds no empty line.
    if (rest.empty()) break;
  }
  return 0;
}

extern "C" int FtGetStrArea(const char* text, int* width, int* height) {
  SIM_FAULT_RETURN("FtGetStrArea");
  if (!text || !width || !height) return OS_ERR_PARAM;
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  *width = *height = 0;
  if (!s.font) return OS_ERR_NOT_OPEN;
  *width = seg_width(*s.font, s.attr, text);
  *height = s.font->height(s.attr.size, text) * (s.attr.tall ? 2 : 1);
  return 0;
}

extern "C" int FtPrn(void) {
  SIM_FAULT_RETURN("FtPrn");
  Ft& s = ft();
  std::lock_guard<std::mutex> lock(s.mutex);
  // With no font nothing can be measured or drawn, so pending lines are discarded.
  if (!s.font) {
    s.lines.clear();
    s.line_open = false;
    return OS_ERR_NOT_OPEN;
  }
  // Each line goes to the printer as a full-width raster of coverage bytes, followed by its
  // transcript.
  for (const auto& line : s.lines) {
    std::vector<uint8_t> ink;
    int h = 0;
    std::string words;
    render_line(s, line, &ink, &h, &words);
    sim::printer::add_raster(ink.data(), kWidth, h);
    sim::printer::add_text(words);
  }
  s.lines.clear();
  s.line_open = false;
  return 0;
}
