// Card readers, touch panel, device type and modem registration of the
// second platform, answering what tests script through second_sim.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "atc.h"
#include "qd_driver.h"
#include "second_gui_state.h"
#include "second_sim.h"
#include "sim/hex.h"
#include "sim/sim.h"
#include "xgui.h"

namespace {

// The panel reports 12-bit readings; these are the edges of the screen.
constexpr int kCalLeft = 200, kCalRight = 3900, kCalTop = 300, kCalBottom = 3800;
// Largest contactless answer kept; the response pointer handed to callers points into this buffer.
constexpr size_t kRfBufferMax = 512;

// A scripted magnetic swipe that becomes readable once the simulator's clock reaches at_ms.
struct Swipe {
  std::string t1, t2, t3;
  uint64_t at_ms;  // arrival on the simulator's clock
};

// One mutex guards all device state. Card responders are called with it released, so a responder
// may call back into these functions.
struct Devices {
  std::mutex mu;
  second_sim::Responder rf_card;
  bool rf_collision = false;
  bool rf_active = false;
  int rf_opens = 0, rf_closes = 0;
  std::function<void()> rf_open_hook;
  std::vector<std::string> rf_seen;
  // Holds the latest contactless answer. Each successful exchange overwrites it, so a pointer from
  // an earlier exchange then shows the newer answer.
  uint8_t rf_buffer[kRfBufferMax] = {};
  std::deque<Swipe> swipes;
  // Four chip slots, indexes 0 to 3, each with presence, responder, ATR and power state.
  bool icc[4] = {};
  second_sim::Responder icc_card[4];
  second_sim::Bytes icc_atr[4];
  bool icc_powered[4] = {};
  bool registered = true;
  int devtype = 1;
};

Devices& dev() {
  static Devices d;
  return d;
}

std::string to_hex(const second_sim::Bytes& b) { return sim::hex::encode(b); }

void copy_track(char* out, const std::string& t, size_t cap) {
  if (!out) return;
  // Tracks longer than cap-1 characters are cut, and a null output skips the track.
  size_t n = std::min(t.size(), cap - 1);
  std::memcpy(out, t.data(), n);
  out[n] = 0;
}

// A program linked to the shared libraries reaches no simulator call: the
// card file that POSVANE_SIM_CARD names sits in the chip slot from the
// first look at the slot on, and the one POSVANE_SIM_RF_CARD names lies in
// the contactless field from the first power-on of the field on.
template <typename Place>
void env_card_once(std::once_flag& once, const char* variable, Place place) {
  // call_once reads the variable once per process, even when the slot and the field are first used
  // from different threads. A missing variable or an unusable file is not tried again.
  std::call_once(once, [&] {
    const char* path = std::getenv(variable);
    if (!path || !*path) return;
    std::string why;
    second_sim::Responder card = second_sim::virtual_card(path, &why);
    if (card)
      place(std::move(card), path);
    else  // the program's developer learns why no card came
      std::fprintf(stderr, "simulated terminal: %s=%s: no card: %s\n", variable, path, why.c_str());
  });
}

void insert_env_card() {
  static std::once_flag once;
  env_card_once(once, "POSVANE_SIM_CARD", [](second_sim::Responder card, const char* path) {
    // The card goes into slot 0 with the ATR its file names, or the default ATR when the file
    // names none.
    second_sim::icc_insert(0, std::move(card), second_sim::virtual_card_atr(path));
  });
}

void place_env_rf_card() {
  static std::once_flag once;
  env_card_once(once, "POSVANE_SIM_RF_CARD",
                [](second_sim::Responder card, const char*) { second_sim::rf_place_card(std::move(card)); });
}

}  // namespace

