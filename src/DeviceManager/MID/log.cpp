// Diagnostic log of the MID layer (see MIDlog.h).
//
// The log's own files (state file, day files) are handled with plain system
// calls, never through the logging file calls of the file module: a failing
// state file must not make LogWrite call itself again.
#include "MIDlog.h"

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "libc_clock.h"
#include "mid_support.h"
#include "private_file.h"

// Formats into a 96-byte scratch buffer, then copies at most cap-1 characters. Longer results are
// cut to fit `out`.
void mid::format_fixed(char* out, size_t cap, const char* fmt, ...) {
  char wide[96];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(wide, sizeof wide, fmt, ap);
  va_end(ap);
  std::snprintf(out, cap, "%.*s", static_cast<int>(cap - 1), wide);
}

namespace {

// All three paths are relative to the working directory.
constexpr char kStatePath[] = "./loginfo.dat";
constexpr char kStateTemp[] = "./loginfo.dat.tmp";
constexpr char kLogDir[] = "./log";

// State record: in memory as below, on disk as the same 20 bytes with the
// maximum size little-endian.
#pragma pack(push, 1)
struct LogInfo {
  // Lines whose level is above this number are refused.
  uint8_t level;
  // The day files counted so far. Rotation compares it with max_files.
  uint8_t file_count;
  uint8_t max_files;
  uint8_t reserved1;
  // Byte limit of one day file. Past it, lines are refused.
  uint32_t max_size;
  // Searches for the earliest day file start on the day after this date.
  char oldest[8];  // YYYYMMDD, no terminator
  uint8_t reserved2[4];
};
#pragma pack(pop)
// encode and decode rely on these offsets matching the disk layout.
static_assert(sizeof(LogInfo) == 20, "state record is 20 bytes");
static_assert(offsetof(LogInfo, level) == 0, "layout");
static_assert(offsetof(LogInfo, file_count) == 1, "layout");
static_assert(offsetof(LogInfo, max_files) == 2, "layout");
static_assert(offsetof(LogInfo, reserved1) == 3, "layout");
static_assert(offsetof(LogInfo, max_size) == 4, "layout");
static_assert(offsetof(LogInfo, oldest) == 8, "layout");
static_assert(offsetof(LogInfo, reserved2) == 16, "layout");

// Defaults used when no state file exists yet.
constexpr uint8_t kNewLevel = 1;
constexpr uint8_t kNewMaxFiles = 30;
constexpr uint32_t kNewMaxSize = 102400;

// All zero until MIDLogInit loads it, so every line is refused until then.
LogInfo glLogInfo{};
std::mutex g_log_mutex;  // guards glLogInfo and the day and state files
// Per thread, so each thread reads its own last log error.
thread_local char g_szErrInfo[256];
char g_szVerInfo[50];

void set_err(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Messages longer than 255 characters are cut.
void set_err(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(g_szErrInfo, sizeof g_szErrInfo, fmt, ap);
  va_end(ap);
}

void encode(const LogInfo& in, unsigned char out[20]) {
  out[0] = in.level;
  out[1] = in.file_count;
  out[2] = in.max_files;
  out[3] = in.reserved1;
  // Written byte by byte, so the disk format does not depend on the host's byte order. For example
  // 102400 (0x19000) is stored as 00 90 01 00.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<unsigned char>(in.max_size >> (8 * i));
  std::memcpy(out + 8, in.oldest, 8);
  std::memcpy(out + 16, in.reserved2, 4);
}

void decode(const unsigned char in[20], LogInfo* out) {
  out->level = in[0];
  out->file_count = in[1];
  out->max_files = in[2];
  out->reserved1 = in[3];
  // The exact inverse of encode's little-endian order.
  out->max_size = static_cast<uint32_t>(in[4]) | static_cast<uint32_t>(in[5]) << 8 |
                  static_cast<uint32_t>(in[6]) << 16 | static_cast<uint32_t>(in[7]) << 24;
  std::memcpy(out->oldest, in + 8, 8);
  std::memcpy(out->reserved2, in + 16, 4);
}

struct LocalNow {
  struct tm tm;
  int ms;
};

LocalNow local_now() {
  struct timeval tv {};
  PlatGetTimeOfDay(&tv);
  LocalNow now{};
  const time_t secs = tv.tv_sec;
  // localtime_r fills the caller's struct, so threads do not share a result.
  localtime_r(&secs, &now.tm);
  now.ms = static_cast<int>(tv.tv_usec / 1000);
  return now;
}

// Days from 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, putting the leap day at the end. Eras are 400-year cycles of
  // 146097 days, and y-399 rounds negative years down. For the epoch day, doy is 306 and the sum
  // comes to exactly 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, int* m, int* d) {
  // The inverse of days_from_civil: it undoes the same March-based year and 400-year eras.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

int field(const char* s, size_t off, size_t len) {
  char buf[8] = {};
  // Copying stops at a terminator. atoi then reads non-digit text as 0.
  for (size_t i = 0; i < len && s[off + i]; ++i) buf[i] = s[off + i];
  return std::atoi(buf);
}

using mid::format_fixed;

void today(char out[9]) {
  const LocalNow now = local_now();
  // Eight digits plus the terminator fill the 9 bytes.
  format_fixed(out, 9, "%04d%02d%02d", now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday);
}

// Only the first 8 characters are used, so a full time stamp also names its day file.
void day_path(const char* date, char* out, size_t cap) { std::snprintf(out, cap, "%s/%.8s.log", kLogDir, date); }

// ---- state file (lock held) ------------------------------------------------

int write_log_info() {
  unsigned char bytes[20];
  encode(glLogInfo, bytes);
  // Power-cut safe: the new record goes to a temporary file that replaces the
  // old one only once it is on the disk whole.
  const int fd = ::open(kStateTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    set_err("open file[%s] return %d,errno=[%d]", kStateTemp, fd, errno);
    return LOG_ERR_OPEN;
  }
  const ssize_t n = ::write(fd, bytes, sizeof bytes);
  if (n != static_cast<ssize_t>(sizeof bytes)) {
    // A short write leaves errno untouched, so it is reported as EIO.
    const int e = n < 0 ? errno : EIO;
    ::close(fd);
    ::unlink(kStateTemp);
    set_err("write file[%s] return %d,errno=[%d]", kStatePath, static_cast<int>(n), e);
    return LOG_ERR_WRITE_STATE;
  }
  if (CommitTempFile(fd, kStateTemp, kStatePath) != 0) {
    set_err("write file[%s] return %d,errno=[%d]", kStatePath, static_cast<int>(n), errno);
    return LOG_ERR_WRITE_STATE;
  }
  return 0;
}

void cal_date(const char* date, int days, char out[9]) {
  char d8[9] = {};
  // The stored date has no terminator, so it is copied into a terminated buffer first.
  std::strncpy(d8, date, 8);
  int64_t y = field(d8, 0, 4);
  int64_t m0 = field(d8, 4, 2) - 1;
  const int d = field(d8, 6, 2);
  // Months outside 1-12 and days outside the month carry over, as the C
  // library's normalisation does, so every step moves exactly one day.
  y += (m0 >= 0 ? m0 : m0 - 11) / 12;
  m0 = ((m0 % 12) + 12) % 12;
  const int64_t z = days_from_civil(y, m0 + 1, 1) + (d - 1) + days;
  int64_t ny;
  int nm, nd;
  civil_from_days(z, &ny, &nm, &nd);
  format_fixed(out, 9, "%04lld%02d%02d", static_cast<long long>(ny), nm, nd);
}

int read_log_info() {
  const int fd = ::open(kStatePath, O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    unsigned char bytes[20];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    const int e = errno;
    ::close(fd);
    // Fewer than 20 bytes is an error, and the in-memory record is left as it was.
    if (n < static_cast<ssize_t>(sizeof bytes)) {
      set_err("read file[%s] return %d,errno=[%d]", kStatePath, static_cast<int>(n), e);
      return LOG_ERR_SHORT_STATE;
    }
    decode(bytes, &glLogInfo);
    return 0;
  }
  const int e = errno;
  // The file exists but cannot be opened, so no fresh record replaces it.
  if (::access(kStatePath, F_OK) == 0) {
    set_err("open file[%s] return %d,errno=[%d]", kStatePath, fd, e);
    return LOG_ERR_OPEN;
  }
  // The log folder is created when it is missing or not writable.
  if (::access(kLogDir, W_OK) != 0) {
    const int r = ::mkdir(kLogDir, 0700);
    if (r != 0) {
      set_err("mkdir[%s] return %d,errno=[%d]", kLogDir, r, errno);
      return LOG_ERR_MKDIR;
    }
  }
  glLogInfo = LogInfo{};
  glLogInfo.level = kNewLevel;
  glLogInfo.max_files = kNewMaxFiles;
  glLogInfo.max_size = kNewMaxSize;
  char now[9], yesterday[9];
  today(now);
  // Yesterday as the oldest date makes the first search start with today.
  cal_date(now, -1, yesterday);
  std::memcpy(glLogInfo.oldest, yesterday, 8);
  return write_log_info();
}

int file_info(const char* date) {
  char path[64];
  day_path(date, path, sizeof path);
  struct stat st {};
  // A missing day file reads as size 0.
  if (::stat(path, &st) != 0) return 0;
  return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int>(st.st_size);
}

int del_one_file(const char* date) {
  char path[64];
  day_path(date, path, sizeof path);
  const int r = ::remove(path);
  // A file that is already gone counts as removed.
  if (r != 0 && errno != ENOENT) {
    set_err("Remove file[%s] error,iRet=[%d],errno=[%d]", path, r, errno);
    return LOG_ERR_REMOVE;
  }
  return 0;
}

// Calls `visit(date)` for every day from the day after the oldest-search date
// up to today.
template <typename Visit>
void walk_days(const char* oldest, Visit visit) {
  // For eight-digit dates, string order is date order. The oldest date itself is never visited,
  // and no day is visited when the day after it is later than today.
  char now[9], cand[9];
  today(now);
  cal_date(oldest, 1, cand);
  while (std::strncmp(cand, now, 8) <= 0) {
    if (!visit(cand)) return;
    char next[9];
    cal_date(cand, 1, next);
    std::memcpy(cand, next, sizeof cand);
  }
}

int get_first_log(char out[9]) {
  char oldest[9] = {};
  std::memcpy(oldest, glLogInfo.oldest, 8);
  bool found = false;
  walk_days(oldest, [&](const char* date) {
    if (file_info(date) > 0) {
      std::memcpy(out, date, 9);
      found = true;
      return false;
    }
    return true;
  });
  if (found) return 0;
  // All zeros with the terminator when no day file has content.
  std::memcpy(out, "00000000", 9);
  return LOG_ERR_NONE_FOUND;
}

void count_down() {
  // The count never goes below 0.
  if (glLogInfo.file_count > 0) --glLogInfo.file_count;
}

// Rotation check on the day file just opened for appending.
int chk_log_status(FILE* fp) {
  struct stat st {};
  if (::fstat(fileno(fp), &st) != 0) {
    set_err("fstat return -1,errno=[%d]", errno);
    return LOG_ERR_OPEN;
  }
  // Size 0 means the line being written is the first of a new day file.
  if (st.st_size == 0) {
    ++glLogInfo.file_count;  // a byte: 255 is followed by 0
    int r = write_log_info();
    if (r != 0) {
      // Not counted until stored: the next line finds the day file empty
      // again and counts it then.
      --glLogInfo.file_count;
      return r;
    }
    // Today's file is still empty here, so get_first_log never picks it. For example, with
    // max_files 30, the 31st day file removes the earliest and the count goes back to 30.
    if (glLogInfo.file_count > glLogInfo.max_files) {
      char first[9];
      if (get_first_log(first) != 0) return 0;  // nothing older to remove
      r = del_one_file(first);
      if (r != 0) return r;
      count_down();
      // Later searches then start after the removed day.
      std::memcpy(glLogInfo.oldest, first, 8);
      return write_log_info();
    }
    return 0;
  }
  // The file never shrinks, so once over the limit every later line of that day is refused too.
  if (static_cast<uint64_t>(st.st_size) > glLogInfo.max_size) {
    set_err("Current log file too long[%lld>%u]", static_cast<long long>(st.st_size), glLogInfo.max_size);
    return LOG_ERR_TOO_LONG;
  }
  return 0;
}

const char* level_tag(unsigned level) {
  switch (level) {
    case 0:  // passes every level check; as severe as an error
    case 1: return "[error]";
    case 2: return "[warning]";
    default: return "[trace]";
  }
}

bool is_date8(const char* s) {
  for (int i = 0; i < 8; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  // Exactly eight digits followed by the terminator.
  return s[8] == '\0';
}

int write_line(unsigned char level, const char* file, int line, const char* format, va_list ap) {
  if (!file) {
    set_err("WriteLog parameter 2[pszFileName] is NULL");
    return LOG_ERR_PARAM;
  }
  if (!format) {
    set_err("WriteLog parameter 4[pszFormat] is NULL");
    return LOG_ERR_PARAM;
  }
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // The top bit is masked off before the level check, so a flag there never changes the level.
  const unsigned lvl = level & 0x7Fu;
  // With the all-zero record before MIDLogInit, only level 0 gets past this check.
  if (lvl > glLogInfo.level) {
    set_err("Current Level[%d] > system level[%d]", level, glLogInfo.level);
    return LOG_ERR_LEVEL;
  }
  const LocalNow now = local_now();
  char stamp[18];
  // 17 digits: date, hour, minute, second and milliseconds. The header below slices them at
  // offsets 8, 10, 12 and 14.
  format_fixed(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", now.tm.tm_year + 1900, now.tm.tm_mon + 1,
                now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, now.ms);
  char path[64];
  day_path(stamp, path, sizeof path);
  FILE* fp = OpenPrivateFile(path, "a+");
  if (!fp) {
    set_err("fopen file[%s] error,errno=[%d]", path, errno);
    return LOG_ERR_OPEN;
  }
  // The rotation check runs before anything is written. On failure the line is dropped and the
  // file closed.
  const int r = chk_log_status(fp);
  if (r != 0) {
    std::fclose(fp);
    return r;
  }
  if (!(level & LOG_NO_HEAD)) {
    std::fprintf(fp, "%s(%d) %2.2s:%2.2s:%2.2s:%3.3s %s:", file, line, stamp + 8, stamp + 10, stamp + 12, stamp + 14,
                 level_tag(lvl));
  }
  std::vfprintf(fp, format, ap);
  std::fputc('\n', fp);
  std::fflush(fp);
  std::fclose(fp);
  return 0;
}

}  // namespace

extern "C" {

int LogWrite(unsigned char level, const char* file, int line, const char* format, ...) {
  // write_line and its file calls may change errno, so errno is put back before returning.
  const int saved = errno;  // callers log a failure and then read errno
  va_list ap;
  va_start(ap, format);
  const int r = write_line(level, file, line, format, ap);
  va_end(ap);
  errno = saved;
  return r;
}

int LogWriteHex(unsigned char level, const char* file, int line, const unsigned char* data, int length) {
  if (!file) {
    set_err("WriteLogHex parameter 2[pszFileName] is NULL");
    return LOG_ERR_PARAM;
  }
  if (!data) {
    set_err("WriteLogHex parameter 4[psParaInfo] is NULL");
    return LOG_ERR_PARAM;
  }
  if (length <= 0) {
    set_err("WriteLogHex parameter 5[iParaLen] is %d", length);
    return LOG_ERR_PARAM;
  }
  const uint64_t n = static_cast<uint64_t>(length);
  // Three characters per byte, one newline per group of 30 bytes and a terminator. For example 31
  // bytes need 93 + 2 + 1 = 96.
  const uint64_t size = 3 * n + 1 + (n + 29) / 30;
  std::unique_ptr<char[]> buf;
  // On targets where size_t is narrower, a size past SIZE_MAX is refused instead of being cut.
  if (size <= SIZE_MAX) buf.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!buf) {
    set_err("malloc return error, P1=[%lld]", static_cast<long long>(size));
    return LOG_ERR_NO_MEMORY;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t o = 0;
  for (uint64_t i = 0; i < n; ++i) {
    // Each group of 30 bytes starts on a new line.
    if (i % 30 == 0) buf[o++] = '\n';
    buf[o++] = kHex[data[i] >> 4];
    buf[o++] = kHex[data[i] & 0x0F];
    buf[o++] = ' ';
  }
  buf[o] = '\0';
  return LogWrite(level, file, line, "Length=[%d], data=[%s]", length, buf.get());
}

// Loads the state file, or creates it with defaults, then applies the arguments and stores the
// result. A level outside 1-3 becomes 1.
int MIDLogInit(int level, int max_files, int max_size) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  const int r = read_log_info();
  if (r != 0) return r;
  glLogInfo.level = static_cast<uint8_t>(level >= 1 && level <= 3 ? level : 1);
  glLogInfo.max_files = static_cast<uint8_t>(max_files);
  // A negative size keeps the stored limit.
  if (max_size >= 0) glLogInfo.max_size = static_cast<uint32_t>(max_size);
  return write_log_info();
}

int LogQueAll(char* out, int cap) {
  if (!out) {
    set_err("QueAll parameter 1[pszLogFileOut] is NULL");
    return LOG_ERR_PARAM;
  }
  // `out` must already hold a string terminated within `cap`. Items are appended after its current
  // text.
  if (cap <= 0 || strnlen(out, static_cast<size_t>(cap)) >= static_cast<size_t>(cap)) {
    set_err("QueAll parameter 2[iOutSize] is %d", cap);
    return LOG_ERR_PARAM;
  }
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // The record is reloaded from disk, so the listing follows the stored oldest date.
  const int r = read_log_info();
  if (r != 0) return r;
  char oldest[9] = {};
  std::memcpy(oldest, glLogInfo.oldest, 8);
  size_t used = std::strlen(out);
  int result = 0;
  walk_days(oldest, [&](const char* date) {
    const int size = file_info(date);
    if (size <= 0) return true;
    char item[32];
    // Each item is the date followed by its size in brackets and a ';', for example 17 characters
    // for a 102400-byte file.
    const int len = std::snprintf(item, sizeof item, "%8.8s[%d];", date, size);
    // The room check counts the terminator. When an item does not fit, the walk stops, keeps what
    // fit and reports LOG_ERR_PARAM.
    if (used + static_cast<size_t>(len) + 1 > static_cast<size_t>(cap)) {
      set_err("QueAll output too small[%d]", cap);
      result = LOG_ERR_PARAM;
      return false;
    }
    std::memcpy(out + used, item, static_cast<size_t>(len) + 1);
    used += static_cast<size_t>(len);
    return true;
  });
  return result;
}

int LogDelOne(const char* date) {
  if (!date) {
    set_err("DelOne parameter 1[pszDate] is NULL");
    return LOG_ERR_PARAM;
  }
  // The date becomes part of a path: only eight digits are a date.
  if (strnlen(date, 9) != 8 || !is_date8(date)) {
    set_err("DelOne parameter 1[pszDate] is not YYYYMMDD");
    return LOG_ERR_PARAM;
  }
  std::lock_guard<std::mutex> lock(g_log_mutex);
  char first[9];
  // Removing the earliest day file also moves the oldest date to it, so searches skip it
  // afterwards.
  if (get_first_log(first) == 0 && std::strncmp(first, date, 8) == 0) {
    const int r = del_one_file(date);
    if (r != 0) return r;
    count_down();
    std::memcpy(glLogInfo.oldest, date, 8);
    return write_log_info();
  }
  // Any other day needs an existing non-empty file, and the oldest date stays as it is.
  if (file_info(date) <= 0) return LOG_ERR_NO_FILE;
  const int r = del_one_file(date);
  if (r != 0) return r;
  count_down();
  return write_log_info();
}

int LogDelAll(void) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  const int r = read_log_info();
  if (r != 0) return r;
  char oldest[9] = {};
  std::memcpy(oldest, glLogInfo.oldest, 8);
  int last_error = 0;
  walk_days(oldest, [&](const char* date) {
    if (file_info(date) <= 0) return true;
    const int e = del_one_file(date);
    if (e != 0) {
      last_error = e;
    } else {
      count_down();
      // The oldest date follows each removed day.
      std::memcpy(glLogInfo.oldest, date, 8);
    }
    return true;
  });
  const int w = write_log_info();
  // A removal failure is reported ahead of the state-file write result.
  return last_error != 0 ? last_error : w;
}

const char* LogGetVer(void) {
  // Copies a fixed text into the static buffer and returns that buffer.
  std::snprintf(g_szVerInfo, sizeof g_szVerInfo, "%s", "V1.0.0");
  return g_szVerInfo;
}

// The text belongs to the calling thread, set by its last failed log call.
const char* LogGetLastErrMsg(void) { return g_szErrInfo; }

void MidLogReset(void) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // Lines are refused again as before MIDLogInit. Only the calling thread's error text is cleared.
  glLogInfo = LogInfo{};
  g_szErrInfo[0] = '\0';
}

