// Connection-settings screens: the host-link editors (a step machine over the
// address, port and TLS screens ending in a confirmed save), the medium menus
// and the entry screens of the transaction, management and change-terminal
// links, and the cash-register link's own editor.
#include "cfg_manual.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cfg_defaults.h"
#include "cfg_file.h"
#include "cfg_io.h"
#include "conn_manager.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "dmg_net.h"
#include "osal_wifi.h"
#include "ui_icons.h"
#include "ui_keypad.h"
#include "ui_msg.h"

namespace {

// Each CFG_TEXT entry in cfg_texts.def becomes a constexpr character array in this unnamed
// namespace, which is where row texts such as kRowLan come from.
#define CFG_TEXT(name, text) constexpr char name[] = text;
#include "cfg_texts.def"
#undef CFG_TEXT

// These are the waits passed to message boxes (kBoxMs) and to entry pages (kPageMs).
constexpr uint32_t kBoxMs = 5000, kPageMs = 15000;

// Previous-step memory of the TLS step.
int g_prev_step = 0;

enum LinkId { kTran, kTms, kChangeTerm };

// One host link as the screens see it.
struct HostLink {
  // This is the UI label id used as the title of every page for this link.
  int32_t title;
  const char* file;
  // The live field points at the link's record inside sGVar, and size is its byte size. The editor
  // snapshots and restores those bytes as a whole.
  void* live;
  size_t size;
  // The head holds the medium, the address type, the IP, the DNS name, the port and the TLS flag.
  LinkHead* head;
  char* apn;
  size_t apn_cap;
  char* sim_pin;
  size_t sim_pin_cap;
  LinkBlock* block;  // telephone and prefix; null for the change-terminal link
  // This is the settings key that supplies an address when the record holds none.
  const char* server_setting;
  // The default port is used whenever the stored port is 0.
  uint32_t default_port;
  uint32_t port_ms;
};

// A fresh view into sGVar is built on every call and nothing is cached, so each screen reads and
// writes the live record directly.
HostLink host(LinkId id) {
  switch (id) {
    case kTran: {
      auto& r = sGVar.tranConn;
      return {UI_LABEL_TRANSACTION_LINK, CFG_FILE_TRAN_CONN, &r, sizeof r, &r.link.head, r.szApn, sizeof r.szApn,
              r.szSimPin, sizeof r.szSimPin, &r.link, CFG_SETTING_TRAN_SERVER, 17777, kPageMs};
    }
    case kTms: {
      auto& r = sGVar.tmsConn;
      return {UI_LABEL_TMS_LINK, CFG_FILE_TMS_CONN, &r, sizeof r, &r.link.head, r.szApn, sizeof r.szApn, r.szSimPin,
              sizeof r.szSimPin, &r.link, CFG_SETTING_TMS_SERVER, 8580, kPageMs};
    }
    // Any other id is handled as the change-terminal link. That link's whole link field is its
    // head, it has no telephone block, and its port page waits 30000.
    case kChangeTerm:
    default: {
      auto& r = sGVar.changeTermConn;
      return {UI_LABEL_TERMINAL_CHANGE_LINK, CFG_FILE_CHANGE_TERM_CONN, &r, sizeof r, &r.link, r.szApn, sizeof r.szApn,
              r.szSimPin, sizeof r.szSimPin, nullptr, CFG_SETTING_CHANGE_TERM_SERVER, 11112, 30000};
    }
  }
}

// Bounded copy of a text into a fixed field, the rest of the field cleared.
void store_text(char* field, size_t cap, const char* text) {
  // The field is cleared first, and at most cap - 1 bytes are copied, so the field always keeps a
  // NUL and nothing is left over from a longer old value.
  std::memset(field, 0, cap);
  std::memcpy(field, text, strnlen(text, cap - 1));
}

// Copy of a fixed field as a terminated text in `out` of `cap` bytes.
void load_text(char* out, size_t cap, const char* field, size_t field_cap) {
  // At most field_cap bytes are read, because the field may fill up with no NUL, and at most cap -
  // 1, so `out` can always be terminated. Example: field_cap 16 with cap 33 copies up to 16 bytes.
  const size_t n = strnlen(field, field_cap < cap ? field_cap : cap - 1);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

ListItem row(const char* text, uint16_t value) {
  ListItem r{};
  // The text is truncated to the size of the row's text field.
  std::snprintf(r.text, sizeof r.text, "%s", text);
  r.value = value;
  return r;
}

ListItem label_row(int32_t msg, uint16_t value) {
  ListItem r{};
  uiMsgGetMessage(msg, 0, r.text);
  r.value = value;
  return r;
}

// ---- entry screens, one per kind, on a host link ---------------------------

// A two-row list (values 0 and 1) over a one-byte flag of the record.
int two_row_screen(int32_t title, int32_t prompt, const ListItem (&rows)[2], uint8_t* flag) {
  uint16_t v = *flag;
  const int r = uiKeyPadSelectListItem(title, prompt, rows, 2, &v);
  // The flag changes only when the page returns 0. Back, cancel or a timeout leaves the record as
  // it was.
  if (r == 0) *flag = static_cast<uint8_t>(v);
  return r;
}

int addr_type_screen(LinkId id) {
  const HostLink l = host(id);
  // Row value 1 means DNS, which matches the addr_type == 1 test in the step machine.
  const ListItem rows[] = {row("BY IP", 0), row("BY DNS", 1)};
  return two_row_screen(l.title, UI_LABEL_SERVER_ADDRESS_TYPE, rows, &l.head->byAddrType);
}

int ip_screen(LinkId id) {
  const HostLink l = host(id);
  char ip[CFG_IP_TEXT_SIZE] = {};
  load_text(ip, sizeof ip, l.head->szIp, sizeof l.head->szIp);
  // An empty stored address is first filled with the default from settings, so the page opens with
  // a suggested server.
  if (ip[0] == '\0') cfg::setting_text(l.server_setting, ip, sizeof ip);
  FormatIPAddress(ip);
  const int r = uiKeyPadGetIp(l.title, UI_LABEL_SERVER_ADDRESS, ip);
  if (r == 0) {
    FormatIPAddress(ip);
    // The entry is formatted again before it is stored, so the record always holds a formatted
    // address.
    store_text(l.head->szIp, sizeof l.head->szIp, ip);
  }
  return r;
}

int dns_screen(LinkId id) {
  const HostLink l = host(id);
  char name[UI_TEXT_CAP + 1] = {};
  load_text(name, sizeof name, l.head->szDnsName, sizeof l.head->szDnsName);
  // The name must be 1 to 20 characters long.
  const int r = uiKeyPadGetAlphabetic(l.title, UI_LABEL_SERVER_DNS_NAME, 1, 20, name);
  if (r == 0) store_text(l.head->szDnsName, sizeof l.head->szDnsName, name);
  return r;
}

// Port entry: a value of 1 to `max` digits; 0 and anything past 65535 are
// refused and asked again.
int port_page(int32_t title, uint8_t max_digits, uint32_t ms, uint32_t* port) {
  char text[UI_NUMERIC_CAP + 1] = {};
  // A stored port outside 1..65535 is not shown, so the page starts empty.
  if (*port > 0 && *port <= 0xFFFF) std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(*port));
  for (;;) {
    const int r = uiKeyPadGetNumeric(title, UI_LABEL_SERVER_PORT, 1, max_digits, 0, 1, ms, text);
    if (r != 0) return r;
    const unsigned long v = std::strtoul(text, nullptr, 10);
    // A value of 0 or one above 65535, such as "70000" in five digits, shows the page again with
    // the same text, so only a valid port or a non-zero page result leaves the loop.
    if (v >= 1 && v <= 0xFFFF) {
      *port = static_cast<uint32_t>(v);
      return 0;
    }
  }
}

int port_screen(LinkId id) {
  const HostLink l = host(id);
  const uint32_t stored = l.head->dwPort;
  // An unset port starts from the link's default, for example 17777 for the transaction link.
  uint32_t port = stored != 0 ? stored : l.default_port;
  const int r = port_page(l.title, 5, l.port_ms, &port);
  if (r == 0) l.head->dwPort = port;
  return r;
}

int tls_screen(LinkId id) {
  const HostLink l = host(id);
  const ListItem rows[] = {label_row(UI_LABEL_DISABLED, 0), label_row(UI_LABEL_ENABLED, 1)};
  return two_row_screen(l.title, UI_LABEL_SSL, rows, &l.head->byTls);
}

int apn_list_screen(LinkId id) {
  const HostLink l = host(id);
  ListItem rows[3];
  uint16_t v = 0;
  for (uint16_t i = 0; i < 3; ++i) {
    // The three rows take their texts from consecutive message ids starting at 91, with row values
    // 0 to 2.
    rows[i] = label_row(91 + i, i);
    // The row whose text equals the stored APN is preselected. If no row matches, the first row
    // is.
    if (std::strncmp(rows[i].text, l.apn, l.apn_cap) == 0) v = i;
  }
  const int r = uiKeyPadSelectListItem(l.title, UI_LABEL_APN, rows, 3, &v);
  // The chosen row's text becomes the APN. The v < 3 test keeps a value outside the list from
  // indexing past the rows.
  if (r == 0 && v < 3) store_text(l.apn, l.apn_cap, rows[v].text);
  return r;
}

int apn_text_screen(LinkId id) {
  const HostLink l = host(id);
  char apn[UI_TEXT_CAP + 1] = {};
  load_text(apn, sizeof apn, l.apn, l.apn_cap);
  // The typed APN must be 1 to 15 characters long.
  const int r = uiKeyPadGetAlphabetic(l.title, UI_LABEL_SIM_APN, 1, 15, apn);
  if (r == 0) store_text(l.apn, l.apn_cap, apn);
  return r;
}

int sim_pin_screen(LinkId id) {
  const HostLink l = host(id);
  char pin[UI_NUMERIC_CAP + 1] = {};
  load_text(pin, sizeof pin, l.sim_pin, l.sim_pin_cap);
  // The digit limit is the field size minus its NUL, capped at 10. Example: a 9-byte field allows
  // 8 digits.
  const uint8_t max = l.sim_pin_cap - 1 < 10 ? static_cast<uint8_t>(l.sim_pin_cap - 1) : 10;
  // The stored PIN is kept when Enter is pressed, but shown as stars only.
  const int r = uiKeyPadGetPasswordWithId(l.title, UI_LABEL_SIM_PIN, 0, max, pin);
  if (r == UI_PAGE_OK) store_text(l.sim_pin, l.sim_pin_cap, pin);
  // The local copy of the PIN is wiped on every path out, whether or not it was stored.
  OPENSSL_cleanse(pin, sizeof pin);
  return r;
}

int digits_screen(int32_t title, int32_t prompt, uint8_t min, uint8_t max, char* field, size_t cap) {
  char text[UI_NUMERIC_CAP + 1] = {};
  load_text(text, sizeof text, field, cap);
  const int r = uiKeyPadGetNumeric(title, prompt, min, max, 1, 0, kPageMs, text);
  // The text is copied back only when the page is accepted.
  if (r == 0) store_text(field, cap, text);
  return r;
}

// The telephone and prefix pages take the link's block as the caller found
// it: the change-terminal link has none.
int tel_screen(int32_t title, LinkBlock& block) {
  // A telephone number has 5 to 11 digits, and the prefix below has 0 to 2, so an empty prefix is
  // accepted.
  return digits_screen(title, UI_LABEL_PHONE_NUMBER, 5, 11, block.szPhone, sizeof block.szPhone);
}

int prefix_screen(int32_t title, LinkBlock& block) {
  return digits_screen(title, UI_LABEL_PREFIX, 0, 2, block.szPrefix, sizeof block.szPrefix);
}

int tel_screen(LinkId id) {
  const HostLink l = host(id);
  // A link with no telephone block gives 0, as if the page had been accepted.
  return l.block ? tel_screen(l.title, *l.block) : 0;
}

int prefix_screen(LinkId id) {
  const HostLink l = host(id);
  return l.block ? prefix_screen(l.title, *l.block) : 0;
}

// ---- savers ------------------------------------------------------------------

// Asks (unless `ask` is off), writes, and reports; 1 when written.
int save_with(bool ask, uint32_t result_ms, int (*write)()) {
  // When asking, only Enter on the question goes on. Esc or a timeout returns 0 without writing.
  if (ask && uiDisplayShowMessageWithID(UI_BOX_SAVE_SETTINGS_QUESTION, UI_WAIT_ENTER_ESC, kBoxMs) != UI_MSG_ENTER)
    return 0;
  if (write() != 1) {
    // The error box waits for Enter, and `result_ms` sets how long both result boxes stay up.
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, result_ms);
    return 0;
  }
  uiDisplayShowMessageWithID(UI_BOX_SETTINGS_SAVED, UI_WAIT_ENTER_ESC, result_ms);
  return 1;
}

