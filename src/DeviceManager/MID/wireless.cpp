// GPRS module: platform calls with the legacy result table, and the AT
// readers with one parser each. Replies are kept within their buffers; the
// SIM PIN and the PPP password never reach the log.
#include "wireless.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "mid_support.h"
#include "netPort.h"
#include "osal.h"

// Pins the record layouts at compile time, so an edit that resizes a cell record or moves csq,
// reg_status or cell fails the build instead of shifting the bytes that users of the C struct
// read.
static_assert(sizeof(WlCellInfo) == 70, "cell record");
static_assert(offsetof(WlModuleInfo, csq) == 271 && offsetof(WlModuleInfo, reg_status) == 528 &&
                  offsetof(WlModuleInfo, cell) == 532,
              "module record layout");

namespace {

// Maps a platform result to the legacy code that WlRet returns; a code missing here is passed
// through unchanged and logged, while 0 and 1 map to themselves.
constexpr mid::CodePair WlRetTable[] = {
    {0, 0},         {1, 1},         {-1011, -201}, {-3506, -202}, {-3505, -203}, {-1006, -204},
    {-3504, -205},  {-3507, -206},  {-1003, -207}, {-3309, -208}, {-3509, -209}, {-3514, -210},
    {-3510, -211},  {-3307, -214},  {-3302, -216}, {-3516, -231},
};

// Stack area of one read in WlSendCmd; each read asks for at most kReadArea - 1 bytes.
constexpr size_t kReadArea = 2560;

// Copies at most `n` characters into a field of `cap` bytes, with a NUL
// when it fits.
void put_field(char* dst, size_t cap, std::string_view v, size_t n) {
  // The smallest limit wins, so a field never takes more than cap bytes: with cap 4, v "46000" and
  // n 3, three bytes are copied and dst[3] gets the NUL; with n equal to cap the field stays
  // unterminated.
  n = std::min({n, v.size(), cap});
  std::memcpy(dst, v.data(), n);
  if (n < cap) dst[n] = '\0';
}

bool has_ok(std::string_view s) { return s.find("OK") != std::string_view::npos; }

void skip_blanks(std::string_view s, size_t* pos) {
  while (*pos < s.size() && s[*pos] == ' ') ++*pos;
}

// Reads values terminated by `delim` starting at *pos; false when the
// delimiter is missing or the value is longer than `max`.
bool take_value(std::string_view s, size_t* pos, std::string_view delim, size_t max, std::string_view* out) {
  // Leading spaces are skipped before measuring and do not count toward max: with *pos just after
  // "MCC:" in "MCC: 460,MNC", the value is "460" and *pos ends past the comma.
  skip_blanks(s, pos);
  size_t end = s.find(delim, *pos);
  if (end == std::string_view::npos || end - *pos > max) return false;
  *out = s.substr(*pos, end - *pos);
  *pos = end + delim.size();
  return true;
}

// Only v[0..6] are read, in the order MCC, MNC, LAC, cell id, BSIC, ARFCN, RxLev, so longer arrays
// pass their first seven; each value is cut to leave room for the field's NUL.
void fill_cell(WlCellInfo* c, const std::string_view v[7]) {
  put_field(c->mcc, sizeof c->mcc, v[0], 3);
  put_field(c->mnc, sizeof c->mnc, v[1], 3);
  put_field(c->lac, sizeof c->lac, v[2], 5);
  put_field(c->cell_id, sizeof c->cell_id, v[3], 5);
  put_field(c->bsic, sizeof c->bsic, v[4], 5);
  put_field(c->arfcn, sizeof c->arfcn, v[5], 5);
  put_field(c->rxlev, sizeof c->rxlev, v[6], 5);
}

// Zeroes the whole reply because WlSendCmd appends after strlen(reply); the defaults give 3001
// rounds of up to 10 ms polling, roughly 30 s for a silent module.
int send(const char* cmd, char* reply, uint16_t per_read = 256, uint16_t extra = 3000) {
  std::memset(reply, 0, WL_AT_REPLY_SIZE);
  return WlSendCmd(cmd, reply, per_read, extra);
}

}  // namespace