void GetCurDate(char* out) {
  if (!out) return;
  const LocalNow now = local_now();
  // 14 digits, so `out` needs at least 15 bytes.
  format_fixed(out, 15, "%04d%02d%02d%02d%02d%02d", now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday,
                now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec);
}

void GetCurDate2(char* out) {
  if (!out) return;
  const LocalNow now = local_now();
  // 17 digits with the milliseconds, so `out` needs at least 18 bytes.
  format_fixed(out, 18, "%04d%02d%02d%02d%02d%02d%03ld", now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday,
                now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, static_cast<long>(now.ms));
}

void CalDate(const char* date, int days, char* out) {
  if (!date || !out) return;
  // `out` needs 9 bytes, and only the first 8 characters of `date` are read.
  cal_date(date, days, out);
}

// Runs without the log lock. A null date reads as size 0.
int GetFileInfo(const char* date) { return date ? file_info(date) : 0; }

int DelOneFile(const char* date) {
  // Removes only the day file. The record's count and oldest date stay as they are.
  if (!date) return LOG_ERR_PARAM;
  return del_one_file(date);
}

int GetFirstLog(char* out) {
  if (!out) return LOG_ERR_PARAM;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // Searches from the oldest date held in memory, without reloading the state file.
  return get_first_log(out);
}

}  // extern "C"