// ---- medium menus --------------------------------------------------------------

struct Medium {
  const char* text;
  uint8_t code;
  // `fitted` tells whether this medium's hardware is present. A medium without it is not offered.
  int (*fitted)();
};
// Serial over USB is offered on every terminal.
int always() { return 1; }
constexpr Medium kHostMedia[] = {
    {"GPRS", CONN_GPRS, dmgBasic_IsGprsSupported},
    {kRowLan, CONN_LAN, dmgBasic_IsLanSupported},
    {"WIFI", CONN_WIFI, dmgBasic_IsWifiSupported},
    {kRowDialUp, CONN_DIALUP, dmgBasic_IsHdlcSupported},
};
constexpr Medium kCashMedia[] = {
    {"USB", CASH_SERIAL, always},
    {kRowLan, CASH_TCP_LAN, dmgBasic_IsLanSupported},
    {"WIFI", CASH_TCP_WIFI, dmgBasic_IsWifiSupported},
};

// Lists the fitted media with the current one preselected; 0 with the chosen
// code, else the page's result.
template <size_t N>
int choose_medium(const Medium (&media)[N], int32_t title, uint8_t current, uint8_t* chosen) {
  std::vector<ListItem> rows;
  ListItem pick{};
  for (const auto& m : media) {
    if (!m.fitted()) continue;
    rows.push_back(row(m.text, m.code));
    // The current medium is preselected only when its hardware is fitted. Otherwise `pick` stays
    // zeroed.
    if (m.code == current) pick = rows.back();
  }
  if (rows.empty()) {
    // No link hardware fitted: say so, and leave as a cancelled menu does, so
    // that nothing is saved and no restart follows.
    uiDisplayShowMessageWithID(UI_BOX_CONNECTION_TYPE_UNDEFINED, UI_WAIT_ENTER_ESC, kBoxMs);
    return -1;
  }
  const int r = uiKeyPadGetSelectListItem(title, UI_LABEL_CHOOSE_CONNECTION_TYPE, rows.data(),
                                          static_cast<uint16_t>(rows.size()), &pick);
  if (r != 0) return r;
  for (const auto& m : media)
    if (std::strcmp(pick.text, m.text) == 0) *chosen = m.code;
  return 0;
}

