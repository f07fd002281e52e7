// File calls and directory helpers of the MID layer (see MIDfile.h).
#include "MIDfile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#include "MIDlog.h"
#include "libc_path.h"
#include "mid_support.h"
#include "private_file.h"

// Maps a platform path to the host file system through PlatHostPath. A null path is treated as the
// empty string, and a failed mapping gives an empty string rather than a partial buffer.
std::string mid::host_path(const char* platform_path) {
  char buf[PATH_MAX];
  return PlatHostPath(platform_path ? platform_path : "", buf, sizeof buf) ? buf : "";
}

namespace {

// The source name given to LogWrite with every line this file logs.
constexpr char kSrc[] = "../src/DeviceManager/MID/file.c";
#define FILE_LOG(level, ...) LogWrite((level), kSrc, __LINE__, __VA_ARGS__)

// Each thread has its own path buffer, so a path one thread is using cannot
// be overwritten by another thread's call.
thread_local char g_szPathBuf[MID_PATH_MAX];

// errno text without the shared buffer of strerror (GNU and XSI forms; the C
// library's strerror_r uses one of the two).
[[maybe_unused]] const char* pick(int r, const char* buf) { return r == 0 ? buf : "Unknown error"; }
// Only one of the two overloads is chosen, by the return type of the C library's strerror_r. The
// XSI form returns 0 and fills buf; the GNU form returns its own pointer, which need not be buf.
[[maybe_unused]] const char* pick(const char* r, const char*) { return r; }
// Meant to be built as a temporary inside a log call. `text` may point into `buf`, so it is valid
// only until the end of the full expression that made the object.
struct ErrText {
  char buf[128];
  const char* text;
  explicit ErrText(int e) : buf{}, text(pick(strerror_r(e, buf, sizeof buf), buf)) {}
};

// Platform path by the rule into `out`; false when it does not fit.
bool rule_path(const char* name, char (&out)[MID_PATH_MAX]) {
  // Cleared first, so a null name leaves an empty path and still reports success. checked_path is
  // what turns null into an error.
  out[0] = '\0';
  if (!name) return true;
  // A name holding any '/' is kept as given, and a bare name goes under ./data/. For example
  // "cfg.dat" becomes "./data/cfg.dat", while "/sys/x" stays unchanged.
  const int n = std::strchr(name, '/') ? std::snprintf(out, sizeof out, "%s", name)
                                       : std::snprintf(out, sizeof out, "./data/%s", name);
  // snprintf returns the length it needed, so n at or above the buffer size means the path was
  // cut. The buffer is emptied so no truncated path is ever used.
  if (n < 0 || static_cast<size_t>(n) >= sizeof out) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// The rule path of a caller's name, or false with errno telling why.
bool checked_path(const char* name, char (&path)[MID_PATH_MAX]) {
  // The length check comes first. A null name passes rule_path and is caught next with EFAULT.
  if (!rule_path(name, path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!name) {
    errno = EFAULT;
    return false;
  }
  return true;
}

enum class Kind { File, Folder };

// Some file systems report DT_UNKNOWN, so the type is then read with lstat. A symbolic link is
// therefore neither a file nor a folder here. Folders whose names start with '.' are skipped,
// which drops "." and "..", but such files still count.
bool entry_is(const std::string& dir, const dirent* e, Kind kind) {
  unsigned char type = e->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::lstat((dir + "/" + e->d_name).c_str(), &st) != 0) return false;
    type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (kind == Kind::File) return type == DT_REG;
  return type == DT_DIR && e->d_name[0] != '.';
}

// Calls `visit(name)` for each entry of the kind; -1 when the folder cannot
// be opened.
template <typename Visit>
int list_dir(const char* dir, Kind kind, Visit visit) {
  // Returns 0 once the folder opens, even when `visit` stops the walk early by returning false.
  if (!dir) return -1;
  const std::string h = mid::host_path(dir);
  DIR* d = ::opendir(h.c_str());
  if (!d) return -1;
  while (const dirent* e = ::readdir(d)) {
    if (entry_is(h, e, kind) && !visit(e->d_name)) break;
  }
  ::closedir(d);
  return 0;
}

// Gives -1 when the folder cannot be opened, otherwise the number of matching entries, possibly 0.
int count_entries(const char* dir, Kind kind) {
  int n = 0;
  if (list_dir(dir, kind, [&](const char*) {
        ++n;
        return true;
      }) != 0)
    return -1;
  return n;
}

// Returns 0 on success, not a count. Names are cut to MID_NAME_SLOT-1 characters. Entries beyond
// `max` are dropped, and slots that are not reached are left untouched.
int list_names(const char* dir, Kind kind, char (*names)[MID_NAME_SLOT], int max) {
  if (!names || max < 0) return -1;
  int i = 0;
  return list_dir(dir, kind, [&](const char* name) {
    if (i >= max) return false;
    std::snprintf(names[i++], MID_NAME_SLOT, "%s", name);
    return true;
  });
}

std::string join(const char* dir, const char* name) { return std::string(dir) + "/" + name; }

// Names of the entries of a kind, sized from a count taken just before.
std::vector<std::string> names_of(const char* dir, Kind kind) {
  std::vector<std::string> out;
  const int n = count_entries(dir, kind);
  if (n <= 0) return out;
  // The trailing () zero-fills every slot. If the folder shrinks between the count and the
  // listing, unfilled slots stay empty and are skipped below. Entries added in between are cut at
  // n.
  std::unique_ptr<char[][MID_NAME_SLOT]> slots(new char[static_cast<size_t>(n)][MID_NAME_SLOT]());
  if (list_names(dir, kind, slots.get(), n) != 0) return out;
  for (int i = 0; i < n; ++i)
    if (slots[i][0]) out.emplace_back(slots[i]);
  return out;
}

}  // namespace

extern "C" {

// The returned buffer belongs to the calling thread and holds until its next call. A null or
// overlong name yields an empty string.
const char* FileGetPath(const char* name) {
  rule_path(name, g_szPathBuf);
  return g_szPathBuf;
}

// `mode` is passed straight to open as its flags. A created file asks for mode 0600. On a failed
// check the logged path is empty.
int MIDopen(const char* name, unsigned char mode) {
  char path[MID_PATH_MAX];
  int r = -1;
  if (checked_path(name, path)) r = ::open(mid::host_path(path).c_str(), mode, 0600);
  if (r < 0) {
    // errno is copied before building the log text. It comes from checked_path or from open,
    // whichever failed.
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "open return %d, errno=%d,%s, P1=%s, P2=%d", r, e, ErrText(e).text, path, mode);
  }
  return r;
}

// Unlike MIDopen, the path skips the ./data/ rule and goes straight to host mapping.
int ex_open(const char* path, int flags, int permissions) {
  int r = -1;
  if (!path) {
    errno = EFAULT;
  } else {
    r = ::open(mid::host_path(path).c_str(), flags, static_cast<mode_t>(permissions));
  }
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "open return %d, errno=%d,%s, P1=%s, P2=%d, P3=%d", r, e, ErrText(e).text,
             path ? path : "(null)", flags, permissions);
  }
  return r;
}

