// Terminal-management download through the platform's client.
#include "tms_download.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cfg_file.h"
#include "cfg_manual.h"
#include "conn_manager.h"
#include "dates.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_file.h"
#include "dmg_net.h"
#include "dmg_wifi.h"
#include "netPort.h"
#include "ui_icons.h"
#include "ui_msg.h"

namespace {

// kIpCap is the size of every address buffer and kTextCap of the other text buffers. The modem
// table is copied verbatim into the dial configuration, and its size is also what
// tmsFreeCommConfigMemory wipes.
constexpr uint32_t kBoxMs = 5000;
constexpr size_t kIpCap = 21, kTextCap = 100;
constexpr uint8_t kModemParams[10] = {0x00, 0x20, 0x14, 0x58, 0x46, 0x05, 0xFF, 0x01, 0x41, 0x70};

// A zeroed buffer the settings point at (null when out of memory).
template <class T = char>
T* buffer(size_t n) {
  // calloc zeroes the memory, so the capped copies of text_buffer and server_ip stay
  // NUL-terminated.
  return static_cast<T*>(std::calloc(n, 1));
}

// Frees a buffer after wiping it: it may hold a SIM PIN or a network key.
void release(void* p, size_t n) {
  // `n` must be the size the buffer was allocated with, or the wipe covers too little or runs past
  // it. tmsFreeCommConfigMemory pairs each pointer with the size used here.
  if (!p) return;
  OPENSSL_cleanse(p, n);
  std::free(p);
}

// At most cap - 1 bytes are copied, so the zeroed last byte always ends the text. A 33-byte SSID
// field in a 100-byte buffer, for example, keeps its full length.
char* text_buffer(size_t cap, const char* field, size_t field_cap) {
  char* b = buffer(cap);
  if (b) std::memcpy(b, field, strnlen(field, field_cap < cap ? field_cap : cap - 1));
  return b;
}

// The management server's address text: the name resolved when the record
// says to use it, the plain IP text otherwise.
char* server_ip(const LinkHead& h, bool padded) {
  char* ip = buffer(kIpCap);
  if (!ip) return nullptr;
  if (h.byAddrType == 1) {
    char name[sizeof h.szDnsName + 1] = {};
    std::memcpy(name, h.szDnsName, strnlen(h.szDnsName, sizeof h.szDnsName));
    if (DnsResolve(name, ip, static_cast<int>(kIpCap)) < 0) ip[0] = '\0';
  } else {
    std::memcpy(ip, h.szIp, strnlen(h.szIp, sizeof h.szIp));
  }
  if (padded) FormatIPAddress(ip);
  return ip;
}

// A port above 65535 becomes 0.
uint16_t port_of(const LinkHead& h) {
  const uint32_t p = h.dwPort;
  return p <= 0xFFFF ? static_cast<uint16_t>(p) : 0;
}

// Both pointers are stored before the null check, so after a failed allocation the free routine
// still releases whichever one succeeded. For prefix "9" and phone "123" the dial text is
// "9,123;"; with no prefix the comma is left out.
int fill_dial(TmsCommConfig* c) {
  const LinkBlock& l = sGVar.tmsConn.link;
  char* dial = buffer(1024);
  uint8_t* modem = buffer<uint8_t>(sizeof kModemParams);
  c->u.dial.pDial = dial;
  c->u.dial.pModem = modem;
  if (!dial || !modem) return -1;
  const size_t np = strnlen(l.szPrefix, sizeof l.szPrefix);
  std::snprintf(dial, 1024, "%.*s%s%.*s;", static_cast<int>(np), l.szPrefix, np > 0 ? "," : "",
                static_cast<int>(strnlen(l.szPhone, sizeof l.szPhone)), l.szPhone);
  std::memcpy(modem, kModemParams, sizeof kModemParams);
  c->u.dial.byTimeout = 60;
  return 0;
}

// When dmgNet_SaveTerminalEthernetConfig returns 1, the live record's own local, mask and gateway
// texts are padded in place before they are copied.
int fill_lan(TmsCommConfig* c) {
  TmsConnConfig& t = sGVar.tmsConn;
  NetIfConfig& nif = t.link.netIf;
  if (dmgNet_SaveTerminalEthernetConfig() == 1) {
    FormatIPAddress(nif.szIp);
    FormatIPAddress(nif.szMask);
    FormatIPAddress(nif.szGateway);
  }
  c->u.lan.pLocalIp = text_buffer(kIpCap, nif.szIp, sizeof nif.szIp);
  c->u.lan.wPort = port_of(t.link.head);
  c->u.lan.pServerIp = server_ip(t.link.head, false);
  c->u.lan.wServerPort = port_of(t.link.head);
  c->u.lan.pMask = text_buffer(kIpCap, nif.szMask, sizeof nif.szMask);
  c->u.lan.pGateway = text_buffer(kIpCap, nif.szGateway, sizeof nif.szGateway);
  // -1 when any allocation failed; the buffers that were allocated stay in `c` for
  // tmsFreeCommConfigMemory.
  return c->u.lan.pLocalIp && c->u.lan.pServerIp && c->u.lan.pMask && c->u.lan.pGateway ? 0 : -1;
}

int fill_gprs(TmsCommConfig* c) {
  TmsConnConfig& t = sGVar.tmsConn;
  // The re-login uses the management APN but the transaction record's SIM PIN. A failed login
  // returns the module error before any buffer of `c` is allocated.
  if (dmgNet_CheckConnStatus() != 0) {
    uiDisplayShowMessageWithID(UI_BOX_SEARCHING_GPRS, 0, kBoxMs);
    dmgNet_CloseConnection();
    char apn[sizeof t.szApn + 1] = {};
    char pin[sizeof sGVar.tranConn.szSimPin + 1] = {};
    std::memcpy(apn, t.szApn, strnlen(t.szApn, sizeof t.szApn));
    std::memcpy(pin, sGVar.tranConn.szSimPin, strnlen(sGVar.tranConn.szSimPin, sizeof sGVar.tranConn.szSimPin));
    const int r = dmgNet_InitGPRSModule(apn, pin);
    OPENSSL_cleanse(pin, sizeof pin);
    if (r != 0) return r;
  }
  // The APN and PIN are each copied twice. The second PIN copy sits in a kIpCap buffer, so it
  // holds at most 20 characters; pZero100 stays all zero.
  c->u.gprs.pApn = text_buffer(kTextCap, t.szApn, sizeof t.szApn);
  c->u.gprs.pApn2 = text_buffer(kTextCap, t.szApn, sizeof t.szApn);
  c->u.gprs.pSimPin = text_buffer(kTextCap, t.szSimPin, sizeof t.szSimPin);
  c->u.gprs.pServerIp = server_ip(t.link.head, false);
  c->u.gprs.wPort = port_of(t.link.head);
  c->u.gprs.pSimPin2 = text_buffer(kIpCap, t.szSimPin, sizeof t.szSimPin);
  c->u.gprs.pZero100 = buffer<uint8_t>(kTextCap);
  const auto& g = c->u.gprs;
  return g.pApn && g.pApn2 && g.pSimPin && g.pServerIp && g.pSimPin2 && g.pZero100 ? 0 : -1;
}

// memcpy reads the word at any byte offset without needing alignment.
uint32_t word_at(const WifiPara& w, size_t off) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&w) + off, sizeof v);
  return v;
}
const char* text_at(const WifiPara& w, size_t off) { return reinterpret_cast<const char*>(&w) + off; }

