// Application list, application information and running another application.
#include "manager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "MIDfile.h"
#include "mid_support.h"
#include "osal.h"
#include "sys.h"
#include "xui.h"

extern "C" {
#include <iniparser/iniparser.h>
}

namespace {
constexpr char kAppInfoDir[] = "/data/appinfo";

// Serves RunApp and DoEvent. An index at or above MID_APP_MAX returns -2 before any lookup.
// Otherwise the devices are closed and the screen suspended around OsRunApp, then both are
// restored in reverse order after it returns.
int run(unsigned char index, char** argv) {
  if (index >= MID_APP_MAX) return -2;
  AppInfo info{};
  if (MIDReadAppInfo(index, &info) != 0) return -1;
  Mid_CloseDevice(1);
  XuiSuspend();
  int r = OsRunApp(info.AppId, argv);
  XuiResume();
  Mid_OpenDevice(1);
  return r;
}
}  // namespace

extern "C" {

// Clamps max to MID_APP_MAX and zero-fills the rows first, so the count is the leading run of
// non-empty names; a failed directory read returns 0.
int MidAppList(char (*names)[256], int max) {
  if (!names || max <= 0) return 0;
  if (max > MID_APP_MAX) max = MID_APP_MAX;
  std::memset(names, 0, sizeof names[0] * static_cast<size_t>(max));
  if (GetDirFolderName(kAppInfoDir, names, max) != 0) return 0;
  int n = 0;
  while (n < max && names[n][0]) ++n;
  // Starts at 1 because a POSVANE already at 0 needs no move. The former first entry takes
  // POSVANE's place, so [A, B, POSVANE] becomes [POSVANE, B, A].
  for (int i = 1; i < n; ++i) {
    if (std::strcmp(names[i], "POSVANE") == 0) {
      std::swap(names[0], names[i]);
      break;
    }
  }
  return n;
}

// The list is rebuilt on each call, so an index means the order MidAppList gives at that moment;
// the folder name is cut to 200 characters in the path.
int MIDReadAppInfo(unsigned char index, AppInfo* info) {
  if (!info) return -1;
  char names[MID_APP_MAX][256];
  int n = MidAppList(names, MID_APP_MAX);
  if (index >= n) {
    MIDLOG(MID_ERR, "MIDReadAppInfo: no application at index %d", index);
    return -1;
  }
  char path[MID_PATH_MAX];
  std::snprintf(path, sizeof path, "%s/%.200s/appinfo", kAppInfoDir, names[index]);
  dictionary* d = iniparser_load(mid::host_path(path).c_str());
  if (!d) {
    MIDLOG(MID_ERR, "iniparser_load return NULL, P1=%s", path);
    return -1;
  }
  struct Key {
    const char* key;
    const char* log_name;
    char* field;
    size_t size;
  };
  const Key keys[] = {
      {"app:id", "app:id", info->AppId, sizeof info->AppId},
      {"app:name", "app:name", info->AppName, sizeof info->AppName},
      {"app:bin", "app:bin", info->BinName, sizeof info->BinName},
      {"app:vender", "app:verder", info->Vender, sizeof info->Vender},
      {"app:version", "app:version", info->Version, sizeof info->Version},
  };
  int result = 0;
  // The first missing key stops the loop. Fields filled before it keep their values and AppIndex
  // stays unset.
  for (const auto& k : keys) {
    const char* v = iniparser_getstring(d, k.key, nullptr);
    if (!v) {
      MIDLOG(MID_ERR, "iniparser_getstring return NULL, P2=%s", k.log_name);
      result = -1;
      break;
    }
    std::snprintf(k.field, k.size, "%s", v);
  }
  iniparser_freedict(d);
  if (result == 0) info->AppIndex = index;
  return result;
}

int RunApp(unsigned char index) { return run(index, nullptr); }

int DoEvent(unsigned char index, void* unused) {
  (void)unused;
  char arg[] = "/data/public/TAMRIX";
  char* argv[] = {arg, nullptr};
  return run(index, argv);
}

}  // extern "C"
