// The key wait every box and page uses.
#include "ui_device.h"
#include "ui_keys.h"

namespace {
// A poll that finds no key sleeps this long, so the wait does not spin.
constexpr uint32_t kPollSleepMs = 5;
}  // namespace

extern "C" uint8_t uiKeyPadGetKey(const uint8_t* allowed, uint8_t count, uint32_t timeout_ms, uint8_t* key) {
  dmgKeypad_Flush();
  DmgTimer timer;
  dmgBasic_Timeropen(&timer, timeout_ms);
  while (dmgBasic_GetTimerCount(&timer) != 0) {
    if (!dmgKeypad_KeyPressed()) {
      dmgBasic_DelayMs(kPollSleepMs);
      continue;
    }
    uint8_t k = dmgKeypad_GetKey();
    for (uint8_t i = 0; allowed && i < count; ++i) {
      if (allowed[i] == k) {
        if (key) *key = k;
        return 1;
      }
    }
  }
  return 0;
}
