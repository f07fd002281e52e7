// Platform log: one line per call in a file under the sim root.
#include "osal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "sim/sim.h"

namespace {
std::mutex g_log_mutex;
// Used when OsLog gets no tag; tags are cut to 64 characters.
std::string g_log_tag = "app";
}  // namespace

extern "C" int OsLogSetTag(const char* tag) {
  SIM_FAULT_RETURN("OsLogSetTag");
  if (!tag) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_tag.assign(tag, strnlen(tag, 64));
  return 0;
}

extern "C" int OsLog(int priority, const char* tag, const char* format, ...) {
  SIM_FAULT_RETURN("OsLog");
  if (!format) return OS_ERR_PARAM;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut to 1023 characters, but n is still the full length and is what is
  // returned.
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return OS_ERR_FAIL;
  uint32_t tick = static_cast<uint32_t>(sim::clock::mono_ms());
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::string tag_text = tag ? std::string(tag, strnlen(tag, 64)) : g_log_tag;
  // The file is opened for each call and falls back to stderr when it can't be.
  std::string path = sim::resolve("/sim/oslog.txt");
  // The log is the terminal user's only, whatever the umask.
  const int fd = sim::make_parent_dirs(path) ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  FILE* f = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (fd >= 0 && !f) ::close(fd);
  FILE* dst = f ? f : stderr;
  // A newline is added unless the stored text already ends with one; with n = 2000, the character
  // checked is the last one kept, at index 1022.
  std::fprintf(dst, "%u %d %s: %s%s", tick, priority, tag_text.c_str(), text,
               (n > 0 && text[std::min<size_t>(n, sizeof text - 1) - 1] == '\n') ? "" : "\n");
  if (f) std::fclose(f);
  return n;
}
