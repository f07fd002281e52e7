// A message box of the shell's own texts rather than the catalogue's.
#include <cstdio>
#include <cstring>

#include "app_shell.h"
#include "ui_msg.h"

namespace app {

uint8_t showTextBox(const char* title, const char* line1, const char* line2, const char* line3, uint8_t mode,
                    uint32_t ms) {
  MsgRecord box;
  std::memset(&box, 0, sizeof box);
  std::snprintf(box.title, sizeof box.title, "%s", title ? title : "");
  std::snprintf(box.line1, sizeof box.line1, "%s", line1 ? line1 : "");
  std::snprintf(box.line2, sizeof box.line2, "%s", line2 ? line2 : "");
  std::snprintf(box.line3, sizeof box.line3, "%s", line3 ? line3 : "");
  return static_cast<uint8_t>(uiDisplayShowMessage(&box, mode, ms));
}

}  // namespace app
