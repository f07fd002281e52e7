// Software PIN pad: key store, scripted PIN entry, ISO 9564 format-0 PIN
// blocks and triple DES over OpenSSL.
#include "osal_ped.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "osal_icc.h"
#include "ped_marks.h"
#include "sim/ctl.h"
#include "sim/screen.h"
#include "sim/sim.h"

namespace {

struct Key {
  std::array<uint8_t, 24> value{};
  int len = 0;  // 8, 16 or 24
};

struct Script {
  bool cancel = false;
  std::string digits;
};

struct PedState {
  std::mutex mu;
  std::condition_variable scripted;  // a PIN or a cancel was scripted
  std::map<std::pair<int, int>, Key> keys;
  std::deque<Script> scripts;
  int entries_waiting = 0;  // PIN entries that wait for the cardholder now
  // The PIN lengths the waiting entry allows, and the digits typed on the
  // keypad for it so far.
  std::string expected;
  std::string typed;
  simctl::ped::AsteriskLayout layout{};
  unsigned long interval = 0;
  std::map<int, std::array<uint8_t, 10>> ksn;
  std::map<int, ST_RSA_KEY> rsa;
};

PedState& st() {
  static PedState s;
  return s;
}

bool valid_type(int t) { return t >= PED_KEY_TLK && t <= PED_KEY_TDK; }

// Triple DES (two- or three-key; a single key is DES as K1=K2=K3) in ECB or,
// with an IV, CBC. `n` is a multiple of 8.
bool tdes(const Key& k, const uint8_t* iv, const uint8_t* in, uint8_t* out, int n, bool enc) {
  uint8_t k24[24];
  if (k.len == 8) {
    for (int i = 0; i < 3; ++i) std::memcpy(k24 + 8 * i, k.value.data(), 8);
  } else if (k.len == 16) {
    std::memcpy(k24, k.value.data(), 16);
    std::memcpy(k24 + 16, k.value.data(), 8);
  } else {
    std::memcpy(k24, k.value.data(), 24);
  }
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  bool ok = c && EVP_CipherInit_ex(c, iv ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb(), nullptr, k24, iv,
                                   enc ? 1 : 0) == 1;
  int outl = 0;
  if (ok) EVP_CIPHER_CTX_set_padding(c, 0);
  ok = ok && EVP_CipherUpdate(c, out, &outl, in, n) == 1 && outl == n;
  EVP_CIPHER_CTX_free(c);
  OPENSSL_cleanse(k24, sizeof k24);
  return ok;
}

// The MAC modes of the pad, over the data padded with zero bytes to whole
// 8-byte blocks: 0 the XOR of all blocks enciphered once with the key; 1 a
// CBC-MAC with the whole key at every step (ANSI X9.9); 2 the retail MAC of
// ANSI X9.19, a single-DES CBC-MAC under the key's left half whose last step
// uses the whole key.
bool mac(const Key& k, const uint8_t* data, int n, int mode, uint8_t out[8]) {
  std::string buf(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  buf.resize((buf.size() + 7) / 8 * 8, '\0');
  const auto* blocks = reinterpret_cast<const uint8_t*>(buf.data());
  const int len = static_cast<int>(buf.size());
  uint8_t state[8] = {0};
  std::string chain(buf.size(), '\0');
  auto* chained = reinterpret_cast<uint8_t*>(&chain[0]);
  bool ok = true;
  if (mode == 0) {
    for (int i = 0; i < len; ++i) state[i % 8] ^= blocks[i];
    ok = tdes(k, nullptr, state, out, 8, true);
  } else if (mode == 1) {
    ok = tdes(k, state, blocks, chained, len, true);
    if (ok) std::memcpy(out, chained + len - 8, 8);
  } else {
    Key left;
    std::memcpy(left.value.data(), k.value.data(), 8);
    left.len = 8;
    if (len > 8) {
      ok = tdes(left, state, blocks, chained, len - 8, true);
      if (ok) std::memcpy(state, chained + len - 16, 8);
    }
    ok = ok && tdes(k, state, blocks + len - 8, out, 8, true);
    OPENSSL_cleanse(left.value.data(), left.value.size());
  }
  OPENSSL_cleanse(&buf[0], buf.size());
  OPENSSL_cleanse(state, sizeof state);
  return ok;
}

const Key* find_key(int type, int slot) {
  auto it = st().keys.find({type, slot});
  return it == st().keys.end() ? nullptr : &it->second;
}

// The pad keeps its keys over a restart of the program, as a terminal's does:
// each plain or enciphered key written is also kept in "/sim/ped-keys" under
// the sim root ("type slot hex" a line), read back when the pad opens.
std::string keys_path() { return sim::resolve("/sim/ped-keys"); }

void save_key(int type, int slot, const Key& k) {
  std::string path = keys_path();
  std::map<std::pair<int, int>, std::string> lines;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    int t, sl;
    char hex[49];
    while (std::fscanf(f, "%d %d %48s", &t, &sl, hex) == 3) lines[{t, sl}] = hex;
    std::fclose(f);
  }
  std::string hex;
  char b[3];
  for (int i = 0; i < k.len; ++i) {
    std::snprintf(b, sizeof b, "%02X", k.value[i]);
    hex += b;
  }
  lines[{type, slot}] = hex;
  if (!sim::make_parent_dirs(path)) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  std::string text;
  for (const auto& [ts, h] : lines) text += std::to_string(ts.first) + " " + std::to_string(ts.second) + " " + h + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

void load_keys() {
  FILE* f = std::fopen(keys_path().c_str(), "r");
  if (!f) return;
  int t, sl;
  char hex[49];
  std::lock_guard<std::mutex> g(st().mu);
  while (std::fscanf(f, "%d %d %48s", &t, &sl, hex) == 3) {
    Key k;
    k.len = static_cast<int>(std::strlen(hex) / 2);
    if (k.len != 8 && k.len != 16 && k.len != 24) continue;
    for (int i = 0; i < k.len; ++i) k.value[i] = static_cast<uint8_t>(std::strtoul(std::string(hex + 2 * i, 2).c_str(), nullptr, 16));
    st().keys[{t, sl}] = k;
  }
  OPENSSL_cleanse(hex, sizeof hex);
  std::fclose(f);
}

// "pin <digits>" or "pin cancel": the next PIN entry (control socket).
std::string cmd_pin(std::string_view args) {
  std::string a(args);
  while (!a.empty() && (a.back() == ' ' || a.back() == '\r')) a.pop_back();
  if (a == "cancel") {
    simctl::ped::script_cancel();
    return "";
  }
  if (a.empty() || a.size() > 12 || a.find_first_not_of("0123456789") != std::string::npos)
    return "error usage: pin <4 to 12 digits> | pin cancel";
  simctl::ped::script_pin(a);
  OPENSSL_cleanse(&a[0], a.size());
  return "";
}

// Whether a PIN entry waits now, and how many typed PINs wait for an entry:
// a viewer tells the user when the pad takes a PIN.
std::string cmd_pinpad(std::string_view) {
  std::lock_guard<std::mutex> g(st().mu);
  return std::string(st().entries_waiting > 0 ? "waiting" : "idle") + "\nqueued " + std::to_string(st().scripts.size());
}

// Key block: format 3; source type/slot, destination slot, destination type,
// length, 24 key bytes, check mode, check data and check value.
int write_key_block(const uint8_t* b, bool tik) {
  if (!b || b[0] != 3) return PED_RET_ERR_PARAM;
  int src_type = b[1], src_slot = b[2], dst_slot = b[3], dst_type = b[11], len = b[12];
  if (dst_slot >= PED_KEY_SLOTS || src_slot >= PED_KEY_SLOTS) return PED_RET_ERR_KEY_IDX;
  if (!tik && !valid_type(dst_type)) return PED_RET_ERR_KEY_TYPE;
  if (len != 8 && len != 16 && len != 24) return PED_RET_ERR_PARAM;
  Key k;
  k.len = len;
  std::lock_guard<std::mutex> g(st().mu);
  if (src_slot == 0) {
    std::memcpy(k.value.data(), b + 13, len);  // plain injection
  } else {
    const Key* kek = find_key(src_type, src_slot);
    if (!kek) return PED_RET_ERR_NO_KEY;
    if (!tdes(*kek, nullptr, b + 13, k.value.data(), len, false)) return PED_RET_ERR_PARAM;
  }
  int mode = b[37];
  if (mode == 1 || mode == 2) {
    // Check value: the key enciphering eight zero bytes, first four compared.
    uint8_t zero[8] = {0}, kcv[8];
    if (!tdes(k, nullptr, zero, kcv, 8, true) || std::memcmp(kcv, b + 166, 4) != 0) {
      OPENSSL_cleanse(k.value.data(), k.value.size());
      return PED_RET_ERR_KCV;
    }
  } else if (mode != 0) {
    OPENSSL_cleanse(k.value.data(), k.value.size());
    return PED_RET_ERR_MODE;
  }
  if (!tik) save_key(dst_type, dst_slot, k);
  if (tik) {
    std::array<uint8_t, 10> ksn{};
    std::memcpy(ksn.data(), b + 174, 10);
    st().ksn[dst_slot] = ksn;
    st().keys[{PED_KEY_TIK, dst_slot}] = k;
  } else {
    st().keys[{dst_type, dst_slot}] = k;
  }
  OPENSSL_cleanse(k.value.data(), k.value.size());
  return 0;
}

// A format-0 block holds at most twelve PIN digits.
constexpr size_t kMaxPinDigits = 12;

// The PIN lengths an entry allows, one bit a length (bit n: n digits): the
// lengths text lists them separated by commas ("4", "4,4", "0,4,6"; 0 lets
// Enter give no PIN). An item that is not a length of 0 to kMaxPinDigits
// allows nothing.
uint32_t allowed_lengths(const char* exp) {
  uint32_t mask = 0;
  if (!exp) return 0;
  const std::string s(exp);
  size_t pos = 0;
  while (pos <= s.size()) {
    const size_t comma = s.find(',', pos);
    const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!item.empty() && item.size() <= 2 && item.find_first_not_of("0123456789") == std::string::npos) {
      const unsigned long n = std::strtoul(item.c_str(), nullptr, 10);
      if (n <= kMaxPinDigits) mask |= 1u << n;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return mask;
}

bool length_allowed(const char* exp, size_t n) { return n <= kMaxPinDigits && (allowed_lengths(exp) >> n & 1u); }

// The longest PIN the entry allows: a pad takes no digit beyond it.
size_t longest_length(const char* exp) {
  const uint32_t mask = allowed_lengths(exp);
  size_t n = 0;
  for (size_t i = 0; i <= kMaxPinDigits; ++i)
    if (mask >> i & 1u) n = i;
  return n;
}

// Called with the lock held.
void forget_typed() {
  std::string& t = st().typed;
  if (!t.empty()) OPENSSL_cleanse(&t[0], t.size());
  t.clear();
}

// Keys of the keypad (Linux input key codes) the pad reads during an entry.
constexpr int kKeyDigit1 = 2, kKeyDigit0 = 11, kKeyEnter = 28, kKeyCancel = 223, kKeyClear = 14;

// The keypad is the PIN pad: while an entry waits and has no answer yet, the
// digits typed build the PIN up to the longest length the entry allows (a
// digit beyond it is ignored, so Enter still gives the PIN typed), Clear
// starts it again, Enter gives it (when its length is one the entry allows,
// as a pad refuses a short PIN) and Cancel cancels the entry. Other keys stay
// the application's. The screen shows a mark for each digit taken.
bool pad_takes_key_locked(int code, size_t* marks, simctl::ped::AsteriskLayout* at) {
  PedState& s = st();
  if (s.entries_waiting == 0 || !s.scripts.empty()) return false;
  *at = s.layout;
  if (code >= kKeyDigit1 && code <= kKeyDigit0) {
    if (s.typed.size() < longest_length(s.expected.c_str())) {
      s.typed += code == kKeyDigit0 ? '0' : static_cast<char>('1' + code - kKeyDigit1);
      *marks = s.typed.size();
    }
    return true;
  }
  switch (code) {
    case kKeyClear:
      forget_typed();
      *marks = 0;
      return true;
    case kKeyCancel:
      forget_typed();
      s.scripts.push_back({true, {}});
      s.scripted.notify_all();
      return true;
    case kKeyEnter:
      if (length_allowed(s.expected.c_str(), s.typed.size())) {
        s.scripts.push_back({false, s.typed});
        forget_typed();
        s.scripted.notify_all();
      }
      return true;
    default:
      return false;
  }
}

bool pad_takes_key(int code) {
  constexpr size_t kNoChange = ~size_t{0};
  size_t marks = kNoChange;
  simctl::ped::AsteriskLayout at{};
  {
    std::lock_guard<std::mutex> g(st().mu);
    if (!pad_takes_key_locked(code, &marks, &at)) return false;
  }
  // Drawn without the pad's lock: the GUI takes its own.
  if (marks != kNoChange) first::ped::show_marks(marks, at);
  return true;
}

constexpr unsigned long kPinPollMs = 50;
constexpr unsigned long kPinWaitMaxMs = 24ul * 24 * 3600 * 1000;

// Waits for the scripted entry; an unscripted entry runs to its time-out.
// In real time the wait sleeps until a PIN is scripted or the time runs out;
// in virtual time it moves the sim clock in steps of kPinPollMs.
int take_pin(const char* exp, unsigned long timeout_ms, std::string* pin) {
  Script s;
  {
    std::unique_lock<std::mutex> g(st().mu);
    auto& scripts = st().scripts;
    if (scripts.empty()) {
      // A PIN scripted while the entry waits (from the control socket) counts,
      // and so does one typed on the keypad.
      ++st().entries_waiting;
      st().expected = exp;
      forget_typed();
      first::ped::forget_marks();
      if (!sim::clock::is_virtual()) {
        // Cut to 24 days, which the clock's arithmetic holds without overflow.
        const auto wait = std::chrono::milliseconds(std::min(timeout_ms, kPinWaitMaxMs));
        st().scripted.wait_for(g, wait, [&] { return !scripts.empty(); });
      } else {
        for (unsigned long waited = 0; scripts.empty() && waited < timeout_ms; waited += kPinPollMs) {
          g.unlock();
          sim::clock::sleep_ms(std::min(kPinPollMs, timeout_ms - waited));
          g.lock();
        }
      }
      --st().entries_waiting;
      forget_typed();
      if (scripts.empty()) return PED_RET_ERR_TIMEOUT;
    }
    s = scripts.front();
    scripts.pop_front();
  }
  if (s.cancel) return PED_RET_ERR_CANCEL;
  if (s.digits.empty()) return length_allowed(exp, 0) ? 0 : PED_RET_ERR_NO_PIN;
  if (!length_allowed(exp, s.digits.size())) return PED_RET_ERR_PIN_LEN;
  *pin = s.digits;
  OPENSSL_cleanse(&s.digits[0], s.digits.size());
  return 0;
}

int hexval(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0; }

// The twelve PAN digits of a format-0 block. The application hands the pad
// the block's PAN field, "0000" and the twelve digits (sixteen digits that
// begin with four zeros): its last twelve. Any other text is taken as a whole
// PAN: the rightmost twelve digits without the check digit. Null when the
// text holds fewer than 13 digits.
const char* pan12(const uint8_t* data_in) {
  const char* pan = reinterpret_cast<const char*>(data_in);
  size_t n = 0;
  while (n < 19 && std::isdigit(static_cast<unsigned char>(pan[n]))) ++n;
  if (n == 16 && std::strncmp(pan, "0000", 4) == 0) return pan + 4;
  return n < 13 ? nullptr : pan + (n - 13);
}

// ISO 9564 format 0 in the clear; `pin` holds 1 to kMaxPinDigits digits.
void format0(const std::string& pin, const char* p12, uint8_t out[8]) {
  uint8_t pinf[8], panf[8] = {0};
  std::memset(pinf, 0xFF, sizeof pinf);
  pinf[0] = static_cast<uint8_t>(pin.size());
  for (size_t i = 0; i < pin.size(); ++i) {
    int nib = 2 + static_cast<int>(i);
    uint8_t d = static_cast<uint8_t>(hexval(pin[i]));
    pinf[nib / 2] = (nib % 2) ? static_cast<uint8_t>((pinf[nib / 2] & 0xF0) | d)
                              : static_cast<uint8_t>((pinf[nib / 2] & 0x0F) | (d << 4));
  }
  for (int i = 0; i < 12; ++i) {
    int nib = 4 + i;
    uint8_t d = static_cast<uint8_t>(hexval(p12[i]));
    panf[nib / 2] |= (nib % 2) ? d : static_cast<uint8_t>(d << 4);
  }
  for (int i = 0; i < 8; ++i) out[i] = pinf[i] ^ panf[i];
  OPENSSL_cleanse(pinf, sizeof pinf);
}

// ---- DUKPT (ANSI X9.24-1, double-length keys) --------------------------------
using Ksn = std::array<uint8_t, 10>;

uint32_t ksn_counter(const Ksn& k) { return (uint32_t(k[7] & 0x1F) << 16) | (uint32_t(k[8]) << 8) | k[9]; }

void set_counter(Ksn& k, uint32_t c) {
  k[7] = static_cast<uint8_t>((k[7] & 0xE0) | ((c >> 16) & 0x1F));
  k[8] = static_cast<uint8_t>(c >> 8);
  k[9] = static_cast<uint8_t>(c);
}

// Next counter value with at most ten one bits.
bool ksn_step(Ksn& k) {
  uint32_t c = ksn_counter(k) + 1;
  while (__builtin_popcount(c) > 10) c += c & (~c + 1);
  if (c > 0x1FFFFF) return false;
  set_counter(k, c);
  return true;
}

void des_block(const uint8_t key8[8], const uint8_t in[8], uint8_t out[8]) {
  Key k;
  k.len = 8;
  std::memcpy(k.value.data(), key8, 8);
  tdes(k, nullptr, in, out, 8, true);
  OPENSSL_cleanse(k.value.data(), k.value.size());
}

// Non-reversible key generation: a new 16-byte key from the key and R8.
void nrkgp(uint8_t key[16], const uint8_t r8[8]) {
  auto half = [r8](const uint8_t* k, uint8_t* out) {
    uint8_t t[8];
    for (int i = 0; i < 8; ++i) t[i] = r8[i] ^ k[8 + i];
    des_block(k, t, out);
    for (int i = 0; i < 8; ++i) out[i] ^= k[8 + i];
  };
  uint8_t right[8], left[8], k2[16];
  half(key, right);
  static constexpr uint8_t kC0[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) k2[i] = key[i] ^ kC0[i];
  half(k2, left);
  std::memcpy(key, left, 8);
  std::memcpy(key + 8, right, 8);
  OPENSSL_cleanse(k2, sizeof k2);
}

// The current transaction key for a KSN, from the initial key.
Key dukpt_key(const Key& ipek, const Ksn& ksn) {
  Key cur = ipek;
  cur.len = 16;
  uint8_t r8[8];
  std::memcpy(r8, ksn.data() + 2, 8);
  r8[5] &= 0xE0;
  r8[6] = r8[7] = 0;
  uint32_t counter = ksn_counter(ksn);
  for (uint32_t bit = 1u << 20; bit; bit >>= 1) {
    if (!(counter & bit)) continue;
    r8[5] |= static_cast<uint8_t>(bit >> 16);
    r8[6] |= static_cast<uint8_t>(bit >> 8);
    r8[7] |= static_cast<uint8_t>(bit);
    nrkgp(cur.value.data(), r8);
  }
  return cur;
}

// Variants of the current key: 0 PIN, 1 MAC request, 3 data request.
Key dukpt_variant(Key k, int variant) {
  static constexpr uint8_t kMask[4] = {0xFF, 0xFF, 0, 0xFF};
  static constexpr int kPos[4] = {7, 6, 0, 5};
  if (variant < 0 || variant > 3 || variant == 2) return k;
  k.value[kPos[variant]] ^= kMask[variant];
  k.value[8 + kPos[variant]] ^= kMask[variant];
  if (variant == 3) {
    // The data key is the variant enciphering its own halves.
    Key v = k;
    tdes(v, nullptr, v.value.data(), k.value.data(), 8, true);
    tdes(v, nullptr, v.value.data() + 8, k.value.data() + 8, 8, true);
    OPENSSL_cleanse(v.value.data(), v.value.size());
  }
  return k;
}

// Steps the group's KSN and gives the key of the new value.
int dukpt_next(int group, int variant, Key* key, uint8_t* ksn_out) {
  auto it = st().ksn.find(group);
  const Key* ipek = find_key(PED_KEY_TIK, group);
  if (it == st().ksn.end() || !ipek) return PED_RET_ERR_NO_KEY;
  if (!ksn_step(it->second)) return PED_RET_ERR_NO_KEY;  // counter exhausted
  *key = dukpt_variant(dukpt_key(*ipek, it->second), variant);
  if (ksn_out) std::memcpy(ksn_out, it->second.data(), 10);
  return 0;
}

}  // namespace

extern "C" {

int OsPedOpen(void) {
  SIM_FAULT_RETURN("OsPedOpen");
  static std::once_flag once;
  std::call_once(once, [] {
    sim::ctl::add_command("pin", "<digits>|cancel: the next PIN entry", cmd_pin);
    sim::ctl::add_command("pinpad", ": whether a PIN entry waits (waiting or idle) and how many PINs are queued",
                          cmd_pinpad);
    sim::keys::set_taker(pad_takes_key);
  });
  load_keys();
  return 0;
}
void OsPedClose(void) {}

int OsPedWriteKey(const uint8_t* KeyBlock) {
  SIM_FAULT_RETURN("OsPedWriteKey");
  return write_key_block(KeyBlock, false);
}

int OsPedWriteTIK(const uint8_t* KeyBlock) {
  SIM_FAULT_RETURN("OsPedWriteTIK");
  return write_key_block(KeyBlock, true);
}

int OsPedSetInterval(unsigned long TimeMs) {
  SIM_FAULT_RETURN("OsPedSetInterval");
  std::lock_guard<std::mutex> g(st().mu);
  st().interval = TimeMs;
  return 0;
}

int OsPedGetPinBlock(int KeyIdx, const uint8_t* DataIn, const char* ExpPinLen, int Mode,
                     unsigned long TimeoutMs, uint8_t* PinBlock) {
  SIM_FAULT_RETURN("OsPedGetPinBlock");
  if (!DataIn || !ExpPinLen || !PinBlock) return PED_RET_ERR_PARAM;
  if (KeyIdx <= 0 || KeyIdx >= PED_KEY_SLOTS) return PED_RET_ERR_KEY_IDX;
  if (Mode != 0) return PED_RET_ERR_MODE;
  const char* p12 = pan12(DataIn);
  if (!p12) return PED_RET_ERR_PARAM;
  Key key;
  {
    std::lock_guard<std::mutex> g(st().mu);
    const Key* k = find_key(PED_KEY_TPK, KeyIdx);
    if (!k) return PED_RET_ERR_NO_KEY;
    key = *k;
  }
  std::string pin;
  int r = take_pin(ExpPinLen, TimeoutMs, &pin);
  if (r == 0 && pin.size() > kMaxPinDigits) {
    OPENSSL_cleanse(&pin[0], pin.size());
    r = PED_RET_ERR_PIN_LEN;
  }
  if (r != 0 || pin.empty()) {
    OPENSSL_cleanse(key.value.data(), key.value.size());
    return r != 0 ? r : PED_RET_ERR_NO_PIN;
  }
  uint8_t clear[8];
  format0(pin, p12, clear);
  bool ok = tdes(key, nullptr, clear, PinBlock, 8, true);
  OPENSSL_cleanse(&pin[0], pin.size());
  OPENSSL_cleanse(clear, sizeof clear);
  OPENSSL_cleanse(key.value.data(), key.value.size());
  return ok ? 0 : PED_RET_ERR_PARAM;
}

int OsPedGetPinDukpt(int GroupIdx, const uint8_t* DataIn, const char* ExpPinLen, int Mode,
                     unsigned long TimeoutMs, uint8_t* Ksn, uint8_t* PinBlock) {
  SIM_FAULT_RETURN("OsPedGetPinDukpt");
  if (!DataIn || !ExpPinLen || !Ksn || !PinBlock) return PED_RET_ERR_PARAM;
  if (Mode != 0) return PED_RET_ERR_MODE;
  const char* p12 = pan12(DataIn);
  if (!p12) return PED_RET_ERR_PARAM;
  {
    std::lock_guard<std::mutex> g(st().mu);
    if (!st().ksn.count(GroupIdx)) return PED_RET_ERR_NO_KEY;
  }
  std::string pin;
  int r = take_pin(ExpPinLen, TimeoutMs, &pin);
  if (r == 0 && pin.size() > kMaxPinDigits) {
    OPENSSL_cleanse(&pin[0], pin.size());
    r = PED_RET_ERR_PIN_LEN;
  }
  if (r != 0 || pin.empty()) return r != 0 ? r : PED_RET_ERR_NO_PIN;
  uint8_t clear[8];
  format0(pin, p12, clear);
  OPENSSL_cleanse(&pin[0], pin.size());
  Key key;
  {
    std::lock_guard<std::mutex> g(st().mu);
    r = dukpt_next(GroupIdx, 0, &key, Ksn);
  }
  if (r == 0 && !tdes(key, nullptr, clear, PinBlock, 8, true)) r = PED_RET_ERR_PARAM;
  OPENSSL_cleanse(clear, sizeof clear);
  OPENSSL_cleanse(key.value.data(), key.value.size());
  return r;
}

int OsPedGetMac(int KeyIdx, const uint8_t* DataIn, int DataInLen, uint8_t* Mac, int Mode) {
  SIM_FAULT_RETURN("OsPedGetMac");
  if (!DataIn || !Mac || DataInLen <= 0 || DataInLen > 8192) return PED_RET_ERR_PARAM;
  if (KeyIdx <= 0 || KeyIdx >= PED_KEY_SLOTS) return PED_RET_ERR_KEY_IDX;
  if (Mode < 0 || Mode > 2) return PED_RET_ERR_MODE;
  std::lock_guard<std::mutex> g(st().mu);
  const Key* k = find_key(PED_KEY_TAK, KeyIdx);
  if (!k) return PED_RET_ERR_NO_KEY;
  return mac(*k, DataIn, DataInLen, Mode, Mac) ? 0 : PED_RET_ERR_PARAM;
}

int OsPedGetMacDukpt(int GroupIdx, const uint8_t* DataIn, int DataInLen, uint8_t* Mac, uint8_t* Ksn, int Mode) {
  SIM_FAULT_RETURN("OsPedGetMacDukpt");
  if (!DataIn || !Mac || !Ksn || DataInLen <= 0 || DataInLen > 8192) return PED_RET_ERR_PARAM;
  if (Mode < 0 || Mode > 2) return PED_RET_ERR_MODE;
  Key key;
  int r;
  {
    std::lock_guard<std::mutex> g(st().mu);
    r = dukpt_next(GroupIdx, 1, &key, Ksn);
  }
  if (r != 0) return r;
  bool ok = mac(key, DataIn, DataInLen, Mode, Mac);
  OPENSSL_cleanse(key.value.data(), key.value.size());
  return ok ? 0 : PED_RET_ERR_PARAM;
}

int OsPedDes(int KeyIdx, const uint8_t* InitVector, const uint8_t* DataIn, int DataInLen,
             uint8_t* DataOut, int Mode) {
  SIM_FAULT_RETURN("OsPedDes");
  if (!DataIn || !DataOut || DataInLen <= 0 || DataInLen % 8 != 0) return PED_RET_ERR_PARAM;
  if (KeyIdx <= 0 || KeyIdx >= PED_KEY_SLOTS) return PED_RET_ERR_KEY_IDX;
  if (Mode != 0 && Mode != 1) return PED_RET_ERR_MODE;
  std::lock_guard<std::mutex> g(st().mu);
  const Key* k = find_key(PED_KEY_TDK, KeyIdx);
  if (!k) return PED_RET_ERR_NO_KEY;
  return tdes(*k, InitVector, DataIn, DataOut, DataInLen, Mode == 1) ? 0 : PED_RET_ERR_PARAM;
}

int OsPedUpdatePinBlock(int, const uint8_t*, const uint8_t*, uint8_t*, int) {
  SIM_FAULT_RETURN("OsPedUpdatePinBlock");
  return PED_RET_ERR_NOT_SUPPORT;
}

int OsPedVerifyPlainPin(int IccSlot, const char* ExpPinLen, int Mode, unsigned long TimeoutMs, uint8_t* IccRsp) {
  SIM_FAULT_RETURN("OsPedVerifyPlainPin");
  if (!ExpPinLen || !IccRsp) return PED_RET_ERR_PARAM;
  if (Mode != 0) return PED_RET_ERR_MODE;
  std::string pin;
  int r = take_pin(ExpPinLen, TimeoutMs, &pin);
  if (r != 0) return r;
  if (pin.empty() || pin.size() > 12) return PED_RET_ERR_NO_PIN;
  // VERIFY with the plaintext PIN block (control 2, length, digits, F fill).
  ST_APDU_REQ req{};
  req.Cmd[1] = 0x20;
  req.Cmd[3] = 0x80;
  req.LC = 8;
  std::memset(req.DataIn, 0xFF, 8);
  req.DataIn[0] = static_cast<uint8_t>(0x20 | pin.size());
  for (size_t i = 0; i < pin.size(); ++i) {
    uint8_t d = static_cast<uint8_t>(hexval(pin[i]));
    uint8_t& b = req.DataIn[1 + i / 2];
    b = (i % 2) ? static_cast<uint8_t>((b & 0xF0) | d) : static_cast<uint8_t>((b & 0x0F) | (d << 4));
  }
  OPENSSL_cleanse(&pin[0], pin.size());
  ST_APDU_RSP rsp{};
  r = OsIccExchange(IccSlot, 1, &req, &rsp);
  OPENSSL_cleanse(&req, sizeof req);
  if (r != 0) return r;
  IccRsp[0] = rsp.SWA;
  IccRsp[1] = rsp.SWB;
  return 0;
}

int OsPedVerifyCipherPin(int, const ST_RSA_PINKEY*, const char*, int, unsigned long, uint8_t*) {
  SIM_FAULT_RETURN("OsPedVerifyCipherPin");
  return PED_RET_ERR_NOT_SUPPORT;
}

int OsPedWriteKeyVar(int, int, int, const uint8_t*) {
  SIM_FAULT_RETURN("OsPedWriteKeyVar");
  return PED_RET_ERR_NOT_SUPPORT;
}

int OsPedGetVer(uint8_t* PedVer) {
  SIM_FAULT_RETURN("OsPedGetVer");
  if (!PedVer) return PED_RET_ERR_PARAM;
  std::memcpy(PedVer, "SIMPED01", 8);
  return 0;
}

int OsPedEraseKeys(void) {
  SIM_FAULT_RETURN("OsPedEraseKeys");
  std::lock_guard<std::mutex> g(st().mu);
  for (auto& kv : st().keys) OPENSSL_cleanse(kv.second.value.data(), kv.second.value.size());
  st().keys.clear();
  std::remove(keys_path().c_str());
  st().ksn.clear();
  st().rsa.clear();
  return 0;
}

int OsPedSetFunctionKey(int) {
  SIM_FAULT_RETURN("OsPedSetFunctionKey");
  return 0;
}

int OsPedWriteRsaKey(int RsaKeyIdx, const ST_RSA_KEY* RsaKey) {
  SIM_FAULT_RETURN("OsPedWriteRsaKey");
  if (!RsaKey || RsaKey->ModulusLen <= 0 || RsaKey->ModulusLen > 512) return PED_RET_ERR_PARAM;
  if (RsaKeyIdx < 0 || RsaKeyIdx >= PED_KEY_SLOTS) return PED_RET_ERR_KEY_IDX;
  std::lock_guard<std::mutex> g(st().mu);
  st().rsa[RsaKeyIdx] = *RsaKey;
  return 0;
}

int OsPedReadRsaKey(int RsaKeyIdx, ST_RSA_KEY* RsaKey) {
  SIM_FAULT_RETURN("OsPedReadRsaKey");
  if (!RsaKey) return PED_RET_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  auto it = st().rsa.find(RsaKeyIdx);
  if (it == st().rsa.end()) return PED_RET_ERR_NO_KEY;
  *RsaKey = it->second;
  return 0;
}

int OsPedRsaRecover(int, int, const uint8_t*, uint8_t*, uint8_t*) {
  SIM_FAULT_RETURN("OsPedRsaRecover");
  return PED_RET_ERR_NOT_SUPPORT;
}

int OsPedDesDukpt(int GroupIdx, int KeyVarType, uint8_t* InitVector, int DataLen, const uint8_t* DataIn,
                  uint8_t* DataOut, uint8_t* Ksn, int Mode) {
  SIM_FAULT_RETURN("OsPedDesDukpt");
  if (!DataIn || !DataOut || !Ksn || DataLen <= 0 || DataLen % 8 != 0) return PED_RET_ERR_PARAM;
  if (KeyVarType != 1 && KeyVarType != 3) return PED_RET_ERR_KEY_TYPE;
  if (Mode != 0 && Mode != 1) return PED_RET_ERR_MODE;
  Key key;
  int r;
  {
    std::lock_guard<std::mutex> g(st().mu);
    r = dukpt_next(GroupIdx, KeyVarType, &key, Ksn);
  }
  if (r != 0) return r;
  bool ok = tdes(key, InitVector, DataIn, DataOut, DataLen, Mode == 1);
  OPENSSL_cleanse(key.value.data(), key.value.size());
  return ok ? 0 : PED_RET_ERR_PARAM;
}

int OsPedGetKsnDukpt(int GroupIdx, uint8_t* Ksn) {
  SIM_FAULT_RETURN("OsPedGetKsnDukpt");
  if (!Ksn) return PED_RET_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  auto it = st().ksn.find(GroupIdx);
  if (it == st().ksn.end()) return PED_RET_ERR_NO_KEY;
  std::memcpy(Ksn, it->second.data(), 10);
  return 0;
}

int OsPedIncreaseKsnDukpt(int GroupIdx) {
  SIM_FAULT_RETURN("OsPedIncreaseKsnDukpt");
  std::lock_guard<std::mutex> g(st().mu);
  auto it = st().ksn.find(GroupIdx);
  if (it == st().ksn.end()) return PED_RET_ERR_NO_KEY;
  return ksn_step(it->second) ? 0 : PED_RET_ERR_NO_KEY;
}

int OsPedSetAsteriskLayout(int X, int Y, int FontSize, int FontColor, uint8_t Align) {
  SIM_FAULT_RETURN("OsPedSetAsteriskLayout");
  std::lock_guard<std::mutex> g(st().mu);
  st().layout = {X, Y, FontSize, FontColor, Align};
  return 0;
}

}  // extern "C"

namespace simctl::ped {
void script_pin(const std::string& digits) {
  std::lock_guard<std::mutex> g(st().mu);
  st().scripts.push_back({false, digits});
  st().scripted.notify_all();
}
void script_cancel() {
  std::lock_guard<std::mutex> g(st().mu);
  st().scripts.push_back({true, {}});
  st().scripted.notify_all();
}
AsteriskLayout last_layout() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().layout;
}
unsigned long last_interval() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().interval;
}
bool peek_key(int type, int slot, uint8_t* key, int* len) {
  std::lock_guard<std::mutex> g(st().mu);
  const Key* k = find_key(type, slot);
  if (!k) return false;
  std::memcpy(key, k->value.data(), static_cast<size_t>(k->len));
  *len = k->len;
  return true;
}
void reset() {
  OsPedEraseKeys();
  std::lock_guard<std::mutex> g(st().mu);
  st().scripts.clear();
  forget_typed();
  st().layout = {};
  st().interval = 0;
}
}  // namespace simctl::ped
