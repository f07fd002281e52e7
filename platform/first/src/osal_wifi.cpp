// Wi-Fi: scripted access points and joins in memory.
#include "osal_wifi.h"

#include <cstring>
#include <mutex>

#include "osal.h"
#include "sim/sim.h"

// OsWifiScan copies whole entries into the caller's array, so the entry layout must stay at 76
// bytes.
static_assert(sizeof(ST_WIFI_AP) == 76, "scan entry");

namespace {

struct WifiState {
  std::mutex mu;
  bool open = false;
  std::vector<ST_WIFI_AP> aps;
  // Sets how many OsWifiCheck calls a join takes; a negative count makes joins fail. Each connect
  // restarts checks_left from this count.
  int checks_to_join = 2;
  int checks_left = 0;
  enum class Join { None, Joining, Joined, Failed } join = Join::None;
  std::string ssid;
  std::vector<uint8_t> param;
};

WifiState& st() {
  static WifiState s;
  return s;
}

// SSIDs are compared up to their first NUL or the field's end, so a full field with no NUL still
// compares correctly.
const ST_WIFI_AP* find_ap(const WifiState& s, const std::string& ssid) {
  for (const auto& ap : s.aps)
    if (ssid == std::string(ap.Ssid, strnlen(ap.Ssid, sizeof ap.Ssid))) return &ap;
  return nullptr;
}

}  // namespace

extern "C" {

int OsWifiOpen(void) {
  SIM_FAULT_RETURN("OsWifiOpen");
  std::lock_guard<std::mutex> g(st().mu);
  st().open = true;
  return 0;
}

int OsWifiClose(void) {
  SIM_FAULT_RETURN("OsWifiClose");
  std::lock_guard<std::mutex> g(st().mu);
  st().open = false;
  st().join = WifiState::Join::None;
  return 0;
}

int OsWifiScan(ST_WIFI_AP* Aps, int MaxCount) {
  SIM_FAULT_RETURN("OsWifiScan");
  if (!Aps || MaxCount < 0) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().open) return WIFI_ERR_NOT_OPEN;
  // Copies at most MaxCount entries in list order and returns the number copied; MaxCount 0 copies
  // nothing and returns 0.
  const int n = static_cast<int>(st().aps.size()) < MaxCount ? static_cast<int>(st().aps.size()) : MaxCount;
  for (int i = 0; i < n; ++i) Aps[i] = st().aps[static_cast<size_t>(i)];
  return n;
}

int OsWifiConnect(const void* Param, int /*TimeoutMs*/) {
  SIM_FAULT_RETURN("OsWifiConnect");
  if (!Param) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  auto& s = st();
  if (!s.open) return WIFI_ERR_NOT_OPEN;
  const auto* p = static_cast<const uint8_t*>(Param);
  // The raw block of WIFI_PARAM_SIZE bytes is kept for last_param, so Param must point to at least
  // that many bytes. The SSID is its leading NUL-ended text, read up to 33 bytes.
  s.param.assign(p, p + WIFI_PARAM_SIZE);
  s.ssid.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 33));
  // An unknown SSID returns WIFI_ERR_NO_AP and leaves the previous join state as it was.
  if (!find_ap(s, s.ssid)) return WIFI_ERR_NO_AP;
  s.join = WifiState::Join::Joining;
  s.checks_left = s.checks_to_join;
  return 0;
}

int OsWifiDisconnect(void) {
  SIM_FAULT_RETURN("OsWifiDisconnect");
  std::lock_guard<std::mutex> g(st().mu);
  if (!st().open) return WIFI_ERR_NOT_OPEN;
  st().join = WifiState::Join::None;
  return 0;
}

int OsWifiCheck(char* Ssid, char* Info, int* Rssi) {
  SIM_FAULT_RETURN("OsWifiCheck");
  std::lock_guard<std::mutex> g(st().mu);
  auto& s = st();
  if (!s.open) return WIFI_ERR_NOT_OPEN;
  // With checks_to_join 2, the first check after connect returns 1 (still joining) and the second
  // joins. A count of 0 or 1 joins on the first check.
  if (s.join == WifiState::Join::Joining) {
    if (s.checks_to_join < 0) {
      s.join = WifiState::Join::Failed;
    } else if (--s.checks_left <= 0) {
      s.join = WifiState::Join::Joined;
    } else {
      return 1;
    }
  }
  // Without a join, the call returns WIFI_ERR_JOIN after a failed join and WIFI_ERR_NO_AP
  // otherwise, which includes after a disconnect.
  if (s.join != WifiState::Join::Joined) return s.join == WifiState::Join::Failed ? WIFI_ERR_JOIN : WIFI_ERR_NO_AP;
  const ST_WIFI_AP* ap = find_ap(s, s.ssid);
  // The AP is looked up again because set_aps may have replaced the list since the join.
  if (!ap) return WIFI_ERR_NO_AP;
  // Ssid and Info must hold the full field sizes. Any of the three pointers may be null to skip
  // that output.
  if (Ssid) std::memcpy(Ssid, ap->Ssid, sizeof ap->Ssid);
  if (Info) std::memcpy(Info, ap->Info, sizeof ap->Info);
  if (Rssi) *Rssi = ap->Rssi;
  return 0;
}

}  // extern "C"

namespace simctl::wifi {
void set_aps(const std::vector<ST_WIFI_AP>& aps) {
  std::lock_guard<std::mutex> g(st().mu);
  st().aps = aps;
}
void set_checks_to_join(int n) {
  std::lock_guard<std::mutex> g(st().mu);
  st().checks_to_join = n;
}
std::vector<uint8_t> last_param() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().param;
}
bool is_open() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().open;
}
void reset() {
  std::lock_guard<std::mutex> g(st().mu);
  auto& s = st();
  s.open = false;
  s.aps.clear();
  s.checks_to_join = 2;
  s.checks_left = 0;
  s.join = WifiState::Join::None;
  s.ssid.clear();
  s.param.clear();
}
}  // namespace simctl::wifi
