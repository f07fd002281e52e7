// Wi-Fi join of the device API over the platform's Wi-Fi calls: network list
// in pages, password by security type, join, DHCP and the stored record.
#include "dmg_wifi.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MIDpub.h"
#include "cfg_services.h"
#include "dmg_display.h"
#include "dmg_file.h"
#include "dmg_keypad.h"
#include "dmg_ui_hooks.h"
#include "keyboard.h"
#include "netPort.h"
#include "osal.h"
#include "osal_wifi.h"
#include "sys.h"
#include "ui.h"

namespace {

constexpr uint32_t kNoticeMs = 5000;
constexpr int kMaxAps = 64;
constexpr int kConnectTimeoutMs = 15000;
// Shares timer number 4 with the GPRS wait.
constexpr uint8_t kTimerJoin = 4;
constexpr unsigned kJoinWaitUnits = 200;  // 100 ms units: 20 s
constexpr int kWifiLink = 4;              // the platform's Wi-Fi link
constexpr int kLegacyWifiLink = 12;       // the same link in the legacy calls
constexpr uint8_t kIconWifi = 12;
constexpr int kPasswordMax = 15;
// Spans from the first key field to the end of the four-byte word at WIFIPARA_TYPE2_ZERO, so one
// wipe clears every stored key.
constexpr size_t kKeyArea = WIFIPARA_TYPE2_ZERO + 4 - WIFIPARA_KEY;  // every key field

// Fields of the platform part, reached by their offsets in the record.
uint8_t* at(WifiPara& p, size_t offset) { return reinterpret_cast<uint8_t*>(&p) + offset; }
const uint8_t* at(const WifiPara& p, size_t offset) { return reinterpret_cast<const uint8_t*>(&p) + offset; }
// Reads four bytes little-endian, whatever the host's byte order or the field's alignment: bytes
// 02 00 00 00 give 2.
uint32_t word(const WifiPara& p, size_t offset) {
  uint8_t b[4];
  std::memcpy(b, at(p, offset), 4);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
void set_word(WifiPara& p, size_t offset, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  std::memcpy(at(p, offset), b, 4);
}
// Bounded copy of a text into a field of `cap` bytes, keeping `max` characters.
void put_text(WifiPara& p, size_t offset, size_t cap, const char* text, size_t max) {
  // At most min(max, cap - 1) bytes are copied into the cleared field, so it always ends in NUL:
  // cap 33 and max 31 keep 31 characters.
  uint8_t* f = at(p, offset);
  std::memset(f, 0, cap);
  std::memcpy(f, text, strnlen(text, std::min(max, cap - 1)));
}
std::string text_at(const WifiPara& p, size_t offset, size_t cap) {
  const char* s = reinterpret_cast<const char*>(at(p, offset));
  return std::string(s, strnlen(s, cap));
}

// Security types by how their key is stored.
bool hex_key(uint32_t t) { return t == 2; }
bool long_text_key(uint32_t t) { return t == 6 || t == 8 || t == 10; }
bool short_text_key(uint32_t t) { return t == 5 || t == 7 || t == 9; }

void store_password(WifiPara& p, const char* pw) {
  // Type 2 keys go through MIDPubAsc2Bcd, with the character count as length, so "1A2B" stores
  // length 4. Types 6, 8 and 10 keep the text at WIFIPARA_KEY_TEXT, and types 5, 7 and 9 keep text
  // and length at WIFIPARA_KEY. Any other type leaves the key area cleared.
  const uint32_t type = word(p, WIFIPARA_SECURITY);
  const size_t n = strnlen(pw, kPasswordMax);
  // No key of an earlier network stays behind.
  OPENSSL_cleanse(at(p, WIFIPARA_KEY), kKeyArea);
  if (hex_key(type)) {
    MIDPubAsc2Bcd(pw, static_cast<int>(n), at(p, WIFIPARA_KEY));
    set_word(p, WIFIPARA_HEX_KEY_LEN, static_cast<uint32_t>(n));
    set_word(p, WIFIPARA_TYPE2_ZERO, 0);
  } else if (long_text_key(type)) {
    std::memcpy(at(p, WIFIPARA_KEY_TEXT), pw, n);
  } else if (short_text_key(type)) {
    std::memcpy(at(p, WIFIPARA_KEY), pw, n);
    set_word(p, WIFIPARA_KEY_LEN, static_cast<uint32_t>(n));
  }
}

// The list: entries by signal strength, strongest first, in pages of 8.
int choose_entry(const std::vector<ST_WIFI_AP>& aps, const std::string& current) {
  const int count = static_cast<int>(aps.size());
  // Example: 11 networks make 2 pages, and the second page shows 3 rows. There only keys 1 to 3
  // pick, 0 returns to the first page and other keys are ignored. The index returned is into the
  // sorted list.
  const int pages = (count + DMG_WIFI_PAGE_ROWS - 1) / DMG_WIFI_PAGE_ROWS;
  int page = 0;
  for (;;) {
    const int first = page * DMG_WIFI_PAGE_ROWS;
    const int rows = std::min(DMG_WIFI_PAGE_ROWS, count - first);
    dmgDisp_ClearScreen(DMG_WHOLE_SCREEN);
    for (int i = 0; i < rows; ++i) {
      const ST_WIFI_AP& ap = aps[static_cast<size_t>(first + i)];
      const std::string ssid(ap.Ssid, strnlen(ap.Ssid, sizeof ap.Ssid));
      std::string shown = ssid.substr(0, DMG_WIFI_SSID_SHOWN);
      if (ssid.size() > DMG_WIFI_SSID_SHOWN) shown += "...";
      char row[64];
      // The stored network is shown in brackets. Names longer than DMG_WIFI_SSID_SHOWN are cut and
      // end in "...".
      std::snprintf(row, sizeof row, ssid == current ? "[%d.%s(%d)]" : "%d.%s(%d)", i + 1, shown.c_str(),
                    static_cast<int>(ap.Rssi));
      dmgDisp_DisplayTextAtLine(static_cast<uint16_t>(i), 0, row, DMG_ATTR_LEFT, 0, DMG_DEFAULT_FONT_SIZE);
    }
    const uint8_t key = dmgKeypad_GetKey();
    if (key == KEYCANCEL) return -1;
    if (key == '0') {
      if (pages > 1) page = (page + 1) % pages;
    } else if (key >= '1' && key < '1' + rows) {
      return first + (key - '1');
    }
  }
}

void close_wifi() { OsWifiClose(); }

// Only the platform part of the stored network goes into a search; the
// stored record, key included, is wiped once read.
WifiPara stored_network_for_search() {
  WifiPara stored{};
  dmgGetWifiPara(&stored);
  WifiPara rec{};
  std::memcpy(rec.abyPlatform, stored.abyPlatform, sizeof rec.abyPlatform);
  OPENSSL_cleanse(&stored, sizeof stored);
  return rec;
}

}  // namespace

extern "C" {

// Mode 0 joins the stored record as read, ignoring para's contents. Any other mode lists the scan
// and takes the user's pick and password. Only mode 1 hands the chosen SSID and key flag back in
// para. The joined record, key included, is stored only when the join succeeds.
int dmgSearchWifi(WifiPara* para, uint8_t dhcp, uint8_t* level, uint8_t mode) {
  if (!para) return -1;
  if (OsWifiOpen() != 0) return -1;
  dmgDisp_ClearScreen(DMG_WHOLE_SCREEN);
  dmgUi_Show(DMG_UI_WIFI_SEARCHING, 0, kNoticeMs);
  std::vector<ST_WIFI_AP> aps(kMaxAps);
  const int found = OsWifiScan(aps.data(), kMaxAps);
  if (found <= 0) {
    dmgUi_Show(DMG_UI_WIFI_NO_NETWORK, 3, kNoticeMs);
    return -1;
  }
  // A count above the 64 slots is cut to 64.
  aps.resize(static_cast<size_t>(std::min(found, kMaxAps)));
  // A stable sort keeps the scan order among equal strengths.
  std::stable_sort(aps.begin(), aps.end(), [](const ST_WIFI_AP& a, const ST_WIFI_AP& b) { return a.Rssi > b.Rssi; });

  WifiPara params{};
  std::string chosen_ssid;
  uint32_t chosen_key_needed = 0;
  if (mode == 0) {
    dmgGetWifiPara(&params);
  } else {
    std::memcpy(&params, para, sizeof params);
    // The stored network is marked in the list only when a record file exists.
    const std::string current =
        dmgFile_GetSize(DMG_WIFI_FILE) != 0 ? text_at(*para, WIFIPARA_SSID, 33) : std::string();
    const int pick = choose_entry(aps, current);
    if (pick < 0) {
      dmgDisp_ClearScreen(DMG_WHOLE_SCREEN);
      close_wifi();
      return -1;
    }
    const ST_WIFI_AP& ap = aps[static_cast<size_t>(pick)];
    chosen_ssid.assign(ap.Ssid, strnlen(ap.Ssid, 31));
    put_text(params, WIFIPARA_SSID, 33, chosen_ssid.c_str(), 31);
    put_text(params, WIFIPARA_AP_TEXT, 23, ap.Info, sizeof ap.Info);
    set_word(params, WIFIPARA_SCAN_WORD56, static_cast<uint32_t>(ap.Word56));
    set_word(params, WIFIPARA_SCAN_WORD60, static_cast<uint32_t>(ap.Word60));
    set_word(params, WIFIPARA_SECURITY, static_cast<uint32_t>(ap.SecType));
    chosen_key_needed = static_cast<uint32_t>(ap.KeyNeeded);
    set_word(params, WIFIPARA_KEY_NEEDED, chosen_key_needed);
    if (chosen_key_needed) {
      // The password page starts empty and shows only the character being typed:
      // a key is never put on screen.
      char password[kPasswordMax + 1] = {0};
      // Asks for a key of 1 to 15 characters. Back (3) returns DMG_WIFI_BACK and any other nonzero
      // result returns -1; the buffer is wiped either way.
      const int r = dmgUi_AskWifiKey(1, kPasswordMax, password);
      if (r != 0) {
        OPENSSL_cleanse(password, sizeof password);
        return r == 3 ? DMG_WIFI_BACK : -1;
      }
      store_password(params, password);
      OPENSSL_cleanse(password, sizeof password);
    } else {
      // An open network clears the key area, so no key copied in from para is sent.
      OPENSSL_cleanse(at(params, WIFIPARA_KEY), kKeyArea);
    }
  }

  params.byJoined = 1;
  dmgDisp_ClearScreen(DMG_WHOLE_SCREEN);
  dmgUi_Show(DMG_UI_WIFI_CONNECTING, 0, kNoticeMs);
  if (OsWifiConnect(at(params, WIFIPARA_SSID), kConnectTimeoutMs) != 0) {
    dmgUi_Show(DMG_UI_WIFI_CONNECT_FAILED, 3, kNoticeMs);
    close_wifi();
    return -1;
  }
  // Waits up to 20 s for the link. A result of 1 waits 1 s before the next check; other nonzero
  // results are checked again at once.
  TimerSet(kTimerJoin, kJoinWaitUnits);
  for (;;) {
    if (TimerCheck(kTimerJoin) == 0) {
      dmgUi_Show(DMG_UI_WIFI_CONNECT_FAILED, 0, kNoticeMs);
      close_wifi();
      return -1;
    }
    const int r = OsWifiCheck(nullptr, nullptr, nullptr);
    if (r == 0) break;
    if (r == 1) OsSleep(1000);
  }

  dmgDisp_ClearScreen(DMG_WHOLE_SCREEN);
  if (mode == 1) {
    put_text(*para, WIFIPARA_SSID, 33, chosen_ssid.c_str(), 31);
    set_word(*para, WIFIPARA_KEY_NEEDED, chosen_key_needed);
  }
  RouteSetDefault(kLegacyWifiLink);
  // A null level sets the icon to 0.
  ScrSetIcon(kIconWifi, level ? *level : 0);
  if (dhcp) {
    // DHCP is stopped when the check reports 0 and started when it then reports nonzero. para gets
    // only the IP, and only when the start and NetDevGet both return 0. The record is stored even
    // when DHCP fails.
    if (OsNetCheckDhcp(kWifiLink) == 0) OsNetStopDhcp(kWifiLink);
    if (OsNetCheckDhcp(kWifiLink) != 0 && OsNetStartDhcp(kWifiLink) == 0 &&
        NetDevGet(kLegacyWifiLink, params.szIp, params.szMask, params.szGateway, params.szDns) == 0) {
      std::memcpy(para->szIp, params.szIp, sizeof para->szIp);
    }
  }
  dmgSetWifiPara(&params);
  return 0;
}

// Null or an empty file gives -1 with out untouched. A file that cannot be opened gives 0 with out
// zeroed. A failed read or close gives -1 with out zeroed. The read copy is wiped after it is
// handed over.
int dmgGetWifiPara(WifiPara* out) {
  if (!out) return -1;
  if (dmgFile_GetSize(DMG_WIFI_FILE) == 0) return -1;
  std::memset(out, 0, sizeof *out);
  int32_t h = 0;
  if (dmgFile_Open(DMG_WIFI_FILE, DMG_FILE_OPEN, &h) != 0) return 0;
  WifiPara tmp{};
  const bool read_ok = dmgFile_Read(h, &tmp, sizeof tmp) == 0;
  const bool close_ok = dmgFile_Close(h) == 0;
  if (!read_ok || !close_ok) return -1;
  std::memcpy(out, &tmp, sizeof tmp);
  OPENSSL_cleanse(&tmp, sizeof tmp);
  return 0;
}

int dmgSetWifiPara(const WifiPara* para) {
  if (!para) return -1;
  // Replaced whole: a power cut keeps the network joined before.
  return cfgFile_WriteWhole(DMG_WIFI_FILE, para, sizeof *para) == 0 ? 0 : -1;
}

int dmgNet__WifiSetConnection(uint8_t mode) {
  WifiPara rec = stored_network_for_search();
  uint8_t level = 0;
  int r;
  // Mode 1 or no stored record goes straight to the list. Otherwise the stored network is tried
  // first, and the list is shown only when that fails.
  if (dmgFile_GetSize(DMG_WIFI_FILE) == 0 || mode == 1) {
    r = dmgSearchWifi(&rec, 1, &level, 1);
  } else {
    r = dmgSearchWifi(&rec, 1, &level, 0);
    if (r != 0) r = dmgSearchWifi(&rec, 1, &level, 1);
  }
  // Whatever r is, rec's address goes into the transaction, TMS and cash link blocks. Each field
  // is cleared first and the address cut to CFG_IP_TEXT_SIZE - 1 characters.
  char* ips[] = {sGVar.tranConn.link.netIf.szIp, sGVar.tmsConn.link.netIf.szIp, sGVar.cashConn.netIf.szIp};
  for (char* ip : ips) {
    std::memset(ip, 0, CFG_IP_TEXT_SIZE);
    std::memcpy(ip, rec.szIp, strnlen(rec.szIp, CFG_IP_TEXT_SIZE - 1));
    FormatIPAddress(ip);
  }
  OPENSSL_cleanse(&rec, sizeof rec);
  return r;
}

int dmgNet__WifiSetTmsConnection(uint8_t mode) {
  if (sGVar.tmsConn.link.head.byMedium != CONN_WIFI) {
    dmgUi_Show(DMG_UI_WIFI_CONNECT_FAILED, 3, kNoticeMs);
    return -1;
  }
  // Unlike dmgNet__WifiSetConnection, a failed stored network does not fall back to the list, and
  // no link address is updated.
  WifiPara rec = stored_network_for_search();
  uint8_t level = 0;
  const uint8_t search_mode = dmgFile_GetSize(DMG_WIFI_FILE) == 0 || mode == 1 ? 1 : 0;
  const int r = dmgSearchWifi(&rec, 1, &level, search_mode);
  OPENSSL_cleanse(&rec, sizeof rec);
  return r;
}

int dmgCheckSigWifi(void) {
  int rssi = 0;
  int r = 1;
  // Asks up to five times, 1 s apart, while the result is 1; a result still 1 after that returns
  // 1.
  for (int ask = 0; ask < 5; ++ask) {
    if (ask > 0) OsSleep(1000);
    r = OsWifiCheck(nullptr, nullptr, &rssi);
    if (r != 1) break;
  }
  if (r == 1) return 1;
  if (r == 0) {
    // Example: rssi -70 gives 2, and a reading below -99 or above 0 gives 0.
    if (rssi >= -99 && rssi <= -76) return 1;
    if (rssi >= -75 && rssi <= -66) return 2;
    if (rssi >= -65 && rssi <= 0) return 3;
    return 0;
  }
  // Codes -1012 and -3354 become -4 and -3352 becomes -10; any other code passes through.
  if (r == -1012 || r == -3354) return -4;
  if (r == -3352) return -10;
  return r;
}

int wifi_release(void) {
  if (OsWifiOpen() < 0) return -1;
  if (OsWifiDisconnect() < 0) return -1;
  OsWifiClose();
  return 0;
}

int dmgNet_IsWifiSupported(void) {
  char value[OS_PROP_VALUE_MAX] = {0};
  return OsRegGetValue("ro.fac.wifi", value) != 0 && std::strncmp(value, "0", 128) != 0 ? 1 : 0;
}

// These do nothing, except that dmgNet_WifiState always reports 1.
void wifi_show_page(void) {}
int dmgNet_WifiState(void) { return 1; }
void dmgNetGetWifiSSID(void) {}

}  // extern "C"
