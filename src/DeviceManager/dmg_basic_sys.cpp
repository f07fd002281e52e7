// Basic services over the MID system and screen modules: beeper, backlight,
// delays, the text cursor and the terminal model.
#include <cstring>

#include "dmg_basic.h"
#include "sys.h"
#include "ui.h"

namespace {

struct ModelCode {
  uint8_t type;  // first byte of the terminal information
  char code[5];
};
constexpr ModelCode kModels[] = {{25, "J9M"}, {26, "J7R"}, {16, "W9H3"}};

}  // namespace

extern "C" {

void dmgBasic_Beep(uint16_t tone, uint16_t duration_ms) { Beef(static_cast<unsigned char>(tone & 0xFF), duration_ms); }

void dmgBasic_BackLightOn(void) { ScrBackLight(1); }
void dmgBasic_DelayMs(uint32_t ms) { DelayMs(ms); }
void dmgScrGotoxy(uint8_t column, uint8_t row) { ScrGotoxy(column, row); }

void dmgBasic_GetTerminalModel(char* out) {
  unsigned char info[20] = {0};
  if (!out || GetTermInfo(info) <= 0) return;
  for (const auto& m : kModels)
    if (m.type == info[0]) {
      std::memcpy(out, m.code, sizeof m.code);
      return;
    }
}

}  // extern "C"
