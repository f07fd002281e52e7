// A small terminal for the console's tests: it serves the simulator's control
// socket, shows on its screen the last key and the masked card of the last
// swipe and the length of the last PIN typed on its PIN pad, and prints a
// page when Enter is pressed. F1 starts a PIN entry that the next PIN or
// cancel ends; F2 asks for a restart; the screen's picture changes with each
// key. Runs until SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "libc_power.h"
#include "osal_msr.h"
#include "redact.h"
#include "sim/ctl.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "sim/sim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
std::string g_last_key = "-", g_last_card = "-", g_last_pin = "-";
bool g_entry = false;  // a PIN entry waits
uint32_t g_colour = 0xFF2050A0u;
std::mutex g_mu;
}  // namespace

int main() {
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  if (!sim::ctl::start() || OsMsrOpen() != 0) return 1;
  // The PIN pad's entry: only the number of digits is kept.
  sim::ctl::add_command("pin", "<digits>|cancel: the next PIN entry", [](std::string_view digits) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_last_pin = digits == "cancel" ? "cancel" : std::to_string(digits.size());
    g_entry = false;
    return std::string();
  });
  sim::ctl::add_command("pinpad", ": waiting or idle", [](std::string_view) {
    std::lock_guard<std::mutex> lock(g_mu);
    return std::string(g_entry ? "waiting" : "idle") + "\nqueued 0";
  });
  sim::screen::set_sources(
      [] {
        sim::screen::Frame f;
        f.width = 240;
        f.height = 320;
        std::lock_guard<std::mutex> lock(g_mu);
        f.argb.assign(static_cast<size_t>(f.width) * f.height, g_colour);
        return f;
      },
      [] {
        std::lock_guard<std::mutex> lock(g_mu);
        return "key " + g_last_key + "\ncard " + g_last_card + "\npin " + g_last_pin + "\n";
      },
      nullptr);
  std::thread ctl([] { sim::ctl::run(); });
  std::printf("ready %s\n", sim::ctl::socket_path().c_str());
  std::fflush(stdout);
  while (!g_stop) {
    int code = 0;
    if (sim::keys::wait(&code, 100)) {
      std::lock_guard<std::mutex> lock(g_mu);
      g_last_key = std::to_string(code);
      g_colour ^= 0x00FFFFFFu;
      sim::screen::changed();
      if (code == sim::keys::code_of("f1")) g_entry = true;
      if (code == sim::keys::code_of("f2")) {
        // The control socket's answer to the key goes out first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PlatReboot(PLAT_REBOOT_CMD_RESTART);
      }
      if (code == sim::keys::code_of("enter")) {
        uint8_t ink[384 * 8];
        std::memset(ink, 255, sizeof ink);
        sim::printer::add_text("RECEIPT");
        sim::printer::add_raster(ink, 384, 8);
        sim::printer::print_page();
      }
    }
    if (OsMsrSwiped() == 1) {
      ST_MSR_DATA t1, t2, t3;
      if (OsMsrRead(&t1, &t2, &t3) == 0) {
        char masked[32] = "";
        std::string track(reinterpret_cast<char*>(t2.TrackData), static_cast<size_t>(t2.DataLen));
        RedactPan(track.c_str(), masked, sizeof masked);
        std::lock_guard<std::mutex> lock(g_mu);
        g_last_card = masked;
      }
    }
  }
  sim::ctl::request_stop();
  ctl.join();
  sim::ctl::stop();
  return 0;
}
