// GUI stand-in: fonts, text measuring and bidi reordering.
#include <cstring>

#include "bidi.h"
#include "sim/sim.h"
#include "xui_state.h"

// Fails with nullptr when the simulated fault for this name fires or the font cannot be opened;
// otherwise the XuiFont owns the face and is released with XuiDestroyFont.
extern "C" XuiFont* XuiCreateFont(const char* path, int face_index, int flags) {
  int code;
  if (sim::fault::take("XuiCreateFont", &code)) return nullptr;
  auto font = first::Font::open(path, face_index);
  if (!font) return nullptr;
  auto* f = new XuiFont;
  f->font = std::move(font);
  return f;
}

extern "C" void XuiDestroyFont(XuiFont* font) { delete font; }

extern "C" int XuiTextWidth(XuiFont* font, int size, const char* text) {
  SIM_FAULT_RETURN("XuiTextWidth");
  // A missing font or text, or a size of zero or less, measures as width 0 rather than failing.
  if (!font || !font->font || !text || size <= 0) return 0;
  return font->font->width(size, text);
}

extern "C" char* XuiBidiStrdup(const char* text) { return bidi_utf8strdup(text); }
