// Network settings, routes, DHCP, PPPoE, names and pings kept in memory.
#include "osal_net.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "osal.h"
#include "sim/sim.h"

namespace {

// addr is the active configuration; lease is held until a successful DHCP check copies it into
// addr. up starts true.
struct LinkConf {
  std::array<std::string, 4> addr;  // ip, mask, gateway, dns
  bool up = true;
  bool dhcp_running = false;
  int dhcp_polls = 0;
  bool has_lease = false;
  std::array<std::string, 4> lease;
};

// links entries are created on first access with defaults; route starts at link 1.
struct NetState {
  std::mutex mu;
  std::map<int, LinkConf> links;
  int route = 1;
  std::map<std::string, std::string> hosts;
  std::set<std::string> reachable;
  std::map<std::string, std::array<uint8_t, 6>> arp;
  bool pppoe = false;
  std::string pppoe_user;
};

NetState& st() {
  static NetState s;
  return s;
}

// Valid links are 1 and 3-6.
bool link_ok(int link) { return link == 1 || (link >= 3 && link <= 6); }

// Accepts only IPv4 dotted text of at most 15 characters that inet_pton parses.
bool dotted(const char* t) {
  in_addr a{};
  return t && std::strlen(t) <= 15 && inet_pton(AF_INET, t, &a) == 1;
}

// A terminal run as a whole program finds its network in "sim/net" of its
// root: "reachable IP" and "lease LINK IP MASK GATEWAY DNS" lines. Read only
// when a ping or a DHCP check would otherwise fail; the caller holds the lock.
void load_net_file(NetState& s) {
  // A missing file reads nothing. Each call rereads the whole file and adds to what is already
  // held.
  std::ifstream in(sim::resolve("/sim/net"));
  for (std::string word; in >> word;) {
    if (word == "reachable") {
      std::string ip;
      if (in >> ip) s.reachable.insert(ip);
    } else if (word == "lease") {
      int link = 0;
      std::array<std::string, 4> lease;
      if (in >> link >> lease[0] >> lease[1] >> lease[2] >> lease[3] && link_ok(link)) {
        s.links[link].lease = lease;
        s.links[link].has_lease = true;
      }
    }
  }
}

// Every output buffer must hold 16 bytes; longer text is cut.
void put(char* out, const std::string& s) {
  if (out) std::snprintf(out, 16, "%s", s.c_str());
}

}  // namespace