int net_menu(LinkId id) {
  const HostLink l = host(id);
  uint8_t medium = l.head->byMedium;
  const int r = choose_medium(kHostMedia, l.title, medium, &medium);
  if (r != 0) return r;
  l.head->byMedium = medium;
  // Choosing LAN saves the terminal's Ethernet settings right away.
  if (medium == CONN_LAN) dmgNet_SaveTerminalEthernetConfig();
  // For every link but TMS, the Wi-Fi radio is opened or shut down to match the medium, an empty
  // address or a 0 port gets its default, and the signal is shown.
  if (id != kTms) {
    if (medium == CONN_WIFI) {
      OsWifiOpen();
    } else {
      OsWifiDisconnect();
      OsWifiClose();
    }
    if (l.head->szIp[0] == '\0') {
      char ip[CFG_IP_TEXT_SIZE] = {};
      cfg::setting_text(l.server_setting, ip, sizeof ip);
      FormatIPAddress(ip);
      store_text(l.head->szIp, sizeof l.head->szIp, ip);
    }
    if (l.head->dwPort == 0) l.head->dwPort = l.default_port;
    WifiDispSignal();
  }
  // The menu's result is that of the medium's follow-up pages: Wi-Fi setup, telephone and prefix,
  // or the APN list. LAN needs no more pages.
  switch (medium) {
    case CONN_WIFI:
      return cfgManual_WifiLink(0);
    case CONN_DIALUP: {
      // The change-terminal link has no telephone block, so dial-up needs nothing more for it.
      if (!l.block) return 0;
      const int t = tel_screen(l.title, *l.block);
      // The prefix page is shown only after the telephone page is accepted, and any other result
      // is passed back.
      return t == 0 ? prefix_screen(l.title, *l.block) : t;
    }
    case CONN_GPRS:
      return apn_list_screen(id);
    default:
      return 0;
  }
}

