// Uncompressed Windows bitmaps of 24 or 32 bits a pixel.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "sim/bmp.h"

namespace sim::bmp {
namespace {
// Bitmaps wider or taller than this are refused.
constexpr int kMaxSide = 4096;

// The top byte is widened before its shift, so it cannot overflow a signed int.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

bool read_argb(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // 54 bytes hold the 14-byte file header and the 40-byte info header whose fields are read below.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  uint32_t offset = le32(&d[10]);
  int32_t w = static_cast<int32_t>(le32(&d[18])), h = static_cast<int32_t>(le32(&d[22]));
  uint16_t bpp = le16(&d[28]);
  uint32_t compression = le32(&d[30]);
  // Bitfields (compression 3) pass only at 32 bits; their masks are not read, and bytes are taken
  // as blue, green, red, alpha.
  if ((bpp != 24 && bpp != 32) || (compression != 0 && !(compression == 3 && bpp == 32))) return false;
  bool bottom_up = h > 0;
  if (h == INT32_MIN) return false;  // has no positive counterpart
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, stored as 12.
  size_t stride = (static_cast<size_t>(w) * (bpp / 8) + 3) & ~size_t{3};
  // The offset is checked first so the subtraction cannot wrap.
  if (offset > d.size() || d.size() - offset < stride * static_cast<size_t>(h)) return false;
  argb->assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    // Output row y reads stored row h-1-y when the file stores rows bottom first.
    const unsigned char* row = &d[offset + stride * static_cast<size_t>(bottom_up ? h - 1 - y : y)];
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = row + static_cast<size_t>(x) * (bpp / 8);
      uint32_t a = bpp == 32 && compression == 3 ? p[3] : 0xFF;  // plain 32-bit BMPs carry no alpha
      (*argb)[static_cast<size_t>(y) * w + x] = (a << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    }
  }
  *width = w;
  *height = h;
  // The outputs are set only on success.
  return true;
}

}  // namespace sim::bmp
