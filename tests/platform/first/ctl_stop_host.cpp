// A program that serves the control socket from its screen's opening, as the
// terminal does on the simulator, with a screen full of buttons whose titles
// the "screen" command reads. Prints "ready <socket>" once it serves, and
// returns from main on SIGTERM without closing its screen: the program's end
// frees the windows.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "sim/ctl.h"
#include "xui.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
}  // namespace

int main() {
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  char bar[] = "STATUSBAR=20";
  char* opts[] = {bar};
  if (XuiOpen(1, opts) != 0) return 2;
  XuiWindow* root = XuiRootCanvas();
  for (int i = 0; i < 96 && root; ++i) {
    XuiWindow* b = XuiCreateButton(root, (i % 8) * 40, (i / 8) * 20, 40, 20);
    const std::string title = "button title number " + std::to_string(i);
    XuiButtonStat look{};
    look.text = title.c_str();
    if (!b || XuiButtonSetStat(b, 0, &look) != 0 || XuiShowWindow(b, 1, 0) != 0) return 3;
  }
  std::printf("ready %s\n", sim::ctl::socket_path().c_str());
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}
