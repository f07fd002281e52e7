// The binder service's handler on arbitrary requests: byte 0 is the request
// code, the rest the parcel as it arrives from another process. The caller
// is a user off the allow-list, so requests that change the terminal are
// refused; the rest run against a scratch folder on the virtual clock.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cbinder.h"
#include "settings.h"
#include "sim/sim.h"
#include "sys_binder.h"

namespace {
char g_dir[] = "/tmp/posvane-binder-fuzz-XXXXXX";

void remove_scratch() {
  std::string cmd = std::string("rm -rf '") + g_dir + "'";
  (void)std::system(cmd.c_str());
}

// On the first input, not in a static constructor: the simulator's own
// globals must exist first.
void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  if (mkdtemp(g_dir) && chdir(g_dir) == 0) {
    sim::set_root(g_dir);
    std::atexit(remove_scratch);
  }
  sim::clock::set_virtual(true, 0);  // a requested sleep costs nothing
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  if (size < 1) return 0;
  std::vector<uint8_t> parcel(data + 1, data + size);
  binder_io msg{};
  msg.data0 = parcel.data();
  msg.size = msg.used = static_cast<uint32_t>(parcel.size());
  std::vector<uint8_t> area(4096);
  binder_io reply{};
  bio_init(&reply, area.data(), static_cast<uint32_t>(area.size()), 4);
  binder_txn txn{data[0], 1, 54321};
  s1_handler(nullptr, &txn, &msg, &reply);
  return 0;
}
