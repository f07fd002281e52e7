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
// Shows a message box of the shell's own texts (Windows-1256; a null line is
// left empty), waiting as `mode` says; the box's result.
uint8_t showTextBox(const char* title, const char* line1, const char* line2, const char* line3, uint8_t mode,
                    uint32_t ms);
// At start, before the records are read: removes the temporary files that
// replacements cut short left in the records' folder. A records' journal of
// an earlier build there (not empty) is logged and shown, and false returned:
// the terminal must not go on with those records.
bool prepareRecordFolder();
}  // namespace app
