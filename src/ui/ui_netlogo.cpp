// The payment network's logo as printed under every receipt: 55 raster lines
// of 72 bytes in the printer's logo format, drawn at compile time (a ring
// holding a three-by-three block of squares, striped bands on either side)
// so the picture is data in the program, as the printer expects.
#include <array>
#include <cstddef>

#include "ui_recp.h"

namespace {

constexpr int kRows = UI_NETLOGO_LINES;
constexpr int kBytes = UI_NETLOGO_LINE_BYTES;
constexpr int kCentreX = 192;  // middle of the 384-dot paper
constexpr int kCentreY = kRows / 2;

constexpr bool inked(int x, int y) {
  int dx = x - kCentreX, dy = y - kCentreY;
  int r2 = dx * dx + dy * dy;
  if (r2 <= 26 * 26 && r2 >= 22 * 22) return true;  // ring
  if (dx >= -15 && dx < 15 && dy >= -15 && dy < 15) {  // 3x3 squares with gaps
    int cx = (dx + 15) % 10, cy = (dy + 15) % 10;
    return cx < 8 && cy < 8;
  }
  int ax = dx < 0 ? -dx : dx;
  if (ax >= 36 && ax < 150 && dy >= -12 && dy < 12) return ((dy + 12) / 4) % 2 == 0;  // bands
  return false;
}

constexpr std::array<uint8_t, UI_NETLOGO_SIZE> build() {
  std::array<uint8_t, UI_NETLOGO_SIZE> out{};
  std::size_t o = 0;
  out[o++] = kRows;
  for (int y = 0; y < kRows; ++y) {
    out[o++] = 0;
    out[o++] = kBytes;
    for (int b = 0; b < kBytes; ++b) {
      uint8_t v = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (inked(b * 8 + bit, y)) v = static_cast<uint8_t>(v | (0x80 >> bit));
      out[o++] = v;
    }
  }
  return out;
}

constexpr std::array<uint8_t, UI_NETLOGO_SIZE> kLogo = build();
static_assert(1 + UI_NETLOGO_LINES * (2 + UI_NETLOGO_LINE_BYTES) == UI_NETLOGO_SIZE, "logo format");

}  // namespace

// The exported array is spelled out from the table above (4,071 entries).
#define B1(i) kLogo[i],
#define B10(i) B1(i) B1(i + 1) B1(i + 2) B1(i + 3) B1(i + 4) B1(i + 5) B1(i + 6) B1(i + 7) B1(i + 8) B1(i + 9)
#define B100(i) \
  B10(i) B10(i + 10) B10(i + 20) B10(i + 30) B10(i + 40) B10(i + 50) B10(i + 60) B10(i + 70) B10(i + 80) B10(i + 90)
#define B1000(i)                                                                                             \
  B100(i) B100(i + 100) B100(i + 200) B100(i + 300) B100(i + 400) B100(i + 500) B100(i + 600) B100(i + 700) \
      B100(i + 800) B100(i + 900)
extern "C" const uint8_t NetLogo[UI_NETLOGO_SIZE] = {
    B1000(0) B1000(1000) B1000(2000) B1000(3000)
    B10(4000) B10(4010) B10(4020) B10(4030) B10(4040) B10(4050) B10(4060) B1(4070)};
#undef B1
#undef B10
#undef B100
#undef B1000
