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
constexpr const char* kPayPassStripe[] = {"50", "9F12", "84", "9F11", "9F6D", "56", "9F6B", "9F24"};
constexpr const char* kPayPassChip[] = {"9F02", "9F03", "9F26", "5F24", "82",   "50",   "5A",   "5F34", "9F12", "9F36",
                                        "9F07", "9F09", "9F27", "9F34", "84",   "9F1E", "9F10", "9F11", "9F24", "9F33",
                                        "9F1A", "9F35", "95",   "57",   "9F53", "5F2A", "9A",   "9C",   "9F37"};
constexpr const char* kRuPay[] = {"9F27", "9F26", "9F36", "9F10", "9F02", "9F03", "95",
                                  "9B",   "DF31", "5A",   "8A",   "9A",   "9F21"};

constexpr int kIcMax = 1024;

// Appends one TLV of the kernel's data when present and non-empty; false
// when it does not fit.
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

template <size_t N>
void pack_list(const char* const (&tags)[N], uint8_t* out, int cap, int* len) {
  for (const char* t : tags)
    if (!pack_one(t, t, out, cap, len)) return;
}

std::string track2_of(int mode) {
  std::string t;
  if (mode == EMV_MODE_PP_MSTRIPE) {
    t = hex(kernel_data("9F6B"));
  } else if (mode == 0x26 || mode == 0x27) {
    Bytes v = kernel_data("DF8607");
    if (v.empty()) v = kernel_data("DF8702");
    t = v.size() > 2 ? std::string(v.begin() + 2, v.end()) : std::string();
  } else {
    t = hex(kernel_data("57"));
  }
  const size_t f = t.find('F');
  if (f != std::string::npos) t.resize(f);
  if (t.size() > 143) t.resize(143);
  return t;
}

// Separator of a track text: '=' or 'D'/'d' within `within` characters.
size_t separator(const char* t, size_t within) {
  for (size_t i = 0; i < within && t[i]; i++)
    if (t[i] == '=' || t[i] == 'D' || t[i] == 'd') return i;
  return std::string::npos;
}

// Enciphers the PIN digits into out's PIN block as the key settings say.
void encipher_pin(CardIn* in, CardOut* out, const char* pin) {
  if (in->pin_key_type == 2 && in->pin_dukpt_gid >= 0) {
    qd_dukpt_get_ksn(in->pin_dukpt_gid, out->pin_ksn, sizeof out->pin_ksn);
    qds_encrypt_pin_proc(2, in->pin_block_format, in->pin_dukpt_gid, out->pan, out->pin_block, pin);
  } else if (in->pin_key_type == 1 && in->pin_key_index >= 0) {
    qds_encrypt_pin_proc(1, in->pin_block_format, in->pin_key_index, out->pan, out->pin_block, pin);
  } else {
    std::snprintf(reinterpret_cast<char*>(out->pin_block), sizeof out->pin_block, "%s", pin);
  }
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

}  // namespace

Bytes kernel_data(const char* hexTag) {
  Bytes tag = unhex(hexTag);
  uint8_t buf[1024];
  int len = 0;
  if (tag.empty() || GetEmvData(tag.data(), buf, &len) != 0 || len < 0 || len > static_cast<int>(sizeof buf)) return {};
  return Bytes(buf, buf + len);
}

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

void pack_tag_list(const char* tagListHex, CardOut* out) {
  Bytes tags = unhex(std::string(tagListHex).substr(0, 255));
  int len = 0;
  EMVAPI_vPackTlvFrom(tags.data(), static_cast<int>(tags.size()), out->ic_data, &len);
  out->ic_data_len = len;
}

