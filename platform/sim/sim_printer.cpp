// The printer's paper: pages of raster rows with a text transcript.
#include "sim/printer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "sim/png.h"
#include "sim/sim.h"

namespace sim::printer {
namespace {
std::mutex g_mutex;
Page g_page;
std::vector<std::string> g_printed;
int g_next_number = 1;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return f ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
}

// The page's picture as a binary grey map: a header of a few bytes, then
// one byte a dot, paper white (255) where there is no ink.
std::string pgm_of(const std::vector<uint8_t>& ink, int height) {
  std::string out = "P5\n" + std::to_string(kDotsPerLine) + " " + std::to_string(height) + "\n255\n";
  const size_t header = out.size();
  out.resize(header + static_cast<size_t>(height) * kDotsPerLine, '\xff');
  const size_t dots = std::min(ink.size(), out.size() - header);
  for (size_t i = 0; i < dots; ++i) out[header + i] = static_cast<char>(255 - ink[i]);
  return out;
}

// Reads the next decimal number of a grey map's header, skipping blanks and
// comments; -1 when there is none or it is out of bounds.
long pgm_number(const std::string& s, size_t* at, long max) {
  while (*at < s.size()) {
    if (s[*at] == '#') {
      while (*at < s.size() && s[*at] != '\n') ++*at;
    } else if (std::isspace(static_cast<unsigned char>(s[*at]))) {
      ++*at;
    } else {
      break;
    }
  }
  long n = -1;
  while (*at < s.size() && std::isdigit(static_cast<unsigned char>(s[*at]))) {
    n = (n < 0 ? 0 : n * 10) + (s[*at] - '0');
    if (n > max) return -1;
    ++*at;
  }
  return n;
}

// Ink of a grey map written by print_page: kDotsPerLine wide, 8 bits.
bool ink_of_pgm(const std::string& s, int* height, std::vector<uint8_t>* ink) {
  if (s.compare(0, 2, "P5") != 0) return false;
  size_t at = 2;
  const long w = pgm_number(s, &at, kDotsPerLine);
  const long h = pgm_number(s, &at, kMaxPageDots);
  const long max = pgm_number(s, &at, 255);
  // One blank ends the header; the dots follow, exactly as many as it says.
  if (w != kDotsPerLine || h < 1 || max != 255 || at >= s.size() ||
      !std::isspace(static_cast<unsigned char>(s[at])))
    return false;
  ++at;
  const size_t dots = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (s.size() - at != dots) return false;
  ink->resize(dots);
  for (size_t i = 0; i < dots; ++i) (*ink)[i] = static_cast<uint8_t>(255 - static_cast<uint8_t>(s[at + i]));
  *height = static_cast<int>(h);
  return true;
}

bool write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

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
  // An empty page still leaves a picture, one row high.
  const int height = std::max(g_page.height, 1);
  // Each file is written under another name and renamed, the transcript
  // last: a page whose ".txt" can be seen is whole, picture included.
  if (!write_whole(base + ".pgm.part", pgm_of(g_page.ink, height)) ||
      std::rename((base + ".pgm.part").c_str(), (base + ".pgm").c_str()) != 0)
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

bool read_page(const std::string& base, Page* page) {
  if (!page) return false;
  Page got;
  if (!ink_of_pgm(read_file(base + ".pgm"), &got.height, &got.ink)) return false;
  std::ifstream txt(base + ".txt");
  if (!txt) return false;
  for (std::string line; std::getline(txt, line);) got.transcript.push_back(line);
  *page = std::move(got);
  return true;
}

std::string page_png(const std::string& base) {
  const std::string png_path = base + ".png";
  Page page;
  if (!read_page(base, &page)) {
    // A page printed before pages were kept as grey maps has only its PNG;
    // a map that cannot be read gives none.
    const auto there = [](const std::string& path) { return static_cast<bool>(std::ifstream(path)); };
    return !there(base + ".pgm") && there(base + ".txt") && there(png_path) ? png_path : std::string();
  }
  // Under another name first: a reader never sees half a picture.
  const std::string part = png_path + ".part";
  if (!png::write_gray_ink(part, kDotsPerLine, page.height, page.ink.data()) ||
      std::rename(part.c_str(), png_path.c_str()) != 0) {
    std::remove(part.c_str());
    return {};
  }
  return png_path;
}

void reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_page = Page{};
  g_printed.clear();
  g_next_number = 1;
}
}  // namespace sim::printer
