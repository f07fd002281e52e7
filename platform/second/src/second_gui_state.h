// What the second platform's GUI stand-in shares with its other files.
#pragma once
#include <cstdint>
#include <string>

#include "xgui.h"

namespace second_gui {
std::string gbk_to_utf8(const char* gbk);
int line_height_of(int height);
// The platform's key code for a key of the simulated keypad, -1 for none.
int platform_key(int linux_code);
void reset_gui(int width, int height);
// Queues a message that arrives when the simulator's clock reaches at_ms.
void post_at(uint64_t at_ms, const XguiMsg& msg);

}  // namespace second_gui