extern "C" {

int qd_rfid_init(int /*port*/, int /*baud*/) {
  SIM_FAULT_RETURN("qd_rfid_init");
  return 0;
}

int qd_rfid_tcl_open(int /*mode*/) {
  SIM_FAULT_RETURN("qd_rfid_tcl_open");
  place_env_rf_card();
  Devices& d = dev();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    d.rf_opens++;
    hook = d.rf_open_hook;
  }
  // The hook runs with the lock released, so a test can place or remove a card from it before
  // presence is checked.
  if (hook) hook();
  std::lock_guard<std::mutex> lock(d.mu);
  // No card gives QD_RFID_NO_CARD, and a card placed with collision gives QD_RFID_MULTI. Only
  // otherwise does the field become active for exchanges.
  if (!d.rf_card) return QD_RFID_NO_CARD;
  if (d.rf_collision) return QD_RFID_MULTI;
  d.rf_active = true;
  return 0;
}

int qd_rfid_tcl_exchange(const unsigned char* apdu, unsigned short len, unsigned char** resp,
                         unsigned short* respLen) {
  // Outputs are cleared before the fault check, so a failing call never leaves stale values.
  if (respLen) *respLen = 0;
  if (resp) *resp = nullptr;
  SIM_FAULT_RETURN("qd_rfid_tcl_exchange");
  Devices& d = dev();
  second_sim::Responder card;
  second_sim::Bytes in;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    if (!d.rf_active || !d.rf_card || !apdu) return QD_RFID_NO_CARD;
    card = d.rf_card;
    in.assign(apdu, apdu + len);
    // Every command is logged as hex for rf_seen before the card answers, whatever that answer is.
    d.rf_seen.push_back(to_hex(in));
  }
  // The copied responder is called with the lock released, so a concurrent rf_remove_card cannot
  // destroy it during the call.
  second_sim::Bytes out = card(in);
  std::lock_guard<std::mutex> lock(d.mu);
  // An answer shorter than a status word or longer than the buffer gives -2, and the buffer keeps
  // its old content.
  if (out.size() < 2 || out.size() > kRfBufferMax) return -2;  // the card's answer was not understood
  std::memcpy(d.rf_buffer, out.data(), out.size());
  if (resp) *resp = d.rf_buffer;
  if (respLen) *respLen = static_cast<unsigned short>(out.size());
  return 0;
}

int qd_rfid_tcl_close(void) {
  Devices& d = dev();
  std::lock_guard<std::mutex> lock(d.mu);
  d.rf_closes++;
  d.rf_active = false;
  return 0;
}

int qd_mag_flush(void) {
  Devices& d = dev();
  const uint64_t now = sim::clock::mono_ms();
  std::lock_guard<std::mutex> lock(d.mu);
  while (!d.swipes.empty() && d.swipes.front().at_ms <= now) d.swipes.pop_front();
  return 0;
}

int qd_mag_read(char* track1, char* track2, char* track3) {
  Devices& d = dev();
  const uint64_t now = sim::clock::mono_ms();
  std::lock_guard<std::mutex> lock(d.mu);
  // Returns 0 until a swipe has arrived. Swipes are read in arrival order, one per call.
  if (d.swipes.empty() || d.swipes.front().at_ms > now) return 0;
  Swipe s = d.swipes.front();
  d.swipes.pop_front();
  // Output buffers must hold 80, 107 and 107 bytes.
  copy_track(track1, s.t1, 80);
  copy_track(track2, s.t2, 107);
  copy_track(track3, s.t3, 107);
  return 1;
}

int icc_present(int slot) {
  // The environment card is inserted before the first look, so it is already present on the first
  // call.
  insert_env_card();
  Devices& d = dev();
  std::lock_guard<std::mutex> lock(d.mu);
  return slot >= 0 && slot < 4 && d.icc[slot] ? 1 : 0;
}

int icc_open(int slot) {
  SIM_FAULT_RETURN("icc_open");
  return slot >= 0 && slot < 4 ? 0 : -1;
}

int icc_close(int slot) { return slot >= 0 && slot < 4 ? 0 : -1; }

