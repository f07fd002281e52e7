// The wireless-module lock: recursive, owned by one thread at a time.
#include "osal.h"
#include "osal_wl.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/sim.h"

namespace {
std::mutex g_wl_mutex;
std::condition_variable g_wl_free;
std::thread::id g_wl_owner;
unsigned g_wl_depth = 0;

// Takes the lock for this thread, waiting at most `ms` (-1: for ever).
bool take(int ms) {
  std::unique_lock<std::mutex> lock(g_wl_mutex);
  auto self = std::this_thread::get_id();
  if (g_wl_depth > 0 && g_wl_owner == self) {
    ++g_wl_depth;
    return true;
  }
  auto is_free = [] { return g_wl_depth == 0; };
  if (ms < 0)
    g_wl_free.wait(lock, is_free);
  else if (!g_wl_free.wait_for(lock, std::chrono::milliseconds(ms), is_free))
    return false;
  g_wl_owner = self;
  g_wl_depth = 1;
  return true;
}
}  // namespace

bool simctl::wl::try_lock_for(int ms) { return take(ms < 0 ? 0 : ms); }

extern "C" int OsWlLock(void) {
  SIM_FAULT_RETURN("OsWlLock");
  take(-1);
  return 0;
}

extern "C" int OsWlUnLock(void) {
  SIM_FAULT_RETURN("OsWlUnLock");
  std::lock_guard<std::mutex> lock(g_wl_mutex);
  if (g_wl_depth == 0 || g_wl_owner != std::this_thread::get_id()) return OS_ERR_PERMISSION;
  if (--g_wl_depth == 0) {
    g_wl_owner = std::thread::id();
    g_wl_free.notify_one();
  }
  return 0;
}