namespace mid {

// Gives the kind used by every get_ reader: 1, 3 and 2 for the three names searched, 4 for
// anything else, a null pointer included.
int wl_module_kind(const char* radio) {
  std::string_view v(radio ? radio : "");
  if (v.find("G610") != std::string_view::npos) return 1;
  if (v.find("MU509") != std::string_view::npos) return 3;
  if (v.find("MG323-B") != std::string_view::npos) return 2;
  return 4;
}

// Needs both "OK" and "+CSQ:"; atoi skips the space and stops at the comma, so "+CSQ: 23,99"
// yields 23. Values above 255 wrap in the uint8_t.
int wl_parse_csq(const char* reply, uint8_t* csq) {
  std::string_view s(reply);
  size_t p = s.find("+CSQ:");
  if (!has_ok(s) || p == std::string_view::npos) return -1;
  *csq = static_cast<uint8_t>(std::atoi(reply + p + 5));
  return 0;
}

// Takes the number after the first comma following the prefix: "+CGREG: 0,5" gives 5. "OK" is not
// required here.
int wl_parse_cgreg(const char* reply, int32_t* status) {
  std::string_view s(reply);
  size_t p = s.find("+CGREG:");
  if (p == std::string_view::npos) return -1;
  size_t c = s.find(',', p);
  if (c == std::string_view::npos) return -1;
  *status = std::atoi(reply + c + 1);
  return 0;
}

// Keeps the third field, from the second comma to CRLF, quotes included: "+COPS: 0,0,\"Net\"\r\n"
// stores "\"Net\"". Over 32 characters fails; exactly 32 fills name without a NUL.
int wl_parse_cops(const char* reply, char* name) {
  std::string_view s(reply);
  size_t p = s.find("+COPS: ");
  if (p == std::string_view::npos) return -1;
  size_t c1 = s.find(',', p);
  size_t c2 = c1 == std::string_view::npos ? c1 : s.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return -1;
  size_t end = s.find("\r\n", c2 + 1);
  if (end == std::string_view::npos || end - (c2 + 1) > 32) return -1;
  put_field(name, 32, s.substr(c2 + 1, end - c2 - 1), 32);
  return 0;
}

// Labels are searched in order, each after the previous line found; a missing label leaves its
// field untouched, but a value over 64 characters or without CRLF fails after earlier fields were
// written.
int wl_parse_ati(const char* reply, WlModuleInfo* info) {
  std::string_view s(reply);
  if (!has_ok(s)) return -1;
  struct {
    const char* label;
    char* field;
  } items[] = {{"Manufacture: ", info->manufacturer}, {"Model: ", info->model}, {"Revision: ", info->revision}};
  size_t from = 0;
  for (const auto& it : items) {
    size_t p = s.find(it.label, from);
    if (p == std::string_view::npos) continue;
    p += std::strlen(it.label);
    size_t end = s.find("\r\n", p);
    if (end == std::string_view::npos || end - p > 64) return -1;
    put_field(it.field, 64, s.substr(p, end - p), 64);
    from = end;
  }
  return 0;
}

int wl_parse_mcell(const char* reply, WlModuleInfo* info) {
  std::string_view s(reply);
  if (!has_ok(s)) return -1;
  static constexpr const char* kLabels[7] = {"MCC:", "MNC:", "LAC:", "ID:", "BSIC:", "ARFCN:", "RxLev:"};
  size_t pos = 0;
  // Each of the seven cells needs all seven labels in sequence; pos only moves forward, so a
  // missing label returns -1 with earlier cells already filled.
  for (auto& cell : info->cell) {
    std::string_view v[7];
    for (int i = 0; i < 7; ++i) {
      size_t p = s.find(kLabels[i], pos);
      if (p == std::string_view::npos) return -1;
      pos = p + std::strlen(kLabels[i]);
      // RxLev ends at CRLF, the other six at a comma; any value over 9 characters fails.
      if (!take_value(s, &pos, i == 6 ? "\r\n" : ",", 9, &v[i])) return -1;
    }
    fill_cell(&cell, v);
  }
  return 0;
}

int wl_parse_smond(const char* reply, WlModuleInfo* info) {
  std::string_view s(reply);
  size_t p = s.find("^SMOND: ");
  if (!has_ok(s) || p == std::string_view::npos) return -1;
  size_t pos = p + 8;
  // The serving cell carries 13 comma-terminated values of up to 10 characters; fill_cell keeps
  // the first seven.
  std::string_view v[13];
  for (auto& x : v)
    if (!take_value(s, &pos, ",", 10, &x)) return -1;
  fill_cell(&info->cell[0], v);
  // Six groups of seven values follow for cells 1 to 6, each up to 9 characters.
  for (int c = 1; c < 7; ++c) {
    std::string_view n[7];
    for (auto& x : n)
      if (!take_value(s, &pos, ",", 9, &x)) return -1;
    fill_cell(&info->cell[c], n);
  }
  return 0;
}

int wl_parse_cced(const char* reply, WlModuleInfo* info) {
  std::string_view s(reply);
  size_t p = s.find("+CCED: ");
  if (!has_ok(s) || p == std::string_view::npos) return -1;
  size_t pos = p + 7;
  std::string_view v[13];
  for (int i = 0; i < 12; ++i)
    if (!take_value(s, &pos, ",", 9, &v[i])) return -1;
  // The thirteenth value may end at CRLF or run straight into "OK"; pos is restored so the second
  // try starts at the same place. Only cell 0 is written.
  size_t save = pos;
  if (!take_value(s, &pos, "\r\n", 9, &v[12])) {
    pos = save;
    if (!take_value(s, &pos, "OK", 9, &v[12])) return -1;
  }
  fill_cell(&info->cell[0], v);
  return 0;
}

}  // namespace mid

