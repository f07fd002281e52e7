// Printer blocks, the English bit fonts, block writes by file name and the
// time-out check of the second platform's OS layer.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "font_face.h"
#include "osl_pub.h"
#include "second_paths.h"
#include "second_sim.h"
#include "sim/printer.h"
#include "sim/sim.h"

namespace {

// Shared printer state behind one mutex: the width in dots, the raster bytes queued since the last
// block, and every block printed so far for tests to read back.
struct Printer {
  std::mutex mu;
  // Default width in dots, which is 48 bytes per raster row.
  int width = 384;
  second_sim::Bytes pending;
  std::vector<second_sim::PrintedBlock> printed;
};

Printer& prn() {
  static Printer p;
  return p;
}

struct BitFont {
  std::string_view name;
  int width, height;
};
// The only font names osl_get_en_bit accepts, each with its glyph cell width and height in dots.
constexpr BitFont kBitFonts[] = {{"file-vbf-asc-12x24", 12, 24}, {"file-vbf-asc-16x32", 16, 32}};
constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

}  // namespace

namespace second_sim {
std::vector<PrintedBlock> printed_blocks() {
  std::lock_guard<std::mutex> lock(prn().mu);
  // Returns a copy taken under the lock, so the caller can read it while printing goes on.
  return prn().printed;
}
void reset_printer_blocks() {
  std::lock_guard<std::mutex> lock(prn().mu);
  prn().width = 384;
  prn().pending.clear();
  prn().printed.clear();
}
}  // namespace second_sim

extern "C" {

// Unsigned 32-bit subtraction gives the elapsed ticks even across a wrap of osl_RunTick. For
// example, start 0xFFFFFFF0 and a current tick of 0x10 give 0x20 elapsed.
int osl_CheckTimeover(uint32_t start, uint32_t ms) { return osl_RunTick() - start >= ms ? 1 : 0; }

int osl_print_block_width(int width) {
  // The width must be a positive multiple of 8 no wider than the printer line, so every raster row
  // fills whole bytes.
  if (width <= 0 || width > sim::printer::kDotsPerLine || width % 8) return -1;
  std::lock_guard<std::mutex> lock(prn().mu);
  prn().width = width;
  return 0;
}

int osl_print_add(const unsigned char* data, int len) {
  SIM_FAULT_RETURN("osl_print_add");
  if (!data || len < 0) return -1;
  std::lock_guard<std::mutex> lock(prn().mu);
  // Bytes accumulate until osl_print_block; a len of 0 appends nothing.
  prn().pending.insert(prn().pending.end(), data, data + len);
  return 0;
}

int osl_print_block(void) {
  SIM_FAULT_RETURN("osl_print_block");
  Printer& p = prn();
  std::lock_guard<std::mutex> lock(p.mu);
  const int row_bytes = p.width / 8;
  // The queue is cut into rows of width/8 bytes, and a trailing partial row is not rendered. For
  // example, 100 bytes at width 384 (48 bytes a row) give 2 rows and leave 4 bytes out of the
  // raster.
  const int rows = static_cast<int>(p.pending.size()) / row_bytes;
  std::vector<uint8_t> ink(static_cast<size_t>(p.width * rows));
  // Each bit becomes one ink byte, most significant bit leftmost: bit 0x80 of a byte is its first
  // dot, and a set bit gives 255.
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < p.width; x++)
      ink[static_cast<size_t>(y * p.width + x)] =
          (p.pending[static_cast<size_t>(y * row_bytes + x / 8)] & (0x80 >> (x % 8))) ? 255 : 0;
  if (rows > 0) sim::printer::add_raster(ink.data(), p.width, rows);
  // The recorded block keeps every queued byte, including a partial row. The queue is emptied even
  // when nothing was rendered.
  p.printed.push_back(second_sim::PrintedBlock{p.width, p.pending});
  p.pending.clear();
  return 0;
}

int osl_get_en_bit(const char* font, unsigned char ch, unsigned char* out, int cap) {
  if (!font || !out) return -1;
  const BitFont* bf = nullptr;
  for (const auto& f : kBitFonts)
    if (f.name == font) bf = &f;
  if (!bf) return -1;
  // Rows are padded to whole bytes: a 12-dot cell takes 2 bytes a row, so the 12x24 font needs 48
  // bytes and the 16x32 font needs 64.
  const int row_bytes = (bf->width + 7) / 8;
  const int need = row_bytes * bf->height;
  if (cap < need) return -1;
  std::memset(out, 0, static_cast<size_t>(need));
  // One monospace face is shared under this mutex. It is opened on first use, and if the open
  // fails it is tried again on the next call.
  static std::mutex mu;
  static std::unique_ptr<first::Font> mono;
  std::lock_guard<std::mutex> lock(mu);
  if (!mono) mono = first::Font::open(kMonoFont, 0);
  // Only printable characters other than space are drawn. A space, a control character or a
  // missing face leaves a blank cell of the full size.
  if (mono && ch > 0x20 && ch < 0x7F) {
    // The glyph size is four fifths of the cell height, e.g. 24*4/5 = 19 for 24-dot cells. The
    // glyph is centred horizontally, never starting left of 0, and centred vertically.
    const int size = bf->height * 4 / 5;
    std::string text(1, static_cast<char>(ch));
    const int x0 = std::max(0, (bf->width - mono->width(size, text)) / 2);
    mono->draw(size, text, x0, (bf->height - mono->height(size, text)) / 2, false, [&](int x, int y, uint8_t cov) {
      // A coverage of 128 or more sets the dot, and dots outside the cell are dropped.
      if (cov >= 128 && x >= 0 && y >= 0 && x < bf->width && y < bf->height)
        out[y * row_bytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    });
  }
  // Returns the byte count of one glyph cell, not cap.
  return need;
}

int File_WriteBlockByName(const char* path, int offset, const void* data, int len) {
  SIM_FAULT_RETURN("File_WriteBlockByName");
  // A null data pointer is accepted only with len 0.
  if (!path || !*path || offset < 0 || len < 0 || (!data && len)) return -1;
  std::string host = second::host_path(path);
  sim::make_parent_dirs(host);
  // The file is not truncated: bytes outside the written range keep their content, and writing
  // past the end extends the file.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The write succeeds only if one pwrite took every byte and fsync succeeded; the result of close
  // is checked as well.
  bool ok = ::pwrite(fd, data, static_cast<size_t>(len), offset) == len && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok ? 0 : -1;
}

}  // extern "C"
