// Host time for the parser's validity check, set by each test.
#pragma once
#include "secwire.h"

namespace testhost {
// No time: the validity check is skipped.
void clear_time();
void set_time(int year, int month, int day, int hour, int minute, int second);
}  // namespace testhost