// ---- the host-link editor -----------------------------------------------------

struct EditorScreens {
  LinkId id;
  int (*save)(uint8_t);
  // has_tls is off only for the TMS editor. For that editor the TLS step counts as accepted, and
  // the port leads straight to the save.
  bool has_tls;
};

int run_step(const EditorScreens& e, int step) {
  switch (step) {
    case CFG_STEP_ADDR_TYPE: return addr_type_screen(e.id);
    case CFG_STEP_IP: return ip_screen(e.id);
    case CFG_STEP_DNS: return dns_screen(e.id);
    case CFG_STEP_PORT: return port_screen(e.id);
    case CFG_STEP_TLS: return e.has_tls ? tls_screen(e.id) : 0;
    // Any other step counts as accepted, so the step machine can move on.
    default: return 0;
  }
}

int edit_host_link(const EditorScreens& e, uint8_t leave_on_cancel) {
  const HostLink l = host(e.id);
  // The snapshot is the live record as it is now. When the file exists, the file's record replaces
  // the snapshot instead.
  std::vector<uint8_t> saved(static_cast<const uint8_t*>(l.live), static_cast<const uint8_t*>(l.live) + l.size);
  if (dmgFile_GetSize(l.file) > 0) {
    std::vector<uint8_t> from_file(l.size, 0);
    if (!cfg::read_record(l.file, 0, from_file.data(), static_cast<uint32_t>(l.size))) {
      // A failed read stops the editor before any screen is shown, so nothing has changed.
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kBoxMs);
      return 0;
    }
    saved = from_file;
    // Only the transaction link also reloads its live record from the file before editing.
    if (e.id == kTran) std::memcpy(l.live, saved.data(), l.size);
  }
  auto restore = [&] { std::memcpy(l.live, saved.data(), l.size); };
  int step = CFG_STEP_ADDR_TYPE;
  for (;;) {
    if (step == CFG_STEP_SAVE) {
      // The saver asks for confirmation. On success, a GPRS transaction or TMS link also starts
      // the signal check.
      if (e.save(1) == 1) {
        if (e.id != kChangeTerm && l.head->byMedium == CONN_GPRS) initWlForCheckSingal();
        return 1;
      }
      // A declined or failed save goes back to the address type. The TMS and change-terminal links
      // also drop their edits.
      if (e.id != kTran) restore();
      step = CFG_STEP_ADDR_TYPE;
      continue;
    }
    const int r = run_step(e, step);
    if (r == UI_PAGE_BACK) {
      // Back follows the step machine's previous step. On the address type that step is the
      // address type itself, so the page stays.
      cfgManual_GetConnectionConfigPreStep(step, &step, l.head->byAddrType);
    } else if (r != 0) {
      // Cancel or a timeout restores the snapshot, then either leaves with 0 or starts the editor
      // over, as the caller asked.
      restore();
      if (leave_on_cancel) return 0;
      step = CFG_STEP_ADDR_TYPE;
    } else if (!e.has_tls && step == CFG_STEP_PORT) {
      step = CFG_STEP_SAVE;  // no TLS screen: the port leads to the save
    } else {
      cfgManual_GetConnectionConfigNextStep(step, &step, l.head->byAddrType);
    }
  }
}

}  // namespace

