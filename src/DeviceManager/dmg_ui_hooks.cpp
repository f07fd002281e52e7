// The table through which the device API reaches the toolkit's boxes and key
// page. Set once at start-up, read from whichever thread joins a network.
#include "dmg_ui_hooks.h"

#include <atomic>

namespace {
std::atomic<const DmgUiHooks*> g_hooks{nullptr};
}  // namespace

extern "C" {

void dmgUi_SetHooks(const DmgUiHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }

int dmgUi_Show(DmgUiNotice notice, uint8_t mode, uint32_t timeout_ms) {
  const DmgUiHooks* h = g_hooks.load(std::memory_order_acquire);
  return h && h->show ? h->show(notice, mode, timeout_ms) : 1;
}

int dmgUi_AskWifiKey(uint8_t min_len, uint8_t max_len, char* key) {
  const DmgUiHooks* h = g_hooks.load(std::memory_order_acquire);
  return h && h->askWifiKey ? h->askWifiKey(min_len, max_len, key) : 2;
}

}  // extern "C"
