// Lock bookkeeping of the access files: a wrong entry stores the instant 15
// minutes after it as the lock's end (date and time texts), and the lock
// holds while the clock is before that instant.
#pragma once
#include "cfg_records.h"

struct AccessClock {
  char date[9];  // YYYYMMDD
  char time[7];  // HHMMSS
};

AccessClock accessClockNow();
// True while `now` is before the stored lock end.
bool accessLockActive(const PinInfo* rec, const AccessClock& now);
// Counts one wrong entry and sets the lock end to `now` + 15 minutes; past
// midnight the date is the next day's.
void accessNoteWrongEntry(PinInfo* rec, const AccessClock& now);
