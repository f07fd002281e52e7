// Status pages: waiting for the mobile network, and the logo.
#include <cstdio>
#include <cstring>
#include <vector>

#include "ap_pages.h"
#include "atc.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "xgui.h"

namespace {

// Devices of this type skip the wait altogether.
constexpr int kPinPadDevice = 2;  // device type without a modem

// Bitmaps larger than the biggest screen are refused.
constexpr int kLogoMax = 1024;

// Little-endian reads as bitmap headers store them.
int le16(const unsigned char* p) { return p[0] | p[1] << 8; }
int32_t le32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void show_centred(int w, int h, const std::vector<uint32_t>& rgb) {
  xgui_ClearScreen();
  xgui_DrawBitmap((xgui_ScreenWidth() - w) / 2, (xgui_ScreenHeight() - h) / 2, w, h, rgb.data());
}

}  // namespace

extern "C" {

// Returns 0 when registered or on a device of type 2, -1 on cancel, and -2 on time-out; a
// timeoutMs of 0 or less waits without limit and shows 0 as the countdown.
int ap_wait_sim_ready_page(const char* title, int timeoutMs) {
  if (qd_get_devtype() == kPinPadDevice) return 0;
  const uint32_t start = osl_RunTick();
  for (;;) {
    if (atc_isreg() == 1) {
      XguiMsg m{};
      // Takes at most one pending message off the queue before leaving.
      xgui_GetMessageWithTime(&m, 100);
      return 0;
    }
    // Tick differences are unsigned, so a wrapped counter still gives the right elapsed time.
    const uint32_t elapsed = osl_RunTick() - start;
    if (timeoutMs > 0 && elapsed >= static_cast<uint32_t>(timeoutMs)) return -2;
    char line[96];
    std::snprintf(line, sizeof line, "%s(%d)", "searching",
                  timeoutMs > 0 ? static_cast<int>((static_cast<uint32_t>(timeoutMs) - elapsed + 999) / 1000) : 0);
    xgui_ClearScreen();
    ap_input_PaintTitle(title);
    tamrix::text_centred(2, line);
    XguiMsg m{};
    const uint32_t waitStart = osl_RunTick();
    // Each round waits 500 ms in 50 ms polls so cancel is noticed promptly between redraws.
    while (osl_RunTick() - waitStart < 500) {
      if (xgui_GetMessageWithTime(&m, 50) && m.message == XGUI_MSG_KEY && m.wparam == XGUI_KEY_CANCEL) return -1;
    }
  }
}

int ap_wait_net_ready_page(const char* title, int timeoutMs) { return ap_wait_sim_ready_page(title, timeoutMs); }

int ap_logo_page_show(void) {
  int fd = qd_file_open("data\\logo.bmp", 0, 0);
  if (fd < 0) return -1;
  std::vector<unsigned char> file;
  unsigned char buf[4096];
  // Stops at end of file or once the cap is reached; the last read can pass it by up to one
  // buffer.
  for (int n; (n = qd_file_read(fd, buf, sizeof buf)) > 0 && file.size() < 4u * kLogoMax * kLogoMax;)
    file.insert(file.end(), buf, buf + n);
  qd_file_close(fd);
  // A 24-bit uncompressed bitmap: file header, info header, rows bottom-up
  // padded to four bytes.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return -1;
  // Pixel data offset, width and height sit at bytes 10, 18 and 22 of the headers.
  const int32_t offset = le32(&file[10]), w = le32(&file[18]), rawH = le32(&file[22]);
  // A negative height marks rows stored top-down.
  const int32_t h = rawH < 0 ? -rawH : rawH;
  // Bits per pixel at byte 28 must be 24 and compression at byte 30 must be 0.
  if (le16(&file[28]) != 24 || le32(&file[30]) != 0 || w <= 0 || h <= 0 || w > kLogoMax || h > kLogoMax || offset < 54)
    return -1;
  // Rows are padded to four bytes. Example: width 101 needs 303 bytes and takes 304.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  if (static_cast<size_t>(offset) + stride * static_cast<size_t>(h) > file.size()) return -1;
  std::vector<uint32_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; y++) {
    // Bottom-up files take screen row y from file row h-1-y; top-down files take row y.
    const unsigned char* row = &file[static_cast<size_t>(offset) + stride * static_cast<size_t>(rawH < 0 ? y : h - 1 - y)];
    for (int32_t x = 0; x < w; x++)
      rgb[static_cast<size_t>(y * w + x)] =
          static_cast<uint32_t>(row[x * 3 + 2]) << 16 | static_cast<uint32_t>(row[x * 3 + 1]) << 8 | row[x * 3];
  }
  show_centred(w, h, rgb);
  return 0;
}

int ap_logo_page_show_ex(void) {
  // The built-in logo: a 64 x 64 blue ring on white.
  constexpr int kSize = 64;
  std::vector<uint32_t> rgb(kSize * kSize, 0xFFFFFF);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      // Doubled coordinates measure from the centre of the square. The ring keeps points between
      // radius 23 and 31 pixels.
      const int dx = 2 * x - kSize + 1, dy = 2 * y - kSize + 1, r2 = dx * dx + dy * dy;
      if (r2 <= (kSize - 2) * (kSize - 2) && r2 >= (kSize - 18) * (kSize - 18)) rgb[y * kSize + x] = 0x1F4FA0;
    }
  show_centred(kSize, kSize, rgb);
  return 0;
}

}  // extern "C"
