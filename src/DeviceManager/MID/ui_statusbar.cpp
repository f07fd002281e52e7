// Status bar: icon layout and pictures, the clock, and the clock and
// battery threads.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "MIDclock.h"
#include "dates.h"
#include "mid_support.h"
#include "osal.h"
#include "strhelp.h"
#include "ui.h"

namespace {
// Directory that MidIconPath puts before each picture name in kIcons.
constexpr char kIconDir[] = "./res/statusbar_icon/";
// Pixels between neighbouring icons in InitIconPosition.
constexpr int kIconGap = 5;
// Pixel size of the clock text.
constexpr int kClockSize = 14;

// One icon's pictures by state; unlisted trailing entries are null, so a state past the listed
// pictures shows nothing.
struct IconTable {
  int id;
  std::array<const char*, 6> pictures;  // by state; nullptr: nothing
  int clamp;  // states above it count as it; -1: states beyond the table show nothing
};
// Signal state 9 clamps to 5 and shows mobile100.png; printer state 3 has no clamp, falls past its
// two pictures and gets "".
constexpr IconTable kIcons[] = {
    {ICON_PHONE, {"modem-none.png", "modem-none-blue.png", "modem-blue.png"}, 2},
    {ICON_SIGNAL, {"mobile0.png", "mobile20.png", "mobile40.png", "mobile60.png", "mobile80.png", "mobile100.png"}, 5},
    {ICON_PRINTER, {"print.png", "print-blue.png"}, -1},
    {ICON_ICCARD, {"card.png", "card-blue.png"}, -1},
    {ICON_LOCK, {"lock.png", "lock-blue.png"}, -1},
    {ICON_BATTERY,
     {"battery0.png", "battery0.png", "battery25.png", "battery50.png", "battery75.png", "battery100.png"},
     5},
    {ICON_UP, {"last.png", "last-blue.png"}, -1},
    {ICON_DOWN, {"next.png", "next-blue.png"}, -1},
    {ICON_WIFI, {"wifi0.png", "wifi30.png", "wifi60.png", "wifi100.png"}, -1},
    {ICON_ETHERNET, {"ethernet.png", "ethernet-blue.png"}, -1},
};

// Linear search; null for ids without pictures, such as 0 or 9.
const IconTable* table_of(int id) {
  for (const auto& t : kIcons)
    if (t.id == id) return &t;
  return nullptr;
}

// Each thread keeps its own path string, so the pointer MidIconPath returns stays valid until that
// same thread calls it again.
thread_local std::string t_icon_path;

// ---- threads: one-pass bodies, a stop flag and a wait that the stop ends ----
std::mutex g_stop_mutex;
// g_stop is read and written only under g_stop_mutex, and this wakes waits the moment it is set.
std::condition_variable g_stop_cv;
bool g_stop = false;
std::mutex g_threads_mutex;  // start and stop
// Never destroyed: a joinable thread must not meet a static destructor at exit.
std::thread* g_clock_thread = nullptr;
std::thread* g_battery_thread = nullptr;
// Threads started and not yet at the end of their body.
std::atomic<int> g_running{0};

// A status-bar thread that counts itself in `g_running` until its body ends.
std::thread* start_counted(void (*body)()) {
  // Counted before the thread exists so MidScrThreadsRunning is already nonzero when the start
  // returns; the count drops when the body returns, before any join.
  ++g_running;
  return new std::thread([body] {
    body();
    --g_running;
  });
}

// Waits `ms` of real time, or less when the screen closes; false once
// stopping. The screen shows real time passing even when tests run the
// platform clock virtually, so the wait does not move that clock.
bool wait_or_stop(int ms) {
  std::unique_lock<std::mutex> lock(g_stop_mutex);
  // wait_for with a predicate returns true once g_stop is set, so this gives false on stop and
  // true after the full wait; spurious wakeups just keep waiting.
  return !g_stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stop; });
}

bool stopping() {
  std::lock_guard<std::mutex> lock(g_stop_mutex);
  return g_stop;
}

// Remembers the last HH:MM drawn so a pass redraws only when the minute changes.
struct ClockMemory {
  char last[6] = "HH:MM";  // the first pass always draws
};
ClockMemory g_thread_clock;  // the thread's
ClockMemory g_force_clock;   // DispTimeForce's own

