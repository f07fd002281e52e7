// A scratch terminal root for harnesses that touch files or the PIN pad:
// made on the first input (the simulator's globals must exist first),
// entered, with an empty ./data, and removed at exit.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sim/sim.h"

namespace fuzzroot {

inline char* Dir() {
  static char dir[] = "/tmp/posvane-trn-fuzz-XXXXXX";
  return dir;
}

inline void Remove() { (void)std::system((std::string("rm -rf '") + Dir() + "'").c_str()); }

// True the first time it is called.
inline bool Prepare() {
  static bool done = false;
  if (done) return false;
  done = true;
  if (mkdtemp(Dir()) && chdir(Dir()) == 0) {
    sim::set_root(Dir());
    std::atexit(Remove);
    (void)mkdir("data", 0700);
  }
  return true;
}

}  // namespace fuzzroot
