// provision ROOT PORT: makes the terminal root ROOT a terminal as the
// payment service provider delivers it, talking to a test switch on
// 127.0.0.1:PORT.
//   - "CONNCONFIG.TXT": the switch's address and port over the LAN, its NIIs
//     when unset (the rest of an existing record is kept, its TLS flag too:
//     plain TCP in a new root);
//   - "CHANGETERMCONNCONFIG.TXT": the change-terminal link to the same switch
//     over the LAN (the rest kept);
//   - "CERT.PEM" and "CERT_TMS.PEM": a test CA the two links trust with TLS
//     on, and "switch-tls.pem" and "switch-tls.key": the switch's
//     certificate signed by it and its key (tls_files.h);
//   - "MERCHANTCFG.DAT": a test identity, when the terminal has none, and
//     the top-up and charge identities, when they are empty;
//   - "TERMCONFIG.DAT": terminal active and keys loaded (the rest kept, or
//     the first-load defaults);
//   - "sim/ped-keys": the simulated PIN pad holding the provider's PIN and
//     data keys from "data/settings.ini" (which the switch shares);
//   - "sim/properties": a serial number, the link hardware a counter
//     terminal has fitted (Ethernet, dial-up modem, Wi-Fi, GPRS radio), a
//     battery and a machine model, each when the file does not name it yet;
//   - "sim/net": the simulated LAN's DHCP lease and the address its ping
//     reaches;
//   - "data/settings.ini": a test support telephone number for the notice of
//     the reversal receipt, when none is set;
//   - "res/statusbar_icon/": the status bar's pictures (tools/pictures);
//   - "data/appinfo/POSVANE/appinfo": the program's entry in the platform's
//     list of installed applications, and "posvane" beside it, the program
//     file the entry names (a link to the one this build made).
// The records are those of the terminal's own files, written whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cfg_records.h"
#include "dmg_basic.h"
#include "private_file.h"
#include "settings.h"
#include "tls_files.h"

namespace {

template <typename T>
bool readRecord(const std::string& path, T* rec) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  if (bytes.empty()) return false;
  std::memcpy(rec, bytes.data(), std::min(bytes.size(), sizeof *rec));
  return true;
}

// The file is replaced whole by one that is this user's only (keys, SIM
// PINs), also when an earlier run left it open to others.
bool writeFile(const std::string& path, const void* data, size_t size) {
  return WriteFileWhole(path.c_str(), data, size) == 0;
}

template <typename T>
bool writeRecord(const std::string& path, const T& rec) {
  return writeFile(path, &rec, sizeof rec);
}

template <size_t N>
void setText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

// The top-up and charge identities, as the test switch's terminal change
// also hands them out.
constexpr char kTestTopupTerminalId[] = "87654321";
constexpr char kTestTopupMerchantId[] = "000000000654321";

struct Property {
  const char* key;
  const char* value;
};
// The serial number, the link hardware of a counter terminal and its
// battery (the status bar shows its level). The machine model is one the
// program's model table knows, and none of the few it treats apart (touch
// buttons, key tones, the idle dimming of one model), so the terminal runs
// as it would without one.
constexpr Property kTestProperties[] = {
    {"ro.fac.sn", "N4X8SIM00001"}, {"ro.fac.eth", "1"},   {"ro.fac.modem", "1"},
    {"ro.fac.wifi", "1"},          {"ro.fac.radio", "1"}, {"ro.fac.battery", "1"},
    {"ro.fac.mach", "S8"},
};

// The test terminal's support telephone number.
constexpr char kTestSupportPhone[] = "021-00000000";