extern "C" {

// ---- step machine ----------------------------------------------------------------

int cfgManual_GetConnectionConfigNextStep(int step, int* next, uint8_t addr_type) {
  if (!next) return 0;
  // A DNS link runs address type, DNS, port, TLS, save. An IP link goes through the IP page
  // instead of DNS.
  switch (step) {
    case CFG_STEP_APN: *next = CFG_STEP_SIM_PIN; return 1;
    case CFG_STEP_SIM_PIN:
    case CFG_STEP_WIFI: *next = CFG_STEP_ADDR_TYPE; return 1;
    case CFG_STEP_TEL: *next = CFG_STEP_PREFIX; return 1;
    case CFG_STEP_ADDR_TYPE: *next = addr_type == 1 ? CFG_STEP_DNS : CFG_STEP_IP; return 1;
    case CFG_STEP_IP:
    case CFG_STEP_DNS: *next = CFG_STEP_PORT; return 1;
    case CFG_STEP_PORT:
      // The port step is recorded so that Back on the TLS page returns to the port.
      g_prev_step = CFG_STEP_PORT;
      *next = CFG_STEP_TLS;
      return 1;
    case CFG_STEP_NII: *next = CFG_STEP_TLS; return 1;
    case CFG_STEP_TLS:
    case CFG_STEP_PREFIX: *next = CFG_STEP_SAVE; return 1;
    default: return 0;
  }
}

int cfgManual_GetConnectionConfigPreStep(int step, int* prev, uint8_t addr_type) {
  if (!prev) return 0;
  switch (step) {
    // Back from the APN goes to the medium menu only when Wi-Fi is supported. Otherwise it stays
    // on the APN.
    case CFG_STEP_APN: *prev = dmgBasic_IsWifiSupported() ? CFG_STEP_MEDIUM : CFG_STEP_APN; return 1;
    case CFG_STEP_SIM_PIN: *prev = CFG_STEP_APN; return 1;
    case CFG_STEP_WIFI:
    case CFG_STEP_TEL: *prev = CFG_STEP_MEDIUM; return 1;
    case CFG_STEP_ADDR_TYPE: *prev = CFG_STEP_ADDR_TYPE; return 1;
    case CFG_STEP_IP:
    case CFG_STEP_DNS: *prev = CFG_STEP_ADDR_TYPE; return 1;
    case CFG_STEP_PORT: *prev = addr_type == 1 ? CFG_STEP_DNS : CFG_STEP_IP; return 1;
    case CFG_STEP_NII:
    case CFG_STEP_TLS:
      *prev = g_prev_step == CFG_STEP_PORT || g_prev_step == CFG_STEP_PREFIX ? g_prev_step : step;
      return 1;
    case CFG_STEP_PREFIX: *prev = CFG_STEP_TEL; return 1;
    // An unknown step gives itself as the previous step and returns 0.
    default: *prev = step; return 0;
  }
}

// ---- editors ---------------------------------------------------------------------

int cfgManual_GetTranConnectionConfig(uint8_t leave_on_cancel) {
  // The transaction and change-terminal editors include the TLS page, while the TMS editor does
  // not.
  return edit_host_link({kTran, cfgManual_SaveTranConnectionConfig, true}, leave_on_cancel);
}
int cfgManual_GetTmsConnectionConfig(uint8_t leave_on_cancel) {
  return edit_host_link({kTms, cfgManual_SaveTmsConnectionConfig, false}, leave_on_cancel);
}
int cfgManual_GetchangeTerminalConnectionConfig(uint8_t leave_on_cancel) {
  return edit_host_link({kChangeTerm, cfgManual_SaveChangeTerminalConnectionConfig, true}, leave_on_cancel);
}

int cfgManual_GetCashConnectionConfig(uint8_t) {
  CashConnConfig& live = sGVar.cashConn;
  // The snapshot comes from the live record, or from the file when there is one, and a failed read
  // stops before any screen.
  CashConnConfig saved = live;
  if (dmgFile_GetSize(CFG_FILE_CASH_CONN) > 0) {
    if (cfgFile_ReadCashConnConfig(&saved) != 1) {
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kBoxMs);
      return 0;
    }
    live = saved;
  }
  int step = CFG_STEP_MEDIUM;
  for (;;) {
    int r = 0;
    if (step == CFG_STEP_MEDIUM) {
      r = cfgManual_CashNetMenu();
      // A negative result means no link hardware is fitted. It leaves without saving.
      if (r < 0) return 0;
    } else if (step == CFG_STEP_WIFI) {
      r = cfgManual_WifiLink(0);
    } else if (step == CFG_STEP_PORT) {
      r = cfgManual_getCashPort();
    } else {
      // After a declined or failed save, the snapshot is restored and the medium menu is shown
      // again.
      if (cfgManual_SaveashConnectionConfig(1) == 1) return 1;
      live = saved;  // declined or failed: back to the medium menu
      step = CFG_STEP_MEDIUM;
      continue;
    }
    // Back on the Wi-Fi or port page shows that same page again.
    if (step != CFG_STEP_MEDIUM && r == UI_PAGE_BACK) continue;  // the same screen again
    if (step != CFG_STEP_MEDIUM && r != 0) {
      live = saved;
      return 0;
    }
    // Accepted (or the medium menu left as it was): on by the link mode.
    switch (live.byLinkMode) {
      case CASH_SERIAL: step = CFG_STEP_SAVE; break;
      case CASH_TCP_LAN: step = step == CFG_STEP_MEDIUM ? CFG_STEP_PORT : CFG_STEP_SAVE; break;
      case CASH_TCP_WIFI:
        step = step == CFG_STEP_MEDIUM ? CFG_STEP_WIFI : step == CFG_STEP_WIFI ? CFG_STEP_PORT : CFG_STEP_SAVE;
        break;
      default:
        // Any other link mode restores the snapshot and leaves without saving.
        live = saved;
        return 0;
    }
  }
}

