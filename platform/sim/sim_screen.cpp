// The screen as the owning GUI stand-in composes it, and the draw log.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "sim/png.h"
#include "sim/screen.h"

namespace sim {
namespace screen {
namespace {
// Guards the three sources and the log; g_changes is atomic and is not under it.
std::mutex g_mutex;
FrameSource g_frame;
TextSource g_text;
TouchHandler g_touch;
std::deque<std::string> g_log;
// Bumped by set_sources, log and changed(); a caller compares two readings of changes() to see
// whether the screen may differ.
std::atomic<uint64_t> g_changes{0};
}  // namespace

void set_sources(FrameSource frame, TextSource text, TouchHandler touch) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_frame = std::move(frame);
  g_text = std::move(text);
  g_touch = std::move(touch);
  ++g_changes;
}

// Sources are copied out and called without the lock: they take the GUI's own.
Frame frame() {
  FrameSource src;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copying the std::function under the lock means a concurrent set_sources cannot free it while
    // it runs.
    src = g_frame;
  }
  // With no frame source an empty Frame comes back, which save_png refuses because it has no
  // positive size.
  return src ? src() : Frame{};
}

std::string text() {
  TextSource src;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    src = g_text;
  }
  return src ? src() : std::string();
}

bool save_png(const std::string& host_path) {
  Frame f = frame();
  if (f.width <= 0 || f.height <= 0) return false;
  return png::write_argb(host_path, f.width, f.height, f.argb.data());
}

bool touch(int x, int y) {
  TouchHandler src;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    src = g_touch;
  }
  // Without a touch handler a touch reports false.
  return src && src(x, y);
}

void log(std::string entry) {
  // The counter moves before the lock is taken, so a reader can see the change just before the
  // entry lands.
  ++g_changes;
  std::lock_guard<std::mutex> lock(g_mutex);
  // The log is bounded at kLogMax entries; the oldest is dropped first.
  if (g_log.size() >= kLogMax) g_log.pop_front();
  g_log.push_back(std::move(entry));
}

uint64_t changes() { return g_changes.load(); }

void changed() { ++g_changes; }

std::vector<std::string> draw_log() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_log.begin(), g_log.end()};
}

std::vector<std::string> draw_log_without(std::string_view window) {
  std::vector<std::string> out;
  for (std::string& e : draw_log()) {
    const size_t sp = e.find(' ');
    // The window is the second space-separated word: "draw main button" is dropped for window
    // "main". An entry with no space has an empty window.
    const std::string_view w = sp == std::string::npos ? std::string_view{} : std::string_view(e).substr(sp + 1);
    if (w.substr(0, w.find(' ')) != window) out.push_back(std::move(e));
  }
  return out;
}

void clear_log() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
}
}  // namespace screen

namespace text {
namespace {
std::mutex g_text_mutex;
// Maps the visual form of a text to its logical form; std::less<> lets logical_of look up a
// string_view without building a string.
std::map<std::string, std::string, std::less<>> g_logical;
// Visual keys in first-insertion order, so the oldest note is evicted once there are more than
// kNotesMax.
std::deque<std::string> g_order;
constexpr size_t kNotesMax = 512;
}  // namespace

void note_visual(std::string_view visual, std::string_view logical) {
  // Text whose visual and logical forms match is not noted, so logical_of returns empty for it.
  if (visual == logical) return;
  std::lock_guard<std::mutex> lock(g_text_mutex);
  auto [it, added] = g_logical.insert_or_assign(std::string(visual), std::string(logical));
  // Replacing an existing key updates its logical text but keeps its original place in the
  // eviction order.
  if (!added) return;
  g_order.push_back(it->first);
  if (g_order.size() > kNotesMax) {
    g_logical.erase(g_order.front());
    g_order.pop_front();
  }
}

std::string logical_of(std::string_view visual) {
  std::lock_guard<std::mutex> lock(g_text_mutex);
  auto it = g_logical.find(visual);
  return it == g_logical.end() ? std::string() : it->second;
}
}  // namespace text
}  // namespace sim
