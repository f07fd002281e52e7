// Connection manager: medium recovery, progress messages, connect, send,
// receive and close on the transaction, change-terminal and management links.
#include "conn_manager.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "cfg_defaults.h"
#include "cfg_manual.h"
#include "dmg_net.h"
#include "dmg_wifi.h"
#include "netPort.h"
#include "osal.h"
#include "ui_icons.h"
#include "ui_msg.h"

// Set by start_module_with on success and by initWlForCheckSingal. When it is 1, gprs_recover
// skips the module start and connTmsInitWirelessModule returns at once. Nothing in this file
// clears it.
uint8_t g_byWirelessModuleStarted = 0;

namespace {

// How long each progress box stays up, and the timeout of one ping try.
constexpr uint32_t kProgressTimeoutMs = 5000;
constexpr int kPingTimeoutMs = 3000;

void show_progress(int32_t id) { uiDisplayShowMessageWithID(id, 0, kProgressTimeoutMs); }

// A NUL-terminated copy of a fixed text field that may fill its array (a
// damaged file), wiped when it goes: it may hold a SIM PIN.
template <size_t N>
class FieldText {
 public:
  // strnlen stops at N, so a field with no NUL that fills its array still leaves room in the N + 1
  // bytes for the terminator.
  explicit FieldText(const char (&field)[N]) {
    const size_t n = strnlen(field, N);
    std::memcpy(text_.data(), field, n);
    text_[n] = '\0';
  }
  ~FieldText() { OPENSSL_cleanse(text_.data(), text_.size()); }
  // Copies are deleted, so the one buffer holding the text is the one wiped in the destructor.
  FieldText(const FieldText&) = delete;
  FieldText& operator=(const FieldText&) = delete;
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, N + 1> text_{};
};

// The pieces of one host link the manager works with.
struct Link {
  const char* apn;
  size_t apn_cap;
  const LinkHead* head;
  int (*device_send)(const char*, int, const char*, const uint8_t*, uint32_t);
  int (*device_receive)(uint8_t*, uint32_t, uint32_t*);
};

// Type 14 gets the change-terminal record, whose address group is its `link` itself. Every other
// type gets the transaction record's `link.head`.
Link link_for(int type) {
  if (type == CONN_TRN_CHANGE_TERMINAL) {
    auto& r = sGVar.changeTermConn;
    return {r.szApn, sizeof r.szApn, &r.link, dmgNet_ChangeTerminalSend,
            dmgNet_ChangeTerminalReceive};
  }
  auto& r = sGVar.tranConn;
  return {r.szApn, sizeof r.szApn, &r.link.head, dmgNet_Send, dmgNet_Receive};
}

// GPRS: when the data link is down, show the search, drop the connection,
// start the module once per run and log in again. 0 or the error.
template <class Record>
int gprs_recover(const Record& rec, int (*start_module)(), void (*close)()) {
  // A zero status means the data link is up, and nothing is done.
  if (dmgNet_CheckConnStatus() == 0) return 0;
  show_progress(UI_BOX_SEARCHING_GPRS);
  // The old connection is closed before the module start and the fresh login.
  close();
  if (!g_byWirelessModuleStarted) {
    const int r = start_module();
    if (r != 0) return r;
  }
  // The APN and PIN copies are wiped when this returns, after dmgNet_InitGPRSModule has used them.
  const FieldText apn(rec.szApn);
  const FieldText pin(rec.szSimPin);
  return dmgNet_InitGPRSModule(apn.c_str(), pin.c_str());
}

// Wi-Fi: re-join the saved network when the terminal is not associated.
void wifi_recover(int (*wifi_link)(uint8_t), bool icon_before) {
  // A non-negative signal means the terminal is associated. A failed re-join is ignored and the
  // caller still goes on to connect.
  if (dmgCheckSigWifi() >= 0) return;
  if (icon_before) WifiDispSignal();
  if (wifi_link(0) == 0) WifiDispSignal();
}

// Brings the medium of `rec` up, then connects with `connect`.
template <class Record>
int bring_up_and_connect(const Record& rec, uint8_t medium, int (*start_module)(), void (*close)(),
                         int (*wifi_link)(uint8_t), bool icon_before, int (*connect)()) {
  // Media other than GPRS and Wi-Fi go straight to the progress box and the connect.
  if (medium == CONN_GPRS) {
    const int r = gprs_recover(rec, start_module, close);
    if (r != 0) return r;
  } else if (medium == CONN_WIFI) {
    wifi_recover(wifi_link, icon_before);
  }
  show_progress(UI_BOX_CONNECTING);
  return connect();
}

// The connect callbacks take no arguments, so connConnect and connConnectChangeTerminal store
// their block here before bring_up_and_connect runs. tms_connect does not read it.
const LinkHead* g_connect_block = nullptr;  // the block handed to the connect below
int tran_connect() { return dmgNet_TranConnect(g_connect_block); }
int change_term_connect() { return dmgNet_ChangeTerminalConnect(g_connect_block); }
int tms_connect() { return dmgNetCreateTmsConnection(); }

int start_tran_module() { return connInitWirelessModule(); }
int start_tms_module() { return connTmsInitWirelessModule(); }

// The program-wide flag is set only when the module start returns 0.
template <size_t N>
int start_module_with(const char (&pin_field)[N]) {
  const FieldText pin(pin_field);
  const int r = dmgNet_InitWirelessModule(pin.c_str());
  if (r == 0) g_byWirelessModuleStarted = 1;
  return r;
}

// One dotted-quad group: 1 to 3 digits, 0 to 255.
bool parse_quad(const char* text, size_t cap, int (&octet)[4]) {
  const size_t len = strnlen(text, cap);
  int n = 0, digits = 0, value = 0;
  for (size_t i = 0; i <= len; ++i) {
    const char c = i < len ? text[i] : '\0';
    if (c == '.' || c == '\0') {
      if (digits == 0 || n >= 4 || value > 255) return false;
      octet[n++] = value;
      digits = value = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      value = value * 10 + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  return n == 4;
}

}  // namespace

extern "C" {

int connConnect(const LinkHead* block) {
  // A null block means the record's own address group.
  g_connect_block = block ? block : &sGVar.tranConn.link.head;
  return bring_up_and_connect(sGVar.tranConn, sGVar.tranConn.link.head.byMedium, start_tran_module,
                              dmgNet_CloseConnection, cfgManual_WifiLink, true, tran_connect);
}

int connConnectChangeTerminal(const LinkHead* block) {
  g_connect_block = block ? block : &sGVar.changeTermConn.link;
  return bring_up_and_connect(sGVar.changeTermConn, sGVar.changeTermConn.link.byMedium, start_tran_module,
                              dmgNet_ChangeTerminalCloseConnection, cfgManual_WifiLink, false,
                              change_term_connect);
}

int connConnectToTms(const LinkHead*) {
  return bring_up_and_connect(sGVar.tmsConn, sGVar.tmsConn.link.head.byMedium, start_tms_module,
                              dmgNet_CloseConnection, cfgManual_TmsWifiLink, true, tms_connect);
}

int connConnectToSwitch(void) {
  // Any nonzero result closes the connection before the code is returned.
  const int r = connConnect(&sGVar.tranConn.link.head);
  if (r != 0) connDisconnect();
  return r;
}

int connConnectToChangeTerminal(void) {
  const int r = connConnectChangeTerminal(&sGVar.changeTermConn.link);
  if (r != 0) ChangeTerminalconnDisconnect();
  return r;
}

// The connection check comes first, so a dropped link returns -4 before any address or APN is
// prepared.
int connSend(const uint8_t* data, uint32_t length, int type) {
  if (connCheckConnected(type) != 0) return CONN_ERR_NOT_CONNECTED;
  const Link l = link_for(type);
  // The device call does not use the address; it is passed in its plain form.
  char addr[sizeof l.head->szDnsName + 1] = {};
  if (l.head->byAddrType == 1 || connGenerateCorrectIp(l.head->szIp, addr) != 0) {
    const char* src = l.head->byAddrType == 1 ? l.head->szDnsName : l.head->szIp;
    const size_t cap = l.head->byAddrType == 1 ? sizeof l.head->szDnsName : sizeof l.head->szIp;
    std::memcpy(addr, src, strnlen(src, cap));
  }
  char apn[64] = {};
  // The APN copy is capped at 63 bytes, so the zeroed array always ends in a NUL.
  std::memcpy(apn, l.apn, strnlen(l.apn, l.apn_cap < sizeof apn ? l.apn_cap : sizeof apn - 1));
  // A stored port above 65535 is sent as 0.
  const int port = l.head->dwPort <= 0xFFFF ? static_cast<int>(l.head->dwPort) : 0;
  return l.device_send(addr, port, apn, data, length) < 1 ? CONN_ERR_IO : CONN_OK;
}

int connReceive(uint8_t* buf, uint32_t* length, int type) {
  // `*length` is zeroed before `buf` is checked, so a caller that passed a length sees 0 on every
  // early failure. The device result itself is returned unmapped.
  if (!length) return CONN_ERR_IO;
  *length = 0;
  if (!buf) return CONN_ERR_IO;
  return link_for(type).device_receive(buf, CONN_RECEIVE_MAX, length);
}

void connDisconnect(void) { dmgNet_CloseConnection(); }
void ChangeTerminalconnDisconnect(void) { dmgNet_ChangeTerminalCloseConnection(); }

int connCheckConnected(int type) {
  // GPRS asks the data-link status. Wi-Fi needs association and then, when an address is
  // configured, a ping. Every other medium counts as connected.
  switch (link_for(type).head->byMedium) {
    case CONN_GPRS:
      return dmgNet_CheckConnStatus() == 0 ? CONN_OK : CONN_ERR_NOT_CONNECTED;
    case CONN_WIFI: {
      if (dmgCheckSigWifi() < 0) return CONN_ERR_NOT_CONNECTED;
      char addr[CFG_IP_TEXT_SIZE];
      cfg::setting_text(CFG_SETTING_PING_ADDRESS, addr, sizeof addr);
      int octets[4];
      // Nothing but a configured address is ever pinged; without one the
      // association is taken as enough.
      if (!parse_quad(addr, sizeof addr, octets)) return CONN_OK;
      // Two tries of 3000 ms each, so the check can wait about 6 seconds before it reports -4.
      for (int i = 0; i < 2; ++i)
        if (NetPing(addr, kPingTimeoutMs, 0) >= 0) return CONN_OK;
      return CONN_ERR_NOT_CONNECTED;
    }
    default:
      return CONN_OK;
  }
}

// Linear lookup. CONN_ERR_CONNECT maps to the same box as any unknown code.
int connGetErrMsgId(int code) {
  static constexpr struct {
    int code;
    int msg;
  } kMessages[] = {
      {CONN_ERR_SIM_PIN, UI_BOX_SERVER_UNREACHABLE},
      {CONN_ERR_NO_NETWORK, UI_BOX_PHONE_LINE_UNPLUGGED},
      {CONN_ERR_CONNECT, UI_BOX_CONNECTION_ERROR},
      {CONN_ERR_SEND_MSG, UI_BOX_SERVER_NOT_RESPONDING},
  };
  for (const auto& m : kMessages)
    if (m.code == code) return m.msg;
  return UI_BOX_CONNECTION_ERROR;
}

// The started flag is not checked here, so every call starts the module again.
int connInitWirelessModule(void) {
  return start_module_with(sGVar.tranConn.szSimPin);
}

int connTmsInitWirelessModule(void) {
  if (g_byWirelessModuleStarted) return 0;
  return start_module_with(sGVar.tmsConn.szSimPin);
}

// The lock is released and taken again before the module is initialised with the transaction
// record's SIM PIN. The PIN copy is wiped at the end of the inner block, before any GPRS login.
int initWlForCheckSingal(void) {
  OsWlUnLock();
  OsWlLock();
  {
    const FieldText pin(sGVar.tranConn.szSimPin);
    OsWlInit(pin.c_str());
  }
  if (sGVar.tranConn.link.head.byMedium != CONN_GPRS && sGVar.tmsConn.link.head.byMedium != CONN_GPRS) return 0;
  // The GPRS recovery uses the transaction record's APN and PIN even when only the management link
  // uses GPRS. The flag is set on 0, which also covers a link that was already up.
  const int r = gprs_recover(sGVar.tranConn, start_tran_module, dmgNet_CloseConnection);
  if (r == 0) g_byWirelessModuleStarted = 1;
  return r;
}

int connGenerateCorrectIp(const char* in, char* out) {
  int octet[4];
  if (!in || !out || !parse_quad(in, CFG_IP_TEXT_SIZE, octet)) return -1;
  std::snprintf(out, CFG_IP_TEXT_SIZE, "%d.%d.%d.%d", octet[0], octet[1], octet[2], octet[3]);
  return 0;
}

void closeWl(void) {
  // When both links use GPRS the lock stays held.
  if (sGVar.tranConn.link.head.byMedium == CONN_GPRS && sGVar.tmsConn.link.head.byMedium == CONN_GPRS) return;
  OsWlUnLock();
}

// connConnectToTms ignores its argument, so the block passed here changes nothing.
int connTmsCrateConnection(void) { return connConnectToTms(&sGVar.tmsConn.link.head); }

int connTmsSendData(const uint8_t* data, uint32_t length) {
  // No address, port or APN is given to the device send. A result below 1 becomes CONN_ERR_IO.
  return dmgNet_TmsSend(nullptr, 0, nullptr, data, length) < 1 ? CONN_ERR_IO : CONN_OK;
}

// The device result and `*length` are passed back unchanged.
int connTmsReceiveData(uint8_t* buf, uint32_t max, uint32_t* length) { return dmgNet_TmsReceive(buf, max, length); }

}  // extern "C"
