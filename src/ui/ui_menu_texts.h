// Menu texts in Windows-1256, built from ui_menu_texts.def.in.
#ifndef POSVANE_UI_MENU_TEXTS_H
#define POSVANE_UI_MENU_TEXTS_H

#include <cstddef>

namespace ui::text {
#define UI_TEXT(name, text) inline constexpr char name[] = text;
#include "ui_menu_texts.def"
#undef UI_TEXT
}  // namespace ui::text

struct UiNamedText {
  const char* name;
  const char* text;
};
// Every menu text with its name, in source order (tests).
const UiNamedText* uiMenuTexts(size_t* count);

#endif
