// Environment store "./data/ENVFILE": 128-byte records of a name (8 bytes)
// and a value (120 bytes), held in memory from a read to the next write; and
// the same file read and written as an ini file under the section TORV.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mid_support.h"
#include "sys.h"
#include "private_file.h"

extern "C" {
#include <iniparser/iniparser.h>
}

namespace {
constexpr char kEnvFile[] = "./data/ENVFILE";
constexpr size_t kNameField = 8;
constexpr size_t kValueField = 120;

#pragma pack(push, 1)
struct EnvRecord {
  char name[kNameField];    // up to 7 characters, NUL-terminated
  char value[kValueField];  // up to 119 characters, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(EnvRecord) == 128, "a record is 128 bytes");
static_assert(offsetof(EnvRecord, value) == 8, "value follows the 8-byte name");

EnvRecord* g_psEnv = nullptr;  // the loaded store, room for one record more
int iEnvUnitTotal = 0;
bool cFirstFlag = false;       // the one-time search has run
dictionary* g_spDict = nullptr;

const char* err_text(int e) { return std::strerror(e); }

void drop_store() {
  std::free(g_psEnv);
  g_psEnv = nullptr;
  iEnvUnitTotal = 0;
}

// A copy of `text` cut to `max` characters.
std::string cut(const char* text, size_t max) { return std::string(text, strnlen(text, max)); }

// Value of a record or an ini key into the caller's text, at most 119
// characters and the NUL.
void copy_value(char* out, const char* value, size_t field) {
  size_t n = strnlen(value, field);
  if (n > kValueField - 1) n = kValueField - 1;
  std::memcpy(out, value, n);
  out[n] = '\0';
}

EnvRecord* find(const std::string& name) {
  for (int i = 0; i < iEnvUnitTotal; ++i)
    // The name with its terminator against the record's name field.
    if (std::memcmp(g_psEnv[i].name, name.c_str(), name.size() + 1) == 0) return &g_psEnv[i];
  return nullptr;
}

bool rename_to_env(const std::string& from) {
  int r = ::rename(from.c_str(), kEnvFile);
  if (r != 0) {
    int e = errno;
    MIDLOG(MID_ERR, "rename return %d, errno=%d,%s, P1=%s", r, e, err_text(e), from.c_str());
    return false;
  }
  return true;
}

// True when the file holds a NUL byte: a record store, not an ini text.
bool is_record_store(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  bool found = false;
  while (!found && (n = std::fread(buf, 1, sizeof buf, f)) > 0) found = std::memchr(buf, 0, n) != nullptr;
  std::fclose(f);
  return found;
}

std::string ini_key(const char* name) { return std::string("TORV:") + name; }
}  // namespace

extern "C" {

int FindEnvFile(void) {
  DIR* d = ::opendir("./data");
  if (!d) return -1;
  std::string env_named, dot_env;
  while (dirent* e = ::readdir(d)) {
    std::string path = std::string("./data/") + e->d_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    MIDLOG(MID_TRACE, "file name=[%s]", e->d_name);
    if (std::strstr(e->d_name, ".env")) dot_env = path;
    if (std::strcmp(e->d_name, "EnvFile") == 0) env_named = path;
  }
  ::closedir(d);
  if (!env_named.empty()) {
    ::unlink(kEnvFile);
    if (!rename_to_env(env_named)) return -1;
    if (!dot_env.empty()) ::unlink(dot_env.c_str());
    return 0;
  }
  if (!dot_env.empty()) return rename_to_env(dot_env) ? 0 : -1;
  return -1;
}

int ReadEnvFile(void) {
  if (!cFirstFlag) {
    cFirstFlag = true;
    // An existing store is read even when there was nothing to take over.
    if (FindEnvFile() != 0 && ::access(kEnvFile, F_OK) != 0) {
      MIDLOG(MID_ERR, "NO ENV FILE");
      return -1;
    }
  }
  if (g_psEnv) return 0;
  struct stat st {};
  if (::stat(kEnvFile, &st) != 0) {
    int e = errno;
    MIDLOG(MID_ERR, "stat return error %d, %s", e, err_text(e));
    return -1;
  }
  if (st.st_size % 128 != 0 || st.st_size > 64 * 1024 * 1024) {
    MIDLOG(MID_ERR, "Env file error");
    return -1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  auto* buf = static_cast<EnvRecord*>(std::calloc(1, size + 128));
  if (!buf) {
    MIDLOG(MID_ERR, "malloc error");
    return -1;
  }
  int fd = ::open(kEnvFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    MIDLOG(MID_ERR, "open return %d, errno=%d,%s, P1=%s", fd, e, err_text(e), kEnvFile);
    std::free(buf);
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, reinterpret_cast<char*>(buf) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      MIDLOG(MID_ERR, "read return %d, errno=%d,%s", static_cast<int>(n), e, err_text(e));
      ::close(fd);
      std::free(buf);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  g_psEnv = buf;
  iEnvUnitTotal = static_cast<int>(size / 128);
  return 0;
}

int WriteEnvFile(void) {
  if (!g_psEnv) {
    MIDLOG(MID_ERR, "Point is null");
    return -1;
  }
  // Replaced whole, so a power cut leaves the old or the new store, never a
  // mix.
  const size_t size = static_cast<size_t>(iEnvUnitTotal) * 128;
  const int result = WriteFileWhole(kEnvFile, g_psEnv, size);
  if (result != 0) {
    int e = errno;
    MIDLOG(MID_ERR, "write return %d, errno=%d,%s, P1=%s", result, e, err_text(e), kEnvFile);
  }
  drop_store();
  return result;
}

int GetEnv(const char* name, char* value) {
  if (!name || !value) return 1;
  const std::string key = cut(name, kNameField - 1);  // a copy: the caller's text stays
  if (ReadEnvFile() != 0) return 1;
  const EnvRecord* r = find(key);
  if (!r) return 1;
  copy_value(value, r->value, kValueField);
  return 0;
}

int PutEnv(const char* name, const char* value) {
  if (!name || !value) return 1;
  const std::string key = cut(name, kNameField - 1);
  const std::string val = cut(value, kValueField - 1);
  if (ReadEnvFile() != 0) return 1;
  EnvRecord* r = find(key);
  if (!r) {
    // The loaded buffer keeps room for one more record.
    r = &g_psEnv[iEnvUnitTotal++];
    std::memset(r, 0, sizeof *r);
    std::memcpy(r->name, key.c_str(), key.size() + 1);
  }
  std::memset(r->value, 0, sizeof r->value);
  std::memcpy(r->value, val.c_str(), val.size() + 1);
  return WriteEnvFile() == 0 ? 0 : 1;
}

void MidEnvReset(void) {
  drop_store();
  cFirstFlag = false;
  if (g_spDict) iniparser_freedict(g_spDict);
  g_spDict = nullptr;
}

int GetIni(const char* name, char* value) {
  if (!name || !value) return 1;
  if (!g_spDict) {
    g_spDict = iniparser_load(kEnvFile);
    if (!g_spDict) {
      MIDLOG(MID_ERR, "iniparser_load[%s]", kEnvFile);
      return 1;
    }
  }
  const std::string key = ini_key(name);
  const char* v = iniparser_getstring(g_spDict, key.c_str(), nullptr);
  if (!v) {
    MIDLOG(MID_ERR, "iniparser_getstring[%s]", key.c_str());
    return 1;
  }
  copy_value(value, v, std::strlen(v));
  return 0;
}

int PutIni(const char* name, const char* value) {
  if (!name || !value) return 1;
  if (g_spDict) {
    iniparser_freedict(g_spDict);
    g_spDict = nullptr;
  }
  // The record store is not an ini file: rewriting it as one would lose
  // every record.
  if (is_record_store(kEnvFile)) {
    MIDLOG(MID_ERR, "PutIni: %s holds environment records, not changed", kEnvFile);
    return 1;
  }
  dictionary* d = ::access(kEnvFile, F_OK) == 0 ? iniparser_load(kEnvFile) : dictionary_new(0);
  if (!d) {
    MIDLOG(MID_ERR, "iniparser_load[%s]", kEnvFile);
    return 1;
  }
  const std::string key = ini_key(name);
  if (!iniparser_find_entry(d, "TORV")) iniparser_set(d, "TORV", nullptr);
  int r = iniparser_set(d, key.c_str(), value);
  if (r != 0) {
    MIDLOG(MID_ERR, "iniparser_set[%d %s %s]", r, key.c_str(), value);
    iniparser_freedict(d);
    return 1;
  }
  // The text is put together in memory and replaces the file whole.
  int result = 1;
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  if (f) {
    iniparser_dump_ini(d, f);
    if (std::fclose(f) == 0 && WriteFileWhole(kEnvFile, text, len) == 0) result = 0;
    std::free(text);
  }
  if (result != 0) MIDLOG(MID_ERR, "PutIni: %s not written", kEnvFile);
  iniparser_freedict(d);
  return result;
}

}  // extern "C"
