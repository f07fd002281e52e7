// Thermal printer over the simulator's printer page, and the glyph calls of
// the dot-matrix path.
#include "osal_prn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "font_face.h"
#include "osal.h"
#include "sim/ctl.h"
#include "sim/printer.h"
#include "sim/sim.h"

namespace {
// The state is shared by every OsPrn call and by the simctl::prn accessors, and each read or write
// takes its mutex. Gray 4 and indent 0 are the values that both resets restore.
struct Printer {
  std::mutex mutex;
  bool open = false;
  int status = 0;
  int gray = 4;
  int indent = 0;
  int space_x = 0, space_y = 0;
};
// As a function-local static, the state is built on first use, whichever call comes first.
Printer& printer_state() {
  static Printer p;
  return p;
}

struct Fonts {
  std::mutex mutex;
  // Maps each handle from OsOpenFont to the font it owns, so erasing a handle frees its font.
  std::map<int, std::unique_ptr<first::Font>> open;
  // Handles count up from 0 and are only ever taken by next++, so a closed handle's number is not
  // given out again.
  int next = 0;
};
Fonts& fonts() {
  static Fonts f;
  return f;
}

constexpr int kLogoMax = 20000;  // bytes of a picture the printer takes

// "printer <code>": the state the printer reports from now on (0 ready).
std::string cmd_printer(std::string_view args) {
  std::string text(args);
  char* end = nullptr;
  long code = std::strtol(text.c_str(), &end, 10);
  // Accepts only a whole decimal number, optionally followed by a line end, from -99999 to 0. For
  // example, "printer 0" makes the printer ready, while "printer 3" or "printer -5x" gets the
  // usage text. An empty argument leaves end at the start with *end zero, so only the empty test
  // catches it.
  if (text.empty() || (*end && *end != '\n' && *end != '\r') || code < -99999 || code > 0)
    return "error usage: printer <0 or a negative code>";
  // Only OsPrnStart and OsPrnCheck report this status, and only while the printer is open.
  simctl::prn::set_status(static_cast<int>(code));
  return "";
}

// Registered on the printer's first use: the command table may not exist
// yet while static objects are built.
void register_printer_command() {
  static std::once_flag once;
  std::call_once(once, [] {
    sim::ctl::add_command("printer", "<code>: printer state (0 ready, -3702 out of paper...)", cmd_printer);
  });
}
}  // namespace

