// posvane: the terminal's payment application.
#include <csignal>

#include "app.h"

namespace {
extern "C" void onStopSignal(int) { appRequestStop(); }
}  // namespace

int main() {
  // A terminal runs until it is switched off; on a PC, SIGINT or SIGTERM end
  // the loop after its current pass.
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  return ulmos_main();
}
