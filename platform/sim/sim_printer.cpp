// The printer's paper: pages of raster rows with a text transcript.
#include "sim/printer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "sim/png.h"
#include "sim/sim.h"

namespace sim::printer {
namespace {
std::mutex g_mutex;
Page g_page;
std::vector<std::string> g_printed;
int g_next_number = 1;

void grow(int rows) {
  rows = std::min(rows, kMaxPageDots - g_page.height);
  if (rows <= 0) return;
  g_page.height += rows;
  g_page.ink.resize(static_cast<size_t>(g_page.height) * kDotsPerLine, 0);
}
}  // namespace

void add_raster(const uint8_t* ink, int width, int height, int left) {
  if (!ink || width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  int top = g_page.height;
  grow(height);
  int rows = g_page.height - top;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      int dx = left + x;
      if (dx < 0 || dx >= kDotsPerLine) continue;
      uint8_t& dot = g_page.ink[static_cast<size_t>(top + y) * kDotsPerLine + dx];
      dot = std::max(dot, ink[static_cast<size_t>(y) * width + x]);
    }
  }
}

void add_text(std::string_view line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_page.transcript.emplace_back(line);
}

void feed(int rows) {
  std::lock_guard<std::mutex> lock(g_mutex);
  grow(rows);
}

Page current() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_page;
}

void discard() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_page = Page{};
}

std::string print_page() {
  std::lock_guard<std::mutex> lock(g_mutex);
  char name[64];
  std::string base;
  // A terminal started again on the same root keeps the paper it printed
  // before: numbering goes on after the pages already there.
  for (;; ++g_next_number) {
    std::snprintf(name, sizeof name, "/sim/print/page-%04d", g_next_number);
    base = resolve(name);
    if (!std::ifstream(base + ".txt")) break;
  }
  if (!make_parent_dirs(base)) return {};
  // An empty page still leaves a file, one row high.
  int height = std::max(g_page.height, 1);
  std::vector<uint8_t> ink = g_page.ink;
  ink.resize(static_cast<size_t>(height) * kDotsPerLine, 0);
  // Each file is written under another name and renamed, the transcript
  // last: a page whose ".txt" can be seen is whole, picture included.
  if (!png::write_gray_ink(base + ".png.part", kDotsPerLine, height, ink.data()) ||
      std::rename((base + ".png.part").c_str(), (base + ".png").c_str()) != 0)
    return {};
  {
    std::ofstream txt(base + ".txt.part", std::ios::trunc);
    for (const auto& line : g_page.transcript) txt << line << '\n';
    if (!txt.flush()) return {};
  }
  if (std::rename((base + ".txt.part").c_str(), (base + ".txt").c_str()) != 0) return {};
  ++g_next_number;
  g_printed.push_back(base);
  g_page = Page{};
  return base;
}

std::vector<std::string> printed_pages() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_printed;
}

void reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_page = Page{};
  g_printed.clear();
  g_next_number = 1;
}
}  // namespace sim::printer
