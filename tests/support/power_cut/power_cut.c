/* Power cut at the N-th change to a file, for tests of what a program leaves
 * on its disk when the power fails in the middle of its work.
 *
 * Preload this library into the program (LD_PRELOAD) with:
 *   POSVANE_POWER_CUT_DIR=D   only files inside folder D count;
 *   POSVANE_POWER_CUT_AT=N    the change to cut, counted from 1;
 *   POSVANE_POWER_CUT_ARM=F   instead of or with AT: nothing counts until
 *                             file F exists (a test creates it once
 *                             start-up is over); a number in F is then the
 *                             change to cut, so one program can be armed
 *                             for the next run after its start-up;
 *   POSVANE_POWER_CUT_NOTE=F  optional: the cut change is described in F
 *                             ("N write PATH", "N rename FROM TO", ...);
 *   POSVANE_POWER_CUT_TRACE=F optional: every counted change is added to F
 *                             as a line of the same form.
 * The N-th change is done in part and the process ends at once with exit
 * code 86, the code of the simulator's own power cut: a write writes the
 * first half of its bytes, a create or truncating open opens (the file is
 * then there and empty), a rename, unlink, remove or ftruncate is not done.
 * Tests run the work for N = 1, 2, ... until a run ends without a cut.
 *
 * Changes seen: write, pwrite, ftruncate (and their 64-bit forms), open,
 * openat and creat that create or empty a file, rename, renameat, unlink,
 * unlinkat and remove, called by the program or a library it links. Writes
 * that the C library makes inside its own stdio functions are not seen.
 *
 * Under AddressSanitizer the sanitizer's runtime no longer comes first:
 * ASAN_OPTIONS must hold verify_asan_link_order=0. The library itself is
 * built without sanitizers so that it loads into any build. */
/* The plain and the 64-bit forms are both defined here, so the headers must
 * not turn one name into the other. */
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define CUT_EXIT 86

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef ssize_t (*pwrite64_fn)(int, const void*, size_t, off64_t);
typedef int (*ftruncate_fn)(int, off_t);
typedef int (*ftruncate64_fn)(int, off64_t);
typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*creat_fn)(const char*, mode_t);
typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);
typedef int (*unlink_fn)(const char*);
typedef int (*unlinkat_fn)(int, const char*, int);

static struct {
  write_fn write;
  pwrite_fn pwrite;
  pwrite64_fn pwrite64;
  ftruncate_fn ftruncate;
  ftruncate64_fn ftruncate64;
  open_fn open;
  open_fn open64;
  openat_fn openat;
  openat_fn openat64;
  creat_fn creat;
  rename_fn rename;
  renameat_fn renameat;
  unlink_fn unlink;
  unlinkat_fn unlinkat;
  unlink_fn remove;
} real;

static long g_cut_at;          /* 0: never */
static char g_dir[PATH_MAX];   /* canonical, without a trailing slash */
static size_t g_dir_len;
static const char* g_arm;      /* file whose existence starts the count */
static int g_armed;
static const char* g_note;
static const char* g_trace;
static long g_count;

#define NEXT(name) real.name = (__typeof__(real.name))dlsym(RTLD_NEXT, #name)

__attribute__((constructor)) static void power_cut_init(void) {
  NEXT(write);
  NEXT(pwrite);
  NEXT(pwrite64);
  NEXT(ftruncate);
  NEXT(ftruncate64);
  NEXT(open);
  NEXT(open64);
  NEXT(openat);
  NEXT(openat64);
  NEXT(creat);
  NEXT(rename);
  NEXT(renameat);
  NEXT(unlink);
  NEXT(unlinkat);
  NEXT(remove);
  const char* at = getenv("POSVANE_POWER_CUT_AT");
  const char* dir = getenv("POSVANE_POWER_CUT_DIR");
  g_arm = getenv("POSVANE_POWER_CUT_ARM");
  if (g_arm && !*g_arm) g_arm = NULL;
  if ((!at && !g_arm) || !dir || !realpath(dir, g_dir)) return;
  g_dir_len = strlen(g_dir);
  g_cut_at = at ? strtol(at, NULL, 10) : LONG_MAX;
  g_armed = !g_arm;
  g_note = getenv("POSVANE_POWER_CUT_NOTE");
  g_trace = getenv("POSVANE_POWER_CUT_TRACE");
}