// ---- medium menus ------------------------------------------------------------------

int cfgManual_TranNetMenu(void) { return net_menu(kTran); }
int cfgManual_TmsNetMenu(void) { return net_menu(kTms); }
int cfgManual_ChangeTerminalNetMenu(void) { return net_menu(kChangeTerm); }

int cfgManual_CashNetMenu(void) {
  uint8_t mode = sGVar.cashConn.byLinkMode;
  const int r = choose_medium(kCashMedia, UI_LABEL_CASH_REGISTER_LINK, mode, &mode);
  if (r != 0) return r;
  sGVar.cashConn.byLinkMode = mode;
  // As with the host links, choosing LAN saves the Ethernet settings at once.
  if (mode == CASH_TCP_LAN) dmgNet_SaveTerminalEthernetConfig();
  return 0;
}

// ---- savers ------------------------------------------------------------------------

int cfgManual_SaveTranConnectionConfig(uint8_t) {
  return save_with(true, kBoxMs, [] { return cfgFile_UpdateTranConnConfig(&sGVar.tranConn); });
}
int cfgManual_SaveTmsConnectionConfig(uint8_t) {
  return save_with(true, kBoxMs, [] { return cfgFile_UpdateTmsConnConfig(&sGVar.tmsConn); });
}
int cfgManual_SaveChangeTerminalConnectionConfig(uint8_t) {
  // The change-terminal save does not ask for confirmation, and its result box waits 20000.
  return save_with(false, 20000, [] { return cfgFile_UpdateChangeTerminalConnConfig(&sGVar.changeTermConn); });
}
int cfgManual_SaveashConnectionConfig(uint8_t) {
  return save_with(true, kBoxMs, [] { return cfgFile_UpdateCashConnConfig(&sGVar.cashConn); });
}

