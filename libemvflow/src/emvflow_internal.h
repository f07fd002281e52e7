// State and helpers the modules of libemvflow share (not exported).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emv_kernel.h"
#include "emvflow.h"

namespace emvflow {

using Bytes = std::vector<uint8_t>;

// The open transaction handed to the kernels, and what the read keeps.
extern EmvProc stgEmvProc;
extern char track_info[380];  // track 1 at 0, 2 at 100, 3 at 240

// Settings of the read in progress.
struct ReadSettings {
  CardIn* in = nullptr;
  int timeout = 60000;
  int bypass = 0;
  int pinInput = 1;
  int showPan = 0;
  int pinMin = 0, pinMax = 0;
  uint64_t amount = 0, otherAmount = 0;
  char title[33] = {0};
  int rfTranType = 0;
};
extern ReadSettings g_read;
// Set from the AID parameters or DF8407 of the card being read: the PIN may
// be bypassed. Cleared at the start of every read, so it never outlives the
// card that set it.
extern int g_bypassFlag;

// Hooks the application registered (null: the library's own behaviour).
struct Hooks {
  int (*inputPin)(int, const uint8_t*, int, char*) = nullptr;
  int (*inputOnlinePin)(int, const char*, char*) = nullptr;
  int (*dispOffPin)(int) = nullptr;
  int (*selectApp)(const void*, int, int*) = nullptr;
  int (*afterSelect)(int, int, int) = nullptr;
  int (*warn)(int, int, int) = nullptr;
  int (*readingCardDisp)(int) = nullptr;
  int (*beforePin)(void) = nullptr;
  int (*otherTlv)(uint8_t*, int*) = nullptr;
  Bytes otherParamTlv;
  PinInputMsg onlineMsg{}, offlineMsg{};
  bool onlineMsgOn = false, offlineMsgOn = false;
  UseCardMsg useCard{};
  bool useCardOn = false;
  int sibsMode = 0;
};
extern Hooks g_hooks;

// ---- callbacks (emv_callbacks.cpp)
void SetEmvFunc();
void SetEmvRfFunc();
// The tables the last registration built (tests read them).
const EmvAppFuncs& registered_app_funcs();
const EmvCommFuncs& registered_comm_funcs();
// Every hook and registered text back to none (fixtures start afresh).
void reset_hooks();

// ---- parameters (emv_params.cpp)
std::string file_name(int slot);
// Terminal and AID parameters of the selected AID; false when missing.
bool term_param(EmvTermParam* out);
bool aid_param(EmvAidParam* out);
void build_rf_aid_list();
const std::vector<EntryAid>& rf_aid_list();
void free_rf_aid_list();

// ---- kernel data (emv_card_data.cpp)
Bytes kernel_data(const char* hexTag);
bool save_data(const char* hexTag, const Bytes& value);
bool save_paypass(const char* hexTag, const Bytes& value);
void pack_tag_list(const CardIn* in, CardOut* out);
// The fixed key under which the online PIN is kept in the kernel (BD).
void online_pin_key(uint8_t key[8]);
int mag_fill(CardIn* in, CardOut* out);

// ---- pages (emv_pages.cpp)
int pin_page(bool online, int kind, int bypass, char* pin, int minLen, int maxLen, int timeoutMs);
void msg_box(const char* title, const char* text, int ms);

// ---- per-scheme settings (emv_schemes.cpp)
int scheme_params(int kernelId);
int RuPay_completeProc(EmvProc* proc);
// Frees the RuPay lists handed to the kernel for the transaction.
void rupay_free_lists();

// ---- helpers
// Clears a secret in a way the compiler keeps.
void wipe(void* p, size_t n);
std::string hex(const Bytes& b);
Bytes unhex(const std::string& s);
uint64_t digits_value(const char* text, size_t maxLen);
// The text of a fixed field of the application's records, read no further
// than the field even when the text fills it without a NUL.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) n++;
  return std::string(field, n);
}
void log(const char* func, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// "6037********1234": at most the first six and last four digits, and at
// least half of them hidden.
std::string masked(const std::string& pan);

}  // namespace emvflow

// Functions of the library's own units with C names (not exported).
extern "C" {
// The default look of the card page (no UseCardMsg registered).
void inputcard_pagepaint(const CardIn* in, const char* prompt, int flags);
// The RuPay record appended to a field-55 buffer of 1024 bytes after the
// *len bytes it holds; *len grows by what was appended.
int RuPay_iPackRecordData(uint8_t* out, int* len);
}

#define ELOG(...) ::emvflow::log(__func__, __VA_ARGS__)
