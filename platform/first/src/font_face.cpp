// TrueType rendering shared by the screen and the printer text.
#include "font_face.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "sim/sim.h"

namespace first {
namespace {
// The terminal's screen and printer font; when it is not installed, one of
// these system fonts stands in for it under its name.
constexpr std::string_view kTerminalFontName = "BYekan.ttf";
constexpr std::array<const char*, 4> kStandIns{{
    "/usr/share/fonts/truetype/farsiweb/nazli.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
    "/usr/share/fonts/truetype/farsiweb/homa.ttf",
}};
// Searched for characters the font lacks (Latin beside Persian).
constexpr std::array<const char*, 2> kFallbacks{{
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
}};

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// FreeType's library and faces are not thread-safe: one lock for all.
std::mutex g_ft_mutex;
FT_Library g_ft = nullptr;

FT_Library library() {
  if (!g_ft && FT_Init_FreeType(&g_ft) != 0) g_ft = nullptr;
  return g_ft;
}

bool invisible(char32_t c) {
  return c < 0x20 || c == 0x7F || c == 0xFEFF || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
}  // namespace

std::string font_host_path(const char* platform_path) {
  if (!platform_path || !*platform_path) return {};
  std::string host = sim::resolve(platform_path);
  if (is_file(host)) return host;
  std::string_view p(platform_path);
  // The simulated platforms may name a font the host system installed.
  if (p.rfind("/usr/share/fonts/", 0) == 0 && p.find("..") == std::string_view::npos && is_file(std::string(p)))
    return std::string(p);
  size_t slash = p.rfind('/');
  std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (base != kTerminalFontName) return {};
  for (const char* s : kStandIns)
    if (is_file(s)) return s;
  return {};
}

struct Font::Impl {
  std::vector<FT_Face> faces;  // the font first, then fallbacks
  ~Impl() {
    for (FT_Face f : faces) FT_Done_Face(f);
  }
  // Face and glyph index for a character; the font's own .notdef if none has it.
  std::pair<FT_Face, FT_UInt> glyph(char32_t c) {
    for (FT_Face f : faces) {
      FT_UInt g = FT_Get_Char_Index(f, c);
      if (g) return {f, g};
    }
    return {faces.front(), 0};
  }
  void set_size(int size) {
    for (FT_Face f : faces) FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size));
  }
  // Baseline below the top: the font's ascent share of `size`.
  int ascent(int size) {
    FT_Face f = faces.front();
    double asc = f->ascender, desc = -f->descender;
    if (asc + desc <= 0) return size * 4 / 5;
    return static_cast<int>(std::lround(size * asc / (asc + desc)));
  }
};

Font::Font(std::unique_ptr<Impl> impl, std::string path) : impl_(std::move(impl)), path_(std::move(path)) {}

Font::~Font() {
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  impl_.reset();
}

std::unique_ptr<Font> Font::open(const char* platform_path, int face_index) {
  std::string host = font_host_path(platform_path);
  if (host.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  FT_Library lib = library();
  if (!lib) return nullptr;
  auto impl = std::make_unique<Impl>();
  FT_Face face = nullptr;
  if (FT_New_Face(lib, host.c_str(), face_index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  impl->faces.push_back(face);
  for (const char* fb : kFallbacks) {
    if (host == fb || !is_file(fb)) continue;
    FT_Face extra = nullptr;
    if (FT_New_Face(lib, fb, 0, &extra) == 0) impl->faces.push_back(extra);
  }
  return std::unique_ptr<Font>(new Font(std::move(impl), host));
}

int Font::width(int size, std::string_view utf8) {
  if (size <= 0) return 0;
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  impl_->set_size(size);
  FT_Pos total = 0;
  for (char32_t c : utf8_decode(utf8)) {
    if (invisible(c)) continue;
    auto [face, g] = impl_->glyph(c);
    if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) == 0) total += face->glyph->advance.x;
  }
  return static_cast<int>((total + 32) >> 6);
}

int Font::height(int size, std::string_view utf8) {
  if (size <= 0) return 0;
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  impl_->set_size(size);
  int base = impl_->ascent(size);
  int top = 0, bottom = size;
  for (char32_t c : utf8_decode(utf8)) {
    if (invisible(c)) continue;
    auto [face, g] = impl_->glyph(c);
    if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) != 0) continue;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    int gtop = base - static_cast<int>((m.horiBearingY + 63) >> 6);
    int gbottom = gtop + static_cast<int>((m.height + 63) >> 6);
    top = std::min(top, gtop);
    bottom = std::max(bottom, gbottom);
  }
  return bottom - top;
}

void Font::draw(int size, std::string_view utf8, int x, int top, bool bold, const Plot& plot) {
  if (size <= 0) return;
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  impl_->set_size(size);
  int baseline = top + impl_->ascent(size);
  FT_Pos pen = static_cast<FT_Pos>(x) * 64;  // x may be negative (text wider than the canvas)
  for (char32_t c : utf8_decode(utf8)) {
    if (invisible(c)) continue;
    auto [face, g] = impl_->glyph(c);
    if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, size * 2);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bm = slot->bitmap;
    int gx = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
    int gy = baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        uint8_t a = bm.buffer[static_cast<int>(row) * bm.pitch + static_cast<int>(col)];
        if (a) plot(gx + static_cast<int>(col), gy + static_cast<int>(row), a);
      }
    pen += slot->advance.x;
  }
}

std::vector<char32_t> utf8_decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= text.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<size_t>(len);
  }
  return out;
}

}  // namespace first