int MIDread(int fd, void* buf, int len) {
  // A negative length is refused with EINVAL before the cast to size_t, which would turn it into a
  // huge count.
  const int r = len < 0 ? (errno = EINVAL, -1) : static_cast<int>(::read(fd, buf, static_cast<size_t>(len)));
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "read return %d, errno=%d,%s, P1=%d, P3=%d", r, e, ErrText(e).text, fd, len);
  }
  return r;
}

int MIDwrite(int fd, const void* buf, int len) {
  const int r = len < 0 ? (errno = EINVAL, -1) : static_cast<int>(::write(fd, buf, static_cast<size_t>(len)));
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "write return %d, errno=%d,%s, P1=%d, P3=%d", r, e, ErrText(e).text, fd, len);
  }
  return r;
}

int MIDclose(int fd) {
  const int r = ::close(fd);
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "close return %d, errno=%d,%s, P1=%d", r, e, ErrText(e).text, fd);
  }
  return r;
}

// Gives 0 on success, not the new offset; tell is the way to read the offset.
int seek(int fd, long offset, unsigned char whence) {
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "lseek return %d, errno=%d,%s, P1=%d, P2=%ld, P3=%d", static_cast<int>(r), e,
             ErrText(e).text, fd, offset, whence);
    return static_cast<int>(r);
  }
  return 0;
}

long tell(int fd) {
  const off_t r = ::lseek(fd, 0, SEEK_CUR);
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "lseek return %ld, errno=%d,%s, P1=%d", static_cast<long>(r), e, ErrText(e).text, fd);
  }
  return static_cast<long>(r);
}

// Sizes of 2 GiB and above read as INT32_MAX. -1 means either the name failed the check or stat
// failed.
int filesize(const char* name) {
  char path[MID_PATH_MAX];
  struct stat st {};
  int r = -1;
  if (checked_path(name, path)) r = ::stat(mid::host_path(path).c_str(), &st);
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "stat return %d, errno=%d,%s, P1=%s", r, e, ErrText(e).text, path);
    return -1;
  }
  return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int>(st.st_size);
}

