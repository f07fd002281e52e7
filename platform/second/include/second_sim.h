// What tests and the control socket do to the second platform's simulated
// devices: a card in the contactless field, swipes, a card in the chip slot,
// touches, the screen size, the modem's registration and the device type;
// and what it recorded (printed blocks).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace second_sim {
using Bytes = std::vector<uint8_t>;
// Answers one command APDU with its response (data and status word).
using Responder = std::function<Bytes(const Bytes& apdu)>;

// A card answering `responder` enters the field; `collision` makes the
// reader see two cards at once (activation fails with QD_RFID_MULTI).
void rf_place_card(Responder responder, bool collision = false);
void rf_remove_card();
// Command APDUs the card received, as upper-case hex.
std::vector<std::string> rf_seen();
// Number of times the field was powered on and off.
int rf_open_count();
int rf_close_count();
// Runs `hook` at every power-on of the field, after it was counted (tests
// act "while the reader searches" with it); an empty hook removes it.
void rf_on_open(std::function<void()> hook);
// A responder that expects the given APDUs in order (hex; an empty one takes
// anything) and answers each with its response hex; 6D00 when off script.
Responder apdu_script(std::vector<std::pair<std::string, std::string>> steps);

// A swipe that reaches the reader `after_ms` from now on the simulator's
// clock (a flush drops only swipes that have arrived).
void mag_swipe(const std::string& track1, const std::string& track2, const std::string& track3,
               uint64_t after_ms = 0);
void icc_set_present(int slot, bool present);
// A card answering `responder` with the given ATR sits in the chip slot.
void icc_insert(int slot, Responder responder, const Bytes& atr = {0x3B, 0x60, 0x00, 0x00});

// A virtual EMV card described by a card file (see virtual_card.cpp);
// nullptr when the file cannot be read or holds a line the parser does not
// take (`why` then says which line and why).
Responder virtual_card(const std::string& path, std::string* why = nullptr);
// The card file's ATR (a default one when it names none).
Bytes virtual_card_atr(const std::string& path);

// Touch points in screen pixels; a stroke goes down at the first point, moves
// through the others and comes up at the last.
void touch_stroke(const std::vector<std::pair<int, int>>& points);
// Raw panel units of a screen point, through the calibration.
std::pair<int, int> touch_raw(int x, int y);

// Keys (the platform's key codes) that arrive `after_ms` from now on the
// simulator's clock, one after the other.
void keys_after(uint64_t after_ms, const std::vector<int>& keys);

// A screen of 0 x 0 draws no pixels: texts and the draw log are kept (the
// fuzz harnesses run the pages without rendering them).
void set_screen(int width, int height);
void set_registered(bool registered);
void set_devtype(int type);

// Raster blocks printed through osl_print_block: width in dots and rows.
struct PrintedBlock {
  int width = 0;
  Bytes rows;
};
std::vector<PrintedBlock> printed_blocks();

// Forgets the EMV kernels' file names, callbacks, data store and lists.
void reset_emv_kernel();
// Services in the terminal's RuPay list the kernel was last handed.
int rupay_term_service_count();
// Tags stored into the kernel's data stores (SaveEmvData, PayPass_iSetTLV)
// since the last clear, in order (upper-case hex).
std::vector<std::string> emv_store_log();
void clear_emv_store_log();
// The CA key the kernel was last handed (an EmvCapk record, 286 bytes).
Bytes emv_ca_key();

// No cards, swipes or recorded APDUs; registered, device type 1.
void reset_devices();

// Back to a fresh state: no cards, 320 x 240 screen, registered, device type
// 1, empty message queue and screen.
void reset();
}  // namespace second_sim