int icc_powerup(int slot, unsigned char* atr, int cap) {
  SIM_FAULT_RETURN("icc_powerup");
  insert_env_card();
  Devices& d = dev();
  std::lock_guard<std::mutex> lock(d.mu);
  if (slot < 0 || slot >= 4 || !d.icc[slot] || !d.icc_card[slot]) return -1;
  const second_sim::Bytes& a = d.icc_atr[slot];
  // The buffer must hold the whole ATR, or the call fails with nothing copied. On success the ATR
  // length is returned.
  if (!atr || cap < static_cast<int>(a.size())) return -1;
  std::memcpy(atr, a.data(), a.size());
  // icc_send_apdu works only from here until icc_powerdown or a new icc_insert on the slot.
  d.icc_powered[slot] = true;
  return static_cast<int>(a.size());
}

int icc_powerdown(int slot) {
  Devices& d = dev();
  std::lock_guard<std::mutex> lock(d.mu);
  if (slot < 0 || slot >= 4) return -1;
  d.icc_powered[slot] = false;
  return 0;
}

int icc_send_apdu(int slot, const unsigned char* apdu, int len, unsigned char* resp, int* respLen) {
  if (respLen) *respLen = 0;
  SIM_FAULT_RETURN("icc_send_apdu");
  Devices& d = dev();
  second_sim::Responder card;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    // Commands shorter than the four header bytes are refused.
    if (slot < 0 || slot >= 4 || !d.icc_powered[slot] || !d.icc_card[slot] || !apdu || len < 4 || !resp) return -1;
    card = d.icc_card[slot];
  }
  second_sim::Bytes out = card(second_sim::Bytes(apdu, apdu + len));
  // Answers outside 2 to 258 bytes give -2 and leave resp untouched.
  if (out.size() < 2 || out.size() > 258) return -2;  // no answer the reader understood
  std::memcpy(resp, out.data(), out.size());
  if (respLen) *respLen = static_cast<int>(out.size());
  return 0;
}

int qd_touch_calibration(int* left, int* right, int* top, int* bottom) {
  // Reports the raw reading range that touch_raw maps the screen onto.
  if (left) *left = kCalLeft;
  if (right) *right = kCalRight;
  if (top) *top = kCalTop;
  if (bottom) *bottom = kCalBottom;
  return 0;
}

int qd_get_devtype(void) {
  std::lock_guard<std::mutex> lock(dev().mu);
  return dev().devtype;
}

int atc_isreg(void) {
  std::lock_guard<std::mutex> lock(dev().mu);
  return dev().registered ? 1 : 0;
}

}  // extern "C"

