// What the files of the application shell share among themselves.
#pragma once
#include <cstdint>

namespace app {
// The terminal model code read at start-up ("J9M" runs the idle countdowns).
void setTerminalModel(const char* model);
const char* terminalModel();
// The sleep countdown of the sleep-time setting: minutes x 60, 240 for 0.
int sleepCountdownSeconds();
// Wakes the screen (power state 0).
void wakeTerminal();
}  // namespace app
