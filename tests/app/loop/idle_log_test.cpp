// An idle terminal on the virtual clock for an hour, with nothing stored to
// send: the main loop polls the stored reversal and the other files on every
// pass, and none of that may add to the day log.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app.h"
#include "app_clock.h"
#include "app_fakes.h"
#include "MIDfile.h"
#include "cfg_records.h"
#include "dmg_keypad.h"
#include "sim/sim.h"

namespace {

// Bytes in the day files under ./log.
long logBytes() {
  long total = 0;
  DIR* d = opendir("log");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    struct stat st {};
    if (e->d_name[0] != '.' && stat((std::string("log/") + e->d_name).c_str(), &st) == 0) total += st.st_size;
  }
  closedir(d);
  return total;
}

// The day files' text, for a failure message.
std::string logText() {
  std::string all;
  DIR* d = opendir("log");
  if (!d) return all;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(std::string("log/") + e->d_name);
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  closedir(d);
  return all;
}

class IdleLog : public apptest::AppEnv {};

TEST_F(IdleLog, AnHourIdleAddsNothingToTheDayLog) {
  apptest::setClock("20261212", "100000");
  sGVar = GlobalVars{};
  sGVar.terminal.byTerminalActive = 1;
  std::snprintf(sGVar.schedule.szDate, sizeof sGVar.schedule.szDate, "20261213");
  std::snprintf(sGVar.schedule.szTime, sizeof sGVar.schedule.szTime, "100000");
  std::ofstream("data/MERCHANTCFG.DAT", std::ios::binary) << std::string(1390, '\0');
  // The reader, as start-up opens it; the cash register on the network.
  dmgMag_MagTek_Open();
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  appRearmIdleCountdowns();
  appMainLoopReset();
  // The first minute draws the page and settles; the hour after it is idle.
  for (int i = 0; i < 60 * 4; ++i) {
    sim::clock::advance(250);
    appMainLoopPass();
  }
  const long settled = logBytes();
  for (int i = 0; i < 3600 * 4; ++i) {
    sim::clock::advance(250);
    appMainLoopPass();
  }
  EXPECT_EQ(logBytes(), settled) << logText().substr(static_cast<size_t>(settled), 2000);
  // The day log does take lines here: a real failure still goes to it.
  EXPECT_LT(MIDopen("NOT-THERE.DAT", 2), 0);
  EXPECT_GT(logBytes(), settled);
}

}  // namespace
