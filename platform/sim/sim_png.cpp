// PNG reading and writing over libpng.
#include "sim/png.h"

#include <cstdio>
#include <memory>
#include <png.h>

#include "sim/sim.h"

namespace sim::png {
namespace {
// Lets the unique_ptr close the file on every return path, including the one reached after libpng
// long-jumps back on an error.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Writes 8-bit RGBA or grey rows produced by `row(y, out)`.
template <typename RowFn>
bool write_rows(const std::string& path, int width, int height, bool rgba, RowFn row) {
  // make_parent_dirs creates each missing folder on the path first, so a fresh root folder can
  // take a picture without setup.
  if (width <= 0 || height <= 0 || !make_parent_dirs(path)) return false;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // The info struct is made only when the write struct exists, so the single `!info` test covers
  // either one failing.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // One row buffer is reused for every row: four bytes a pixel for RGBA, one for grey, e.g. width
  // 384 in RGBA gives 1536 bytes.
  std::vector<png_byte> line(static_cast<size_t>(width) * (rgba ? 4 : 1));
  // libpng reports write errors by jumping back here; both structs are freed and the File deleter
  // closes the half-written file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  // Pages and snapshots are asked for while the terminal works and read by
  // people and tests: the quickest compression, no row filters (a receipt
  // is mostly blank paper, which deflates well without them).
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // Each channel has 8 bits and there is no interlacing, so rows go out top to bottom in the order
  // `row` fills them.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               rgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are converted one at a time, so the caller's whole picture is never copied into a second
  // full-size buffer.
  for (int y = 0; y < height; ++y) {
    row(y, line.data());
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The result rests on flushing the stdio buffer, which the deleter then closes.
  return std::fflush(f.get()) == 0;
}
}  // namespace

bool write_argb(const std::string& host_path, int width, int height, const uint32_t* argb) {
  if (!argb) return false;
  // The source is row-major with exactly `width` words a row, so row y starts at word y × width.
  return write_rows(host_path, width, height, true, [&](int y, png_byte* out) {
    const uint32_t* src = argb + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      uint32_t p = src[x];
      // Each 0xAARRGGBB word is split into bytes R, G, B, A. For example, 0x80FF2010 gives FF 20
      // 10 80.
      out[4 * x] = static_cast<png_byte>(p >> 16);
      out[4 * x + 1] = static_cast<png_byte>(p >> 8);
      out[4 * x + 2] = static_cast<png_byte>(p);
      out[4 * x + 3] = static_cast<png_byte>(p >> 24);
    }
  });
}

bool write_gray_ink(const std::string& host_path, int width, int height, const uint8_t* ink) {
  if (!ink) return false;
  return write_rows(host_path, width, height, false, [&](int y, png_byte* out) {
    const uint8_t* src = ink + static_cast<size_t>(y) * width;
    // Ink runs from 0 (bare paper) to 255 (full ink), so it is inverted into grey: ink 0 becomes
    // white 255, and ink 200 becomes 55.
    for (int x = 0; x < width; ++x) out[x] = static_cast<png_byte>(255 - src[x]);
  });
}

bool read_argb(const std::string& host_path, int* width, int* height, std::vector<uint32_t>* argb) {
  // The simplified read API needs the struct zeroed and its version set before the header is read.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, host_path.c_str())) return false;
  // Pictures larger than any terminal screen are refused.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return false;
  }
  // In memory the bytes read B, G, R, A, which is the word layout write_argb takes, so a saved
  // screen reads back in the same form.
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  // The 4096 limit above caps this at 16M words, 64 MiB.
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 has libpng use the natural stride for the format. The outputs are set only
  // after a full read.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  *argb = std::move(pixels);
  return true;
}
}  // namespace sim::png