extern "C" {

int WlRet(const char* name, int code) {
  for (const auto& p : WlRetTable)
    if (p.platform == code) return p.legacy;
  MIDLOG(MID_ERR, "FunName %s,iRet:%d\n", name, code);
  return code;
}

// Lock and route failures are only logged; just OsWlInit's result, translated, reaches the caller.
int WlInit(const char* sim_pin) {
  int r = OsWlLock();
  if (r != 0) MIDLOG(MID_ERR, "WlInit [OsWlLock] fail,iRet:%d\n", r);
  r = OsNetSetRoute(3);
  if (r != 0) MIDLOG(MID_ERR, "WlInit [OsNetSetRoute] fail ret:%d\n", r);
  return WlRet("OsWlInit", OsWlInit(sim_pin));
}

int WlGetSignal(uint8_t* level) {
  if (!level) return -207;
  // A non-negative result is the level itself; a negative one clears *level and is translated.
  int r = OsWlGetSignal();
  if (r >= 0) {
    *level = static_cast<uint8_t>(r);
    return 0;
  }
  *level = 0;
  return WlRet("OsWlGetSignalconnInitGPRSModule", r);
}

int WlPppLogin(const char* apn, const char* user, const char* password, int auth, int timeout_ms,
               int keepalive_s) {
  // Widened before multiplying so a large keepalive_s cannot overflow int, then clamped to 10 s..1
  // h: 5 gives 10000 ms, 7200 gives 3600000 ms.
  long long ms = static_cast<long long>(keepalive_s) * 1000;
  int keep = static_cast<int>(std::clamp<long long>(ms, 10000, 3600000));
  int r = OsWlLogin(apn, user, password, auth, timeout_ms, keep, 0);
  if (r < 0)
    MIDLOG(MID_ERR, "OsWlLogin return %d, P1=%s, P2=%s, P3=%s, P4=%d, P5=%d, P6=%d", r, apn ? apn : "",
           user ? user : "", "***", auth, timeout_ms, keep);
  return WlRet("OsWlLogin", r);
}

int WlPppLogout(void) { return WlRet("OsWlLogout", OsWlLogout()); }
int WlPppCheck(void) { return WlRet("OsWlCheck", OsWlCheck()); }
int WlOpenPort(void) { return WlRet("OsWlLock", OsWlLock()); }

// Unlocks without checking the result and reports 0 every time.
int WlClosePort(void) {
  OsWlUnLock();
  return 0;
}

int WlSwitchPower(uint8_t on) { return WlRet("OsWlSwitchPower", OsWlSwitchPower(on ? 1 : 0)); }
int WlSelSim(uint8_t sim_no) { return WlRet("OsWlSelSim", OsWlSelSim(sim_no)); }

int WlAutoStart(const char* sim_pin, const char* apn, const char* user, const char* password, int auth,
                int timeout_ms, int keepalive) {
  // Lock and route results are ignored silently, and keepalive goes to OsWlLogin as given, without
  // WlPppLogin's conversion or clamp.
  OsWlLock();
  RouteSetDefault(3);
  int r = OsWlInit(sim_pin);
  if (r != 0) return WlRet("OsWlInit", r);
  return WlRet("OsWlLogin", OsWlLogin(apn, user, password, auth, timeout_ms, keepalive, 0));
}

int WlAutoCheck(void) { return WlRet("OsWlCheck", OsWlCheck()); }

int WlPppLoginEx(const char*, const char*, const char*, int) { return 0; }

int WlSendCmd(const char* cmd, char* reply, uint16_t per_read, uint16_t extra_reads) {
  std::string path = mid::host_path("/dev/mux1");
  // Non-blocking: a silent module must not stall the reader for ever.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    MIDLOG(MID_ERR, "WlSendCmd,open port fail:%d\n", errno);
    return -1;
  }
  // A null cmd only reads; a null reply or per_read 0 only writes.
  if (cmd) {
    size_t len = std::strlen(cmd);
    if (write(fd, cmd, len) != static_cast<ssize_t>(len)) {
      close(fd);
      MIDLOG(MID_ERR, "WlSendCmd,write fail:%d\n", errno);
      return -1;
    }
  }
  if (!reply || per_read == 0) {
    close(fd);
    return 0;
  }
  // New text is appended after what reply holds, so it must be a NUL-terminated buffer of
  // WL_AT_REPLY_SIZE bytes.
  size_t used = std::strlen(reply);
  size_t chunk = std::min<size_t>(per_read, kReadArea - 1);
  // Runs extra_reads + 1 rounds; the descriptor is non-blocking, so EAGAIN, EWOULDBLOCK and EINTR
  // count as an empty round.
  for (int i = 0; i <= extra_reads; ++i) {
    // Waits up to 10 ms for the module rather than sleeping blind.
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10);
    char area[kReadArea] = {0};
    ssize_t n = read(fd, area, chunk);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      MIDLOG(MID_ERR, "WlSendCmd,write fail:%d\n", errno);
      return -1;
    }
    if (n <= 0) continue;
    // Bytes past WL_AT_REPLY_SIZE - 1 are dropped so reply stays terminated; rounds go on until a
    // chunk holds "OK" or they run out.
    size_t take = std::min(static_cast<size_t>(n), WL_AT_REPLY_SIZE - 1 - used);
    std::memcpy(reply + used, area, take);
    used += take;
    reply[used] = '\0';
    if (std::string_view(area, static_cast<size_t>(n)).find("OK") != std::string_view::npos) break;
  }
  close(fd);
  return 0;
}