extern "C" {

// All four values are checked before anything changes, so one bad value rejects the call; a null
// or empty value is stored as empty. Setting a configuration stops DHCP.
int OsNetSetConfig(int Link, const char* Ip, const char* Mask, const char* Gateway, const char* Dns) {
  SIM_FAULT_RETURN("OsNetSetConfig");
  if (!link_ok(Link)) return NET_ERR_LINK;
  const char* in[4] = {Ip, Mask, Gateway, Dns};
  for (const char* t : in)
    if (t && *t && !dotted(t)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  auto& l = st().links[Link];
  for (int i = 0; i < 4; ++i) l.addr[i] = in[i] ? in[i] : "";
  l.dhcp_running = false;
  return 0;
}

int OsNetGetConfig(int Link, char* Ip, char* Mask, char* Gateway, char* Dns) {
  SIM_FAULT_RETURN("OsNetGetConfig");
  if (!link_ok(Link)) return NET_ERR_LINK;
  std::lock_guard<std::mutex> g(st().mu);
  auto& l = st().links[Link];
  // An empty IP address means the link has no configuration.
  if (l.addr[0].empty()) return NET_ERR_NO_CONFIG;
  char* out[4] = {Ip, Mask, Gateway, Dns};
  for (int i = 0; i < 4; ++i) put(out[i], l.addr[i]);
  return 0;
}

// Restarting resets the check count, so the lease again takes two checks.
int OsNetStartDhcp(int Link) {
  SIM_FAULT_RETURN("OsNetStartDhcp");
  if (!link_ok(Link)) return NET_ERR_LINK;
  std::lock_guard<std::mutex> g(st().mu);
  auto& l = st().links[Link];
  l.dhcp_running = true;
  l.dhcp_polls = 0;
  return 0;
}

int OsNetStopDhcp(int Link) {
  SIM_FAULT_RETURN("OsNetStopDhcp");
  if (!link_ok(Link)) return NET_ERR_LINK;
  std::lock_guard<std::mutex> g(st().mu);
  st().links[Link].dhcp_running = false;
  return 0;
}

int OsNetCheckDhcp(int Link) {
  SIM_FAULT_RETURN("OsNetCheckDhcp");
  if (!link_ok(Link)) return NET_ERR_LINK;
  std::lock_guard<std::mutex> g(st().mu);
  auto& l = st().links[Link];
  if (!l.has_lease) load_net_file(st());
  // The lease arrives on the second check after the start.
  if (!l.dhcp_running || !l.has_lease || ++l.dhcp_polls < 2) return NET_ERR_DHCP_BUSY;
  l.addr = l.lease;
  return 0;
}

// Mac must point to 6 bytes; a new entry for the same IP replaces the old one.
int OsNetAddArp(int Link, const char* Ip, const uint8_t* Mac) {
  SIM_FAULT_RETURN("OsNetAddArp");
  if (!link_ok(Link)) return NET_ERR_LINK;
  if (!dotted(Ip) || !Mac) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  std::array<uint8_t, 6> m;
  std::memcpy(m.data(), Mac, 6);
  st().arp[Ip] = m;
  return 0;
}

// Any credentials succeed; only the link number is checked, and the name is kept for pppoe_user.
int OsPppoeLogin(const char* Name, const char* Password, int Link, int /*TimeoutMs*/) {
  SIM_FAULT_RETURN("OsPppoeLogin");
  if (!Name || !Password || !link_ok(Link)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  st().pppoe = true;
  st().pppoe_user = Name;
  return 0;
}

int OsPppoeLogout(void) {
  SIM_FAULT_RETURN("OsPppoeLogout");
  std::lock_guard<std::mutex> g(st().mu);
  st().pppoe = false;
  return 0;
}

int OsPppoeCheck(void) {
  SIM_FAULT_RETURN("OsPppoeCheck");
  std::lock_guard<std::mutex> g(st().mu);
  return st().pppoe ? 0 : NET_ERR_PPPOE;
}

int OsNetDns(const char* Name, char* Ip, int IpSize, int TimeoutMs) {
  SIM_FAULT_RETURN("OsNetDns");
  if (!Name || !Ip || IpSize <= 0) return OS_ERR_PARAM;
  std::string ip;
  if (dotted(Name)) {
    ip = Name;
  } else if (std::strcmp(Name, "localhost") == 0) {
    ip = "127.0.0.1";
  } else {
    std::lock_guard<std::mutex> g(st().mu);
    auto it = st().hosts.find(Name);
    if (it != st().hosts.end()) ip = it->second;
  }
  if (ip.empty()) {
    sim::clock::sleep_ms(static_cast<uint64_t>(TimeoutMs > 0 ? TimeoutMs : 0));
    return NET_ERR_DNS;
  }
  if (static_cast<int>(ip.size()) >= IpSize) return OS_ERR_OVERFLOW;
  std::memcpy(Ip, ip.c_str(), ip.size() + 1);
  return 0;
}

int OsNetPing(const char* Ip, int TimeoutMs) {
  SIM_FAULT_RETURN("OsNetPing");
  if (!dotted(Ip)) return OS_ERR_PARAM;
  // Any 127.* address always answers; others must be listed as reachable, loading the network file
  // once if not yet known.
  bool answers = std::strncmp(Ip, "127.", 4) == 0;
  {
    std::lock_guard<std::mutex> g(st().mu);
    if (!answers && st().reachable.count(Ip) == 0) load_net_file(st());
    answers = answers || st().reachable.count(Ip) > 0;
  }
  if (!answers) {
    sim::clock::sleep_ms(static_cast<uint64_t>(TimeoutMs > 0 ? TimeoutMs : 0));
    return NET_ERR_PING;
  }
  // An answering host replies within the millisecond: virtual time moves by
  // it, real time is not slept (a wake-up at every redraw of the link icons).
  sim::clock::advance(1);
  // Success is 1, not 0.
  return 1;
}

int OsNetSetRoute(int Link) {
  SIM_FAULT_RETURN("OsNetSetRoute");
  if (!link_ok(Link)) return NET_ERR_LINK;
  std::lock_guard<std::mutex> g(st().mu);
  st().route = Link;
  return 0;
}

int OsNetGetRoute(void) {
  SIM_FAULT_RETURN("OsNetGetRoute");
  std::lock_guard<std::mutex> g(st().mu);
  return st().route;
}

int OsNetLinkState(int Link) {
  SIM_FAULT_RETURN("OsNetLinkState");
  if (!link_ok(Link)) return NET_ERR_LINK;
  std::lock_guard<std::mutex> g(st().mu);
  // A link never configured reports up, since LinkConf starts with up true.
  return st().links[Link].up ? 1 : 0;
}

}  // extern "C"

namespace simctl::net {
void add_host(const std::string& name, const std::string& ip) {
  std::lock_guard<std::mutex> g(st().mu);
  st().hosts[name] = ip;
}
void add_reachable(const std::string& ip) {
  std::lock_guard<std::mutex> g(st().mu);
  st().reachable.insert(ip);
}
// Links are not checked here, so any number gets an entry.
void set_link_up(int link, bool up) {
  std::lock_guard<std::mutex> g(st().mu);
  st().links[link].up = up;
}
void set_dhcp_lease(int link, const std::string& ip, const std::string& mask, const std::string& gw,
                    const std::string& dns) {
  std::lock_guard<std::mutex> g(st().mu);
  auto& l = st().links[link];
  l.lease = {ip, mask, gw, dns};
  l.has_lease = true;
}
std::string pppoe_user() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().pppoe_user;
}
// Clears all links, names, reachable hosts, ARP entries and PPPoE state and sets the route back to
// link 1.
void reset() {
  std::lock_guard<std::mutex> g(st().mu);
  st().links.clear();
  st().route = 1;
  st().hosts.clear();
  st().reachable.clear();
  st().arp.clear();
  st().pppoe = false;
  st().pppoe_user.clear();
}
}  // namespace simctl::net
