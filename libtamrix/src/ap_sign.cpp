// Signature page: the cardholder signs on the touch screen; each stroke is
// drawn on the screen and into a 1-bit bitmap that carries a watermark made
// from two texts of the transaction. Signatures with too few strokes or too
// little ink are refused.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ap_pages.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "xgui.h"

namespace {

// Hooks set by ap_setprocs; members left null fall back to the built-in behaviour below.
SignProcs g_procs;
// Signature bitmap size; ap_setprocs resets it to 240 x 97 on every call before any override.
int g_bmpWidth = 240, g_bmpHeight = 97;

// Watermark glyphs are 12 x 24 pixels drawn 16 pixels apart, so 8 characters span 128 x 24.
constexpr int kWatermarkFontW = 12, kWatermarkFontH = 24, kWatermarkAdvance = 16;

struct Pad {
  // Cleared and re-watermarked by reset_pad before each signing attempt.
  std::vector<unsigned char> bits;  // g_bmpHeight rows of g_bmpWidth / 8 bytes
  int strokes = 0;
  // Counts bitmap bits newly set by strokes; watermark pixels and pixels already inked do not
  // count.
  int ink = 0;
  bool down = false;      // a stroke is being drawn
  bool keyTouch = false;  // the touch began on the soft-key line
  int lastX = 0, lastY = 0, lastBx = 0, lastBy = 0;
};

// Rows are padded to whole bytes. Example: width 100 gives 13 bytes.
int row_bytes() { return (g_bmpWidth + 7) / 8; }

bool wide_screen() { return xgui_ScreenWidth() == 320 && xgui_ScreenHeight() == 240; }

// Sets a bitmap bit; true when it was clear.
bool set_bit(Pad& p, int x, int y) {
  // Points off the bitmap are ignored and add no ink.
  if (x < 0 || y < 0 || x >= g_bmpWidth || y >= g_bmpHeight) return false;
  unsigned char& b = p.bits[static_cast<size_t>(y * row_bytes() + x / 8)];
  // The leftmost pixel of a byte is its top bit.
  const unsigned char m = static_cast<unsigned char>(0x80 >> (x % 8));
  if (b & m) return false;
  b |= m;
  return true;
}

// Integer line drawing across all eight directions; each step sets one pixel and counts it as ink
// only if it was clear.
void bitmap_line(Pad& p, int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    if (set_bit(p, x0, y0)) p.ink++;
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    // e2 is compared with both error terms, so a diagonal step moves x and y in one pass.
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

}  // namespace

namespace tamrix {

// The watermark: the two texts ("12345678" when both are empty), the first
// 16 characters packed to 8 bytes, bytes 0-3 XORed with 4-7, in hex.
void sign_watermark(const char* text1, const char* text2, char out[9]) {
  // A fillWatermark hook that returns more than 0 replaces the built-in watermark; out[8] is then
  // forced to a terminator.
  if (g_procs.fillWatermark && g_procs.fillWatermark(text1, text2, out, 9) > 0) {
    out[8] = 0;
    return;
  }
  char text[17] = {0};
  // The 17-byte buffer keeps at most 16 characters of the two texts joined.
  std::snprintf(text, sizeof text, "%s%s", text1 ? text1 : "", text2 ? text2 : "");
  if (!text[0]) std::snprintf(text, sizeof text, "%s", "12345678");
  unsigned char packed[8] = {0};
  Ex_Str_AscToHex(text, 16, 0, packed);
  // Folds the 8 packed bytes into 4.
  for (int i = 0; i < 4; i++) packed[i] ^= packed[i + 4];
  Ex_Str_HexToAsc(packed, 8, 0, out);
}

}  // namespace tamrix

namespace {

void draw_watermark(Pad& p, const char* mark) {
  // Centres the 128 x 24 watermark. Example: 240 x 97 gives a top-left of (56, 36).
  const int x0 = (g_bmpWidth - 128) / 2, y0 = (g_bmpHeight - 24) / 2;
  // Bytes per glyph row: 2 for 12-pixel glyphs, so a glyph fills 48 of the 64 bytes.
  const int rb = (kWatermarkFontW + 7) / 8;
  for (int c = 0; mark[c]; c++) {
    unsigned char glyph[64] = {0};
    // Characters the font cannot give are skipped but still take their 16-pixel slot.
    if (osl_get_en_bit("file-vbf-asc-12x24", static_cast<unsigned char>(mark[c]), glyph, sizeof glyph) < 0) continue;
    for (int y = 0; y < kWatermarkFontH; y++)
      for (int x = 0; x < kWatermarkFontW; x++)
        if (glyph[y * rb + x / 8] & (0x80 >> (x % 8))) set_bit(p, x0 + c * kWatermarkAdvance + x, y0 + y);
  }
}

void reset_pad(Pad& p, const char* mark) {
  p.bits.assign(static_cast<size_t>(row_bytes() * g_bmpHeight), 0);
  p.strokes = p.ink = 0;
  p.down = p.keyTouch = false;
  // The watermark is drawn before any stroke, so ink drawn over it is never counted.
  draw_watermark(p, mark);
}

void paint_page(const char* mark) {
  xgui_ClearScreen();
  // A paint hook replaces the whole built-in page, including the watermark text.
  if (g_procs.paint) {
    g_procs.paint(mark);
    return;
  }
  xgui_TextOut(0, tamrix::text_top(0), "  cardholder to sign");
  if (wide_screen())
    tamrix::text_centred(5, "Cancel       confirm");
  else
    xgui_DrawRect(0, tamrix::line_y(1), xgui_ScreenWidth(), tamrix::line_y(6) - tamrix::line_y(1) - 1, XGUI_COLOR_BLACK);
  xgui_TextOut((xgui_ScreenWidth() - xgui_TextWidth(mark)) / 2, (xgui_ScreenHeight() - xgui_FontHeight()) / 2, mark);
}

enum class Act { None, Enter, Cancel, Clear };

// Follows one touch message; a touch on the soft-key line of a 320 x 240
// screen comes back as a key.
Act on_touch(Pad& p, int kind, int rawX, int rawY) {
  int l = 0, r = 1, t = 0, b = 1;
  qd_touch_calibration(&l, &r, &t, &b);
  const int w = xgui_ScreenWidth(), h = xgui_ScreenHeight();
  // Raw touch values are scaled by the calibration range to screen pixels. Example: l=100, r=3900,
  // width 320 and raw 2000 give x = 1900*319/3800 = 159.
  const int x = std::clamp((rawX - l) * (w - 1) / std::max(r - l, 1), 0, w - 1);
  const int y = std::clamp((rawY - t) * (h - 1) / std::max(b - t, 1), 0, h - 1);
  // Screen position is scaled to the bitmap. Example: x 159 on 320 pixels with a 240-wide bitmap
  // gives bx 119.
  const int bx = x * g_bmpWidth / w, by = y * g_bmpHeight / h;
  const bool onKeys = wide_screen() && y >= tamrix::line_y(5);
  if (kind == XGUI_TOUCH_DOWN) {
    // A touch that starts on the key line never draws, and it counts as a key only if it also ends
    // there.
    p.keyTouch = onKeys;
    if (onKeys) return Act::None;
    p.down = true;
    // Each touch-down starts a new stroke, even one that sets no new pixel.
    p.strokes++;
    if (set_bit(p, bx, by)) p.ink++;
    xgui_PutPixel(x, y, XGUI_COLOR_RED);
  } else if (kind == XGUI_TOUCH_MOVE && p.down) {
    bitmap_line(p, p.lastBx, p.lastBy, bx, by);
    // Lines are 1 pixel wide on 320 x 240 screens and 2 pixels wide elsewhere.
    xgui_Line(p.lastX, p.lastY, x, y, wide_screen() ? 1 : 2, XGUI_COLOR_RED);
  } else if (kind == XGUI_TOUCH_UP) {
    const bool key = p.keyTouch && onKeys;
    p.down = p.keyTouch = false;
    if (key) {
      // Gaps between the three key zones give no action.
      if (x < 60) return Act::Cancel;
      if (x >= 131 && x <= 190) return Act::Clear;
      if (x > 258) return Act::Enter;
    }
    return Act::None;
  }
  // Ends of a down or move; the next move draws from here.
  p.lastX = x;
  p.lastY = y;
  p.lastBx = bx;
  p.lastBy = by;
  return Act::None;
}

Act on_key(int key) {
  if (key == XGUI_KEY_ENTER) return Act::Enter;
  if (key == XGUI_KEY_CANCEL) return Act::Cancel;
  if (key == XGUI_KEY_BACKSPACE) return Act::Clear;
  return Act::None;
}

// Waits for enter (true) or cancel (false) after the signature.
bool review() {
  for (;;) {
    XguiMsg m{};
    // No time-out here: the page waits until enter or cancel.
    if (!xgui_GetMessageWithTime(&m, 100) || m.message != XGUI_MSG_KEY) continue;
    if (m.wparam == XGUI_KEY_ENTER) return true;
    if (m.wparam == XGUI_KEY_CANCEL) return false;
  }
}

}  // namespace

extern "C" {

void ap_setprocs(const SignProcs* procs) {
  g_procs = procs ? *procs : SignProcs{};
  g_bmpWidth = 240;
  g_bmpHeight = 97;
  if (g_procs.largeBitmap && g_procs.largeBitmap() == 1) {
    g_bmpWidth = 320;
    g_bmpHeight = 130;
  } else if (g_procs.bitmapWidth && g_procs.bitmapHeight) {
    const int w = g_procs.bitmapWidth(), h = g_procs.bitmapHeight();
    // A custom size must hold the 128 x 24 watermark and stay within 1024; otherwise the 240 x 97
    // default stays.
    if (w >= 128 && w <= 1024 && h >= 24 && h <= 1024) {
      g_bmpWidth = w;
      g_bmpHeight = h;
    }
  }
}

// Returns 1 when accepted, 0 when cancelled, on a 128 x 64 screen or after maxClears clears, and 3
// on time-out; a timeoutMs of 0 or less waits without limit.
int ap_sign_proc2(const char* title, const char* text1, const char* text2, int timeoutMs) {
  (void)title;
  if (xgui_ScreenWidth() == 128 && xgui_ScreenHeight() == 64) return 0;
  char mark[9] = {0};
  tamrix::sign_watermark(text1, text2, mark);
  Pad pad;
  int clears = 0;
  auto clear = [&] {
    reset_pad(pad, mark);
    paint_page(mark);
  };
  clear();
  uint32_t start = osl_RunTick();
  for (;;) {
    if (timeoutMs > 0 && osl_CheckTimeover(start, static_cast<uint32_t>(timeoutMs))) return 3;
    XguiMsg m{};
    if (!xgui_GetMessageWithTime(&m, 20)) continue;
    Act act = Act::None;
    if (m.message == XGUI_MSG_TOUCH)
      act = on_touch(pad, m.wparam, (m.lparam >> 16) & 0xFFFF, m.lparam & 0xFFFF);
    else if (m.message == XGUI_MSG_KEY)
      act = on_key(m.wparam);
    else if (m.message == XGUI_MSG_PAINT)
      paint_page(mark);
    if (act == Act::Cancel) {
      // Either hook returning 0 turns cancel into a clear, so the signer starts again instead of
      // leaving.
      if (g_procs.cancelCancels && !g_procs.cancelCancels()) {
        act = Act::Clear;
      } else if (g_procs.confirmCancel && !g_procs.confirmCancel()) {
        act = Act::Clear;
      } else {
        return 0;
      }
    }
    if (act == Act::Enter) {
      const int minStrokes = g_procs.minStrokes ? g_procs.minStrokes() : 0;
      // Without hooks there is no stroke minimum, but at least one new pixel of ink is needed.
      const int minInk = g_procs.minInk ? g_procs.minInk() : 1;
      if (pad.strokes < minStrokes || pad.ink < minInk) {
        if (pad.strokes < minStrokes)
          xgui_MessageBox("Remind", "Signature is not standardized, please re-sign!", nullptr, 5000);
        else
          xgui_MessageBox("Prompt", "Signature can't be too simple!", nullptr, 5000);
        clear();  // signed again from a clean page
        // Drops queued messages so input made while the box showed does not land on the fresh pad.
        xgui_ClearMessages();
        continue;
      }
      // Accepted at once unless a review hook returns non-zero; then the built-in review decides,
      // and its cancel repaints the page for more signing.
      if (!g_procs.review || !g_procs.review() || review()) return 1;
      paint_page(mark);
      continue;
    }
    if (act == Act::Clear) {
      clears++;
      if (g_procs.maxClears && clears >= g_procs.maxClears()) return 0;
      clear();
      // Only a clear restarts the time-out; strokes and keys do not.
      start = osl_RunTick();
    }
  }
}

int ap_sign_proc(const char* title, const char* text1, const char* text2) {
  return ap_sign_proc2(title, text1, text2, 60000);
}

int ap_sign_print_clean(void) { return qd_file_unlink("xxxx\\temp.SGN"); }
int ap_sign_savetofile(void) { return 0; }
int ap_sign_encode(void) { return 0; }
int ap_sign_encode_free(void) { return 0; }
int ap_sign_clean(void) { return 0; }
int ap_sign_exist(void) { return 0; }
const char* ap_sign_print(void) { return ""; }

}  // extern "C"