extern "C" {

int OsPrnOpen(int Type, int Flag) {
  (void)Type;
  (void)Flag;
  register_printer_command();
  sim::record("prnopen");  // every attempt, failed ones too
  SIM_FAULT_RETURN("OsPrnOpen");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  printer_state().open = true;
  return 0;
}

int OsPrnClose(void) {
  SIM_FAULT_RETURN("OsPrnClose");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  printer_state().open = false;
  return 0;
}

int OsPrnReset(void) {
  SIM_FAULT_RETURN("OsPrnReset");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  // A reset needs an open printer. It restores gray, indent and spacing and drops what the page
  // has collected so far, but it keeps status, so a scripted printer state survives a reset.
  if (!printer_state().open) return OS_ERR_NOT_OPEN;
  printer_state().gray = 4;
  printer_state().indent = 0;
  printer_state().space_x = printer_state().space_y = 0;
  sim::printer::discard();
  return 0;
}

int OsPrnSetGray(int Level) {
  SIM_FAULT_RETURN("OsPrnSetGray");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  // Only levels 0 to 15 are stored. Any other level returns OS_ERR_PARAM and leaves the current
  // level as it was.
  if (Level < 0 || Level > 15) return OS_ERR_PARAM;
  printer_state().gray = Level;
  return 0;
}

int OsPrnSetSpace(int X, int Y) {
  SIM_FAULT_RETURN("OsPrnSetSpace");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  printer_state().space_x = X;
  printer_state().space_y = Y;
  return 0;
}

int OsPrnSetIndent(int Left, int Right) {
  SIM_FAULT_RETURN("OsPrnSetIndent");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  if (!printer_state().open) return OS_ERR_NOT_OPEN;
  // Left and Right together must leave at least one dot of the line, so Left + Right may be at
  // most kDotsPerLine - 1. Right is checked here but not stored.
  if (Left < 0 || Right < 0 || Left + Right >= sim::printer::kDotsPerLine) return OS_ERR_PARAM;
  printer_state().indent = Left;
  return 0;
}

int OsPrnFeed(int Dots) {
  SIM_FAULT_RETURN("OsPrnFeed");
  // Zero or negative counts feed nothing, and larger counts are capped at 10000 dots per call.
  if (Dots > 0) sim::printer::feed(std::min(Dots, 10000));
  return 0;
}

int OsPrnPutImage(const unsigned char* Logo) {
  SIM_FAULT_RETURN("OsPrnPutImage");
  if (!Logo) return OS_ERR_PARAM;
  int indent;
  {
    std::lock_guard<std::mutex> lock(printer_state().mutex);
    if (!printer_state().open) return OS_ERR_NOT_OPEN;
    indent = printer_state().indent;
  }
  // Walks the lines within the printer's picture limit.
  const int lines = Logo[0];
  // Byte 0 counts the lines. Each line then has two header bytes, the second giving its length in
  // bytes, followed by that many bytes of 8 dots each, leftmost dot in the top bit. pos is the
  // current line's first header byte.
  size_t pos = 1;
  int width = 0;
  std::vector<std::vector<uint8_t>> rows;
  for (int i = 0; i < lines; ++i) {
    // These checks keep every byte read within the first kLogoMax bytes. For example, a line at
    // pos 19990 with len 20 would end at 20012, so the call returns PRN_ERR_OVERFLOW and nothing
    // is printed.
    if (pos + 2 > static_cast<size_t>(kLogoMax)) return PRN_ERR_OVERFLOW;
    const int len = Logo[pos + 1];
    if (pos + 2 + static_cast<size_t>(len) > static_cast<size_t>(kLogoMax)) return PRN_ERR_OVERFLOW;
    std::vector<uint8_t> row(static_cast<size_t>(len) * 8);
    for (int b = 0; b < len; ++b)
      for (int bit = 0; bit < 8; ++bit)
        row[static_cast<size_t>(b * 8 + bit)] = (Logo[pos + 2 + b] & (0x80 >> bit)) ? 255 : 0;
    // Lines may differ in length. The picture takes the widest one, and the zeroed ink buffer
    // leaves narrower lines blank on the right.
    width = std::max(width, len * 8);
    rows.push_back(std::move(row));
    pos += 2 + static_cast<size_t>(len);
  }
  // A line count of 0 prints nothing and still returns success.
  if (rows.empty()) return 0;
  std::vector<uint8_t> ink(static_cast<size_t>(width) * rows.size(), 0);
  for (size_t r = 0; r < rows.size(); ++r) std::copy(rows[r].begin(), rows[r].end(), ink.begin() + r * width);
  sim::printer::add_raster(ink.data(), width, static_cast<int>(rows.size()), indent);
  // The reported width is cut to what fits after the indent: with indent 100, a wider picture is
  // reported as kDotsPerLine - 100 dots wide.
  sim::printer::add_text("[picture " + std::to_string(std::min(width, sim::printer::kDotsPerLine - indent)) + "x" +
                         std::to_string(rows.size()) + "]");
  return 0;
}

int OsPrnStart(void) {
  SIM_FAULT_RETURN("OsPrnStart");
  {
    std::lock_guard<std::mutex> lock(printer_state().mutex);
    if (!printer_state().open) return OS_ERR_NOT_OPEN;
    // A state set through the printer command is returned as it is, and the page is left
    // unprinted.
    if (printer_state().status != 0) return printer_state().status;
  }
  std::string path = sim::printer::print_page();
  // An empty path from print_page becomes OS_ERR_FAIL. Otherwise the path is recorded with the
  // print event.
  if (path.empty()) return OS_ERR_FAIL;
  sim::record("print", path);
  return 0;
}

int OsPrnCheck(void) {
  SIM_FAULT_RETURN("OsPrnCheck");
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  if (!printer_state().open) return OS_ERR_NOT_OPEN;
  return printer_state().status;
}

int OsOpenFont(const char* Name) {
  SIM_FAULT_RETURN("OsOpenFont");
  // A name containing a slash is refused, so the name stays one file directly under /opt/fonts.
  if (!Name || !*Name || std::strchr(Name, '/')) return OS_ERR_PARAM;
  std::string path = std::string("/opt/fonts/") + Name;
  auto font = first::Font::open(path.c_str(), 0);
  if (!font) font = first::Font::open("/opt/fonts/BYekan.ttf", 0);  // the terminal's font stands in
  // Any name that fails to open falls back to the same font file, so OS_ERR_NOT_FOUND comes only
  // when that file also fails to open.
  if (!font) return OS_ERR_NOT_FOUND;
  std::lock_guard<std::mutex> lock(fonts().mutex);
  int handle = fonts().next++;
  fonts().open[handle] = std::move(font);
  return handle;
}

int OsCloseFont(int Font) {
  std::lock_guard<std::mutex> lock(fonts().mutex);
  // Returns 0 when the handle existed; an unknown or already closed handle gets OS_ERR_PARAM.
  return fonts().open.erase(Font) ? 0 : OS_ERR_PARAM;
}

int OsGetFontDot(int Font, const char* Text, int Width, int Height, OS_FONT_DOT* Out) {
  SIM_FAULT_RETURN("OsGetFontDot");
  if (!Text || !Out || Width < 1 || Height < 1 || Width > 255 || Height > 255) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> lock(fonts().mutex);
  auto it = fonts().open.find(Font);
  if (it == fonts().open.end()) return OS_ERR_PARAM;
  first::Font& f = *it->second;
  // The block is as wide as the text drawn at Height, cut to Width. stride is the bytes per row
  // rounded up, so w 20 gives stride 3.
  const int w = std::min(Width, f.width(Height, Text));
  const int stride = (w + 7) / 8;
  // Example: Height 24 with stride 3 needs 72 bytes of Dot. If the need exceeds Dot's size,
  // OS_ERR_OVERFLOW returns before Out is touched.
  if (stride * Height > static_cast<int>(sizeof Out->Dot)) return OS_ERR_OVERFLOW;
  std::memset(Out, 0, sizeof *Out);
  f.draw(Height, Text, 0, 0, false, [&](int x, int y, uint8_t coverage) {
    // Points outside the w by Height box are dropped, and coverage under 128 counts as blank, so
    // each dot is a single bit.
    if (x < 0 || x >= w || y < 0 || y >= Height || coverage < 128) return;
    // Dot x of row y is bit 7 - x%8 of byte y*stride + x/8, the same bit order the picture lines
    // use.
    Out->Dot[y * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
  });
  // Ascent is taken as three quarters of Height, so 24 gives 18; Header[0] stays zero from the
  // memset.
  Out->Header[1] = static_cast<unsigned char>(Height * 3 / 4);  // ascent
  Out->Header[2] = static_cast<unsigned char>(w);
  Out->Header[3] = static_cast<unsigned char>(Height);
  return 0;
}

}  // extern "C"

namespace simctl::prn {
void set_status(int code) {
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  printer_state().status = code;
}
bool is_open() {
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  return printer_state().open;
}
int gray() {
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  return printer_state().gray;
}
int indent() {
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  return printer_state().indent;
}
// Unlike OsPrnReset, this reset also clears the open flag and the status.
void reset() {
  std::lock_guard<std::mutex> lock(printer_state().mutex);
  printer_state().open = false;
  printer_state().status = 0;
  printer_state().gray = 4;
  printer_state().indent = 0;
}
}  // namespace simctl::prn