// The saved parameters are read first. A re-join is tried only when not associated, and its
// failure is ignored. DHCP is always set.
int fill_wifi(TmsCommConfig* c) {
  WifiPara saved{};
  dmgGetWifiPara(&saved);
  if (dmgCheckSigWifi() < 0 && cfgManual_TmsWifiLink(0) == 0) WifiDispSignal();
  auto& w = c->u.wifi;
  w.pSsid = text_buffer(kTextCap, text_at(saved, WIFIPARA_SSID), 33);
  w.pApText = text_buffer(kTextCap, text_at(saved, WIFIPARA_AP_TEXT), 23);
  w.pKey = buffer(kTextCap);
  w.bySecurity = static_cast<uint8_t>(word_at(saved, WIFIPARA_SECURITY));
  w.byKeyNeeded = static_cast<uint8_t>(word_at(saved, WIFIPARA_KEY_NEEDED));
  w.byDhcp = 1;
  // The key is filled only when its buffer exists. The local copy is wiped right after, since it
  // holds the network key.
  if (w.pKey) local_tms_init_wifi_key(c, &saved);
  OPENSSL_cleanse(&saved, sizeof saved);
  w.pServerIp = server_ip(sGVar.tmsConn.link.head, true);
  w.wPort = port_of(sGVar.tmsConn.link.head);
  return w.pSsid && w.pApText && w.pKey && w.pServerIp ? 0 : -1;
}