void pack_tran_out(int mode, CardOut* out) {
  int len = 0;
  if (mode == EMV_MODE_PP_MCHIP || mode == EMV_MODE_PP_MSTRIPE) {
    uint8_t area[1000];
    if (mode == EMV_MODE_PP_MSTRIPE)
      pack_list(kPayPassStripe, area, sizeof area, &len);
    else
      pack_list(kPayPassChip, area, sizeof area, &len);
    std::memcpy(out->ic_data, area, static_cast<size_t>(len));
    out->ic_data_len = len;
    return;
  }
  if (mode == EMV_MODE_RUPAY || mode == EMV_MODE_RUPAY_2TAP) {
    uint8_t area[256];
    pack_list(kRuPay, area, sizeof area, &len);
    const int room = kIcMax - out->ic_data_len;
    const int n = len < room ? len : room;
    std::memcpy(out->ic_data + out->ic_data_len, area, static_cast<size_t>(n));
    out->ic_data_len += n;
    return;
  }
  pack_list(kEmvTags, out->ic_data, kIcMax, &len);
  out->ic_data_len = len;
}

int emvapi_onlinepin_proc(CardIn* in, CardOut* out, int ask) {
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

int emv_pack_out(int kind, int result, CardIn* in, CardOut* out) {
  out->nfc_type = 0;
  out->tran_mode = stgEmvProc.tranMode;
  out->sign_flag = stgEmvProc.signFlag == '1' ? 1 : 0;
  const std::string t2 = track2_of(stgEmvProc.tranMode);
  Bytes panB = kernel_data("5A");
  std::string pan = hex(panB);
  pan = pan.substr(0, pan.find('F'));
  if (pan.empty()) pan = t2.substr(0, std::min(t2.find_first_of("=Dd"), static_cast<size_t>(19)));
  std::snprintf(out->pan, sizeof out->pan, "%.19s", pan.c_str());
  int ask = 0;
  if (kind == 3) {
    if (stgEmvProc.cvmFlag == 2) ask = 1;
    if (result == 1 && (in->pin_input == 2 || in->pin_input == 3)) ask = 1;
    out->nfc_type = Entry_get_nfctype();
  } else {
    const Bytes bd = kernel_data("BD");
    const bool empty = bd.size() != 8 || std::all_of(bd.begin(), bd.end(), [](uint8_t b) { return b == 0; });
    const bool bypassed = bd.size() == 8 && std::all_of(bd.begin(), bd.end(), [](uint8_t b) { return b == 0xFF; });
    if (empty && result == 1) ask = 1;
    if (!empty && !bypassed) {
      uint8_t key[8], clear[8];
      online_pin_key(key);
      sbi_des(bd.data(), key, clear, 1);
      std::string digits = hex(Bytes(clear, clear + 8));
      digits = digits.substr(0, digits.find('E'));
      out->pin_len = static_cast<int32_t>(digits.size());
      encipher_pin(in, out, digits.c_str());
      wipe(key, sizeof key);
      wipe(clear, sizeof clear);
      wipe(&digits[0], digits.size());
    }
    const Bytes cvm = kernel_data("9F34");
    if (cvm.size() == 3) {
      const int code = cvm[0] & 0x3F;
      if (in->pin_input == 3 && code >= 1 && code <= 5) ask = 0;
      if (cvm[2] == 1 || cvm[2] == 2 || stgEmvProc.signFlag == '1' || cvm[0] == 0x3F) ask = 0;
    }
    if (!empty || bypassed) ask = 0;
    if (result == 1 && in->pin_input == 2 && empty) ask = 1;
  }
  const int r = emvapi_onlinepin_proc(in, out, ask);
  if (r == -3 || r == -4) return r;
  const size_t sep = t2.find_first_of("=Dd");
  if (sep != std::string::npos && t2.size() >= sep + 8) std::snprintf(out->service_code, sizeof out->service_code, "%.3s", t2.c_str() + sep + 5);
  const Bytes exp = kernel_data("5F24");
  if (exp.size() >= 2)
    std::snprintf(out->exp_data, sizeof out->exp_data, "%s", hex(Bytes(exp.begin(), exp.begin() + 2)).c_str());
  else if (sep != std::string::npos && t2.size() >= sep + 5)
    std::snprintf(out->exp_data, sizeof out->exp_data, "%.4s", t2.c_str() + sep + 1);
  if (!t2.empty())
    emvapi_track_dukpt_enc(t2.c_str(), in->track_cipher_mode, 1, in->data_dukpt_gid, out->track_ksn, &out->track2_len,
                           out->track2);
  Bytes name = kernel_data("5F20");
  if (name.empty()) name = kernel_data("9F0B");
  std::snprintf(out->ch_name, sizeof out->ch_name, "%.*s", static_cast<int>(std::min<size_t>(name.size(), 47)),
                reinterpret_cast<const char*>(name.data()));
  const Bytes psn = kernel_data("5F34");
  if (psn.size() == 1) std::snprintf(out->pan_sn, sizeof out->pan_sn, "0%02X", psn[0]);
  if (in->tag_list[0])
    pack_tag_list(in->tag_list, out);
  else
    pack_tran_out(stgEmvProc.tranMode, out);
  return 0;
}

// A swiped card: card data from the tracks, the tracks enciphered, and the
// online PIN unless the application takes none after a swipe.
int mag_fill(CardIn* in, CardOut* out) {
  emv_track_get_pan(track_info, out->pan);
  emv_track_get_expdate(track_info, out->exp_data);
  emv_track_get_chname(track_info, out->ch_name);
  emv_track_get_service_code24(track_info, out->service_code);
  fill_tracks(in, out, track_info, track_info + 100, track_info + 240);
  if (!in->mag_no_pin) {
    const int r = emvapi_onlinepin_proc(in, out, 1);
    if (r == -3 || r == -4) return r;
  }
  return 1;
}

}  // namespace emvflow