/* Arms once the arm file is there, taking the number it holds. */
static int arm(void) {
  char text[32];
  int fd = real.open(g_arm, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  text[n > 0 ? n : 0] = '\0';
  const long at = strtol(text, NULL, 10);
  if (at > 0) g_cut_at = at;
  g_armed = 1;
  return 1;
}

static int inside(const char* path) {
  return strncmp(path, g_dir, g_dir_len) == 0 && path[g_dir_len] == '/';
}

/* The canonical path of `name` relative to folder descriptor `at`: its
 * folder resolved, its last part kept (the file itself may not exist). */
static int resolve(int at, const char* name, char* out) {
  char base[PATH_MAX], dir[PATH_MAX];
  if (!name) return 0;
  size_t used = 0;
  if (name[0] != '/') {
    if (at == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return 0;
      used = strlen(base);
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", at);
      ssize_t n = readlink(link, base, sizeof base - 1);
      if (n <= 0) return 0;
      used = (size_t)n;
    }
    base[used++] = '/';
  }
  const size_t len = strlen(name);
  if (used + len >= sizeof base) return 0;
  memcpy(base + used, name, len + 1);
  char* slash = strrchr(base, '/');
  *slash = '\0';
  if (!realpath(base[0] ? base : "/", dir)) return 0;
  const size_t dlen = strlen(dir), flen = strlen(slash + 1);
  if (dlen + 1 + flen >= PATH_MAX) return 0;
  memcpy(out, dir, dlen);
  out[dlen] = '/';
  memcpy(out + dlen + 1, slash + 1, flen + 1);
  return 1;
}

static int fd_path(int fd, char* out) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, PATH_MAX - 1);
  if (n <= 0) return 0;
  out[n] = '\0';
  return 1;
}