// The client's communication type for each medium.
uint8_t comm_type(uint8_t medium) {
  // The table is indexed by the medium value. Index 0 and any value past the table give 0, and the
  // free routine then releases only the two common buffers.
  static constexpr uint8_t kTypes[] = {0, RENDOX_COMM_GPRS, RENDOX_COMM_WIFI, RENDOX_COMM_DIAL, RENDOX_COMM_LAN};
  return medium < sizeof kTypes ? kTypes[medium] : 0;
}

// "YYYY/MM/DD" of a YYYYMMDD text into `out` (15 bytes, NUL-padded).
void slash_date(const char* ymd, char* out) {
  std::snprintf(out, 15, "%.4s/%.2s/%.2s", ymd, ymd + 4, ymd + 6);
}
void colon_time(const char* hms, char* out) { std::snprintf(out, 15, "%.2s:%.2s:%.2s", hms, hms + 2, hms + 4); }

}  // namespace

extern "C" {

// Mode 2 sets only the key index. Modes 6, 8 and 10 copy a text key of at most 99 bytes. Modes 5,
// 7 and 9 copy the stored key length of raw bytes and set the index. Any other mode leaves the key
// empty.
void local_tms_init_wifi_key(TmsCommConfig* c, const WifiPara* saved) {
  if (!c || !saved || !c->u.wifi.pKey) return;
  const uint32_t mode = word_at(*saved, WIFIPARA_SECURITY);
  const uint8_t key_index = static_cast<uint8_t>(word_at(*saved, WIFIPARA_TYPE2_ZERO));
  char* key = c->u.wifi.pKey;
  switch (mode) {
    case 2:
      c->u.wifi.byKeyIndex = key_index;
      break;
    case 6:
    case 8:
    case 10:
      std::memcpy(key, text_at(*saved, WIFIPARA_KEY_TEXT), strnlen(text_at(*saved, WIFIPARA_KEY_TEXT), kTextCap - 1));
      break;
    case 5:
    case 7:
    case 9: {
      uint32_t len = word_at(*saved, WIFIPARA_KEY_LEN);
      if (len > kTextCap - 1) len = kTextCap - 1;
      // Both caps apply, so a raw key never exceeds 64 bytes.
      if (len > 64) len = 64;
      std::memcpy(key, text_at(*saved, WIFIPARA_KEY), len);
      c->u.wifi.byKeyIndex = key_index;
      break;
    }
    default:
      break;
  }
}

int tmsSetCommConfig(TmsCommConfig* c) {
  if (!c) return -1;
  // Zeroing first makes every pointer null, so tmsFreeCommConfigMemory can run after a failure at
  // any step. byCommType is set before any allocation so the free routine knows which union member
  // to walk.
  std::memset(c, 0, sizeof *c);
  const uint8_t medium = sGVar.tmsConn.link.head.byMedium;
  c->byCommType = comm_type(medium);
  c->pZero2 = buffer<uint8_t>(2);
  c->byFF = 0xFF;
  c->byZero = 0;
  c->pAppId = buffer(32);
  if (!c->pZero2 || !c->pAppId) return -1;
  char model[16] = {};
  dmgBasic_GetTerminalModel(model);
  // Only these two models get an application id; any other model keeps an empty one.
  if (std::strcmp(model, "J7R") == 0) std::snprintf(c->pAppId, 32, "%s", "74000001");
  if (std::strcmp(model, "J9M") == 0) std::snprintf(c->pAppId, 32, "%s", "76000001");
  // An unknown medium gives -1 with only the common buffers allocated.
  switch (medium) {
    case CONN_DIALUP: return fill_dial(c);
    case CONN_LAN: return fill_lan(c);
    case CONN_GPRS: return fill_gprs(c);
    case CONN_WIFI: return fill_wifi(c);
    default: return -1;
  }
}

void tmsFreeCommConfigMemory(TmsCommConfig* c) {
  if (!c) return;
  release(c->pZero2, 2);
  release(c->pAppId, 32);
  // byCommType picks the union member, so the sizes released match those fill_* allocated.
  switch (c->byCommType) {
    case RENDOX_COMM_DIAL:
      release(c->u.dial.pDial, 1024);
      release(c->u.dial.pModem, sizeof kModemParams);
      break;
    case RENDOX_COMM_LAN:
      for (char* p : {c->u.lan.pLocalIp, c->u.lan.pServerIp, c->u.lan.pMask, c->u.lan.pGateway}) release(p, kIpCap);
      break;
    case RENDOX_COMM_GPRS:
      for (char* p : {c->u.gprs.pApn, c->u.gprs.pApn2, c->u.gprs.pSimPin}) release(p, kTextCap);
      release(c->u.gprs.pServerIp, kIpCap);
      release(c->u.gprs.pSimPin2, kIpCap);
      release(c->u.gprs.pZero100, kTextCap);
      break;
    case RENDOX_COMM_WIFI:
      for (char* p : {c->u.wifi.pSsid, c->u.wifi.pApText, c->u.wifi.pKey}) release(p, kTextCap);
      release(c->u.wifi.pServerIp, kIpCap);
      break;
    default:
      break;
  }
  // After the final zeroing, a second call finds null pointers and comm type 0 and releases
  // nothing.
  std::memset(c, 0, sizeof *c);
}

int tmsRemoteDownload(void) {
  TmsCommConfig c;
  // A partly built configuration is freed before the read error is shown.
  if (tmsSetCommConfig(&c) != 0) {
    tmsFreeCommConfigMemory(&c);
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER_ESC, kBoxMs);
    return -1;
  }
  // Record layout: start date at 0, start time at 15, end date at 30, end time at 45, each in a
  // 15-byte field.
  char record[TMS_DOWNLOAD_RECORD_SIZE] = {};
  char date[11] = {}, time[7] = {};
  dmgBasic_GetStrDate(date);
  dmgBasic_GetStrTime(time);
  // The start date written at offset 0 is taken from this copy after utlMiladi2Shamsy.
  char jalali[11];
  std::memcpy(jalali, date, sizeof jalali);
  utlMiladi2Shamsy(jalali, 0, 9);
  slash_date(jalali, record);
  colon_time(time, record + 15);

  dmgDisp_ClearScreen(255);
  RendoxSetStyle(XuiRootCanvas());
  const int r = RendoxRemoteLoadApp(&c);
  // The configuration is freed as soon as the client returns, whatever the result, before any
  // message is shown.
  tmsFreeCommConfigMemory(&c);

  if (r == 0) {
    dmgBasic_GetStrDate(date);
    dmgBasic_GetStrTime(time);
    slash_date(date, record + 30);
    colon_time(time, record + 45);
    // The update is in place whatever becomes of the record, so the reboot
    // stays; a record that could not be written is said so first.
    if (cfgFile_WriteWhole(TMS_DOWNLOAD_FILE, record, sizeof record) != 0)
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, kBoxMs);
    uiDisplayShowMessageWithID(UI_BOX_TMS_LINK_DONE, UI_WAIT_ENTER_ESC, kBoxMs);
    dmgBasic_Reboot();
    return 0;
  }
  // No task is not an error: 0 is returned and there is no reboot.
  if (r == RENDOX_NO_TASK) {
    uiDisplayShowMessageWithID(UI_BOX_NO_TMS_TASK, UI_WAIT_ENTER_ESC, kBoxMs);
    return 0;
  }
  // Widening first keeps the negation of the smallest int from overflowing, and the result is
  // capped at 0x7FFFFFFF. For r = -5 the box shows "- 5 " and 5 is returned, so a caller sees a
  // positive code.
  const long long wide = r;
  const int magnitude = static_cast<int>(wide < 0 ? (-wide > 0x7FFFFFFF ? 0x7FFFFFFF : -wide) : wide);
  MsgRecord box{};
  uiMsgGetMessage(UI_LABEL_ERROR, 0, box.title);
  uiMsgGetMessage(UI_LABEL_ERROR_CODE, 0, box.line1);
  std::snprintf(box.line2, sizeof box.line2, "%s %d ", r < 0 ? "-" : "", magnitude);
  uiDisplayShowMessage(&box, UI_WAIT_ENTER_ESC, kBoxMs);
  return magnitude;
}

// Same result as tmsRemoteDownload.
int onlineSrvTMSConnect(void) { return tmsRemoteDownload(); }

}  // extern "C"
