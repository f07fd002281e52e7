// Persian texts of the print-outs in Windows-1256, built from
// printout_texts.def.in.
#pragma once

namespace app::text {
#define APP_PRN_TEXT(name, text) inline constexpr char name[] = text;
#include "printout_texts.def"
#undef APP_PRN_TEXT
}  // namespace app::text