static void put_line(const char* file, int flags, long n, const char* what, const char* a, const char* b) {
  int fd = real.open(file, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd < 0) return;
  char line[2 * PATH_MAX + 64];
  int len = snprintf(line, sizeof line, "%ld %s %s%s%s\n", n, what, a, b ? " " : "", b ? b : "");
  if (len > 0) real.write(fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
  close(fd);
}

/* Counts one change to `path` (`what` it is, `other` the second name of a
 * rename); true when it is the one to cut. */
static int cut_here(const char* path, const char* what, const char* other) {
  if (g_cut_at <= 0 || !inside(path)) return 0;
  if (!g_armed && !arm()) return 0;
  const long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
  if (g_trace && *g_trace) put_line(g_trace, O_APPEND, n, what, path, other);
  return n == g_cut_at;
}

/* Ends the process as the power failing does, after noting the change. */
static void note(const char* what, const char* a, const char* b) {
  if (g_note && *g_note) put_line(g_note, O_TRUNC, g_cut_at, what, a, b);
  _exit(CUT_EXIT);
}

/* Counts a change to descriptor `fd`; true when it is the one to cut. */
static int fd_cut(int fd, const char* what) {
  char path[PATH_MAX];
  return g_cut_at > 0 && fd_path(fd, path) && cut_here(path, what, NULL);
}

static void fd_note(int fd, const char* what) {
  char path[PATH_MAX];
  if (!fd_path(fd, path)) path[0] = '\0';
  note(what, path, NULL);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (fd_cut(fd, "write")) {
    real.write(fd, buf, n / 2);
    fd_note(fd, "write");
  }
  return real.write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  if (fd_cut(fd, "pwrite")) {
    real.pwrite(fd, buf, n / 2, off);
    fd_note(fd, "pwrite");
  }
  return real.pwrite(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
  if (fd_cut(fd, "pwrite")) {
    real.pwrite64(fd, buf, n / 2, off);
    fd_note(fd, "pwrite");
  }
  return real.pwrite64(fd, buf, n, off);
}

int ftruncate(int fd, off_t len) {
  if (fd_cut(fd, "ftruncate")) fd_note(fd, "ftruncate");
  return real.ftruncate(fd, len);
}

int ftruncate64(int fd, off64_t len) {
  if (fd_cut(fd, "ftruncate")) fd_note(fd, "ftruncate");
  return real.ftruncate64(fd, len);
}

/* An open counts when it creates the file or empties one that has bytes. */
static int open_changes(int at, const char* name, int flags, char* path) {
  if (g_cut_at <= 0 || !(flags & (O_CREAT | O_TRUNC)) || !resolve(at, name, path) || !inside(path)) return 0;
  struct stat st;
  if (stat(path, &st) != 0) return (flags & O_CREAT) != 0;
  return (flags & O_TRUNC) && st.st_size > 0;
}

static int opened(int fd, const char* path, int counted) {
  if (counted && cut_here(path, "open", NULL)) note("open", path, NULL);
  return fd;
}

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

static int do_open(int at, const char* name, int flags, mode_t mode, open_fn plain, openat_fn with_at) {
  char path[PATH_MAX];
  const int counted = open_changes(at, name, flags, path);
  return opened(plain ? plain(name, flags, mode) : with_at(at, name, flags, mode), path, counted);
}

/* The mode argument is there only with O_CREAT or O_TMPFILE. */
#define OPEN_BODY(at, plain, with_at)          \
  va_list ap;                                  \
  va_start(ap, flags);                         \
  const mode_t mode = mode_arg(flags, ap);     \
  va_end(ap);                                  \
  return do_open(at, name, flags, mode, plain, with_at)

int open(const char* name, int flags, ...) { OPEN_BODY(AT_FDCWD, real.open, NULL); }
int open64(const char* name, int flags, ...) { OPEN_BODY(AT_FDCWD, real.open64, NULL); }
int openat(int at, const char* name, int flags, ...) { OPEN_BODY(at, NULL, real.openat); }
int openat64(int at, const char* name, int flags, ...) { OPEN_BODY(at, NULL, real.openat64); }

int creat(const char* name, mode_t mode) {
  char path[PATH_MAX];
  const int counted = open_changes(AT_FDCWD, name, O_CREAT | O_TRUNC, path);
  return opened(real.creat(name, mode), path, counted);
}

/* A rename counts when either name is inside the folder. */
static void rename_cut(int from_at, const char* from, int to_at, const char* to) {
  char a[PATH_MAX], b[PATH_MAX];
  if (g_cut_at <= 0 || !resolve(from_at, from, a) || !resolve(to_at, to, b)) return;
  if (cut_here(inside(a) ? a : b, "rename", inside(a) ? b : a)) note("rename", a, b);
}

int rename(const char* from, const char* to) {
  rename_cut(AT_FDCWD, from, AT_FDCWD, to);
  return real.rename(from, to);
}

int renameat(int from_at, const char* from, int to_at, const char* to) {
  rename_cut(from_at, from, to_at, to);
  return real.renameat(from_at, from, to_at, to);
}

/* A removal counts when the file is there to remove. */
static void unlink_cut(int at, const char* name, const char* what) {
  char path[PATH_MAX];
  struct stat st;
  if (g_cut_at <= 0 || !resolve(at, name, path) || lstat(path, &st) != 0) return;
  if (cut_here(path, what, NULL)) note(what, path, NULL);
}

int unlink(const char* name) {
  unlink_cut(AT_FDCWD, name, "unlink");
  return real.unlink(name);
}

int unlinkat(int at, const char* name, int flags) {
  unlink_cut(at, name, "unlink");
  return real.unlinkat(at, name, flags);
}

int remove(const char* name) {
  unlink_cut(AT_FDCWD, name, "remove");
  return real.remove(name);
}
