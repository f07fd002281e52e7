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
 * What the disk keeps of the folder at the cut:
 *   POSVANE_POWER_CUT_LOSE=   unset or empty: everything written survives,
 *                             flushed or not;
 *                             "unsynced": only what was flushed: each file
 *                             holds what it held at its last fsync or
 *                             fdatasync, each folder the names it had at its
 *                             own last fsync (creations, renames and
 *                             removals since are undone); a name whose file
 *                             was never flushed comes back empty;
 *                             "data": every name as it is now, each file's
 *                             bytes as in "unsynced" (empty when never
 *                             flushed); any other value ends the program
 *                             at its start with exit code 2.
 *   POSVANE_POWER_CUT_SPARE=  with a loss model: names under the folder,
 *                             separated by ':', that another program writes
 *                             (a peer's log): left as they are at the cut.
 * The loss models keep a durable image in memory, taken when counting
 * starts (the first counted change, or the first once the arm file exists):
 * every file's bytes and every folder's names are then taken as flushed.
 * fsync and fdatasync of a file make its bytes durable, of a folder its
 * names (each name bound to its file, whose durable bytes are its own). At
 * the cut the whole folder tree is rewritten from the image after the cut
 * change is done in part, so writes made inside stdio, which are not
 * counted, are lost as well unless a flush made them durable.
 *
 * Under AddressSanitizer the sanitizer's runtime no longer comes first:
 * ASAN_OPTIONS must hold verify_asan_link_order=0. The library itself is
 * built without sanitizers so that it loads into any build. */
/* The plain and the 64-bit forms are both defined here, so the headers must
 * not turn one name into the other. */
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
typedef int (*fsync_fn)(int);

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
  fsync_fn fsync;
  fsync_fn fdatasync;
} real;

static long g_cut_at;          /* 0: never */
static char g_dir[PATH_MAX];   /* canonical, without a trailing slash */
static size_t g_dir_len;
static const char* g_arm;      /* file whose existence starts the count */
static int g_armed;
static const char* g_note;
static const char* g_trace;
static long g_count;

/* What the disk loses at the cut (POSVANE_POWER_CUT_LOSE). */
enum { LOSE_NOTHING, LOSE_UNSYNCED, LOSE_DATA };
static int g_lose;
static const char* g_spare;    /* "name:name": another program's files */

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
  NEXT(fsync);
  NEXT(fdatasync);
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
  const char* lose = getenv("POSVANE_POWER_CUT_LOSE");
  g_lose = !lose || !*lose ? LOSE_NOTHING
           : strcmp(lose, "unsynced") == 0 ? LOSE_UNSYNCED
           : strcmp(lose, "data") == 0    ? LOSE_DATA
                                          : -1;
  if (g_lose < 0) {
    fprintf(stderr, "POSVANE_POWER_CUT_LOSE: \"%s\" is neither \"unsynced\" nor \"data\"\n", lose);
    _exit(2);
  }
  g_spare = getenv("POSVANE_POWER_CUT_SPARE");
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

/* The durable image of the folder tree: what the disk would hold if the
 * power went now. A record is one file's durable bytes; a file replaced by
 * another that gets the same inode gets a new record, and names bound to
 * the old one keep theirs. */
struct record {
  dev_t dev;
  ino_t ino;
  int has_birth;         /* the birth time tells a reused inode apart */
  long long birth_sec;
  unsigned birth_nsec;
  int live;              /* the file that holds this inode now */
  mode_t mode;
  unsigned char* bytes;
  size_t len;
};
struct durable_name {
  char name[NAME_MAX + 1];
  int is_dir;
  struct record* rec;    /* NULL for a folder */
};
struct folder {
  char path[PATH_MAX];
  struct durable_name* names;
  size_t count;
};
struct identity {
  dev_t dev;
  ino_t ino;
  int has_birth;
  long long birth_sec;
  unsigned birth_nsec;
  mode_t mode;
};

static pthread_mutex_t g_image_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_imaged;
static struct record** g_records;
static size_t g_record_count;
static struct folder* g_folders;
static size_t g_folder_count;

static int is_cut_dir(const char* path) { return strcmp(path, g_dir) == 0; }

