// PNG files for screenshots, printed pages and pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::png {
// 0xAARRGGBB pixels, row by row.
bool write_argb(const std::string& host_path, int width, int height, const uint32_t* argb);
// One byte a dot, 0 white to 255 black.
bool write_gray_ink(const std::string& host_path, int width, int height, const uint8_t* ink);
// Reads any PNG into 0xAARRGGBB pixels.
bool read_argb(const std::string& host_path, int* width, int* height, std::vector<uint32_t>* argb);
}  // namespace sim::png