namespace second_sim {

void rf_place_card(Responder responder, bool collision) {
  std::lock_guard<std::mutex> lock(dev().mu);
  dev().rf_card = std::move(responder);
  dev().rf_collision = collision;
}

void rf_remove_card() {
  std::lock_guard<std::mutex> lock(dev().mu);
  dev().rf_card = nullptr;
  dev().rf_active = false;
}

std::vector<std::string> rf_seen() {
  std::lock_guard<std::mutex> lock(dev().mu);
  return dev().rf_seen;
}

int rf_open_count() {
  std::lock_guard<std::mutex> lock(dev().mu);
  return dev().rf_opens;
}

int rf_close_count() {
  std::lock_guard<std::mutex> lock(dev().mu);
  return dev().rf_closes;
}

// Each call consumes the next step, including a step whose expected command does not match. An
// empty expected command matches any command. A mismatch or an exhausted script answers 6D00. The
// position is held through a shared_ptr, so every copy of the responder advances the same script.
Responder apdu_script(std::vector<std::pair<std::string, std::string>> steps) {
  auto pos = std::make_shared<size_t>(0);
  return [steps, pos](const Bytes& apdu) -> Bytes {
    if (*pos >= steps.size()) return {0x6D, 0x00};
    const auto& step = steps[(*pos)++];
    if (!step.first.empty() && step.first != to_hex(apdu)) return {0x6D, 0x00};
    return sim::hex::decode(step.second);
  };
}

void rf_on_open(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(dev().mu);
  dev().rf_open_hook = std::move(hook);
}

void mag_swipe(const std::string& track1, const std::string& track2, const std::string& track3,
               uint64_t after_ms) {
  // The arrival time is fixed now, after_ms from the current clock.
  const uint64_t at = sim::clock::mono_ms() + after_ms;
  std::lock_guard<std::mutex> lock(dev().mu);
  dev().swipes.push_back(Swipe{track1, track2, track3, at});
}

void icc_set_present(int slot, bool present) {
  std::lock_guard<std::mutex> lock(dev().mu);
  if (slot >= 0 && slot < 4) dev().icc[slot] = present;
}

void icc_insert(int slot, Responder responder, const Bytes& atr) {
  std::lock_guard<std::mutex> lock(dev().mu);
  if (slot < 0 || slot >= 4) return;
  dev().icc[slot] = true;
  dev().icc_card[slot] = std::move(responder);
  dev().icc_atr[slot] = atr;
  // Insertion leaves the slot unpowered, so the new card must be powered up before it takes
  // commands.
  dev().icc_powered[slot] = false;
}

std::pair<int, int> touch_raw(int x, int y) {
  // Maps pixels linearly onto the raw range, rounding down. On a 320x240 screen w is 319, so x 0
  // gives 200 and x 319 gives 200 + 319*3700/319 = 3900.
  const int w = std::max(1, xgui_ScreenWidth() - 1), h = std::max(1, xgui_ScreenHeight() - 1);
  return {kCalLeft + x * (kCalRight - kCalLeft) / w, kCalTop + y * (kCalBottom - kCalTop) / h};
}

void touch_stroke(const std::vector<std::pair<int, int>>& points) {
  for (size_t i = 0; i < points.size(); i++) {
    auto raw = touch_raw(points[i].first, points[i].second);
    int kind = i == 0 ? XGUI_TOUCH_DOWN : XGUI_TOUCH_MOVE;
    // The raw x is packed into the upper 16 bits and the raw y into the lower; raw (200, 300)
    // gives 200<<16 | 300.
    xgui_PostMessage(XGUI_MSG_TOUCH, kind, raw.first << 16 | raw.second);
    // The last point also sends an UP at the same place. A single point gives DOWN then UP, and an
    // empty list posts nothing.
    if (i + 1 == points.size()) xgui_PostMessage(XGUI_MSG_TOUCH, XGUI_TOUCH_UP, raw.first << 16 | raw.second);
  }
}

void keys_after(uint64_t after_ms, const std::vector<int>& keys) {
  const uint64_t at = sim::clock::mono_ms() + after_ms;
  // Every key gets the same arrival time and is queued in list order.
  for (int k : keys) second_gui::post_at(at, XguiMsg{XGUI_MSG_KEY, k, 0});
}

void set_screen(int width, int height) { second_gui::reset_gui(width, height); }

void set_registered(bool registered) {
  std::lock_guard<std::mutex> lock(dev().mu);
  dev().registered = registered;
}

void set_devtype(int type) {
  std::lock_guard<std::mutex> lock(dev().mu);
  dev().devtype = type;
}

void reset_printer_blocks();

void reset_devices() {
  {
    std::lock_guard<std::mutex> lock(dev().mu);
    Devices& d = dev();
    // ATRs and the contactless buffer keep their bytes. icc_insert replaces a slot's ATR before a
    // power-up can read it.
    d.rf_card = nullptr;
    d.rf_collision = d.rf_active = false;
    d.rf_opens = d.rf_closes = 0;
    d.rf_open_hook = nullptr;
    d.rf_seen.clear();
    d.swipes.clear();
    std::fill(std::begin(d.icc), std::end(d.icc), false);
    std::fill(std::begin(d.icc_powered), std::end(d.icc_powered), false);
    for (auto& c : d.icc_card) c = nullptr;
    d.registered = true;
    d.devtype = 1;
  }
}

// Restores every simulated part: the devices, the GUI at 320x240, the printer blocks and the EMV
// kernel.
void reset() {
  reset_devices();
  second_gui::reset_gui(320, 240);
  reset_printer_blocks();
  reset_emv_kernel();
}

}  // namespace second_sim