/* True for a name another program writes (POSVANE_POWER_CUT_SPARE). */
static int spared(const char* path) {
  if (!g_spare || !*g_spare || !inside(path)) return 0;
  const char* rel = path + g_dir_len + 1;
  const size_t len = strlen(rel);
  for (const char* p = g_spare; *p;) {
    const char* end = strchr(p, ':');
    const size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == len && strncmp(p, rel, n) == 0) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

/* The file `name` under folder descriptor `at` (or `at` itself with
 * AT_EMPTY_PATH): 1 a regular file, 2 a folder, 0 anything else. */
static int identify(int at, const char* name, int flags, struct identity* id) {
  struct statx sx;
  if (statx(at, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return 0;
  id->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id->ino = sx.stx_ino;
  id->has_birth = (sx.stx_mask & STATX_BTIME) != 0;
  id->birth_sec = sx.stx_btime.tv_sec;
  id->birth_nsec = sx.stx_btime.tv_nsec;
  id->mode = sx.stx_mode & 07777;
  return S_ISREG(sx.stx_mode) ? 1 : S_ISDIR(sx.stx_mode) ? 2 : 0;
}

static struct record* record_new(const struct identity* id) {
  struct record** grown = realloc(g_records, (g_record_count + 1) * sizeof *g_records);
  if (!grown) return NULL;
  g_records = grown;
  struct record* r = calloc(1, sizeof *r);
  if (!r) return NULL;
  for (size_t i = 0; i < g_record_count; ++i)
    if (g_records[i]->live && g_records[i]->dev == id->dev && g_records[i]->ino == id->ino) g_records[i]->live = 0;
  r->dev = id->dev;
  r->ino = id->ino;
  r->has_birth = id->has_birth;
  r->birth_sec = id->birth_sec;
  r->birth_nsec = id->birth_nsec;
  r->live = 1;
  r->mode = id->mode;
  g_records[g_record_count++] = r;
  return r;
}

/* The record of the file that holds this inode now; with `make`, a new one
 * (durable bytes: none) when there is none yet. */
static struct record* record_of(const struct identity* id, int make) {
  for (size_t i = 0; i < g_record_count; ++i) {
    struct record* r = g_records[i];
    if (!r->live || r->dev != id->dev || r->ino != id->ino) continue;
    if (r->has_birth && id->has_birth && (r->birth_sec != id->birth_sec || r->birth_nsec != id->birth_nsec)) {
      r->live = 0; /* the inode was freed and given to a new file */
      break;
    }
    return r;
  }
  return make ? record_new(id) : NULL;
}

/* The current bytes of open file `fd` become the record's, read through a
 * descriptor of its own (the program's may be write-only). */
static void take_bytes(struct record* r, int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const int in = real.open(link, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  unsigned char* buf = NULL;
  size_t len = 0, cap = 0;
  for (;;) {
    if (len == cap) {
      unsigned char* grown = realloc(buf, cap ? cap * 2 : 65536);
      if (!grown) break;
      buf = grown;
      cap = cap ? cap * 2 : 65536;
    }
    const ssize_t n = read(in, buf + len, cap - len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    len += (size_t)n;
  }
  close(in);
  free(r->bytes);
  r->bytes = buf;
  r->len = len;
}

static struct folder* folder_at(const char* path, int make) {
  for (size_t i = 0; i < g_folder_count; ++i)
    if (strcmp(g_folders[i].path, path) == 0) return &g_folders[i];
  if (!make || strlen(path) >= PATH_MAX) return NULL;
  struct folder* grown = realloc(g_folders, (g_folder_count + 1) * sizeof *g_folders);
  if (!grown) return NULL;
  g_folders = grown;
  struct folder* f = &g_folders[g_folder_count++];
  memset(f, 0, sizeof *f);
  strcpy(f->path, path);
  return f;
}

static const struct durable_name* durable_name_in(const struct folder* f, const char* name) {
  for (size_t i = 0; f && i < f->count; ++i)
    if (strcmp(f->names[i].name, name) == 0) return &f->names[i];
  return NULL;
}

/* "DIR/NAME" into out (PATH_MAX bytes); false when too long. */
static int join(const char* dir, const char* name, char* out) {
  return snprintf(out, PATH_MAX, "%s/%s", dir, name) < PATH_MAX;
}

/* The entries of folder `path` now, spared ones and those neither file nor
 * folder left out, each file bound to its record (`make`: a new one when it
 * has none; otherwise NULL then). */
static struct durable_name* names_now(const char* path, int make, size_t* count) {
  DIR* d = opendir(path);
  struct durable_name* list = NULL;
  size_t cap = 0;
  *count = 0;
  for (struct dirent* e; d && (e = readdir(d)) != NULL;) {
    char full[PATH_MAX];
    struct identity id;
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (!join(path, e->d_name, full) || spared(full)) continue;
    const int kind = identify(dirfd(d), e->d_name, 0, &id);
    if (kind == 0) continue;
    if (*count == cap) {
      struct durable_name* grown = realloc(list, (cap ? cap * 2 : 16) * sizeof *grown);
      if (!grown) break;
      list = grown;
      cap = cap ? cap * 2 : 16;
    }
    struct durable_name* n = &list[(*count)++];
    snprintf(n->name, sizeof n->name, "%s", e->d_name);
    n->is_dir = kind == 2;
    n->rec = kind == 1 ? record_of(&id, make) : NULL;
  }
  if (d) closedir(d);
  return list;
}

/* The names folder `path` has now become its durable names; with `whole`,
 * its files' bytes become durable too and its sub-folders are taken the
 * same way (the image at arming). */
static void take_folder(const char* path, int whole) {
  size_t count = 0;
  struct durable_name* names = names_now(path, 1, &count);
  struct folder* f = folder_at(path, 1);
  if (!f) {
    free(names);
    return;
  }
  free(f->names);
  f->names = names;
  f->count = count;
  for (size_t i = 0; whole && i < count; ++i) {
    char full[PATH_MAX];
    if (!join(path, names[i].name, full)) continue;
    if (names[i].is_dir) {
      take_folder(full, 1);
    } else if (names[i].rec) {
      const int fd = real.open(full, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      take_bytes(names[i].rec, fd);
      close(fd);
    }
  }
}

/* Everything under the folder is taken as durable when counting starts. */
static void take_image(void) {
  pthread_mutex_lock(&g_image_lock);
  if (!g_imaged) take_folder(g_dir, 1);
  __atomic_store_n(&g_imaged, 1, __ATOMIC_SEQ_CST);
  pthread_mutex_unlock(&g_image_lock);
}

static int imaging(void) { return g_lose != LOSE_NOTHING && __atomic_load_n(&g_imaged, __ATOMIC_SEQ_CST); }

/* A file the program has just created: no durable bytes, whatever file had
 * its inode before. */
static void born(int fd) {
  struct identity id;
  if (!imaging() || identify(fd, "", AT_EMPTY_PATH, &id) != 1) return;
  pthread_mutex_lock(&g_image_lock);
  record_new(&id);
  pthread_mutex_unlock(&g_image_lock);
}

/* fsync or fdatasync of `fd` succeeded: a file's bytes, or a folder's
 * names, become durable. */
static void flushed(int fd) {
  char path[PATH_MAX];
  struct identity id;
  if (!imaging() || !fd_path(fd, path) || (!inside(path) && !is_cut_dir(path)) || spared(path)) return;
  const int kind = identify(fd, "", AT_EMPTY_PATH, &id);
  pthread_mutex_lock(&g_image_lock);
  if (kind == 1) {
    struct record* r = record_of(&id, 1);
    if (r) take_bytes(r, fd);
  } else if (kind == 2) {
    take_folder(path, 0);
  }
  pthread_mutex_unlock(&g_image_lock);
}

/* Writes `path` afresh with the record's bytes (none without a record). */
static void put_file(const char* path, const struct record* r) {
  const int fd = real.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, r && r->mode ? r->mode : 0600);
  if (fd < 0) return;
  for (size_t done = 0; r && done < r->len;) {
    const ssize_t n = real.write(fd, r->bytes + done, r->len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  close(fd);
}

static void remove_tree(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    real.unlink(path);
    return;
  }
  DIR* d = opendir(path);
  for (struct dirent* e; d && (e = readdir(d)) != NULL;) {
    char full[PATH_MAX];
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && join(path, e->d_name, full)) remove_tree(full);
  }
  if (d) closedir(d);
  rmdir(path);
}

/* "unsynced": folder `path` gets exactly its durable names, each file its
 * record's bytes (a folder never flushed since it was made has none). */
static void restore_names(const char* path) {
  size_t count = 0;
  struct durable_name* now = names_now(path, 0, &count);
  const struct folder* f = folder_at(path, 0);
  for (size_t i = 0; i < count; ++i) {
    char full[PATH_MAX];
    const struct durable_name* kept = durable_name_in(f, now[i].name);
    if ((!kept || kept->is_dir != now[i].is_dir) && join(path, now[i].name, full)) remove_tree(full);
  }
  free(now);
  for (size_t i = 0; f && i < f->count; ++i) {
    char full[PATH_MAX];
    if (!join(path, f->names[i].name, full)) continue;
    if (f->names[i].is_dir) {
      mkdir(full, 0700);
      restore_names(full);
    } else {
      /* A file of its own: a name linked to another must not take its bytes. */
      real.unlink(full);
      put_file(full, f->names[i].rec);
    }
  }
}

/* "data": every name stays; each file gets its durable bytes. */
static void restore_bytes(const char* path) {
  size_t count = 0;
  struct durable_name* now = names_now(path, 0, &count);
  for (size_t i = 0; i < count; ++i) {
    char full[PATH_MAX];
    if (!join(path, now[i].name, full)) continue;
    if (now[i].is_dir)
      restore_bytes(full);
    else
      put_file(full, now[i].rec);
  }
  free(now);
}

/* The disk's side of the cut: the folder tree goes back to its durable
 * image. The lock is never given back: the process ends, and other threads
 * about to change a file wait for that (counting). */
static void lose_unflushed(void) {
  if (!imaging()) return;
  pthread_mutex_lock(&g_image_lock);
  if (g_lose == LOSE_UNSYNCED)
    restore_names(g_dir);
  else
    restore_bytes(g_dir);
}

static void put_line(const char* file, int flags, long n, const char* what, const char* a, const char* b) {
  int fd = real.open(file, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd < 0) return;
  char line[2 * PATH_MAX + 64];
  int len = snprintf(line, sizeof line, "%ld %s %s%s%s\n", n, what, a, b ? " " : "", b ? b : "");
  if (len > 0) real.write(fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
  close(fd);
}

/* True once changes count (the arm file, when there is one, has appeared).
 * The durable image is taken then, before the first counted change is
 * made; while a cut restores the image, a change waits for the end. */
static int counting(void) {
  if (!g_armed && !arm()) return 0;
  if (g_lose != LOSE_NOTHING) {
    if (!__atomic_load_n(&g_imaged, __ATOMIC_SEQ_CST)) take_image();
    pthread_mutex_lock(&g_image_lock);
    pthread_mutex_unlock(&g_image_lock);
  }
  return 1;
}

/* Counts one change to `path` (`what` it is, `other` the second name of a
 * rename); true when it is the one to cut. */
static int cut_here(const char* path, const char* what, const char* other) {
  if (g_cut_at <= 0 || !inside(path) || !counting()) return 0;
  const long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
  if (g_trace && *g_trace) put_line(g_trace, O_APPEND, n, what, path, other);
  return n == g_cut_at;
}

/* Ends the process as the power failing does, after noting the change. */
static void note(const char* what, const char* a, const char* b) {
  if (g_note && *g_note) put_line(g_note, O_TRUNC, g_cut_at, what, a, b);
  lose_unflushed();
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

/* An open counts when it creates the file (2) or empties one that has
 * bytes (1). */
static int open_changes(int at, const char* name, int flags, char* path) {
  if (g_cut_at <= 0 || !(flags & (O_CREAT | O_TRUNC)) || !resolve(at, name, path) || !inside(path)) return 0;
  struct stat st;
  if (stat(path, &st) != 0) return (flags & O_CREAT) ? 2 : 0;
  return (flags & O_TRUNC) && st.st_size > 0;
}

/* The same, with the image taken before the open changes anything. */
static int open_counted(int at, const char* name, int flags, char* path) {
  const int changes = open_changes(at, name, flags, path);
  if (changes && g_lose != LOSE_NOTHING) counting();
  return changes;
}

static int opened(int fd, const char* path, int counted) {
  if (counted == 2 && fd >= 0) born(fd);
  if (counted && cut_here(path, "open", NULL)) note("open", path, NULL);
  return fd;
}

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

static int do_open(int at, const char* name, int flags, mode_t mode, open_fn plain, openat_fn with_at) {
  char path[PATH_MAX];
  const int counted = open_counted(at, name, flags, path);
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
  const int counted = open_counted(AT_FDCWD, name, O_CREAT | O_TRUNC, path);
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

/* A flush makes what it covers durable (see the loss models above). */
int fsync(int fd) {
  const int r = real.fsync(fd);
  if (r == 0) flushed(fd);
  return r;
}

int fdatasync(int fd) {
  const int r = real.fdatasync(fd);
  if (r == 0) flushed(fd);
  return r;
}