int MIDtruncate(int fd, long length) {
  const int r = ::ftruncate(fd, static_cast<off_t>(length));
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "ftruncate return %d, errno=%d,%s, P1=%d, P2=%ld", r, e, ErrText(e).text, fd, length);
  }
  return r;
}

// remove deletes a file or an empty folder. A failure is logged only as a warning.
int MIDremove(const char* name) {
  char path[MID_PATH_MAX];
  int r = -1;
  if (checked_path(name, path)) r = ::remove(mid::host_path(path).c_str());
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_WARNING, "remove return %d, errno=%d,%s, P1=%s", r, e, ErrText(e).text, name ? name : "(null)");
  }
  return r;
}

int MIDfsync(int fd) {
  const int r = ::fsync(fd);
  if (r < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "fsync return %d, errno=%d,%s, P1=%d", r, e, ErrText(e).text, fd);
  }
  return r;
}

int MIDrename(const char* from, const char* to) {
  char a[MID_PATH_MAX], b[MID_PATH_MAX];
  int r = -1;
  if (checked_path(from, a) && checked_path(to, b))
    r = RenameDurably(mid::host_path(a).c_str(), mid::host_path(b).c_str());
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "rename return %d, errno=%d,%s, P1=%s, P2=%s", r, e, ErrText(e).text,
             from ? from : "(null)", to ? to : "(null)");
    // Put back after logging, so the caller reads the failure's own code.
    errno = e;
  }
  return r;
}

int MIDreplace(int fd, const char* from, const char* to) {
  char a[MID_PATH_MAX], b[MID_PATH_MAX];
  int r = -1;
  if (checked_path(from, a) && checked_path(to, b)) {
    r = CommitTempFile(fd, mid::host_path(a).c_str(), mid::host_path(b).c_str());
  } else {
    // When a name fails the check, the descriptor is closed here, and errno keeps the check's code
    // rather than close's.
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "replace return %d, errno=%d,%s, P1=%d, P2=%s, P3=%s", r, e, ErrText(e).text, fd,
             from ? from : "(null)", to ? to : "(null)");
    errno = e;
  }
  return r;
}

int MIDsyncFolder(const char* name) {
  char path[MID_PATH_MAX];
  int r = -1;
  if (checked_path(name, path)) r = SyncParentFolder(mid::host_path(path).c_str());
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "folder fsync return %d, errno=%d,%s, P1=%s", r, e, ErrText(e).text,
             name ? name : "(null)");
    errno = e;
  }
  return r;
}

// Returns 0 when the entry exists, -1 otherwise. The miss is logged at trace level only, since it
// is an ordinary answer.
int fexist(const char* name) {
  char path[MID_PATH_MAX];
  int r = -1;
  if (checked_path(name, path)) r = ::access(mid::host_path(path).c_str(), F_OK);
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_TRACE, "access return %d, errno=%d,%s, P1=%s", r, e, ErrText(e).text, name ? name : "(null)");
    return -1;
  }
  return 0;
}

int freesize(void) {
  struct statfs st {};
  const int r = ::statfs(mid::host_path("/data/app").c_str(), &st);
  if (r != 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_ERROR, "statfs return %d, errno=%d,%s", r, e, ErrText(e).text);
    return -1;
  }
  // Free space beyond what a signed 32-bit count holds reads as the largest
  // count rather than wrapping (or turning into the -1 of a failure).
  const uint64_t bytes = static_cast<uint64_t>(st.f_bfree) * static_cast<uint64_t>(st.f_bsize);
  // For example 1,000,000 free blocks of 4096 bytes is 4,096,000,000 bytes, which is over
  // INT32_MAX, so INT32_MAX is returned.
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

// errno is per thread, so this reads the calling thread's last failure.
int GetLastError(void) { return errno; }

// Accepts its argument and does nothing.
void FsRecycle(int) {}

// Logs a negative result with the current errno at trace level, and always hands the result back
// unchanged.
int FileRet(const char* call, int result) {
  if (result < 0) {
    const int e = errno;
    FILE_LOG(LOG_LEVEL_TRACE, "%s return %d, errno=%d", call ? call : "(null)", result, e);
  }
  return result;
}

// ---- directory helpers --------------------------------------------------------

int GetDirFileNum(const char* dir) { return count_entries(dir, Kind::File); }
// Each returns -1 when the folder cannot be opened.
int GetDirFolderNum(const char* dir) { return count_entries(dir, Kind::Folder); }

