// Keypad and magnetic-stripe reader of the device API over the MID keyboard.
#include "dmg_keypad.h"

#include <cstring>

#include "dmg_basic.h"
#include "keyboard.h"
#include "mag.h"
#include "sys.h"

namespace {

// Key tones: the J7R switches them through the platform, the others through
// the keypad driver's buzzer switch.
void key_tones(unsigned char on) {
  char model[8] = {0};
  dmgBasic_GetTerminalModel(model);
  if (std::strcmp(model, "J7R") == 0)
    OsSetKeyTone(on, 25);
  else
    kbmute(on);
}

}  // namespace

extern "C" {

int dmgKeypad_KeyPressed(void) { return kbhit() == 0 ? 1 : 0; }
uint8_t dmgKeypad_TorvGetKey(void) { return getkey(); }
uint8_t dmgKeypad_GetKey(void) { return dmgKeypad_TorvGetKey(); }
void dmgKeypad_Flush(void) { kbflush(); }

int dmgKeypad_TorvWaitForKey(uint32_t timeout_ms, uint8_t* key) {
  kbflush();
  uint8_t k = 0;
  if (timeout_ms == DMG_WAIT_FOREVER) {
    k = getkey();
  } else {
    // Elapsed time in 64 bits: any 32-bit time-out is waited out in full.
    uint64_t elapsed = 0;
    bool got = false;
    while (elapsed < timeout_ms) {
      DelayMs(DMG_KEY_POLL_MS);
      if (kbhit() == 0) {
        k = getkey();
        got = true;
        break;
      }
      elapsed += DMG_KEY_POLL_MS;
    }
    if (!got) return 0;
  }
  if (key) *key = k;
  return 1;
}

int dmgKeypad_WaitForKey(uint32_t timeout_ms, uint8_t* key) { return dmgKeypad_TorvWaitForKey(timeout_ms, key); }

void dmgKeypad_SoundOff(void) { key_tones(0); }
void dmgKeypad_SoundOn(void) { key_tones(1); }

int dmgMag_MagTek_Open(void) { return MagOpen(); }
int dmgMag_MagTek_Close(void) { return MagClose(); }
int dmgMag_MagTek_Flush(void) { return MagReset(); }
int dmgMag_Card_Detect(void) { return 0; }

}  // extern "C"
