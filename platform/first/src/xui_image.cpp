// GUI stand-in: pictures from PNG and uncompressed BMP files.
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include "sim/bmp.h"
#include "sim/png.h"
#include "sim/sim.h"
#include "xui.h"

extern "C" XuiImg* XuiImgLoadFromFile(const char* path) {
  int code;
  // A null or empty path fails before the path is resolved to a host file.
  if (sim::fault::take("XuiImgLoadFromFile", &code) || !path || !*path) return nullptr;
  std::string host = sim::resolve(path);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  // The PNG reader is tried first and the BMP reader only when it fails; either one leaves the
  // picture as ARGB words in px.
  if (!sim::png::read_argb(host, &w, &h, &px) && !sim::bmp::read_argb(host, &w, &h, &px)) return nullptr;
  auto* img = static_cast<XuiImg*>(std::calloc(1, sizeof(XuiImg)));
  if (!img) return nullptr;
  // Both blocks come from the C allocator so that XuiImgFree can release them with free; the ARGB
  // words are copied byte for byte into the XuiColor buffer.
  img->pixels = static_cast<XuiColor*>(std::malloc(px.size() * sizeof(XuiColor)));
  if (!img->pixels) {
    std::free(img);
    return nullptr;
  }
  std::memcpy(img->pixels, px.data(), px.size() * sizeof(XuiColor));
  img->width = w;
  img->height = h;
  return img;
}

// A null picture is accepted and ignored.
extern "C" void XuiImgFree(XuiImg* img) {
  if (!img) return;
  std::free(img->pixels);
  std::free(img);
}
