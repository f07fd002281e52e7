// Settings file: read with iniparser, created 0600 from the defaults table.
#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "private_file.h"
#include "settings_defaults.h"

extern "C" {
#include <iniparser/iniparser.h>
}

namespace {
std::mutex g_mutex;
std::string g_path = "./data/settings.ini";

const posvane::SettingDefault* find_default(const char* key) {
  for (const auto& d : posvane::kSettingDefaults)
    if (std::strcmp(d.key, key) == 0) return &d;
  return nullptr;
}

// Writes the defaults to a new file readable by this user only, whole, so a
// power cut cannot leave a value cut short. An existing file is left as it is.
void create_if_missing() {
  if (::access(g_path.c_str(), F_OK) == 0) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(g_path).parent_path(), ec);
  std::string text;
  std::string section;
  // Group keys by section in table order.
  for (const auto& d : posvane::kSettingDefaults) {
    std::string key = d.key;
    auto colon = key.find(':');
    std::string sec = key.substr(0, colon);
    if (sec != section) {
      text += "\n[" + sec + "]\n";
      section = sec;
    }
    text += "; " + std::string(d.comment) + "\n" + key.substr(colon + 1) + " = " + d.value + "\n";
  }
  WriteFileWhole(g_path.c_str(), text.data(), text.size());
}

// Looks the key up in the file, then in the defaults. Caller holds the lock.
bool lookup(const char* key, std::string* value) {
  const auto* def = find_default(key);
  create_if_missing();
  dictionary* dict = iniparser_load(g_path.c_str());
  bool found = false;
  if (dict) {
    const char* v = iniparser_getstring(dict, key, nullptr);
    if (v) {
      *value = v;
      found = true;
    }
    iniparser_freedict(dict);
  }
  if (!found && def) {
    *value = def->value;
    found = true;
  }
  return found;
}
}  // namespace

extern "C" int SettingsGetString(const char* key, char* out, size_t cap) {
  if (!key || !out || cap == 0) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string v;
  if (!lookup(key, &v) || v.size() >= cap) return -1;
  std::memcpy(out, v.c_str(), v.size() + 1);
  return static_cast<int>(v.size());
}

extern "C" long SettingsGetInt(const char* key, long def) {
  char buf[64];
  if (SettingsGetString(key, buf, sizeof buf) <= 0) return def;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(buf, &end, 0);
  if (errno != 0 || *end != '\0') return def;
  return v;
}

extern "C" int SettingsGetHex(const char* key, unsigned char* out, size_t cap) {
  char buf[512];
  int len = SettingsGetString(key, buf, sizeof buf);
  if (len < 0 || len % 2 != 0 || static_cast<size_t>(len / 2) > cap) return -1;
  // Every character must be a hex digit: a malformed key is refused, not
  // read as a different key.
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < len; ++i)
    if (nibble(buf[i]) < 0) return -1;
  for (int i = 0; i < len / 2; ++i) out[i] = static_cast<unsigned char>(nibble(buf[2 * i]) << 4 | nibble(buf[2 * i + 1]));
  return len / 2;
}

extern "C" void SettingsSetPath(const char* path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_path = path ? path : "./data/settings.ini";
}
