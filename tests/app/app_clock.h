// Sets the simulator's virtual clock to a local date and time (the tests run
// with TZ=UTC, set and put back by their fixture, so local time is UTC).
#pragma once
#include <cstdlib>
#include <ctime>
#include <string>

#include "sim/sim.h"

namespace apptest {
// date "YYYYMMDD", time "HHMMSS".
inline void setClock(const std::string& date, const std::string& time) {
  std::tm tm{};
  tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(date.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(date.substr(6, 2));
  tm.tm_hour = std::stoi(time.substr(0, 2));
  tm.tm_min = std::stoi(time.substr(2, 2));
  tm.tm_sec = std::stoi(time.substr(4, 2));
  sim::clock::set_virtual(true);
  sim::clock::set_wall_ms(static_cast<int64_t>(timegm(&tm)) * 1000);
}
}  // namespace apptest