// A failed property read returns -1 with out untouched; otherwise out gets up to 64 bytes of the
// raw text.
int get_wireless_module_type(char* out) {
  char v[256] = {0};
  if (OsRegGetValue("ro.fac.radio", v) < 0) return -1;
  if (out) put_field(out, 64, v, 64);
  return mid::wl_module_kind(v);
}

// Collects up to 20 digits before the first "OK", skipping all else, so imsi needs 21 bytes:
// "\r\n12345\r\n\r\nOK" gives "12345".
int get_cimi_info_from_str(const char* reply, char* imsi) {
  std::string_view s(reply ? reply : "");
  size_t ok = s.find("OK");
  if (ok == std::string_view::npos) return -1;
  size_t n = 0;
  for (size_t i = 0; i < ok && n < 20; ++i)
    if (std::isdigit(static_cast<unsigned char>(s[i]))) imsi[n++] = s[i];
  imsi[n] = '\0';
  return 0;
}

int get_useful_info_from_str(const char* reply, const char* prefix, char* out, int max_len, int cap) {
  std::string_view s(reply ? reply : "");
  size_t p = s.find(prefix);
  if (p == std::string_view::npos) return -1;
  p += std::strlen(prefix);
  size_t end = s.find("\r\n", p);
  if (end == std::string_view::npos || static_cast<int>(end - p) > max_len) return -1;
  put_field(out, static_cast<size_t>(cap), s.substr(p, end - p), static_cast<size_t>(max_len));
  return 0;
}

int get_imsi_value(int kind, char* imsi) {
  // Kinds outside 1..3 are returned unchanged without sending, so kind 4 yields 4.
  if (kind < 1 || kind > 3) return kind;
  char reply[WL_AT_REPLY_SIZE];
  int r = send("AT+CIMI\r\n", reply);
  if (r != 0) return r;
  char tmp[21];
  if (get_cimi_info_from_str(reply, tmp) != 0) return -1;
  // Going through tmp keeps imsi as it was when parsing fails.
  std::memcpy(imsi, tmp, std::strlen(tmp) + 1);
  return r;
}

int get_ccid_value(int kind, char* iccid) {
  if (kind != 1 && kind != 3) return kind;
  char reply[WL_AT_REPLY_SIZE];
  int r = send("AT+CCID\r\n", reply);
  if (r != 0) return r;
  return get_useful_info_from_str(reply, "+CCID: ", iccid, 25, 26);
}

