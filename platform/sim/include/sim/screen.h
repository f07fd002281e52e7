// The simulated screen and keypad, shared by the GUI stand-ins of both
// platforms: a key queue of Linux input key codes, the screen's frame and
// text as the GUI stand-in that owns the screen composes them, the log of
// draw calls, and touches on the screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

namespace keys {
void post(int code);
bool has();
bool take(int* code);  // the oldest waiting key, without waiting
// Waits up to `real_ms` of real time (not the sim clock: the key comes from
// another thread) for a key; false when none came or `interrupt` was called.
bool wait(int* code, uint64_t real_ms);
void clear();
void interrupt();  // wakes every waiter with no key
// What became of the newest key posted: still waiting, taken by a reader,
// or dropped by a clear (a page that flushes the keys pressed before it
// reads); kNone before any key.
enum class Fate { kNone, kWaiting, kTaken, kDropped };
Fate last_fate();
// Linux input key code for a name ("enter", "cancel", "up", "0".."9", ...)
// or a decimal code; -1 when unknown.
int code_of(std::string_view name);
// A device that owns the keypad for a while (the PIN pad during a PIN
// entry) takes the keys pressed then: `taker` returns true for a key it
// took, which never reaches the queue. Null gives the keys back.
using Taker = bool (*)(int code);
void set_taker(Taker taker);
}  // namespace keys

namespace screen {
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row by row, 0xAARRGGBB
};
using FrameSource = std::function<Frame()>;
using TextSource = std::function<std::string()>;
using TouchHandler = std::function<bool(int x, int y)>;

// The GUI stand-in that owns the screen registers how to compose it; empty
// functions unregister.
void set_sources(FrameSource frame, TextSource text, TouchHandler touch);
Frame frame();
// Texts on the screen now, one line each, top to bottom.
std::string text();
// Writes the frame as a PNG file (host path).
bool save_png(const std::string& host_path);
// A touch at screen coordinates; true when something took it.
bool touch(int x, int y);

// Log of draw calls, one entry each (texts as UTF-8). Holds the latest
// kLogMax entries.
constexpr size_t kLogMax = 20000;
void log(std::string entry);
// Grows with every draw call logged and every change of sources: a viewer
// fetches the frame again only when this moved.
uint64_t changes();
// Counts a change for drawing that is not logged.
void changed();
std::vector<std::string> draw_log();
// The log without one window's entries ("verb window ..."): the status
// bar's clock and battery threads draw there on their own schedule.
std::vector<std::string> draw_log_without(std::string_view window);
void clear_log();
}  // namespace screen

namespace text {
// Bidi stand-ins note each reordering here, so the screen log can show the
// logical text beside the visual one that is drawn.
void note_visual(std::string_view visual, std::string_view logical);
// The logical text of a visual text noted recently, or empty.
std::string logical_of(std::string_view visual);
}  // namespace text

}  // namespace sim
