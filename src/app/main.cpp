// posvane: the terminal's payment application.
#include <pthread.h>

#include <csignal>
#include <cstdlib>

#include "app.h"

namespace {

// A stop that the main loop has not reached after this long (a purchase
// waits for a key, the PIN, or the switch) is carried out at once: the
// purchase in hand ends as at a power failure, which the next start
// recovers from.
constexpr uint32_t kStopGraceMs = 2000;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The one thread that takes SIGINT and SIGTERM, so no handler runs in the
// middle of another thread's work.
void* takeStopSignals(void*) {
  const sigset_t set = stopSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  appRequestStop();
  if (appAwaitLoopEnd(kStopGraceMs) == 0) {
    // The main thread stays where it is: no static object is destroyed
    // under it or under the other threads.
    std::quick_exit(0);
  }
  return nullptr;
}

extern "C" void onStopSignal(int) { appRequestStop(); }

}  // namespace

int main() {
  // A terminal runs until it is switched off; on a PC, SIGINT or SIGTERM end
  // it. The signals are blocked before any other thread starts, so every
  // thread inherits the block and only the stop thread takes them.
  const sigset_t set = stopSignals();
  pthread_t stopThread;
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0 &&
      pthread_create(&stopThread, nullptr, takeStopSignals, nullptr) == 0) {
    pthread_detach(stopThread);
  } else {
    // No thread for them: the loop sees the stop after its current pass.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
  }
  return ulmos_main();
}
