// Code 128 rasters for the thermal printer: zint encodes the text, the
// modules are laid out as 1-bit rows (most significant bit first, 1 black).
#include <zint.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "osl_pub.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace {

constexpr int kCode128 = 20;
constexpr int kFixedDots = 384;
constexpr int kFixedRows = 50;
constexpr int kMaxRowBytes = 100;

struct SymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Modules of the first row, black = true; empty when the text cannot be
// encoded. zint keeps a row's modules as bits, least significant first.
std::vector<bool> encode(const char* text) {
  if (!text || !*text) return {};
  std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
  if (!sym) return {};
  sym->symbology = kCode128;
  if (ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text))) >= 5)
    return {};
  std::vector<bool> modules(static_cast<size_t>(sym->width));
  for (int x = 0; x < sym->width; x++) modules[static_cast<size_t>(x)] = (sym->encoded_data[0][x >> 3] >> (x & 7)) & 1;
  ZBarcode_Clear(sym.get());
  return modules;
}

void set_dot(unsigned char* row, int x) { row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8)); }

// One row `dots` wide: modules of `module` dots each from dot `start`.
void draw_row(unsigned char* row, int dots, const std::vector<bool>& modules, int module, int start) {
  for (size_t i = 0; i < modules.size(); i++) {
    if (!modules[i]) continue;
    for (int d = 0; d < module; d++) {
      int x = start + static_cast<int>(i) * module + d;
      if (x >= 0 && x < dots) set_dot(row, x);
    }
  }
}

}  // namespace

namespace tamrix {
bool code128_fixed_layout(int modules, int width, int* module, int* start) {
  if (modules <= 0 || width <= 0 || width > kFixedDots) return false;
  *module = modules <= 179 ? 2 : 1;
  *start = (width - modules * *module) / 2;
  return modules * *module <= width;
}
}  // namespace tamrix

namespace {

// The 384-dot raster with the code centred on `width` dots; false when the
// code does not fit.
bool fixed_raster(const char* text, int width, unsigned char out[kFixedDots / 8 * kFixedRows]) {
  std::vector<bool> modules = encode(text);
  int module = 0, start = 0;
  if (!tamrix::code128_fixed_layout(static_cast<int>(modules.size()), width, &module, &start)) return false;
  std::memset(out, 0, kFixedDots / 8 * kFixedRows);
  draw_row(out, kFixedDots, modules, module, start);
  for (int r = 1; r < kFixedRows; r++) std::memcpy(out + r * kFixedDots / 8, out, kFixedDots / 8);
  return true;
}

}  // namespace

extern "C" {

int print_bar_creat(const char* text) { return print_bar_creat_type(kFixedDots, text, "xxxx\\barcode.img"); }

int print_bar_creat_type(int width, const char* text, const char* fileName) {
  unsigned char raster[kFixedDots / 8 * kFixedRows];
  if (!fileName || !fixed_raster(text, width, raster)) {
    TLOG("code 128 refused: no text or wider than %d dots\r\n", width);
    return -1;
  }
  return File_WriteBlockByName(fileName, 0, raster, sizeof raster);
}

unsigned char* print_bar_creat_buff(int minWidth, int rows, const char* text, int* widthOut) {
  std::vector<bool> modules = encode(text);
  const int m = static_cast<int>(modules.size());
  if (m == 0 || rows <= 0) return nullptr;
  const int rowBytes = ((minWidth > m ? minWidth : m) + 7) / 8;
  if (rowBytes > kMaxRowBytes) {
    TLOG("code 128 refused: %d modules\r\n", m);
    return nullptr;
  }
  auto* buf = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(rows), static_cast<size_t>(rowBytes)));
  if (!buf) return nullptr;
  const int dots = rowBytes * 8;
  draw_row(buf, dots, modules, dots / m, (dots % m) / 2);
  for (int r = 1; r < rows; r++) std::memcpy(buf + r * rowBytes, buf, static_cast<size_t>(rowBytes));
  if (widthOut) *widthOut = dots;
  return buf;
}

int print_bar_add(const unsigned char* raster, int widthDots, int rows) {
  if (!raster || rows <= 0 || osl_print_block_width(widthDots) != 0) return -1;
  const int rowBytes = widthDots / 8;
  if (osl_print_add(raster, rowBytes * rows) != 0 || osl_print_block() != 0) return -1;
  // A blank row parts this block from the next one.
  std::vector<unsigned char> blank(static_cast<size_t>(rowBytes), 0);
  return osl_print_add(blank.data(), rowBytes);
}

}  // extern "C"