void clock_pass(ClockMemory* mem) {
  char eng[40];
  GetEngTime(eng);
  char now[6];
  // GetEngTime writes 10 date characters and 5 spaces first, so HH:MM starts at offset 15.
  std::snprintf(now, sizeof now, "%.5s", eng + 15);
  if (std::strcmp(now, mem->last) == 0) return;
  XuiWindow* bar = XuiStatusbarCanvas();
  if (!bar) return;
  char text[32];
  MidClockText(eng, text, sizeof text);
  const int w = XuiTextWidth(sg_font, kClockSize, text);
  const int x = (bar->width - w) / 2;
  const int y = (bar->height - kClockSize) / 2;
  // The clock box is cleared from its top to the bar's bottom, then white text is drawn centred in
  // the bar.
  XuiClearArea(bar, x, y, w, bar->height - y);
  XuiCanvasDrawText(bar, x, y, kClockSize, sg_font, 0, 0xFFFFFFFFu, text);
  // Recorded only after drawing, so a pass that found no status bar tries again the next second.
  std::memcpy(mem->last, now, sizeof now);
}

void clock_loop() {
  while (!stopping()) {
    clock_pass(&g_thread_clock);
    if (!wait_or_stop(1000)) break;
  }
}

// One reading of the battery: the picture, then the pause before the next.
void battery_pass() {
  // Levels 0 to 4 show states 1 to 5, 6 shows state 5, 5 animates charging, and anything else
  // shows state 0.
  const int level = OsCheckBattery();
  if (level >= 0 && level <= 4) {
    ScrSetIcon(ICON_BATTERY, static_cast<unsigned char>(level + 1));
  } else if (level == 6) {
    ScrSetIcon(ICON_BATTERY, 5);
  } else if (level == 5) {
    // Charging: the picture steps up once a second.
    for (unsigned char state = 2; state <= 5; ++state) {
      ScrSetIcon(ICON_BATTERY, state);
      if (!wait_or_stop(1000)) return;
    }
    // The charging animation is itself the pause: about 4 seconds, then the next reading.
    return;
  } else {
    // State 0 clears the slot and then draws battery0.png, the battery's state-0 picture.
    ScrSetIcon(ICON_BATTERY, 0);
  }
  // Readings outside charging repeat every 10 seconds unless stopped.
  wait_or_stop(10000);
}

void battery_loop() {
  while (!stopping()) battery_pass();
}
}  // namespace

