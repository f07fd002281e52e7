// Key script over the wrapped key flush, draw-log readers and the per-test
// terminal root of the toolkit's tests.
#include "ui_env.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <regex>

#include "MIDlog.h"
#include "cfg_records.h"
#include "iconv_cmd.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "ui.h"  // the MID screen module

extern "C" {
void __real_XuiClearKey(void);
uint8_t __real_dmgBasic_NotSupportPrinter(void);
void* __real_dmgBasic_AllocateMemory(uint32_t size);
uint8_t __real_dmgBasic_BatteryCheck(void);
int __real_dmgBasic_CheckCharger(void);
int __real_dmgNet_StartPerDialing(void);
int __real_dmgCheckSigWifi(void);
int __real_dmgCheckSigEthernet(void);
int __real_WlGetSignal(uint8_t* level);
int __real_ScrSetIcon(unsigned char id, unsigned char state);
int __real_dmgPrn_InitPrinter(void);
}

namespace uitest {
namespace {

// Guards g_groups, which the test thread fills and clears and the wrapped key flush pops from.
std::mutex g_mutex;
// Each entry is one group of key codes; the front group goes to the next flush.
std::deque<std::vector<int>> g_groups;

// Posts every code of the group, in order, to the simulated key queue at once.
void postGroup(const std::vector<int>& g) {
  for (int c : g) sim::keys::post(c);
}

std::vector<int> codes(std::initializer_list<const char*> names) {
  std::vector<int> out;
  for (const char* n : names) out.push_back(linuxCode(n));
  return out;
}

// Strips spaces at both ends only, and empty or all-space input gives "". For example, "  12 "
// gives a=2 and b=3, so the result is "12".
std::string trimmed(std::string s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// Persian and Arabic-Indic digits back to ASCII, so texts compare with the
// catalogue whatever digit shapes the screen used.
std::string asciiDigits(std::string s) {
  // For each lead byte, digit d is the two-byte sequence of lead and base+d. The replace leaves p
  // on the single ASCII digit, which cannot start another match, so the scan moves on.
  for (const char* lead : {"\xDB", "\xD9"}) {
    int base = lead[0] == '\xDB' ? 0xB0 : 0xA0;
    for (int d = 0; d < 10; ++d) {
      std::string from = std::string(lead) + static_cast<char>(base + d);
      for (size_t p = 0; (p = s.find(from, p)) != std::string::npos;) s.replace(p, 2, 1, static_cast<char>('0' + d));
    }
  }
  return s;
}


// One Overrides is shared by the whole process; SetUp resets it to the all-kReal defaults before
// each test.
Overrides& overrides() {
  static Overrides o;
  return o;
}

void activeTerminal() {
  // The whole settings struct is zeroed first so nothing from an earlier test remains; only the
  // two flags and two answers below are set.
  std::memset(&sGVar, 0, sizeof sGVar);
  sGVar.terminal.byKeysInjected = 1;
  sGVar.terminal.byTerminalActive = 1;
  overrides().battery = 5;
  overrides().preDial = 0;
}

std::vector<std::pair<int, int>>& iconCalls() {
  static std::vector<std::pair<int, int>> calls;
  return calls;
}

// Three names map to the simulator's own key names. Any other name goes straight to code_of, and
// an unknown one (negative code) fails the test but is still returned.
int linuxCode(const std::string& name) {
  if (name == "back") return sim::keys::code_of("backspace");
  if (name == "f7") return sim::keys::code_of("func");
  if (name == "f21") return sim::keys::code_of("home");
  int c = sim::keys::code_of(name);
  EXPECT_GE(c, 0) << name;
  return c;
}

// Names are turned into codes here, so a bad name fails while scripting rather than at the flush.
// The lock is needed because the flush wrapper pops from the same deque.
void script(std::initializer_list<const char*> group) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_groups.push_back(codes(group));
}

// For example, scriptEach({"1", "2"}) makes two groups, one for each of the next two flushes.
void scriptEach(std::initializer_list<const char*> keys) {
  for (const char* k : keys) script({k});
}

// Skips the script and the lock: the keys go onto the queue immediately.
void post(std::initializer_list<const char*> keys) { postGroup(codes(keys)); }

void resetScript() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_groups.clear();
}

size_t pendingGroups() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_groups.size();
}

std::vector<std::string> drawLog() { return sim::screen::draw_log(); }

std::vector<Drawn> drawnTexts() {
  // The groups are window, x, y, size, the quoted text and an optional logical text. The logical
  // text wins when present, and any other kind of log line is skipped.
  static const std::regex re(R"re(^text (\S+) (-?\d+),(-?\d+) size=(\d+) color=\S+ "(.*?)"(?: logical="(.*?)")?(?: nofont)?$)re");
  std::vector<Drawn> out;
  for (const auto& e : drawLog()) {
    std::smatch m;
    if (!std::regex_match(e, m, re)) continue;
    Drawn d;
    d.window = m[1];
    d.x = std::stoi(m[2]);
    d.y = std::stoi(m[3]);
    d.size = std::stoi(m[4]);
    d.text = trimmed(asciiDigits(m[6].matched ? m[6].str() : m[5].str()));
    out.push_back(d);
  }
  return out;
}

