// Card data for the host: PAN, expiry, name, sequence number, service code,
// field 55, the tracks enciphered under the DUKPT data key and the PIN block
// with its KSN; and the magnetic track parsers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "emvflow_internal.h"
#include "osl_pub.h"
#include "tamrix.h"

namespace emvflow {
namespace {

// Field 55 by default, in this order.
constexpr const char* kEmvTags[] = {
    "82",   "9F36", "9F27", "9F34", "9F1E", "9F10", "9F33", "9F35", "9F37", "9F01", "9F03", "81",   "9F02",
    "5F24", "5F25", "5A",   "5F34", "99",   "9F15", "9F16", "9F1A", "9F1C", "57",   "5F2A", "9F21", "9C",
    "8E",   "9F0D", "9F0E", "91",   "9F40", "9F26", "9F07", "9A",   "5F28", "9F09", "9F41", "9F0F", "9F5D",
    "5F20", "95",   "9B",   "9F63", "9F24", "9F19", "9F06", "56",   "9F6B", "9F6D", "9F6E", "9F70", "9F71"};

// A scheme record's entry: read from the kernel under `read`, packed under
// `as` (the same tag unless the scheme renames it).
struct RecordTag {
  const char* read;
  const char* as;
};
constexpr RecordTag kPayPassStripe[] = {{"50", "50"},     {"9F12", "9F12"}, {"84", "84"}, {"9F11", "9F11"},
                                        {"9F6D", "9F6D"}, {"56", "56"},     {"9F6B", "9F6B"}, {"9F24", "9F24"}};
constexpr RecordTag kPayPassChip[] = {
    {"9F02", "9F02"}, {"9F03", "9F03"}, {"9F26", "9F26"}, {"5F24", "5F24"}, {"82", "82"},     {"50", "50"},
    {"5A", "5A"},     {"5F34", "5F34"}, {"9F12", "9F12"}, {"9F36", "9F36"}, {"9F07", "9F07"}, {"9F09", "9F09"},
    {"9F27", "9F27"}, {"9F34", "9F34"}, {"84", "84"},     {"9F1E", "9F1E"}, {"9F10", "9F10"}, {"9F11", "9F11"},
    {"9F24", "9F24"}, {"9F33", "9F33"}, {"9F1A", "9F1A"}, {"9F35", "9F35"}, {"95", "95"},     {"57", "57"},
    {"9F53", "9F53"}, {"5F2A", "5F2A"}, {"9A", "9A"},     {"9C", "9C"},     {"9F37", "9F37"}};
constexpr RecordTag kRuPay[] = {{"9F27", "9F27"}, {"9F26", "9F26"}, {"9F36", "9F36"}, {"9F10", "9F10"}, {"9F02", "9F02"},
                                {"9F03", "9F03"}, {"95", "95"},     {"9B", "9B"},     {"DF31", "DF31"}, {"5A", "5A"},
                                {"8A", "8A"},     {"9A", "9A"},     {"9F21", "9F21"}};
constexpr RecordTag kAmex[] = {{"9F27", "9F27"}, {"9F26", "9F26"}, {"9F36", "9F36"},   {"9F10", "9F10"},
                               {"9F02", "9F02"}, {"9F03", "9F03"}, {"95", "95"},       {"9B", "9B"},
                               {"5A", "5A"},     {"8A", "8A"},     {"9A", "9A"},       {"9F21", "9F21"},
                               {"56", "DF8701"}, {"57", "DF8702"}, {"9F6D", "DF8701"}, {"9F6E", "DF8702"}};
constexpr RecordTag kDpas[] = {{"9F27", "9F27"}, {"9F26", "9F26"}, {"9F36", "9F36"},     {"9F10", "9F10"},
                               {"9F02", "9F02"}, {"9F03", "9F03"}, {"95", "95"},         {"9B", "9B"},
                               {"5A", "5A"},     {"8A", "8A"},     {"9A", "9A"},         {"9F21", "9F21"},
                               {"DF8701", "DF8701"}, {"DF8702", "DF8702"}};

constexpr int kIcMax = EMV_PACK_TLV_MAX;  // CardOut::ic_data, and every TLV packing's bound
constexpr int kPayPassArea = 1000;    // a PayPass record is built here, then copied
constexpr int kSchemeArea = 256;      // RuPay, American Express and D-PAS records
constexpr size_t kTrack2Max = 143;    // characters of a track-2 text
constexpr size_t kPanMax = 19;
// Fields of the track record.
constexpr size_t kTrack1Field = sizeof(EmvTrackRecord::track1);
constexpr size_t kTrack2Field = sizeof(EmvTrackRecord::track2);
constexpr size_t kTrack3Field = sizeof(EmvTrackRecord::track3);
constexpr size_t kTrack2At = offsetof(EmvTrackRecord, track2);
constexpr size_t kTrack3At = offsetof(EmvTrackRecord, track3);
static_assert(sizeof(EmvTrackRecord) == sizeof track_info, "track record");

// What the kernel's online-PIN store (BD) says, as card_emv_get_online_pin
// reports it.
constexpr char kPinHeld = '1';
constexpr char kPinBypassed = '2';

// 9F34, the CVM results: method code (byte 1, low six bits) and outcome
// (byte 3).
constexpr uint8_t kCvmCodeMask = 0x3F;
constexpr uint8_t kCvmNoCvm = 0x3F;             // byte 1 as a whole: no CVM performed
constexpr int kCvmOfflinePinFirst = 0x01;       // codes 1 to 5: the card verified a PIN
constexpr int kCvmOfflinePinLast = 0x05;
constexpr uint8_t kCvmResultFailed = 0x01;
constexpr uint8_t kCvmResultSucceeded = 0x02;

// CardIn::pin_input
constexpr int kPinAlsoOnline = 2;   // also when a chip card goes online without a PIN
constexpr int kPinByCvmCode = 3;    // contact: decided by the CVM code

constexpr int kCvmFlagOnlinePin = 2;  // EmvProc::cvmFlag: the contactless kernel asked for an online PIN
constexpr int kResultOnline = 1;      // kernel result: go online
constexpr int kContactless = 3;       // emv_pack_out's kind
// Transaction modes whose track 2 the kernel keeps as text (DF8607, else
// DF8702) after a two-byte head.
constexpr int kModeTrackText = 0x26;
constexpr int kModeTrackTextB = 0x27;

// Appends one TLV of the kernel's data to out at *len when present and
// non-empty; false when it does not fit (nothing appended).
bool pack_one(const char* readTag, const char* packTag, uint8_t* out, int cap, int* len) {
  const Bytes v = kernel_data(readTag);
  if (v.empty()) return true;
  Bytes tag = unhex(packTag);
  tag.push_back(0);
  int n = 0;
  if (Ex_TLV_Pack_Data(out + *len, cap - *len, tag.data(), v.data(), static_cast<int>(v.size()), &n) != 0) return false;
  *len += n;
  return true;
}

// Packs a record list until one TLV does not fit.
template <size_t N>
void pack_list(const RecordTag (&tags)[N], uint8_t* out, int cap, int* len) {
  for (const RecordTag& t : tags)
    if (!pack_one(t.read, t.as, out, cap, len)) return;
}

// A scheme record built in its own area, then appended to a field-55 buffer
// after the *len bytes it holds, as far as the buffer has room.
template <size_t N>
int append_record(const RecordTag (&tags)[N], uint8_t* out, int* len) {
  if (!out || !len || *len < 0 || *len > kIcMax) return -1;
  uint8_t area[kSchemeArea];
  int n = 0;
  pack_list(tags, area, sizeof area, &n);
  const int take = std::min(n, kIcMax - *len);
  std::memcpy(out + *len, area, static_cast<size_t>(take));
  *len += take;
  return 0;
}

// Separator of a track text: '=' or 'D'/'d' within `within` characters.
size_t separator(const char* t, size_t within) {
  for (size_t i = 0; i < within && t[i]; i++)
    if (t[i] == '=' || t[i] == 'D' || t[i] == 'd') return i;
  return std::string::npos;
}

std::string track2_text() {
  char t2[kTrack2Max + 1] = {0};
  card_emv_get_track2(t2);
  return t2;
}

// Enciphers the PIN digits into the PIN block as the key settings say:
// DUKPT with a new KSN, the stored PIN key, or the digits in clear.
void encipher_pin(int keyType, int keyIndex, int format, const char* pan, const char* pin, uint8_t* ksnOut,
                  uint8_t* block, size_t blockCap) {
  if (keyType == 2 && keyIndex >= 0) {
    qd_dukpt_get_ksn(keyIndex, ksnOut, 10);
    qds_encrypt_pin_proc(2, format, keyIndex, pan, block, pin);
  } else if (keyType == 1 && keyIndex >= 0) {
    qds_encrypt_pin_proc(1, format, keyIndex, pan, block, pin);
  } else {
    std::snprintf(reinterpret_cast<char*>(block), blockCap, "%s", pin);
  }
}

void encipher_pin(CardIn* in, CardOut* out, const char* pin) {
  const int index = in->pin_key_type == 2 ? in->pin_dukpt_gid : in->pin_key_index;
  encipher_pin(in->pin_key_type, index, in->pin_block_format, out->pan, pin, out->pin_ksn, out->pin_block,
               sizeof out->pin_block);
}

void fill_tracks(CardIn* in, CardOut* out, const char* t1, const char* t2, const char* t3) {
  const int g = in->data_dukpt_gid, mode = in->track_cipher_mode;
  const bool haveT2 = t2 && t2[0];
  if (haveT2) emvapi_track_dukpt_enc(t2, mode, 1, g, out->track_ksn, &out->track2_len, out->track2);
  if (t3 && t3[0]) emvapi_track_dukpt_enc(t3, mode, haveT2 ? 0 : 1, g, out->track_ksn, &out->track3_len, out->track3);
  const bool haveT3 = t3 && t3[0];
  if (t1 && t1[0])
    emvapi_track_dukpt_enc(t1, mode, haveT2 || haveT3 ? 0 : 1, g, out->track_ksn, &out->track1_len, out->track1);
}

// ---- whether to ask for an online PIN after the card's decision ----------
//
// The facts of the read, and rules applied in order: each rule that applies
// sets the answer, so a later rule overrides an earlier one.
struct PinFacts {
  bool online = false;        // the kernel asked to go online
  int pinInput = 0;           // CardIn::pin_input
  bool pinNotAsked = false;   // the kernel's PIN store is empty
  bool pinTaken = false;      // it holds a PIN or says the cardholder bypassed
  bool haveCvm = false;       // 9F34 was read
  uint8_t cvm[3] = {0, 0, 0};
  bool signature = false;
  int cvmFlag = 0;
};

struct PinRule {
  const char* why;
  bool (*applies)(const PinFacts&);
  bool ask;
};

bool cvm_code_offline_pin(const PinFacts& f) {
  const int code = f.cvm[0] & kCvmCodeMask;
  return code >= kCvmOfflinePinFirst && code <= kCvmOfflinePinLast;
}

constexpr PinRule kContactPinRules[] = {
    {"online without a PIN from the kernel", [](const PinFacts& f) { return f.online && f.pinNotAsked; }, true},
    {"the kernel took the PIN or the cardholder bypassed it", [](const PinFacts& f) { return f.pinTaken; }, false},
    {"by CVM code: the card verified a PIN itself",
     [](const PinFacts& f) { return f.pinInput == kPinByCvmCode && f.haveCvm && cvm_code_offline_pin(f); }, false},
    {"cardholder verification already failed or succeeded",
     [](const PinFacts& f) {
       return f.pinInput != kPinByCvmCode && f.haveCvm && (f.cvm[2] == kCvmResultFailed || f.cvm[2] == kCvmResultSucceeded);
     },
     false},
    {"the cardholder signs",
     [](const PinFacts& f) { return f.pinInput != kPinByCvmCode && f.haveCvm && f.signature; }, false},
    {"no CVM performed",
     [](const PinFacts& f) { return f.pinInput != kPinByCvmCode && f.haveCvm && f.cvm[0] == kCvmNoCvm; }, false},
    {"online without a PIN, and the policy always asks then",
     [](const PinFacts& f) { return f.online && f.pinInput == kPinAlsoOnline && f.pinNotAsked; }, true},
};

constexpr PinRule kContactlessPinRules[] = {
    {"the kernel asked for an online PIN", [](const PinFacts& f) { return f.cvmFlag == kCvmFlagOnlinePin; }, true},
    {"online, and the policy forces the PIN",
     [](const PinFacts& f) { return f.online && (f.pinInput == kPinAlsoOnline || f.pinInput == kPinByCvmCode); }, true},
};

template <size_t N>
int decide(const PinRule (&rules)[N], const PinFacts& f) {
  int ask = 0;
  for (const PinRule& r : rules)
    if (r.applies(f)) {
      ask = r.ask ? 1 : 0;
      ELOG("online PIN %s: %s\r\n", r.ask ? "asked" : "not asked", r.why);
    }
  return ask;
}

// A PIN the contact kernel kept (BD, enciphered under the fixed key) turned
// into the host's PIN block.
void take_kept_pin(const uint8_t bd[8], CardIn* in, CardOut* out) {
  uint8_t key[8], clear[8];
  online_pin_key(key);
  sbi_des(bd, key, clear, 1);
  std::string digits = hex(Bytes(clear, clear + 8));
  digits = digits.substr(0, digits.find('E'));
  out->pin_len = static_cast<int32_t>(digits.size());
  encipher_pin(in, out, digits.c_str());
  wipe(key, sizeof key);
  wipe(clear, sizeof clear);
  wipe(&digits[0], digits.size());
}

}  // namespace

// The kernel's value of a data element (tag as hex text); empty when absent.
Bytes kernel_data(const char* hexTag) {
  Bytes tag = unhex(hexTag);
  uint8_t buf[1024];
  int len = 0;
  if (tag.empty() || GetEmvData(tag.data(), buf, &len) != 0 || len < 0 || len > static_cast<int>(sizeof buf)) return {};
  return Bytes(buf, buf + len);
}

// A data element into the contact kernel's store, or PayPass's.
bool save_data(const char* hexTag, const Bytes& v) {
  Bytes tag = unhex(hexTag);
  return SaveEmvData(tag.data(), v.data(), static_cast<int>(v.size()), '1') == 0;
}

bool save_paypass(const char* hexTag, const Bytes& v) {
  Bytes tag = unhex(hexTag);
  return PayPass_iSetTLV(tag.data(), v.data(), static_cast<int>(v.size())) == 0;
}

void online_pin_key(uint8_t key[8]) {
  // Eight ASCII digits, kept as a setting (hex) with its former value.
  char text[17] = {0};
  read_profile_string("emv", "online_pin_key", text, sizeof text, "", "data\\sysCfg.ini");
  Bytes k = unhex(text);
  if (k.size() != 8) {
    write_profile_string("emv", "online_pin_key", "3132333435363738", "data\\sysCfg.ini");
    k = unhex("3132333435363738");
  }
  std::memcpy(key, k.data(), 8);
  wipe(k.data(), k.size());
}

// ic_data holds exactly the tags of the application's list (hex text).
void pack_tag_list(const CardIn* in, CardOut* out) {
  Bytes tags = unhex(field_text(in->tag_list).substr(0, 255));
  int len = 0;
  EMVAPI_vPackTlvFrom(tags.data(), static_cast<int>(tags.size()), out->ic_data, &len);
  out->ic_data_len = len;
}

// A swiped card: card data from the tracks, the tracks enciphered, and the
// online PIN unless the application takes none after a swipe.
int mag_fill(CardIn* in, CardOut* out) {
  emv_track_get_pan(track_info, out->pan);
  emv_track_get_expdate(track_info, out->exp_data);
  emv_track_get_chname(track_info, out->ch_name);
  emv_track_get_service_code24(track_info, out->service_code);
  // Each track as a text ended within its own field.
  char t1[kTrack1Field + 1] = {0}, t2[kTrack2Field + 1] = {0}, t3[kTrack3Field + 1] = {0};
  std::memcpy(t1, track_info, strnlen(track_info, kTrack1Field));
  std::memcpy(t2, track_info + kTrack2At, strnlen(track_info + kTrack2At, kTrack2Field));
  std::memcpy(t3, track_info + kTrack3At, strnlen(track_info + kTrack3At, kTrack3Field));
  fill_tracks(in, out, t1, t2, t3);
  wipe(t1, sizeof t1);
  wipe(t2, sizeof t2);
  wipe(t3, sizeof t3);
  if (!in->mag_no_pin) {
    const int r = emvapi_onlinepin_proc(in, out, 1);
    if (r == -3 || r == -4) return r;
  }
  return 1;
}

}  // namespace emvflow

