// Texts of the application shell in Windows-1256, built from app_texts.def.in.
#pragma once

namespace app::text {
#define APP_TEXT(name, text) inline constexpr char name[] = text;
#include "app_texts.def"
#undef APP_TEXT
}  // namespace app::text
