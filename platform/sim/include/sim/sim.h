// Core of the simulated terminal platform: the terminal root folder, the one
// clock every time source reads, fault injection and a record of effects the
// simulator does not perform on the host (reboots, installs, clock settings).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// ---- terminal root -------------------------------------------------------
// Absolute platform paths ("/data/x", "/dev/mux1", "/opt/fonts") live under
// the sim root: $POSVANE_SIM_ROOT, or the working folder when it is unset.
std::string root();
void set_root(std::string_view dir);  // tests; empty = back to the default
// True when a path ('/' between its parts) has a ".." part, which could
// lead out of the folder it is taken in.
bool climbs_out(std::string_view path);
// Maps a platform path to a host path: absolute ones go under the root,
// relative ones stay relative to the working folder. A path that climbs out
// maps to "", which names no file.
std::string resolve(std::string_view platform_path);
// Creates every missing folder of a host path's parent chain.
bool make_parent_dirs(const std::string& host_path);
// Flushes the folder holding a host path, so that a rename or a new file in
// it is on the disk.
void sync_folder(const std::string& host_path);
// Replaces a host file by `bytes` in one step, creating its folders: a
// temporary file beside it (mode 0600) is written, flushed and renamed over
// it, and the folder is flushed. A power cut at any moment leaves the old
// file or the new one. The write and the rename are power-cut points.
bool replace_file(const std::string& host_path, std::string_view bytes);

// ---- clock ---------------------------------------------------------------
// Real time by default. In virtual time nothing moves unless a sleep, an
// explicit advance or a read does: each read of the monotonic clock moves it
// by `step_ms`, so a busy poll that never sleeps still reaches its time-out.
namespace clock {
uint64_t mono_ms();                 // milliseconds since the simulator started
int64_t wall_ms();                  // wall clock, milliseconds since the epoch
void set_wall_ms(int64_t epoch_ms); // what the platform's set-time does
void sleep_ms(uint64_t ms);
void set_virtual(bool on, uint32_t step_ms = 1);
bool is_virtual();
void advance(uint64_t ms);          // virtual time only
}  // namespace clock

// ---- fault injection -----------------------------------------------------
// Makes the named platform call return `code` for the next `times` calls
// (negative: until cleared). POSVANE_SIM_FAULTS="call=code,..." in the
// environment arms faults as well, for as long as it is set.
namespace fault {
void set(std::string_view call, int code, int times = -1);
void clear();
bool take(std::string_view call, int* code);
}  // namespace fault

// ---- power cuts ----------------------------------------------------------
// With POSVANE_SIM_POWER_CUT=N in the environment, the N-th write that must
// survive a power cut (a flash erase or write, a stored file's write) is done
// only in part and the process ends with kCutExit, as a terminal whose power
// fails in the middle of that write. Tests run the work in a child process
// for N = 1, 2, ... until a run ends without a cut.
namespace power {
constexpr int kCutExit = 86;
bool cut_now();          // counts one write; true when it is the one to tear
[[noreturn]] void cut();  // ends the process as the power failing does
// Whether the platform's flushes reach the host's disk. A simulated cut ends
// only the process and the host keeps every write it made, so tests that cut
// at every write set POSVANE_SIM_NO_FLUSH=1 to spare the disk the flushes.
bool host_flush();
// With POSVANE_SIM_RESTART=exit in the environment, a restart the terminal
// asks for ends the process with kRestartExit, as the terminal's restart
// ends the program; whoever started it starts it again. Otherwise the
// restart is only recorded.
constexpr int kRestartExit = 85;
void restart_if_enabled();
}  // namespace power

// ---- effects recorded instead of done ------------------------------------
struct Event {
  std::string kind;    // "reboot", "poweroff", "install", "settime", "beep", ...
  std::string detail;
};
void record(std::string_view kind, std::string_view detail = {});
std::vector<Event> events();
void clear_events();

}  // namespace sim

// Returns the injected code from the enclosing platform call when a fault is
// armed for it.
#define SIM_FAULT_RETURN(name)                       \
  do {                                               \
    int sim_fault_code_;                             \
    if (::sim::fault::take((name), &sim_fault_code_)) \
      return sim_fault_code_;                        \
  } while (0)
