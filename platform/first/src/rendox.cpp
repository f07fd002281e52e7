// Terminal-management client stand-in: records the settings it was given,
// installs nothing and returns the result a test chose.
#include "rendox.h"

#include <cstring>
#include <mutex>

#include "sim/sim.h"

namespace {

// result starts as RENDOX_NO_TASK, and seen holds what the latest RemoteLoadApp call received.
struct State {
  std::mutex mu;
  int result = RENDOX_NO_TASK;
  simctl::rendox::Seen seen;
};

State& st() {
  static State s;
  return s;
}

std::string text(const char* p, size_t cap) { return p ? std::string(p, strnlen(p, cap)) : std::string(); }

}  // namespace

extern "C" void RendoxSetStyle(XuiWindow*) {
  std::lock_guard<std::mutex> g(st().mu);
  st().seen.styled = true;
}

extern "C" int RendoxRemoteLoadApp(TmsCommConfig* c) {
  SIM_FAULT_RETURN("RendoxRemoteLoadApp");
  std::lock_guard<std::mutex> g(st().mu);
  simctl::rendox::Seen& s = st().seen;
  // Each call starts seen afresh except for the call count and the styled flag, which carry across
  // calls and are cleared only by reset.
  const int calls = s.calls + 1;
  const bool styled = s.styled;
  s = {};
  s.calls = calls;
  s.styled = styled;
  // A null config still counts as a call; it returns -1 and records nothing else.
  if (!c) return -1;
  s.comm_type = c->byCommType;
  s.ff = c->byFF;
  s.zero = c->byZero;
  // Each string is read up to its cap, stopping early at a NUL, and a null pointer gives an empty
  // string.
  s.app_id = text(c->pAppId, 32);
  switch (c->byCommType) {
    case RENDOX_COMM_DIAL:
      s.texts = {text(c->u.dial.pDial, 1024)};
      // The modem block is taken as 10 bytes followed by the timeout byte; with no modem pointer,
      // bytes holds only the timeout.
      if (c->u.dial.pModem) s.bytes.assign(c->u.dial.pModem, c->u.dial.pModem + 10);
      s.bytes.push_back(c->u.dial.byTimeout);
      break;
    case RENDOX_COMM_LAN:
      s.texts = {text(c->u.lan.pLocalIp, 21), text(c->u.lan.pServerIp, 21), text(c->u.lan.pMask, 21),
                 text(c->u.lan.pGateway, 21)};
      s.ports = {c->u.lan.wPort, c->u.lan.wServerPort};
      break;
    case RENDOX_COMM_GPRS:
      s.texts = {text(c->u.gprs.pApn, 100), text(c->u.gprs.pApn2, 100), text(c->u.gprs.pSimPin, 100),
                 text(c->u.gprs.pServerIp, 21), text(c->u.gprs.pSimPin2, 21)};
      s.ports = {c->u.gprs.wPort};
      break;
    case RENDOX_COMM_WIFI:
      s.texts = {text(c->u.wifi.pSsid, 100), text(c->u.wifi.pApText, 100), text(c->u.wifi.pKey, 100),
                 text(c->u.wifi.pServerIp, 21)};
      s.ports = {c->u.wifi.wPort};
      s.bytes = {c->u.wifi.bySecurity, c->u.wifi.byKeyNeeded, c->u.wifi.byDhcp, c->u.wifi.byKeyIndex};
      break;
    // Other comm types keep only the common fields.
    default:
      break;
  }
  sim::record("tms-download", std::to_string(st().result));
  return st().result;
}

namespace simctl::rendox {
void set_result(int result) {
  std::lock_guard<std::mutex> g(st().mu);
  st().result = result;
}
Seen seen() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().seen;
}
void reset() {
  std::lock_guard<std::mutex> g(st().mu);
  st().result = RENDOX_NO_TASK;
  st().seen = {};
}
}  // namespace simctl::rendox