// Gives the settings file's empty "support_phone" of "[receipt]" a value; the
// rest of the file stays as it is. False when the file cannot be rewritten.
bool fillSupportPhone(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {}), out, section;
  bool done = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    std::string bare = line;
    bare.erase(0, bare.find_first_not_of(" \t"));
    if (!bare.empty() && bare[0] == '[') section = bare.substr(0, bare.find(']') + 1);
    const size_t eq = bare.find('=');
    if (!done && section == "[receipt]" && eq != std::string::npos) {
      std::string key = bare.substr(0, eq), value = bare.substr(eq + 1);
      key.erase(key.find_last_not_of(" \t") + 1);
      if (key == "support_phone" && value.find_first_not_of(" \t\r") == std::string::npos) {
        line = "support_phone = " + std::string(kTestSupportPhone);
        done = true;
      }
    }
    out += line + "\n";
  }
  if (!done) out += std::string("\n[receipt]\nsupport_phone = ") + kTestSupportPhone + "\n";
  return WriteFileWhole(path.c_str(), out.data(), out.size()) == 0;
}

// Copies the status bar's pictures into the root. False when none could be.
bool installStatusbarIcons(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path to = fs::path(root) / "res" / "statusbar_icon";
  fs::create_directories(to, ec);
  int copied = 0;
  bool ok = true;
  for (const auto& e : fs::directory_iterator(POSVANE_STATUSBAR_ICONS, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".png") continue;
    std::error_code copy_ec;
    fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing, copy_ec);
    if (copy_ec) ok = false;
    else ++copied;
  }
  return ok && !ec && copied > 0;
}

// The platform lists an installed application by a folder of its own under
// "/data/appinfo" holding an ini file "appinfo"; "bin" names the program
// file in the application's working folder (the root).
bool installAppInfo(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::path(root) / "data" / "appinfo" / "POSVANE";
  fs::create_directories(dir, ec);
  const std::string info = std::string("[app]\nid = POSVANE\nname = posvane\nbin = posvane\nvender = posvane\n") +
                           "version = " + DMG_APP_VERSION + "\n";
  bool ok = !ec && WriteFileWhole((dir / "appinfo").c_str(), info.data(), info.size()) == 0;
  const fs::path program = fs::path(root) / "posvane";
  fs::remove(program, ec);
  fs::create_symlink(POSVANE_PROGRAM, program, ec);
  return ok && !ec;
}