extern "C" {

// Filled by InitIconWidth and InitIconPosition and indexed by icon id; ids never filled stay 0.
int ICON_WIDTH[MID_ICON_COUNT];
int ICON_POSITION[MID_ICON_COUNT];
const int ICON_POSITION_V7K1[MID_ICON_COUNT] = {4, 4, 35, 66, 97, 128, 157, 188, 213, 4, 35, 66, 97, 128};

// Ids with no case, including 0, 9, 10 and 11, count as absent, so every call that checks this
// refuses them.
int is_icon_exist(int id) {
  switch (id) {
    case ICON_PHONE:
      return g_support_modem;
    case ICON_SIGNAL:
      return g_support_radio;
    case ICON_PRINTER:
      return g_support_printer;
    case ICON_ICCARD:
    case ICON_LOCK:
    case ICON_UP:
    case ICON_DOWN:
      return 1;
    case ICON_BATTERY:
      return g_support_battery;
    case ICON_WIFI:
      return g_support_wifi;
    case ICON_ETHERNET:
      return g_support_lan;
    default:
      return 0;
  }
}

const char* MidIconPath(int id, int state) {
  const IconTable* t = table_of(id);
  if (!t || state < 0) return "";
  if (t->clamp >= 0 && state > t->clamp) state = t->clamp;
  if (state >= static_cast<int>(t->pictures.size()) || !t->pictures[static_cast<size_t>(state)]) return "";
  t_icon_path = std::string(kIconDir) + t->pictures[static_cast<size_t>(state)];
  return t_icon_path.c_str();
}

void InitIconWidth(void) {
  for (int id = 0; id < MID_ICON_COUNT; ++id) {
    // The lock is skipped, so its width stays 0; each other width is read from the state-0
    // picture.
    if (id == ICON_LOCK || !is_icon_exist(id)) continue;
    const char* path = MidIconPath(id, 0);
    if (!*path) continue;
    if (XuiImg* img = XuiImgLoadFromFile(path)) {
      ICON_WIDTH[id] = img->width;
      XuiImgFree(img);
    }
  }
}

void InitIconPosition(void) {
  int x = 0;
  // The left group is packed from x 0: phone and signal 30 wide each put phone at 0, signal at 35
  // and the next icon at 70.
  for (int id : {ICON_PHONE, ICON_SIGNAL, ICON_ETHERNET, ICON_WIFI, ICON_ICCARD}) {
    if (!is_icon_exist(id)) continue;
    ICON_POSITION[id] = x;
    x += ICON_WIDTH[id] + kIconGap;
  }
  XuiWindow* root = XuiRootCanvas();
  int edge = root ? root->width : 0;
  // The right group is packed leftwards from the root's right edge: a 40-wide battery on a
  // 320-wide root sits at 280, and the printer ends at 275.
  for (int id : {ICON_BATTERY, ICON_PRINTER, ICON_DOWN, ICON_UP}) {
    if (!is_icon_exist(id)) continue;
    ICON_POSITION[id] = edge - ICON_WIDTH[id];
    edge = ICON_POSITION[id] - kIconGap;
  }
}

int DispIcon(const char* path, int id) {
  // Any picture may be passed; its slot comes from ICON_POSITION, so InitIconPosition must have
  // run.
  if (!path || id < 0 || id >= MID_ICON_COUNT || !is_icon_exist(id)) return -1;
  XuiWindow* bar = XuiStatusbarCanvas();
  if (!bar) return -1;
  XuiImg* img = XuiImgLoadFromFile(path);
  if (!img) {
    OsLog(3, nullptr, "%s-%d, can't find icon:%s", __FILE__, __LINE__, path);
    return -1;
  }
  const int x = ICON_POSITION[id];
  // Centred vertically in the bar; the box is filled in color_sb, then cleared, then the picture
  // is drawn.
  const int y = (bar->height - img->height) / 2;
  XuiCanvasDrawRect(bar, x, y, img->width, img->height, color_sb, 0, 1);
  XuiClearArea(bar, x, y, img->width, img->height);
  int r = XuiCanvasDrawImg(bar, x, y, img->width, img->height, 0, img);
  XuiImgFree(img);
  return r;
}

int ScrSetIcon(unsigned char id, unsigned char state) {
  if (id >= MID_ICON_COUNT || !is_icon_exist(id)) return -1;
  XuiWindow* bar = XuiStatusbarCanvas();
  // State 0 clears the icon's full-height slot before any picture is chosen.
  if (state == 0 && bar) XuiClearArea(bar, ICON_POSITION[id], 0, ICON_WIDTH[id], bar->height);
  // The card and lock ids draw no picture here, whatever the state.
  if (id == ICON_ICCARD || id == ICON_LOCK) return 0;
  const char* path = MidIconPath(id, state);
  if (!*path) return 0;
  return DispIcon(path, id);
}

void loadXUIEmptyIcon(void) {
  // Each listed id is set to state 0, clearing its slot and drawing its state-0 picture where one
  // exists; id 11 is refused by is_icon_exist.
  for (int id : {1, 2, 3, 5, 6, 7, 8, 12, 11, 13}) ScrSetIcon(static_cast<unsigned char>(id), 0);
}

void GetEngTime(char* out) {
  if (!out) return;
  unsigned char bcd[7];
  GetTime(bcd);
  // Two BCD digits per byte, high nibble first: a bcd[0] of 0x24 gives '2' then '4'.
  auto digit = [&](int i) { return static_cast<char>('0' + ((bcd[i / 2] >> ((i % 2) ? 0 : 4)) & 0x0F)); };
  char date[16];
  // Digits 0 to 5 with a "20" prefix form the date text passed to utlFormatDate; digits 6 to 9
  // become HH:MM.
  std::snprintf(date, sizeof date, "20%c%c%c%c%c%c", digit(0), digit(1), digit(2), digit(3), digit(4), digit(5));
  utlFormatDate(date, sizeof date);
  // out gets up to 32 bytes: 10 date characters, 5 spaces, then HH:MM.
  std::snprintf(out, 32, "%.10s     %c%c:%c%c", date, digit(6), digit(7), digit(8), digit(9));
}

void MidClockText(const char* eng_time, char* out, int cap) {
  if (!out || cap <= 0) return;
  out[0] = '\0';
  if (!eng_time || std::strlen(eng_time) < 20) return;
  char time[16];
  // The text from offset 10 holds the spaces and HH:MM; trimming leaves just the time.
  std::snprintf(time, sizeof time, "%s", eng_time + 10);
  strTrimSpace(time);
  // Offset 2 drops the century: "2024/05/12     09:30" gives "24/05/12 09:30".
  std::snprintf(out, static_cast<size_t>(cap), "%.8s %s", eng_time + 2, time);
}

// With its own memory, a forced draw does not stop the thread from drawing the same minute once
// more.
void DispTimeForce(void) { clock_pass(&g_force_clock); }

void* DispTime(void* unused) {
  (void)unused;
  // Thread-entry wrapper that runs until the stop flag is set.
  clock_loop();
  return nullptr;
}

void* DispBatteryIcon(void* unused) {
  (void)unused;
  battery_loop();
  return nullptr;
}

void MidStatusbarStartThreads(void) {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  // A second start while the clock thread exists does nothing.
  if (g_clock_thread) return;
  {
    std::lock_guard<std::mutex> stop_lock(g_stop_mutex);
    g_stop = false;
  }
  // A status bar started anew shows no clock yet: both draw at once.
  g_thread_clock = ClockMemory{};
  g_force_clock = ClockMemory{};
  // The battery thread exists only on terminals with a battery.
  if (g_support_battery) g_battery_thread = start_counted(battery_loop);
  g_clock_thread = start_counted(clock_loop);
}

void MidStatusbarStopThreads(void) {
  std::lock_guard<std::mutex> lock(g_threads_mutex);
  {
    std::lock_guard<std::mutex> stop_lock(g_stop_mutex);
    // The flag stays set after stopping, so DispIccIcon, or any wait begun later, returns at once
    // until the next start.
    g_stop = true;
  }
  g_stop_cv.notify_all();
  // Joining under g_threads_mutex keeps a concurrent start from creating threads until both are
  // gone.
  for (std::thread** t : {&g_clock_thread, &g_battery_thread}) {
    if (!*t) continue;
    (*t)->join();
    delete *t;
    *t = nullptr;
  }
}

int MidScrThreadsRunning(void) { return g_running.load(); }

int CloseIcon(int id) {
  if (id < 0 || id >= 13) return -1;
  XuiWindow* root = XuiRootCanvas();
  XuiWindow* bar = XuiStatusbarCanvas();
  if (!root || !bar) return -1;
  // Screens taller than wide take slots from ICON_POSITION_V7K1, others from ICON_POSITION.
  const int x = root->height > root->width ? ICON_POSITION_V7K1[id] : ICON_POSITION[id];
  // Even ids below 7 are cleared from y 2 and the rest from y 8: id 2 starts at 2, id 3 at 8.
  const int y = (id % 2 == 0 && id < 7) ? 2 : 8;
  // The box is 38 tall and 30 wide for the battery, 29 otherwise; the empty picture is drawn
  // after.
  XuiClearArea(bar, x, y, id == ICON_BATTERY ? 30 : 29, 38);
  return ScrShowEmptyIcon(id);
}

int ScrShowEmptyIcon(int id) {
  static constexpr const char* kEmpty[MID_ICON_COUNT] = {
      nullptr,
      "./res/statusbar_icon/modem-none.png",
      "./res/statusbar_icon/mobile0.png",
      "./res/Printer0.bmp",
      "./res/IcCard0.bmp",
      "./res/Lock0.bmp",
      "./res/statusbar_icon/battery0.png",
      "./res/Up0.bmp",
      "./res/Down0.bmp",
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      "./res/statusbar_icon/ethernet.png",
  };
  // Ids without an empty picture return -1.
  if (id < 0 || id >= MID_ICON_COUNT || !kEmpty[id]) return -1;
  return DispIcon(kEmpty[id], id);
}

void* DispIccIcon(void* unused) {
  (void)unused;
  bool seen = false;
  while (!stopping()) {
    // OsIccDetect returning 0 marks a card present; once a card has been seen, each poll without
    // one sets state 0, which clears the slot.
    if (OsIccDetect(0) == 0) {
      seen = true;
      ScrSetIcon(ICON_ICCARD, 1);
    } else if (seen) {
      ScrSetIcon(ICON_ICCARD, 0);
    }
    // Polls every 500 ms until the stop flag is set.
    if (!wait_or_stop(500)) break;
  }
  return nullptr;
}

}  // extern "C"