// `names` must have room for `max` slots. The return is 0 or -1, never the number filled.
int GetDirFileName(const char* dir, char (*names)[MID_NAME_SLOT], int max) {
  return list_names(dir, Kind::File, names, max);
}

int GetDirFolderName(const char* dir, char (*names)[MID_NAME_SLOT], int max) {
  return list_names(dir, Kind::Folder, names, max);
}

// Every failure gives -1. `permissions` applies only to the temporary file this creates.
int CopyFile(const char* src, const char* dst, int permissions) {
  if (!src || !dst) return -1;
  const std::string hs = mid::host_path(src), hd = mid::host_path(dst);
  struct stat ss {};
  if (::stat(hs.c_str(), &ss) != 0) return -1;
  // Opening the destination empties it: when it is the source itself, that
  // would lose the file.
  struct stat ds {};
  // The device and inode comparison also catches the same file reached through two different
  // paths.
  if (::stat(hd.c_str(), &ds) == 0 && ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return -1;
  const int in = ::open(hs.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  // The copy goes to a file beside the destination that replaces it once it
  // is on the disk whole: a power cut or a failure leaves the old
  // destination, never a part of the new one.
  const std::string tmp = hd + ".tmp";
  // O_TRUNC empties a temporary file left over from an earlier failed copy.
  const int out = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (out < 0) {
    ::close(in);
    return -1;
  }
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n == 0) break;
    // A short write is treated as a failure too, and the partial temporary file is removed.
    if (n < 0 || ::write(out, block, static_cast<size_t>(n)) != n) {
      ::close(in);
      ::close(out);
      ::unlink(tmp.c_str());
      return -1;
    }
  }
  ::close(in);
  return CommitTempFile(out, tmp.c_str(), hd.c_str()) == 0 ? 0 : -1;
}

// Copies only the regular files at the top of the folder. A missing destination folder is created
// first.
int CopyFiles(const char* src_dir, const char* dst_dir, int permissions) {
  if (!src_dir || !dst_dir) return -1;
  if (::access(mid::host_path(src_dir).c_str(), R_OK) != 0) {
    FILE_LOG(LOG_LEVEL_ERROR, "access return error, errno = %d, P1=%s", errno, src_dir);
    return -1;
  }
  const std::string hd = mid::host_path(dst_dir);
  if (::access(hd.c_str(), F_OK) != 0) ::mkdir(hd.c_str(), 0777);
  const int n = GetDirFileNum(src_dir);
  // An empty folder returns 0 and an unopenable one returns -1, the count itself in both cases.
  if (n <= 0) {
    FILE_LOG(LOG_LEVEL_ERROR, "GetDirFileNum return %d", n);
    return n;
  }
  for (const std::string& name : names_of(src_dir, Kind::File)) {
    // A failed file copy does not stop the others and does not change the result.
    CopyFile(join(src_dir, name.c_str()).c_str(), join(dst_dir, name.c_str()).c_str(), permissions);
  }
  return 0;
}

// Copies the top files, then recurses into each subfolder not starting with '.'. Once the source
// is readable, the result is 0 whatever the individual copies do.
int CopyFolder(const char* src_dir, const char* dst_dir, int permissions) {
  if (!src_dir || !dst_dir) return -1;
  if (::access(mid::host_path(src_dir).c_str(), R_OK) != 0) return -1;
  const std::string hd = mid::host_path(dst_dir);
  if (::access(hd.c_str(), F_OK) != 0) ::mkdir(hd.c_str(), 0777);
  CopyFiles(src_dir, dst_dir, permissions);
  for (const std::string& name : names_of(src_dir, Kind::Folder)) {
    CopyFolder(join(src_dir, name.c_str()).c_str(), join(dst_dir, name.c_str()).c_str(), permissions);
  }
  return 0;
}

// Applies the mode to the folder, then its files, then recurses into subfolders whose names do not
// start with '.'. Returns 0 once the folder exists.
int chmodDir(const char* path, int permissions) {
  if (!path) return -1;
  const std::string h = mid::host_path(path);
  if (::access(h.c_str(), F_OK) != 0) return -1;
  ::chmod(h.c_str(), static_cast<mode_t>(permissions));
  for (const std::string& name : names_of(path, Kind::File)) {
    ::chmod(mid::host_path(join(path, name.c_str()).c_str()).c_str(), static_cast<mode_t>(permissions));
  }
  for (const std::string& name : names_of(path, Kind::Folder)) chmodDir(join(path, name.c_str()).c_str(), permissions);
  return 0;
}

}  // extern "C"
