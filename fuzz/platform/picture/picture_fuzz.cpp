// Picture files (PNG, BMP) of the simulated GUI on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "sim/sim.h"
#include "xui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One scratch folder for the run, removed at exit.
  static struct Scratch {
    std::string dir;
    Scratch() {
      char tmpl[] = "/tmp/posvane-fuzz-pic-XXXXXX";
      if (const char* made = mkdtemp(tmpl)) dir = made;
    }
    ~Scratch() {
      if (!dir.empty()) ::rmdir(dir.c_str());
    }
  } scratch;
  if (scratch.dir.empty()) return 0;
  const std::string& dir = scratch.dir;
  sim::set_root(dir);
  std::string path = dir + "/pic";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  XuiImg* img = XuiImgLoadFromFile("/pic");
  if (img) {
    volatile uint32_t sum = 0;
    for (int i = 0; i < img->width * img->height; ++i) sum = sum + img->pixels[i];
    XuiImgFree(img);
  }
  ::unlink(path.c_str());
  return 0;
}
