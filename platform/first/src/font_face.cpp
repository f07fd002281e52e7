// TrueType rendering shared by the screen and the printer text.
#include "font_face.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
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

namespace {
// What a glyph's loading and rendering gave, kept per font, size and
// character: the same texts are measured and drawn on every page, and
// FreeType would load and render each glyph again every time.
struct GlyphMetrics {
  bool ok = false;  // FT_Load_Glyph succeeded
  FT_Pos advance = 0, bearing_y = 0, height = 0;
};
struct GlyphBitmap {
  bool ok = false;  // loaded and rendered
  FT_Pos advance = 0;
  int left = 0, top = 0;
  unsigned rows = 0, width = 0;
  std::vector<uint8_t> coverage;  // rows x width
};
struct GlyphCache {
  std::unordered_map<uint64_t, GlyphMetrics> metrics;
  std::unordered_map<uint64_t, GlyphBitmap> bitmaps;
};
// A size and a character (21 bits) in one key; bit 63 marks emboldening.
uint64_t glyph_key(int size, char32_t c, bool bold) {
  return (uint64_t{bold} << 63) | (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 21) | (c & 0x1FFFFF);
}
// A bound on each table: a program that draws every size of every
// character does not grow without end.
constexpr size_t kCacheMax = 4096;
// Caches by font file and face, shared by every Font opened on it: fonts
// are opened again for each printout.
std::map<std::pair<std::string, int>, std::shared_ptr<GlyphCache>>& caches() {
  static std::map<std::pair<std::string, int>, std::shared_ptr<GlyphCache>> m;
  return m;
}
}  // namespace

struct Font::Impl {
  std::vector<FT_Face> faces;  // the font first, then fallbacks
  std::shared_ptr<GlyphCache> cache;
  int sized = 0;  // the pixel size the faces are set to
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
    if (size == sized) return;
    for (FT_Face f : faces) FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size));
    sized = size;
  }
  // The cached entry of `key` in `table`, made by `make` when missing.
  template <typename T, typename Make>
  static const T& cached(std::unordered_map<uint64_t, T>& table, uint64_t key, Make make) {
    if (auto it = table.find(key); it != table.end()) return it->second;
    if (table.size() >= kCacheMax) table.clear();
    return table.emplace(key, make()).first->second;
  }
  const GlyphMetrics& metrics(int size, char32_t c) {
    return cached(cache->metrics, glyph_key(size, c, false), [&] {
      set_size(size);
      GlyphMetrics m;
      auto [face, g] = glyph(c);
      if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) == 0) {
        m.ok = true;
        m.advance = face->glyph->advance.x;
        m.bearing_y = face->glyph->metrics.horiBearingY;
        m.height = face->glyph->metrics.height;
      }
      return m;
    });
  }
  const GlyphBitmap& bitmap(int size, char32_t c, bool bold) {
    return cached(cache->bitmaps, glyph_key(size, c, bold), [&] {
      set_size(size);
      GlyphBitmap b;
      auto [face, g] = glyph(c);
      if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) != 0) return b;
      FT_GlyphSlot slot = face->glyph;
      if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, size * 2);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return b;
      const FT_Bitmap& bm = slot->bitmap;
      b.ok = true;
      b.advance = slot->advance.x;
      b.left = slot->bitmap_left;
      b.top = slot->bitmap_top;
      b.rows = bm.rows;
      b.width = bm.width;
      b.coverage.resize(static_cast<size_t>(bm.rows) * bm.width);
      for (unsigned row = 0; row < bm.rows; ++row)
        std::copy_n(bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch, bm.width,
                    b.coverage.begin() + static_cast<ptrdiff_t>(row) * bm.width);
      return b;
    });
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
  auto& cache = caches()[{host, face_index}];
  if (!cache) cache = std::make_shared<GlyphCache>();
  impl->cache = cache;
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
  FT_Pos total = 0;
  for (char32_t c : utf8_decode(utf8)) {
    if (invisible(c)) continue;
    const GlyphMetrics& m = impl_->metrics(size, c);
    if (m.ok) total += m.advance;
  }
  return static_cast<int>((total + 32) >> 6);
}

int Font::height(int size, std::string_view utf8) {
  if (size <= 0) return 0;
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  int base = impl_->ascent(size);
  int top = 0, bottom = size;
  for (char32_t c : utf8_decode(utf8)) {
    if (invisible(c)) continue;
    const GlyphMetrics& m = impl_->metrics(size, c);
    if (!m.ok) continue;
    int gtop = base - static_cast<int>((m.bearing_y + 63) >> 6);
    int gbottom = gtop + static_cast<int>((m.height + 63) >> 6);
    top = std::min(top, gtop);
    bottom = std::max(bottom, gbottom);
  }
  return bottom - top;
}

void Font::draw(int size, std::string_view utf8, int x, int top, bool bold, const Plot& plot) {
  if (size <= 0) return;
  std::lock_guard<std::mutex> lock(g_ft_mutex);
  int baseline = top + impl_->ascent(size);
  FT_Pos pen = static_cast<FT_Pos>(x) * 64;  // x may be negative (text wider than the canvas)
  for (char32_t c : utf8_decode(utf8)) {
    if (invisible(c)) continue;
    const GlyphBitmap& b = impl_->bitmap(size, c, bold);
    if (!b.ok) continue;
    int gx = static_cast<int>((pen + 32) >> 6) + b.left;
    int gy = baseline - b.top;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col) {
        uint8_t a = b.coverage[static_cast<size_t>(row) * b.width + col];
        if (a) plot(gx + static_cast<int>(col), gy + static_cast<int>(row), a);
      }
    pen += b.advance;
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
