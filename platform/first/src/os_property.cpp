// Platform properties: a text file of "name=value" lines under the sim root.
#include "osal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "sim/sim.h"

namespace {
std::mutex g_prop_mutex;

std::string prop_file() { return sim::resolve("/sim/properties"); }

std::map<std::string, std::string> read_props(const std::string& path) {
  std::map<std::string, std::string> props;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == 0 || eq == std::string::npos) continue;
    props[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return props;
}

// Pages read properties many times each: the file is read again only when
// it is another file or has changed (tests and the console replace it).
const std::map<std::string, std::string>& load_props() {
  struct Seen {
    std::string path;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    std::map<std::string, std::string> props;
  };
  static Seen seen;
  const std::string path = prop_file();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!seen.path.empty() && path == seen.path && exists == seen.exists &&
      (!exists || (st.st_dev == seen.dev && st.st_ino == seen.ino && st.st_size == seen.size &&
                   st.st_mtim.tv_sec == seen.mtime.tv_sec && st.st_mtim.tv_nsec == seen.mtime.tv_nsec)))
    return seen.props;
  seen.props = exists ? read_props(path) : std::map<std::string, std::string>{};
  seen.path = path;
  seen.exists = exists;
  seen.dev = st.st_dev;
  seen.ino = st.st_ino;
  seen.size = st.st_size;
  seen.mtime = st.st_mtim;
  return seen.props;
}

// The whole file is replaced in one step, so a power cut leaves the old
// properties or the new ones.
bool save_props(const std::map<std::string, std::string>& props) {
  std::string text;
  for (const auto& [name, value] : props) text += name + '=' + value + '\n';
  return sim::replace_file(prop_file(), text);
}

bool valid_name(const char* name) {
  size_t len = std::strlen(name);
  if (len == 0 || len > OS_PROP_NAME_MAX) return false;
  return std::strpbrk(name, "= \t\r\n") == nullptr;
}
}  // namespace

extern "C" int OsRegGetValue(const char* name, char* value) {
  SIM_FAULT_RETURN("OsRegGetValue");
  if (!name || !value) return OS_ERR_PARAM;
  value[0] = '\0';
  if (!valid_name(name)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> lock(g_prop_mutex);
  const auto& props = load_props();
  auto it = props.find(name);
  if (it == props.end()) return 0;
  size_t n = std::min(it->second.size(), static_cast<size_t>(OS_PROP_VALUE_MAX - 1));
  std::memcpy(value, it->second.data(), n);
  value[n] = '\0';
  return static_cast<int>(n);
}

extern "C" int OsRegSetValue(const char* name, const char* value) {
  SIM_FAULT_RETURN("OsRegSetValue");
  if (!name || !value || !valid_name(name)) return OS_ERR_PARAM;
  if (std::strlen(value) >= OS_PROP_VALUE_MAX || std::strpbrk(value, "\r\n")) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> lock(g_prop_mutex);
  auto props = load_props();
  if (*value)
    props[name] = value;
  else
    props.erase(name);
  return save_props(props) ? 0 : OS_ERR_FAIL;
}