// ---- terminal identity -------------------------------------------------------------

int cfgManual_setTerminalConfig(void) {
  MerchantSpec& m = sGVar.merchant;
  // A snapshot is taken so that a failed save can put the live record back.
  const MerchantSpec saved = m;
  if (m.szTerminalId[0] != '\0') {
    store_text(m.szPrevTerminalId, sizeof m.szPrevTerminalId, m.szTerminalId);
    // The buffer is one byte larger than the field, so load_text can terminate a field with no NUL
    // of its own.
    char line2[sizeof m.szMerchantLine2 + 1];
    load_text(line2, sizeof line2, m.szMerchantLine2, sizeof m.szMerchantLine2);
    store_text(m.szPrevMerchantLine2, sizeof m.szPrevMerchantLine2, line2);
    char shop[sizeof m.szShopNameHex + 1];
    load_text(shop, sizeof shop, m.szShopNameHex, sizeof m.szShopNameHex);
    store_text(m.szPrevShopNameHex, sizeof m.szPrevShopNameHex, shop);
  } else {
    std::memset(m.szPrevTerminalId, 0, sizeof m.szPrevTerminalId);
  }
  char merchant[sizeof m.szMerchantId + 1];
  load_text(merchant, sizeof merchant, m.szMerchantId, sizeof m.szMerchantId);
  // The merchant id is copied to its previous-value field in both cases.
  store_text(m.szPrevMerchantId, sizeof m.szPrevMerchantId, merchant);
  if (cfgFile_UpdateMerchantSpec(&m) != 1) {
    // Not kept: the live record stays what the file holds, and the change
    // does not go ahead.
    m = saved;
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, kBoxMs);
    return 0;
  }
  return 1;
}

// ---- entry screens -----------------------------------------------------------------

