// Fault injection and the record of effects the simulator only notes.
#include "sim/sim.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace sim {
namespace {
struct Armed {
  int code;
  int times;  // < 0: until cleared
};
std::mutex g_mutex;
std::map<std::string, Armed, std::less<>> g_faults;
// The newest events only: a terminal that runs for days records a beep,
// a swipe and a clock setting with every transaction.
constexpr size_t kEventsKept = 4096;
std::deque<Event> g_events;
}  // namespace

namespace fault {
void set(std::string_view call, int code, int times) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_faults[std::string(call)] = Armed{code, times};
}

void clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_faults.clear();
}

// Faults named in POSVANE_SIM_FAULTS ("call=code,call=code") hold while the
// variable is set; they reach platform copies linked inside a shared library,
// which a test cannot arm through set().
static bool take_from_environment(std::string_view call, int* code) {
  const char* env = std::getenv("POSVANE_SIM_FAULTS");
  if (!env) return false;
  std::string_view list(env);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == call) {
      *code = std::atoi(std::string(item.substr(eq + 1)).c_str());
      return true;
    }
  }
  return false;
}

bool take(std::string_view call, int* code) {
  if (take_from_environment(call, code)) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_faults.find(call);
  if (it == g_faults.end()) return false;
  *code = it->second.code;
  if (it->second.times > 0 && --it->second.times == 0) g_faults.erase(it);
  return true;
}
}  // namespace fault

void record(std::string_view kind, std::string_view detail) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_events.size() >= kEventsKept) g_events.pop_front();
  g_events.push_back(Event{std::string(kind), std::string(detail)});
}

std::vector<Event> events() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_events.begin(), g_events.end()};
}

void clear_events() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_events.clear();
}

}  // namespace sim
