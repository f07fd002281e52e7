// Dot-matrix glyph path: characters rendered by the platform's font calls
// into cells, turned into column bytes.
#include <cstring>

#include "mid_support.h"
#include "osal.h"
#include "printf.h"

namespace {
// FillDot draws nothing for a glyph whose rows of (width + 7) / 8 bytes times its height exceed
// this.
constexpr int kGlyphDots = 3072;  // bytes of a glyph record's bitmap
}

extern "C" {

// Rotates an 8x8 dot block: output byte i is input column i, bottom row in the high bit; a dot at
// block[7] bit 0x80 becomes out[0] = 0x80, one at block[0] bit 0x80 gives out[0] = 0x01.
void Con8(unsigned char* block) {
  if (!block) return;
  unsigned char out[8] = {};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      if (block[7 - j] & (0x80 >> i)) out[i] = static_cast<unsigned char>(out[i] | (0x80 >> j));
  std::memcpy(block, out, 8);
}

// Size 16 is read as 8 rows of two bytes; left and right columns are rotated apart and stored left
// first. Sizes other than 8 and 16 leave the block as is.
void ConMatrix(unsigned char* block, int size) {
  if (!block) return;
  if (size == 8) {
    Con8(block);
    return;
  }
  if (size != 16) return;
  unsigned char left[8], right[8];
  for (int r = 0; r < 8; ++r) {
    left[r] = block[2 * r];
    right[r] = block[2 * r + 1];
  }
  Con8(left);
  Con8(right);
  std::memcpy(block, left, 8);
  std::memcpy(block + 8, right, 8);
}

void FillDot(const unsigned char* glyph, int cell_width, int cell_height, unsigned char* out, int out_size) {
  if (!glyph || !out || out_size <= 0 || cell_width <= 0 || cell_height <= 0) return;
  // The whole output is cleared first, so cell dots the glyph does not cover stay 0.
  std::memset(out, 0, static_cast<size_t>(out_size));
  const int ascent = glyph[1], gw = glyph[2], gh = glyph[3];
  const unsigned char* dots = glyph + 4;
  // Each buffer is walked with its own row length.
  const int glyph_stride = (gw + 7) / 8;
  const int cell_stride = (cell_width + 7) / 8;
  if (glyph_stride * gh > kGlyphDots) return;
  // Centers horizontally: a 10-dot glyph in a 16-dot cell starts at x 3.
  const int left = (cell_width - gw) / 2;
  // The baseline sits a quarter of the cell above its bottom: with height 16 and ascent 11, top is
  // 16 - 11 - 4 = 1; an ascent above 12 centers the glyph instead.
  const int top = ascent > cell_height - cell_height / 4 ? (cell_height - gh + 1) / 2
                                                          : cell_height - ascent - cell_height / 4;
  for (int r = 0; r < gh; ++r) {
    const int y = top + r;
    if (y < 0 || y >= cell_height) continue;
    for (int c = 0; c < gw; ++c) {
      if (!(dots[r * glyph_stride + c / 8] & (0x80 >> (c % 8)))) continue;
      const int x = left + c;
      if (x < 0 || x >= cell_width) continue;
      const int at = y * cell_stride + x / 8;
      // Dots outside the cell or past out_size are dropped.
      if (at < out_size) out[at] = static_cast<unsigned char>(out[at] | (0x80 >> (x % 8)));
    }
  }
}

int GetPackDot(int font, const unsigned char* chr, int width, int height, unsigned char* out, int out_size) {
  if (!chr || !out || out_size < 8 || width <= 0 || height <= 0) return OS_ERR_PARAM;
  int take = 3;
  // Bytes taken from chr: 1 below 0x80, 2 when bits 0x38 are clear (e.g. 0xC3), otherwise 3 (e.g.
  // 0xE0).
  if (chr[0] < 0x80)
    take = 1;
  else if ((chr[0] & 0x38) == 0)
    take = 2;
  // Only three-byte characters get the full width; with width 16 and height 16 a one-byte
  // character gets an 8-dot cell and needs 16 bytes.
  const int cell_width = take == 3 ? width : width / 2;
  const int needed = height * ((cell_width + 7) / 8);
  if (needed > out_size) return OS_ERR_PARAM;
  char text[4] = {};
  // Copying stops at a NUL, and text keeps a terminator after at most 3 bytes.
  for (int i = 0; i < take && chr[i]; ++i) text[i] = static_cast<char>(chr[i]);
  OS_FONT_DOT glyph;
  int r = OsGetFontDot(font, text, width, height, &glyph);
  if (r < 0) {
    MIDLOG(MID_ERR, "GetPackDot:OsGetFontDot return %d", r);
    return r;
  }
  FillDot(reinterpret_cast<const unsigned char*>(&glyph), cell_width, height, out, out_size);
  return needed;
}

int GetCharMatrix(int font, const unsigned char* chr, int width, int height, unsigned char* out, int out_size) {
  int r = GetPackDot(font, chr, width, height, out, out_size);
  if (r < 0) {
    MIDLOG(MID_ERR, "FAILED TO GET FONT = %d, %02X", r, chr ? chr[0] : 0);
    // Any failure, a parameter error too, reads as -2.
    return -2;
  }
  return 0;
}

int s_GetMatrixDot(const unsigned char* text, unsigned char* out, int* out_len, unsigned char count) {
  if (!text || !out || !out_len) return OS_ERR_PARAM;
  const int font = OsOpenFont("arial.ttf");
  if (font < 0) {
    MIDLOG(MID_ERR, "s_GetMatrixDot:OsOpenFont return %d", font);
    *out_len = 0;
    return font;
  }
  int total = 0;
  unsigned char cell[128];
  for (int i = 0; i < count && text[i]; ++i) {
    // Bytes up to 0x80 are drawn with width 8 and height 16 into 16 one-byte rows, rotated as top
    // and bottom 8x8 blocks; a failed glyph leaves its cleared cell blank.
    if (text[i] <= 0x80) {
      const unsigned char one[2] = {text[i], 0};
      std::memset(cell, 0, sizeof cell);
      GetCharMatrix(font, one, 8, 16, cell, sizeof cell);
      ConMatrix(cell, 8);
      ConMatrix(cell + 8, 8);
      std::memcpy(out + total, cell, 16);
      total += 16;
      continue;
    }
    // Other bytes are converted from Windows-1256 together with the next byte, if any, and drawn
    // with width 16 and height 16; the first 32 cell bytes are rotated as two 16-byte halves and
    // copied out.
    char pair[3] = {static_cast<char>(text[i]), 0, 0};
    if (i + 1 < count && text[i + 1]) pair[1] = static_cast<char>(text[i + 1]);
    char utf8[64] = {};
    if (OsCodeConvert("cp1256", "UTF-8", pair, utf8, sizeof utf8) < 0)
      MIDLOG(MID_ERR, "s_GetMatrixDot:OsCodeConvert fail!!! charSet:%s not exist", "cp1256");
    std::memset(cell, 0, sizeof cell);
    GetCharMatrix(font, reinterpret_cast<const unsigned char*>(utf8), 16, 16, cell, sizeof cell);
    ConMatrix(cell, 16);
    ConMatrix(cell + 16, 16);
    std::memcpy(out + total, cell, 32);
    total += 32;
    if (pair[1]) ++i;  // the second byte went with the first
  }
  *out_len = total;
  // Once every byte is drawn the font is closed, and its close result is returned.
  return OsCloseFont(font);
}

}  // extern "C"
