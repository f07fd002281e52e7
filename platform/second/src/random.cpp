// Random numbers of the second platform's driver library: the kernel source.
#include <sys/random.h>

#include "qd_driver.h"
#include "sim/sim.h"

extern "C" int qd_get_random_number(int words, unsigned char* out) {
  SIM_FAULT_RETURN("qd_get_random_number");
  if (!out || words < 0) return -1;
  size_t want = static_cast<size_t>(words) * 4, got = 0;
  while (got < want) {
    ssize_t n = getrandom(out + got, want - got, 0);
    if (n <= 0) return -1;
    got += static_cast<size_t>(n);
  }
  return 0;
}
