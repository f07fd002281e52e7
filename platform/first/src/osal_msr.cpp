// Magnetic-stripe reader with scripted swipes.
#include "osal_msr.h"

#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "sim/ctl.h"
#include "sim/sim.h"

namespace {
// Three track strings; an empty one means that track was not read.
struct Swipe {
  std::array<std::string, 3> tracks;
};
std::mutex g_mutex;
bool g_open = false;
std::deque<Swipe> g_swipes;
}  // namespace
void register_swipe_command();
namespace {

// A null output is skipped. An empty track gives MSR_TRACK_ERR with no data; otherwise up to
// MSR_TRACK_MAX bytes are copied with Status left zero from the memset.
void fill(ST_MSR_DATA* out, const std::string& track) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (track.empty()) {
    out->Status = MSR_TRACK_ERR;
    return;
  }
  size_t n = track.size() < MSR_TRACK_MAX ? track.size() : MSR_TRACK_MAX;
  std::memcpy(out->TrackData, track.data(), n);
  out->DataLen = static_cast<int>(n);
}
}  // namespace

// Registration comes before the fault check, so the swipe command exists even when opening is made
// to fail.
extern "C" int OsMsrOpen(void) {
  register_swipe_command();
  SIM_FAULT_RETURN("OsMsrOpen");
  std::lock_guard<std::mutex> lock(g_mutex);
  g_open = true;
  return 0;
}

extern "C" int OsMsrClose(void) {
  SIM_FAULT_RETURN("OsMsrClose");
  std::lock_guard<std::mutex> lock(g_mutex);
  g_open = false;
  return 0;
}

extern "C" int OsMsrReset(void) {
  register_swipe_command();
  SIM_FAULT_RETURN("OsMsrReset");
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return MSR_ERR_NOT_OPEN;
  g_swipes.clear();
  return 0;
}

// Returns 1 while any swipe is queued, 0 otherwise.
extern "C" int OsMsrSwiped(void) {
  register_swipe_command();
  SIM_FAULT_RETURN("OsMsrSwiped");
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return MSR_ERR_NOT_OPEN;
  return g_swipes.empty() ? 0 : 1;
}

// Pops the oldest queued swipe, so each swipe is read once and in order; every non-null output is
// filled.
extern "C" int OsMsrRead(ST_MSR_DATA* Track1, ST_MSR_DATA* Track2, ST_MSR_DATA* Track3) {
  SIM_FAULT_RETURN("OsMsrRead");
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return MSR_ERR_NOT_OPEN;
  if (g_swipes.empty()) return MSR_ERR_NO_SWIPE;
  Swipe s = g_swipes.front();
  g_swipes.pop_front();
  fill(Track1, s.tracks[0]);
  fill(Track2, s.tracks[1]);
  fill(Track3, s.tracks[2]);
  return 0;
}

namespace simctl::msr {
// Queues the swipe whether or not the reader is open.
void swipe(const std::string& track1, const std::string& track2, const std::string& track3) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_swipes.push_back(Swipe{{track1, track2, track3}});
  // The event names the swipe, never its track data.
  sim::record("swipe", "tracks=" + std::to_string(!track1.empty()) + std::to_string(!track2.empty()) +
                           std::to_string(!track3.empty()));
}
bool is_open() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_open;
}
void reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_open = false;
  g_swipes.clear();
}
}  // namespace simctl::msr

namespace {
// "swipe <track1>|<track2>|<track3>": an empty track was not read; a
// missing track counts as empty.
std::string cmd_swipe(std::string_view args) {
  // Splits on '|', dropping CR and LF: "abc|def" gives tracks "abc", "def" and "". A third '|' is
  // an error; an over-long track rejects the whole swipe.
  std::array<std::string, 3> t;
  size_t i = 0;
  for (char c : args) {
    if (c == '|') {
      if (++i >= t.size()) return "error too many tracks";
    } else if (c != '\r' && c != '\n') {
      t[i] += c;
    }
  }
  for (auto& s : t)
    if (s.size() > MSR_TRACK_MAX) return "error track longer than 256 characters";
  simctl::msr::swipe(t[0], t[1], t[2]);
  // An empty reply means the swipe was queued.
  return "";
}
}  // namespace

// The command is registered by the reader's first use, not by a static
// constructor: the command table may not be built yet at that point.
void register_swipe_command() {
  static std::once_flag once;
  std::call_once(once, [] {
    sim::ctl::add_command("swipe", "<track1>|<track2>|<track3>: swipe a card", cmd_swipe);
  });
}
