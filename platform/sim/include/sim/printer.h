// Model of the thermal printer's paper: a page 384 dots wide that grows
// downward as raster rows and text are added, with a transcript of the text
// printed on it. Printing a page saves it as "/sim/print/page-NNNN.pgm" (the
// paper as a binary grey map: white 255, full ink 0) and ".txt" under the sim
// root and starts a new one. The map costs next to nothing to write; a PNG of
// a page is made only when a test, a tool or the console asks for one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::printer {
constexpr int kDotsPerLine = 384;
constexpr int kMaxPageDots = 200000;  // rows; more is cut off (a paper roll)

struct Page {
  int height = 0;                   // rows
  std::vector<uint8_t> ink;         // kDotsPerLine x height, 0 white to 255 black
  std::vector<std::string> transcript;
};

// Adds rows of `width` dots (at most kDotsPerLine are kept) at x offset
// `left`; `ink` holds width x height bytes.
void add_raster(const uint8_t* ink, int width, int height, int left = 0);
void add_text(std::string_view line);  // a line of the transcript
void feed(int rows);                   // blank rows
Page current();
void discard();  // drops the page being composed
// Saves the page and starts a new one; returns the host path without
// extension ("" when nothing could be written).
std::string print_page();
std::vector<std::string> printed_pages();  // host paths without extension
// Reads a printed page back (host path without extension): its ink and its
// transcript. False when the page is missing or its picture is malformed.
bool read_page(const std::string& base, Page* page);
// Writes the PNG of a printed page beside it ("<base>.png") and returns its
// path, "" when the page cannot be read or the file written. A page printed
// before pages were kept as grey maps has only its PNG, which is returned.
std::string page_png(const std::string& base);
void reset();                              // forgets everything (tests)
}  // namespace sim::printer
