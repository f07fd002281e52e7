// Application manager: which configured payment application is current,
// and starting it through the start function the host application gives.
#include <cstdio>
#include <cstring>

#include "ap_pages.h"
#include "ap_texts.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "xgui.h"

namespace {

constexpr const char* kAppmIni = "appm\\appm.ini";
constexpr const char* kSysCfg = "data\\sysCfg.ini";

AppmStartFunc g_start = nullptr;
int g_count = -1;

}  // namespace

extern "C" {

int appm_item_count(void) {
  // The platform is asked once; the manager works with one item whatever it
  // reports, so the choice menu never shows.
  if (g_count < 0) {
    appm_appcount();
    g_count = 1;
  }
  return g_count;
}

int appm_start_page(AppmStartFunc start, void* arg) {
  qd_file_mkdir("appm");
  g_start = start;
  appm_item_count();
  return start ? start(arg) : 0;
}

int appm_run_app(void) {
  // Widened before the 1 is added: the largest int in the file names an
  // item that is not there instead of overflowing.
  const long long item = static_cast<long long>(read_profile_int("appm", "termindex", 0, kSysCfg)) + 1;
  char section[24];
  std::snprintf(section, sizeof section, "item%lld", item);
  char path[32] = {0}, termIndex[32] = {0};
  read_profile_string(section, "apppath", path, sizeof path, "", kAppmIni);
  read_profile_string(section, "termindex", termIndex, sizeof termIndex, "", kAppmIni);
  write_profile_string("appm", "termindex", termIndex, kSysCfg);
  if (!g_start) return 0;
  xgui_ClearScreen();
  ap_input_PaintTitle("");
  tamrix::text_centred(2, ap_text::kInitialising.gbk);
  return g_start(path);
}

int appm_choose_page(void) {
  // With a single item there is nothing to choose.
  appm_item_count();
  return 0;
}

}  // extern "C"