std::string hexOf(const char* text) {
  std::string out;
  char b[3];
  for (const char* p = text; *p; ++p) {
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(*p));
    out += b;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROOT SWITCH-PORT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1], data = root + "/data/";
  const long port = std::strtol(argv[2], nullptr, 10);
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "provision: bad port %s\n", argv[2]);
    return 2;
  }
  // No shell: any character of the root's name stays part of the name.
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  std::filesystem::create_directories(root + "/sim", ec);
  bool ok = true;

  TranConnConfig link{};
  if (!readRecord(data + "CONNCONFIG.TXT", &link)) setText(link.szApn, "mtnirancell");
  link.link.head.byAddrType = 0;
  setText(link.link.head.szIp, "127.000.000.001");
  link.link.head.dwPort = static_cast<uint32_t>(port);
  link.link.head.byMedium = CONN_LAN;
  // The switch's NII per service, as a change-terminal reply sets them.
  for (auto& nii : link.link.head.szNiiText)
    if (nii[0] == '\0') setText(nii, "0001");
  ok = writeRecord(data + "CONNCONFIG.TXT", link) && ok;

  ChangeTermConnConfig change{};
  (void)readRecord(data + "CHANGETERMCONNCONFIG.TXT", &change);
  change.link.byAddrType = 0;
  setText(change.link.szIp, "127.000.000.001");
  change.link.dwPort = static_cast<uint32_t>(port);
  change.link.byMedium = CONN_LAN;
  ok = writeRecord(data + "CHANGETERMCONNCONFIG.TXT", change) && ok;

  MerchantSpec merchant{};
  if (!readRecord(data + "MERCHANTCFG.DAT", &merchant) || merchant.szTerminalId[0] == '\0') {
    merchant = MerchantSpec{};
    setText(merchant.szTerminalId, "10203040");
    setText(merchant.szMerchantId, "000000123456789");
    // Kept in display order, last letter first.
    setText(merchant.szShopNameHex, hexOf("POHS TSET ENAVSOP").c_str());
    setText(merchant.szMerchantLine2, "021-00000000");
    setText(merchant.szCardReaderCode, "SIM-1");
    ok = writeRecord(data + "MERCHANTCFG.DAT", merchant) && ok;
  }
  // Top-ups and charges go out under the provider's own identity for them.
  if (merchant.szTopupTerminalId[0] == '\0' || merchant.szTopupMerchantId[0] == '\0') {
    setText(merchant.szTopupTerminalId, kTestTopupTerminalId);
    setText(merchant.szTopupMerchantId, kTestTopupMerchantId);
    ok = writeRecord(data + "MERCHANTCFG.DAT", merchant) && ok;
  }

  TermConfig term{};
  if (!readRecord(data + "TERMCONFIG.DAT", &term)) {
    term.byDigitalReceipt = 1;
    term.wSleepMinutes = 4;
  }
  term.byTerminalActive = 1;
  term.byKeysInjected = 1;
  ok = writeRecord(data + "TERMCONFIG.DAT", term) && ok;

  // A serial number for the receipts and information pages, and the link
  // hardware, so that every link type can be chosen from the menus.
  {
    std::ifstream in(root + "/sim/properties");
    std::string props((std::istreambuf_iterator<char>(in)), {}), added;
    for (const auto& p : kTestProperties)
      if (props.find(std::string("\n") + p.key + "=") == std::string::npos &&
          props.compare(0, std::strlen(p.key) + 1, std::string(p.key) + "=") != 0)
        added += std::string(p.key) + "=" + p.value + "\n";
    if (!props.empty() && props.back() != '\n') added.insert(0, "\n");
    if (!added.empty()) {
      std::ofstream out(root + "/sim/properties", std::ios::app);
      out << added;
      ok = static_cast<bool>(out) && ok;
    }
  }

  // The simulated LAN: DHCP hands out an address and the address the
  // Ethernet icon pings answers, so start-up and the status bar do not wait
  // out their time-outs.
  {
    std::ofstream net(root + "/sim/net", std::ios::trunc);
    net << "lease 1 192.0.2.50 255.255.255.0 192.0.2.1 192.0.2.1\nreachable 8.8.8.8\n";
    ok = static_cast<bool>(net) && ok;
  }

  SettingsSetPath((data + "settings.ini").c_str());
  char pinKey[40] = {}, dataKey[40] = {};
  if (SettingsGetString("ped:psp_pin_key", pinKey, sizeof pinKey) != 32 ||
      SettingsGetString("ped:psp_data_key", dataKey, sizeof dataKey) != 16) {
    std::fprintf(stderr, "provision: no PIN pad keys in %ssettings.ini\n", data.c_str());
    return 1;
  }
  char phone[64] = {};
  if (SettingsGetString("receipt:support_phone", phone, sizeof phone) == 0)
    ok = fillSupportPhone(data + "settings.ini") && ok;

  std::string tls_err;
  if (!PrepareTlsFiles(root, &tls_err)) {
    std::fprintf(stderr, "provision: %s\n", tls_err.c_str());
    ok = false;
  }
  ok = installStatusbarIcons(root) && ok;
  ok = installAppInfo(root) && ok;

  // The pad's PIN key (type 3) and data key (type 5) in the slots the key
  // loading of the program writes.
  const std::string keys = std::string("3 3 ") + pinKey + "\n5 4 " + dataKey + "\n";
  ok = writeFile(root + "/sim/ped-keys", keys.data(), keys.size()) && ok;
  if (!ok) std::fprintf(stderr, "provision: a file of %s could not be written\n", root.c_str());
  return ok ? 0 : 1;
}
