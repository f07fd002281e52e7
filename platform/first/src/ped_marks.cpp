// The software PIN pad's marks, drawn with the GUI's own calls.
#include "ped_marks.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "xui.h"
#include "xui_state.h"

namespace first::ped {
namespace {
constexpr char kFont[] = "/opt/fonts/BYekan.ttf";

std::atomic<int> g_width{0};  // of the marks on the screen now

uint32_t argb_of(int rgb565) {
  const uint32_t r = (rgb565 >> 11) & 0x1F, g = (rgb565 >> 5) & 0x3F, b = rgb565 & 0x1F;
  return 0xFF000000u | (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}
}  // namespace

void show_marks(size_t count, const simctl::ped::AsteriskLayout& at) {
  // The GUI's own lock, taken first: a touch on the screen holds it when it
  // presses a key.
  std::lock_guard<std::recursive_mutex> lock(xui::state().mutex);
  XuiWindow* root = XuiRootCanvas();
  if (!root || at.size <= 0) return;
  const XuiWindow* bar = XuiStatusbarCanvas();
  const int y = at.y - (bar ? bar->height : 0);
  if (g_width > 0) XuiClearArea(root, at.x, y, g_width, at.size);
  g_width = 0;
  if (count == 0) return;
  XuiFont* font = XuiCreateFont(kFont, 0, 0);
  if (!font) return;
  const std::string marks(count, '*');
  if (XuiCanvasDrawText(root, at.x, y, at.size, font, 0, argb_of(at.color), marks.c_str()) == 0)
    g_width = XuiTextWidth(font, at.size, marks.c_str());
  XuiDestroyFont(font);
}

void forget_marks() { g_width = 0; }
}  // namespace first::ped
