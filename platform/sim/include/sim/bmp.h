// Uncompressed Windows bitmaps, for the GUI stand-ins' pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::bmp {
// Reads a 24- or 32-bit BMP without compression (or 32-bit bit fields) into
// 0xAARRGGBB pixels, row by row from the top; false on anything else.
bool read_argb(const std::string& host_path, int* width, int* height, std::vector<uint32_t>* argb);
}  // namespace sim::bmp
