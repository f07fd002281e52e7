// Count-down timers and the clock as texts and packed numbers.
#include <cstring>

#include "MIDclock.h"
#include "dates.h"
#include "dmg_basic.h"

namespace {

// Now as six BCD bytes YY MM DD hh mm ss.
struct Now {
  unsigned char bcd[7];
  Now() { GetTime(bcd); }
  // Two ASCII digits of one byte, high nibble first.
  void put(char* out, int i) const {
    out[0] = static_cast<char>('0' + (bcd[i] >> 4));
    out[1] = static_cast<char>('0' + (bcd[i] & 0x0F));
  }
  int value(int i) const { return (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F); }
  // "20" and the digits of bytes [first, first + count), NUL-terminated.
  void putCentury(char* out, int first, int count) const {
    out[0] = '2';
    out[1] = '0';
    for (int i = 0; i < count; ++i) put(out + 2 + 2 * i, first + i);
    out[2 + 2 * count] = '\0';
  }
};

}  // namespace

extern "C" {

int dmgBasic_Timeropen(DmgTimer* timer, uint32_t ms) {
  if (!timer) return OS_ERR_PARAM;
  std::memset(timer, 0, sizeof *timer);
  return OsTimerSet(timer, ms);
}

uint32_t dmgBasic_GetTimerCount(DmgTimer* timer) { return OsTimerCheck(timer); }

int dmgBasic_GTimerClose(DmgTimer*) { return 0; }

void dmgBasic_GetStrTime(char* out) {
  Now n;
  for (int i = 0; i < 3; ++i) n.put(out + 2 * i, 3 + i);
  out[6] = '\0';
}

void dmgBasic_GetStrDate(char* out) { Now().putCentury(out, 0, 3); }

void dmgBasic_GetStrDAteTime(char* out) { Now().putCentury(out, 0, 6); }

void dmgBasic_GetStrFormatTime(char* out) {
  Now n;
  for (int i = 0; i < 3; ++i) {
    n.put(out + 3 * i, 3 + i);
    out[3 * i + 2] = i < 2 ? ':' : '\0';
  }
}

uint32_t dmgBasic_GetDate(void) {
  Now n;
  return utlSetDate(static_cast<uint16_t>(2000 + n.value(0)), static_cast<uint8_t>(n.value(1)),
                    static_cast<uint8_t>(n.value(2)));
}

uint32_t dmgBasic_GetTime(void) {
  Now n;
  return utlSetTime(static_cast<uint8_t>(n.value(3)), static_cast<uint8_t>(n.value(4)),
                    static_cast<uint8_t>(n.value(5)));
}

}  // extern "C"