using namespace emvflow;

extern "C" {

// The online PIN step of a read: the PIN page when `ask` is 1 and the
// policy takes PINs, then the PIN block under the application's key.
int emvapi_onlinepin_proc(CardIn* in, CardOut* out, int ask) {
  if (!in || !out) return -3;
  if (g_bypassFlag == 1) in->bypass = 1;
  if (ask != 1 || in->pin_input <= 0) return 0;
  uint64_t amount = digits_value(in->amount, 12);
  if (in->tran_type == 9) amount += digits_value(in->other_amount, 12);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.2f%s", static_cast<double>(amount) / 100.0, amount ? get_CurCode() : "");
  char pin[16] = {0};
  const int r = OnlinePin_page(in->bypass, pin, shown, in->pin_min_len, in->pin_max_len, in->pin_timeout, 1);
  if (r == -4) return -4;
  if (r != 0) return -3;
  out->pin_len = static_cast<int32_t>(std::strlen(pin));
  if (out->pin_len > 0) {
    if (in->pin_key_type == 1 && in->pin_key_index >= 0) qds_set_key_size(in->pin_key_size ? in->pin_key_size : 16);
    encipher_pin(in, out, pin);
  }
  wipe(pin, sizeof pin);
  return 0;
}

// CardOut from the kernel after a result of 0 (offline approval) or 1
// (online); `kind` 2 contact, 3 contactless. -3 or -4 when the PIN page was
// cancelled or timed out.
int emv_pack_out(int kind, int result, CardIn* in, CardOut* out) {
  if (!in || !out) return -3;
  out->nfc_type = 0;
  out->tran_mode = stgEmvProc.tranMode;
  out->sign_flag = stgEmvProc.signFlag == '1' ? 1 : 0;
  const std::string t2 = track2_text();
  card_emv_get_pan(out->pan);

  PinFacts f;
  f.online = result == kResultOnline;
  f.pinInput = in->pin_input;
  int ask;
  if (kind == kContactless) {
    f.cvmFlag = stgEmvProc.cvmFlag;
    ask = decide(kContactlessPinRules, f);
    out->nfc_type = Entry_get_nfctype();
  } else {
    uint8_t bd[8] = {0};
    char state = 0;
    f.pinNotAsked = card_emv_get_online_pin(bd, &state) != 0;
    f.pinTaken = !f.pinNotAsked;
    if (state == kPinHeld) take_kept_pin(bd, in, out);
    wipe(bd, sizeof bd);
    const Bytes cvm = kernel_data("9F34");
    f.haveCvm = cvm.size() == 3;
    if (f.haveCvm) std::memcpy(f.cvm, cvm.data(), 3);
    f.signature = stgEmvProc.signFlag == '1';
    ask = decide(kContactPinRules, f);
  }
  const int r = emvapi_onlinepin_proc(in, out, ask);
  if (r == -3 || r == -4) return r;

  const size_t sep = t2.find_first_of("=Dd");
  if (sep != std::string::npos && t2.size() >= sep + 8)
    std::snprintf(out->service_code, sizeof out->service_code, "%.3s", t2.c_str() + sep + 5);
  char yymm[5] = {0};
  if (card_emv_get_expiry(yymm) == 0) std::memcpy(out->exp_data, yymm, sizeof yymm);
  if (!t2.empty())
    emvapi_track_dukpt_enc(t2.c_str(), in->track_cipher_mode, 1, in->data_dukpt_gid, out->track_ksn, &out->track2_len,
                           out->track2);
  card_emv_get_chname(out->ch_name);
  card_emv_get_card_serial_no(out->pan_sn);
  if (in->tag_list[0])
    pack_tag_list(in, out);
  else
    EMVAPI_vPackTranOutData(stgEmvProc.tranMode, out);
  return 0;
}

// A track text enciphered under the DUKPT data key of `group` (clear when
// the group is negative): packed to bytes over a field of FF and padded to
// whole DES blocks.
int emvapi_track_dukpt_enc(const char* track, int mode, int newKsn, int group, uint8_t* ksnOut, int* lenOut,
                           uint8_t* dataOut) {
  if (!track || !track[0]) return -1;
  const size_t n = strnlen(track, 143);
  if (group < 0) {
    std::memcpy(dataOut, track, n);
    if (lenOut) *lenOut = static_cast<int>(n);
    return 0;
  }
  uint8_t field[72];
  std::memset(field, 0xFF, sizeof field);
  char text[145];
  std::memcpy(text, track, n);
  text[n] = 0;
  const int chars = static_cast<int>(std::min<size_t>(n, 144));
  Ex_Str_AscToHex(text, chars, 0, field);
  const int bytes = ((chars + 1) / 2 + 7) / 8 * 8;
  if (newKsn && qd_dukpt_get_ksn(group, ksnOut, 10) != 0) return -1;
  uint8_t key[16];
  if (qd_dukpt_get_key(key, 3) != 0) return -1;
  const int r = RunDes(0, mode, field, dataOut, bytes, key, 16);
  wipe(key, sizeof key);
  wipe(field, sizeof field);
  wipe(text, sizeof text);
  if (r != 0) return -1;
  if (lenOut) *lenOut = bytes;
  return 0;
}

void EMVAPI_vPackTranOutData(int mode, CardOut* out) {
  if (!out) return;
  if (mode == EMV_MODE_PP_MCHIP || mode == EMV_MODE_PP_MSTRIPE) {
    uint8_t area[kPayPassArea];
    int len = 0;
    if (mode == EMV_MODE_PP_MSTRIPE)
      pack_list(kPayPassStripe, area, sizeof area, &len);
    else
      pack_list(kPayPassChip, area, sizeof area, &len);
    std::memcpy(out->ic_data, area, static_cast<size_t>(len));
    out->ic_data_len = len;
    return;
  }
  if (mode == EMV_MODE_RUPAY || mode == EMV_MODE_RUPAY_2TAP) {
    RuPay_iPackRecordData(out->ic_data, &out->ic_data_len);
    return;
  }
  out->ic_data_len = 0;
  for (const char* t : kEmvTags) {
    const Bytes tag = unhex(t);
    if (Pack55_Demon(tag.data(), out) != 0) break;
  }
}

int Pack55_Demon(const uint8_t* tag, CardOut* out) {
  if (!tag || !out || out->ic_data_len < 0 || out->ic_data_len > kIcMax) return -1;
  int n = 1;
  if ((tag[0] & 0x1F) == 0x1F)
    while (n < 3 && (tag[n++] & 0x80)) {
    }
  const std::string t = hex(Bytes(tag, tag + n));
  int len = out->ic_data_len;
  if (!pack_one(t.c_str(), t.c_str(), out->ic_data, kIcMax, &len)) return -1;
  out->ic_data_len = len;
  return 0;
}

int SIBS_PackFailTransRecord(const CardIn* in, CardOut* out) {
  if (!in || !out) return -1;
  if (in->tag_list[0])
    pack_tag_list(in, out);
  else
    EMVAPI_vPackTranOutData(stgEmvProc.tranMode, out);
  return 0;
}

int AMEX_iPackRecordData(uint8_t* out, int* len) { return append_record(kAmex, out, len); }
int DPAS_iPackRecordData(uint8_t* out, int* len) { return append_record(kDpas, out, len); }
int RuPay_iPackRecordData(uint8_t* out, int* len) { return append_record(kRuPay, out, len); }

int card_emv_get_track2(char* out) {
  if (!out) return -1;
  std::string t;
  const int mode = stgEmvProc.tranMode;
  if (mode == EMV_MODE_PP_MSTRIPE) {
    t = hex(kernel_data("9F6B"));
  } else if (mode == kModeTrackText || mode == kModeTrackTextB) {
    Bytes v = kernel_data("DF8607");
    if (v.empty()) v = kernel_data("DF8702");
    t = v.size() > 2 ? std::string(v.begin() + 2, v.end()) : std::string();
  } else {
    t = hex(kernel_data("57"));
  }
  t = t.substr(0, std::min(t.find('F'), kTrack2Max));
  std::memcpy(out, t.c_str(), t.size() + 1);
  return t.empty() ? -1 : 0;
}

int card_emv_get_pan(char* pan) {
  if (!pan) return -1;
  std::string p = hex(kernel_data("5A"));
  p = p.substr(0, p.find('F'));
  if (p.empty()) {
    const std::string t2 = track2_text();
    p = t2.substr(0, t2.find_first_of("=Dd"));
  }
  if (p.size() > kPanMax) p.resize(kPanMax);
  std::memcpy(pan, p.c_str(), p.size() + 1);
  return p.empty() ? -1 : 0;
}

int card_emv_get_expiry(char* yymm) {
  if (!yymm) return -1;
  const Bytes exp = kernel_data("5F24");
  std::string e;
  if (exp.size() >= 2) {
    e = hex(Bytes(exp.begin(), exp.begin() + 2));
  } else {
    const std::string t2 = track2_text();
    const size_t sep = t2.find_first_of("=D");
    if (sep != std::string::npos && t2.size() >= sep + 5) e = t2.substr(sep + 1, 4);
  }
  std::memcpy(yymm, e.c_str(), e.size() + 1);
  return e.empty() ? -1 : 0;
}

int card_emv_get_chname(char* name) {
  if (!name) return -1;
  Bytes n = kernel_data("5F20");
  if (n.empty()) n = kernel_data("9F0B");
  const size_t len = std::min<size_t>(n.size(), 47);
  if (len) std::memcpy(name, n.data(), len);  // an empty vector's data() may be null
  name[len] = 0;
  return len ? 0 : -1;
}

int card_emv_get_card_serial_no(char* serial) {
  if (!serial) return -1;
  const Bytes psn = kernel_data("5F34");
  if (psn.size() != 1) {
    serial[0] = 0;
    return -1;
  }
  std::snprintf(serial, 4, "0%02X", psn[0]);
  return 0;
}

int card_emv_get_online_pin(uint8_t* pin8, char* state) {
  const Bytes bd = kernel_data("BD");
  if (bd.size() != 8 || std::all_of(bd.begin(), bd.end(), [](uint8_t b) { return b == 0; })) return -1;
  if (std::all_of(bd.begin(), bd.end(), [](uint8_t b) { return b == 0xFF; })) {
    if (state) *state = kPinBypassed;
    return 0;
  }
  if (pin8) std::memcpy(pin8, bd.data(), 8);
  if (state) *state = kPinHeld;
  return 0;
}

int card_contact_ic_get_amt(char* amount12) {
  if (!amount12) return -1;
  const Bytes a = kernel_data("9F02");
  if (a.size() != 6) {
    amount12[0] = 0;
    return -1;
  }
  std::memcpy(amount12, hex(a).c_str(), 13);
  return 0;
}

int emvapi_onlinpin_proc_page(int bypass, int keyType, int keyIndex, const char* amount, const char* pan, int* pinLen,
                              uint8_t* ksnOut, uint8_t* pinBlock) {
  char pin[16] = {0};
  const int r = OnlinePin_page(bypass, pin, amount ? amount : "", 4, 12, 60000, 1);
  if (r == -4) {
    ELOG("----------emvapi_onlinpin_proc_page TIMEOUNT-----------\r\n");
    return -4;
  }
  if (r != 0) {
    ELOG("----------emvapi_onlinpin_proc_page CANCEL-----------\r\n");
    return -3;
  }
  const int n = static_cast<int>(std::strlen(pin));
  if (pinLen) *pinLen = n;
  uint8_t ksn[10] = {0};
  if (n > 0 && pinBlock) encipher_pin(keyType, keyIndex, 0, pan ? pan : "", pin, ksn, pinBlock, 32);
  if (ksnOut && keyType == 2) std::memcpy(ksnOut, ksn, sizeof ksn);
  wipe(pin, sizeof pin);
  return 0;
}

// The kernel's TLVs of a run of tag bytes, in that order; a TLV is packed
// only when it ends within the bound the header states.
int EMVAPI_vPackTlvFrom(const uint8_t* tags, int len, uint8_t* out, int* outLen) {
  if (!out || !outLen) return -1;
  *outLen = 0;
  for (int i = 0; tags && i < len;) {
    int tl = 1;
    if ((tags[i] & 0x1F) == 0x1F) {
      while (i + tl < len && (tags[i + tl] & 0x80) && tl < 3) tl++;
      tl++;
    }
    if (i + tl > len) break;
    const std::string t = hex(Bytes(tags + i, tags + i + tl));
    if (!pack_one(t.c_str(), t.c_str(), out, kIcMax, outLen)) break;
    i += tl;
  }
  ELOG("Pack Tlv data: %d bytes", *outLen);
  return 0;
}

// Track parsers over the track record (track 1 at 0, 2 at 100, 3 at 240):
// 0 with the field, -1 when the track does not hold it.
int emv_track_get_pan(const char* tr, char* pan) {
  if (!tr || !pan) return -1;
  const char* t2 = tr + kTrack2At;
  const char* t3 = tr + kTrack3At;
  if (t2[0]) {
    const size_t s = separator(t2, 37);
    if (s == std::string::npos || s > 19) return -1;
    std::memcpy(pan, t2, s);
    pan[s] = 0;
    return 0;
  }
  if (strnlen(t3, kTrack3Field) > 2) {
    const size_t s = separator(t3 + 2, 104);
    if (s == std::string::npos || s > 19) return -1;
    std::memcpy(pan, t3 + 2, s);
    pan[s] = 0;
    return 0;
  }
  return -1;
}

int emv_track_get_expdate(const char* tr, char* yymm) {
  if (!tr || !yymm) return -1;
  const char* t2 = tr + kTrack2At;
  const size_t s = separator(t2, 37);
  if (s == std::string::npos || strnlen(t2, kTrack2Field) < s + 5) return -1;
  std::memcpy(yymm, t2 + s + 1, 4);
  yymm[4] = 0;
  return 0;
}

int emv_track_get_service_code24(const char* tr, char* code) {
  if (!tr || !code) return -1;
  const char* t2 = tr + kTrack2At;
  const size_t s = separator(t2, 38);
  if (s == std::string::npos || strnlen(t2, kTrack2Field) < s + 8) return -1;
  std::memcpy(code, t2 + s + 5, 3);
  code[3] = 0;
  return 0;
}

// The name between the first two '^' of track 1, looked for within the
// track-1 field alone: a text that fills the field without a NUL ends there.
int emv_track_get_chname(const char* tr, char* name) {
  if (!tr || !name) return -1;
  const size_t n = strnlen(tr, kTrack1Field);
  const char* a = static_cast<const char*>(std::memchr(tr, '^', n));
  const char* b = a ? static_cast<const char*>(std::memchr(a + 1, '^', n - static_cast<size_t>(a + 1 - tr))) : nullptr;
  if (!a || !b || b - a - 1 < 2 || b - a - 1 > 26) return -1;
  std::memcpy(name, a + 1, static_cast<size_t>(b - a - 1));
  name[b - a - 1] = 0;
  return 0;
}

// 1 when track 2 (and track 3, if any) has a usable shape: 24 to 37
// characters, 13 to 19 digits before the separator.
int emv_track_is_valid(const char* tr) {
  if (!tr) return 0;
  const char* t2 = tr + kTrack2At;
  const size_t n2 = strnlen(t2, kTrack2Field), n3 = strnlen(tr + kTrack3At, kTrack3Field);
  if (n2 < 24 || n2 > 37 || n3 > 104) return 0;
  const size_t s = separator(t2, 37);
  if (s == std::string::npos || s < 13 || s > 19) return 0;
  for (size_t i = 0; i < s; i++)
    if (t2[i] < '0' || t2[i] > '9') return 0;
  return 1;
}

// 1 when the service code says the card has a chip (first digit 2 or 6).
int emv_track_is_icc(const char* tr) {
  char code[4];
  if (emv_track_get_service_code24(tr, code) != 0) return 0;
  return code[0] == '2' || code[0] == '6' ? 1 : 0;
}

int track_IsIcc(const char* tr) { return emv_track_is_icc(tr); }
int card_track_get_chname(const char* tr, char* name) { return emv_track_get_chname(tr, name); }

// The card's scheme by the RID of its AID, as three letters.
int card_emv_get_org_sheet(char* out4) {
  if (!out4) return -1;
  const Bytes aid = kernel_data("9F06");
  const std::string rid = aid.size() >= 5 ? hex(Bytes(aid.begin(), aid.begin() + 5)) : std::string();
  struct Sheet {
    const char* rid;
    const char* name;
  };
  static const Sheet kSheets[] = {{"A000000003", "VIS"}, {"A000000004", "MAE"}, {"A000000065", "JCB"},
                                  {"A000000025", "AEX"}, {"D156000001", "CUP"}, {"A000000333", "CUP"},
                                  {"B000000333", "CUP"}};
  for (const auto& s : kSheets)
    if (rid == s.rid) {
      std::memcpy(out4, s.name, 4);
      return 0;
    }
  std::memcpy(out4, "   ", 4);
  return -1;
}

}  // extern "C"