std::vector<Drawn> screenTexts() {
  static const std::regex text(
      R"re(^text root (-?\d+),(-?\d+) size=(\d+) color=\S+ "(.*?)"(?: logical="(.*?)")?(?: nofont)?$)re");
  // A root clear drops every kept text whose y lies in [y, y+h); x and width are ignored. For
  // example, "clear root 0,28 240x28" drops texts at y 28 to 55 and keeps those at 0 and 56.
  static const std::regex clear(R"(^clear root (-?\d+),(-?\d+) (\d+)x(\d+)$)");
  std::vector<Drawn> shown;
  for (const auto& e : drawLog()) {
    std::smatch m;
    if (std::regex_match(e, m, clear)) {
      int y = std::stoi(m[2]), h = std::stoi(m[4]);
      std::vector<Drawn> kept;
      for (const auto& d : shown)
        if (d.y < y || d.y >= y + h) kept.push_back(d);
      shown.swap(kept);
    } else if (std::regex_match(e, m, text)) {
      Drawn d;
      d.window = "root";
      d.x = std::stoi(m[1]);
      d.y = std::stoi(m[2]);
      d.size = std::stoi(m[3]);
      d.text = trimmed(asciiDigits(m[5].matched ? m[5].str() : m[4].str()));
      // A text that is empty after trimming is not kept, so it cannot hide or replace anything.
      if (!d.text.empty()) shown.push_back(d);
    }
  }
  return shown;
}

std::string utf8(const std::string& cp1256) {
  return testsupport::Iconv("CP1256", "UTF-8", cp1256);
}

void UiEnv::SetUp() {
  // A failed ASSERT returns from SetUp, so the steps after it do not run.
  dir_ = temp_.open("posvane-ui", true);
  ASSERT_FALSE(dir_.empty());
  std::string res = std::string(POSVANE_SOURCE_DIR) + "/res";
  // Copies the pictures into ./res of the current directory through the shell; any non-zero exit
  // fails the test.
  ASSERT_EQ(std::system(("mkdir -p res && cp '" + res + "'/*.png res/").c_str()), 0);
  MIDLogInit(1, 255, -1);
  sim::clock::set_virtual(true);
  resetScript();
  // Script, overrides and icon log are reset before MidScrInit so the calls it makes see clean
  // state. The draw log is cleared after init, so tests see only their own drawing.
  overrides() = Overrides{};
  iconCalls().clear();
  sim::keys::clear();
  ASSERT_EQ(MidScrInit(), 0);
  sim::screen::clear_log();
}

void UiEnv::TearDown() {
  // The screen module is closed before the scratch root goes away.
  MidScrDestory();
  resetScript();
  temp_.close();
}

}  // namespace uitest

// Every flush of the key queue hands the next scripted group to it.
extern "C" void __wrap_XuiClearKey(void) {
  // The real flush runs first and the group is posted afterwards, so the flush cannot discard it.
  // The group is copied under the lock and posted outside it.
  __real_XuiClearKey();
  std::vector<int> next;
  {
    std::lock_guard<std::mutex> lock(uitest::g_mutex);
    // With an empty script the flush only clears the queue and posts nothing.
    if (uitest::g_groups.empty()) return;
    next = uitest::g_groups.front();
    uitest::g_groups.pop_front();
  }
  uitest::postGroup(next);
}

namespace {
// Counts allocations while failAllocAfter is set; any call made while it is kReal sets it back to
// zero.
int g_allocations = 0;
}

extern "C" uint8_t __wrap_dmgBasic_NotSupportPrinter(void) {
  int v = uitest::overrides().noPrinter;
  // Any value other than kReal is truncated to uint8_t.
  return v == uitest::kReal ? __real_dmgBasic_NotSupportPrinter() : static_cast<uint8_t>(v);
}

extern "C" void* __wrap_dmgBasic_AllocateMemory(uint32_t size) {
  int after = uitest::overrides().failAllocAfter;
  if (after == uitest::kReal) {
    g_allocations = 0;
  } else if (g_allocations++ >= after) {
    return nullptr;
  }
  return __real_dmgBasic_AllocateMemory(size);
}

extern "C" uint8_t __wrap_dmgBasic_BatteryCheck(void) {
  int v = uitest::overrides().battery;
  return v == uitest::kReal ? __real_dmgBasic_BatteryCheck() : static_cast<uint8_t>(v);
}

extern "C" int __wrap_dmgBasic_CheckCharger(void) {
  int v = uitest::overrides().charger;
  return v == uitest::kReal ? __real_dmgBasic_CheckCharger() : v;
}

extern "C" int __wrap_dmgNet_StartPerDialing(void) {
  int v = uitest::overrides().preDial;
  return v == uitest::kReal ? __real_dmgNet_StartPerDialing() : v;
}

extern "C" int __wrap_dmgCheckSigWifi(void) {
  int v = uitest::overrides().wifiLevel;
  return v == uitest::kReal ? __real_dmgCheckSigWifi() : v;
}

extern "C" int __wrap_dmgCheckSigEthernet(void) {
  int v = uitest::overrides().ethernet;
  return v == uitest::kReal ? __real_dmgCheckSigEthernet() : v;
}

extern "C" int __wrap_WlGetSignal(uint8_t* level) {
  const auto& o = uitest::overrides();
  if (o.wlResult == uitest::kReal) return __real_WlGetSignal(level);
  // The level is written only through a non-null pointer; the result is wlResult itself.
  if (level) *level = static_cast<uint8_t>(o.wlLevel);
  return o.wlResult;
}

extern "C" int __wrap_ScrSetIcon(unsigned char id, unsigned char state) {
  // The call is recorded and still passed on to the real function.
  uitest::iconCalls().emplace_back(id, state);
  return __real_ScrSetIcon(id, state);
}

extern "C" int __wrap_dmgPrn_InitPrinter(void) {
  auto& queue = uitest::overrides().initPrinter;
  // Each call consumes the front result; once the list is empty, calls go to the real function.
  if (queue.empty()) return __real_dmgPrn_InitPrinter();
  int r = queue.front();
  queue.erase(queue.begin());
  return r;
}
