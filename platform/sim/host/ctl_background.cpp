// Linked into a program that runs on the simulator (not into tests): the
// program serves the control socket from the moment its screen opens.
#include "sim/ctl.h"

namespace {
struct ServeControlSocket {
  ServeControlSocket() { sim::ctl::enable_background(); }
} g_serve;
}  // namespace