using namespace emvflow;

extern "C" {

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

int emv_track_get_pan(const char* tr, char* pan) {
  if (!tr || !pan) return -1;
  const char* t2 = tr + 100;
  const char* t3 = tr + 240;
  if (t2[0]) {
    const size_t s = separator(t2, 37);
    if (s == std::string::npos || s > 19) return -1;
    std::memcpy(pan, t2, s);
    pan[s] = 0;
    return 0;
  }
  if (std::strlen(t3) > 2) {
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
  const char* t2 = tr + 100;
  const size_t s = separator(t2, 37);
  if (s == std::string::npos || strnlen(t2, 140) < s + 5) return -1;
  std::memcpy(yymm, t2 + s + 1, 4);
  yymm[4] = 0;
  return 0;
}

int emv_track_get_service_code24(const char* tr, char* code) {
  if (!tr || !code) return -1;
  const char* t2 = tr + 100;
  const size_t s = separator(t2, 38);
  if (s == std::string::npos || strnlen(t2, 140) < s + 8) return -1;
  std::memcpy(code, t2 + s + 5, 3);
  code[3] = 0;
  return 0;
}

int emv_track_get_chname(const char* tr, char* name) {
  if (!tr || !name) return -1;
  const char* a = std::strchr(tr, '^');
  const char* b = a ? std::strchr(a + 1, '^') : nullptr;
  if (!a || !b || b - a - 1 < 2 || b - a - 1 > 26 || b >= tr + 100) return -1;
  std::memcpy(name, a + 1, static_cast<size_t>(b - a - 1));
  name[b - a - 1] = 0;
  return 0;
}

int emv_track_is_valid(const char* tr) {
  if (!tr) return 0;
  const char* t2 = tr + 100;
  const size_t n2 = strnlen(t2, 140), n3 = strnlen(tr + 240, 140);
  if (n2 < 24 || n2 > 37 || n3 > 104) return 0;
  const size_t s = separator(t2, 37);
  if (s == std::string::npos || s < 13 || s > 19) return 0;
  for (size_t i = 0; i < s; i++)
    if (t2[i] < '0' || t2[i] > '9') return 0;
  return 1;
}

int emv_track_is_icc(const char* tr) {
  char code[4];
  if (emv_track_get_service_code24(tr, code) != 0) return 0;
  return code[0] == '2' || code[0] == '6' ? 1 : 0;
}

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
