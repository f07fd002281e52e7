// Log, clock and terminal identity of the second platform's OS layer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

#include "osl_pub.h"
#include "sim/sim.h"

namespace {

// Serialises every append, so lines from concurrent callers never interleave and two callers never
// race to create the log's folder.
std::mutex g_log_mutex;

// Appends one line, adding a newline when it lacks one. An open or write failure drops the line
// silently, so logging never reports an error to its caller.
void append_log(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::string path = sim::resolve("/log/osl.log");
  // The log is the terminal user's only, whatever the umask. Its folder is
  // made only when missing: a line is written at every step of a read.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Only a first open that fails with ENOENT leads to making the parent folders and retrying the
  // open once.
  if (fd < 0 && errno == ENOENT && sim::make_parent_dirs(path))
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text = line;
  if (text.empty() || text.back() != '\n') text += '\n';
  // A write may take only part of the text, so the loop resumes at offset done. It retries after a
  // signal interruption and stops on any other error or on a zero-byte write, which can leave a
  // line written in part.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Formats bytes as upper-case hex pairs, 16 to a line: each byte is followed by a space, the 16th
// by a newline. For example, bytes 0x0A 0xFF give "0A FF ". A null buffer or a len of zero or less
// gives an empty string.
std::string hex_dump(const void* buf, int len) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  for (int i = 0; p && i < len; i++) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
    s += (i % 16 == 15) ? '\n' : ' ';
  }
  return s;
}

}  // namespace

extern "C" {

void osl_log(int level, const char* tag, const char* fmt, ...) {
  // vsnprintf truncates messages longer than 2047 characters, and a null fmt leaves the text
  // empty. The line reads "<level>tag: text", e.g. level 3, tag "EMV", text "ok" gives "<3>EMV:
  // ok".
  char text[2048] = {0};
  va_list ap;
  va_start(ap, fmt);
  if (fmt) std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  append_log("<" + std::to_string(level) + ">" + (tag ? tag : "") + ": " + text);
}

void osl_log_buff(int level, const char* tag, const void* buf, int len) {
  append_log("<" + std::to_string(level) + ">" + (tag ? tag : "") + ": " + hex_dump(buf, len));
}

void osl_log_buff_tip(int level, const char* tag, const char* tip, const void* buf, int len) {
  // The tip ends the header line and the hex dump starts on the next line.
  append_log("<" + std::to_string(level) + ">" + (tag ? tag : "") + ": " + (tip ? tip : "") + "\n" +
             hex_dump(buf, len));
}

// Truncating to 32 bits makes the tick wrap about every 49.7 days. osl_CheckTimeover compares
// ticks by unsigned subtraction to cope with that.
uint32_t osl_RunTick(void) { return static_cast<uint32_t>(sim::clock::mono_ms()); }

int osl_GetDateTime(OslDateTime* out) {
  if (!out) return -1;
  // The wall clock is in milliseconds; the fraction of a second is dropped before conversion to
  // local time.
  time_t secs = static_cast<time_t>(sim::clock::wall_ms() / 1000);
  struct tm tm {};
  localtime_r(&secs, &tm);
  // struct tm counts years from 1900 and months from 0, so both are shifted to calendar values,
  // e.g. tm_mon 0 becomes month 1.
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
  return 0;
}

int osl_getTerminalID(char* out, int cap) {
  if (!out || cap < 1) return -1;
  std::string id = "123456789";
  std::ifstream in(sim::resolve("/etc/terminal_id"));
  std::string line;
  // The id comes from the first line of the terminal_id file; a missing file or an empty first
  // line keeps the built-in default. It is copied truncated to cap-1 characters plus a terminator,
  // and the copied length is returned.
  if (in && std::getline(in, line) && !line.empty()) id = line;
  size_t n = std::min(id.size(), static_cast<size_t>(cap - 1));
  std::memcpy(out, id.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

int osl_get_snkey(unsigned char out[16]) {
  if (!out) return -1;
  // The simulated device's serial-number key: the terminal id, padded.
  char id[17] = {0};
  // The 17-byte buffer holds up to 16 id characters and a terminator. Every position past the id's
  // end is 0 and becomes the padding byte 0x5A, so a 9-character id gives 9 id bytes and 7 padding
  // bytes.
  osl_getTerminalID(id, sizeof id);
  for (int i = 0; i < 16; i++) out[i] = static_cast<unsigned char>(id[i] ? id[i] : 0x5A);
  return 0;
}

int appm_appcount(void) { return 1; }

void argot_keyinput(int /*key*/) { sim::record("keytone"); }

void osl_sleep(int ms) {
  // Zero and negative delays return at once.
  if (ms > 0) sim::clock::sleep_ms(static_cast<uint64_t>(ms));
}

void osl_beep(int ms) { sim::record("beep", std::to_string(ms)); }

}  // extern "C"