int get_module_info(int kind, WlModuleInfo* info) {
  char reply[WL_AT_REPLY_SIZE];
  // Kind 1 reads manufacturer and revision separately and sets the model to "G610", yet returns -1
  // whatever those reads gave.
  if (kind == 1) {
    if (send("AT+CGMI\r\n", reply) == 0) get_useful_info_from_str(reply, "+CGMI: ", info->manufacturer, 64, 64);
    if (send("AT+CGMR\r\n", reply) == 0) get_useful_info_from_str(reply, "+CGMR: ", info->revision, 64, 64);
    put_field(info->model, sizeof info->model, "G610", 4);
    return -1;
  }
  if (kind == 2 || kind == 3) {
    int r = send("ATI\r\n", reply);
    if (r != 0) return r;
    // A reply without "OK" leaves the fields as they were and returns 0.
    if (has_ok(reply) && mid::wl_parse_ati(reply, info) != 0) return -1;
    return r;
  }
  return -1;
}

int get_wirrless_csq(int kind, uint8_t* csq) {
  if (kind < 1 || kind > 3) return kind;
  char reply[WL_AT_REPLY_SIZE];
  int r = send("AT+CSQ\r\n", reply);
  if (r != 0) return r;
  // The parse result is ignored: without "+CSQ:" *csq keeps its old value and 0 is returned.
  mid::wl_parse_csq(reply, csq);
  return 0;
}

int get_wireless_net_status(int kind, int32_t* status) {
  if (!status) return -1;
  *status = 0;
  if (kind < 1 || kind > 3) return 0;
  char reply[WL_AT_REPLY_SIZE];
  if (send("AT+CGREG?\r\n", reply) != 0) return -1;
  return mid::wl_parse_cgreg(reply, status);
}

int check_wireless_register(int kind, int32_t* status) {
  // Up to 30 polls 2 s apart, about a minute, stopping at status 1 or 5; an unsupported kind keeps
  // status 0 and waits the full minute before returning 30.
  for (int round = 0; round < 30; ++round) {
    get_wireless_net_status(kind, status);
    if (status && (*status == 1 || *status == 5)) return 0;
    OsSleep(2000);
  }
  return 30;
}

int get_isp_name(int kind, WlModuleInfo* info) {
  // The wait runs before the kind check, so any kind can spend a minute here; reg_status keeps the
  // last value read.
  if (check_wireless_register(kind, &info->reg_status) != 0) return -1;
  if (kind < 1 || kind > 3) return 0;
  char reply[WL_AT_REPLY_SIZE];
  if (send("AT+COPS=3,0\r\n", reply, 2048) != 0 || !has_ok(reply)) return -1;
  if (send("AT+COPS?\r\n", reply, 2048) != 0 || !has_ok(reply)) return -1;
  return mid::wl_parse_cops(reply, info->oper_name);
}

int get_cell_info_G610(WlModuleInfo* info) {
  char reply[WL_AT_REPLY_SIZE];
  // 10000 extra rounds allow about 100 s of polling for the seven-cell listing.
  if (send("AT+MCELL=0,21\r\n", reply, 2048, 10000) != 0) return -1;
  return mid::wl_parse_mcell(reply, info);
}

int get_cell_info_MG323(WlModuleInfo* info) {
  char reply[WL_AT_REPLY_SIZE];
  if (send("AT^SMOND\r\n", reply, 2048) != 0) return -1;
  return mid::wl_parse_smond(reply, info);
}

int get_cell_info_MU509(WlModuleInfo* info) {
  char reply[WL_AT_REPLY_SIZE];
  if (send("AT+CCED=0,1\r", reply, 2048) != 0) return -1;
  return mid::wl_parse_cced(reply, info);
}

int get_wireless_cell_info(int kind, WlModuleInfo* info) {
  switch (kind) {
    case 1: return get_cell_info_G610(info);
    case 2: return get_cell_info_MG323(info);
    case 3: return get_cell_info_MU509(info);
    default: return kind;
  }
}

int WlGetInfo(WlModuleInfo* info) {
  if (!info) return -1;
  // model first receives the radio property text; get_module_info may overwrite it.
  int kind = get_wireless_module_type(info->model);
  if (kind < 0) return -1;
  // Each reader's result is ignored, leaving its fields as they were on failure; 0 comes back once
  // the kind is known.
  get_imsi_value(kind, info->imsi);
  get_ccid_value(kind, info->iccid);
  get_module_info(kind, info);
  get_wirrless_csq(kind, &info->csq);
  get_isp_name(kind, info);
  get_wireless_cell_info(kind, info);
  return 0;
}

}  // extern "C"