int cfgManual_getTranServerAddrType(void) { return addr_type_screen(kTran); }
int cfgManual_getTmsServerAddrType(void) { return addr_type_screen(kTms); }
int cfgManual_getChangeTerminalServerAddrType(void) { return addr_type_screen(kChangeTerm); }
int cfgManual_getTranServerIp(void) { return ip_screen(kTran); }
int cfgManual_getTmsServerIp(void) { return ip_screen(kTms); }
int cfgManual_getChangeTerminalServerIp(void) { return ip_screen(kChangeTerm); }
int cfgManual_getTranServerDns(void) { return dns_screen(kTran); }
int cfgManual_getTmsServerDns(void) { return dns_screen(kTms); }
int cfgManual_getChangeTerminalServerDns(void) { return dns_screen(kChangeTerm); }
int cfgManual_getTranServerPort(void) { return port_screen(kTran); }
int cfgManual_getTmsServerPort(void) { return port_screen(kTms); }
int cfgManual_getChangeTerminalServerPort(void) { return port_screen(kChangeTerm); }
int cfgManual_TranActOrDisactSSL(void) { return tls_screen(kTran); }
int cfgManual_ChangeTerminalActOrDisactSSL(void) { return tls_screen(kChangeTerm); }
int cfgManual_getTranGprsApnName(void) { return apn_list_screen(kTran); }
int cfgManual_getTmsGprsApnName(void) { return apn_list_screen(kTms); }
int cfgManual_getChangeTerminalGprsApnName(void) { return apn_list_screen(kChangeTerm); }
int cfgManual_getChangeTerminalGprsApn(void) { return apn_list_screen(kChangeTerm); }
int cfgManual_getTranTel(void) { return tel_screen(kTran); }
int cfgManual_getTmsTel(void) { return tel_screen(kTms); }
int cfgManual_getTranTelPrifix(void) { return prefix_screen(kTran); }
int cfgManual_getTmsTelPrifix(void) { return prefix_screen(kTms); }
int cfgManual_getTranGprsApn(void) { return apn_text_screen(kTran); }
int cfgManual_getTmsGprsApn(void) { return apn_text_screen(kTms); }
int cfgManual_getTranGprsSimPin(void) { return sim_pin_screen(kTran); }
int cfgManual_getTmsGprsSimPin(void) { return sim_pin_screen(kTms); }
int cfgManual_getChangeTerminalGprsSimPin(void) { return sim_pin_screen(kChangeTerm); }

int cfgManual_getCashPort(void) {
  uint32_t port = sGVar.cashConn.wPort;
  // The cash port page allows at most 4 digits, so the value is at most 9999 and the uint16_t cast
  // keeps it whole.
  const int r = port_page(UI_LABEL_TRANSACTION_LINK, 4, kPageMs, &port);
  if (r == 0) sGVar.cashConn.wPort = static_cast<uint16_t>(port);
  return r;
}

int cfgManual_getTranNii(void) {
  LinkHead& h = sGVar.tranConn.link.head;
  char text[UI_NUMERIC_CAP + 1] = {};
  // A NII of 0 is shown as an empty field. The page allows 1 to 3 digits, so the stored value is
  // at most 999.
  if (h.wNii != 0) std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(h.wNii));
  const int r = uiKeyPadGetNumeric(UI_LABEL_TRANSACTION_LINK, UI_LABEL_NII, 1, 3, 1, 0, kPageMs, text);
  if (r == 0) h.wNii = static_cast<uint16_t>(std::strtoul(text, nullptr, 10));
  return r;
}

int cfgManual_getTerminalId(void) {
  MerchantSpec& m = sGVar.merchant;
  char id[sizeof m.szTerminalId + 1];
  load_text(id, sizeof id, m.szTerminalId, sizeof m.szTerminalId);
  // The current id becomes the previous id before the page opens, even if the entry is then
  // cancelled.
  store_text(m.szPrevTerminalId, sizeof m.szPrevTerminalId, id);
  char text[UI_NUMERIC_CAP + 1] = {};
  std::memcpy(text, id, std::strlen(id));
  // The terminal number is 1 to 8 digits, and the page waits 30000.
  const int r = uiKeyPadGetNumeric(UI_LABEL_TERMINAL_SETTINGS, UI_LABEL_TERMINAL_NUMBER, 1, 8, 1, 0, 30000, text);
  if (r == 0) store_text(m.szTerminalId, sizeof m.szTerminalId, text);
  return r;
}

}  // extern "C"
