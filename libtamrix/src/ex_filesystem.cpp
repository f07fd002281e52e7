// Thin wrappers over the platform's file calls.
#include <fcntl.h>

#include <cstdio>

#include "qd_driver.h"
#include "tamrix.h"

extern "C" {

int qd_access(const char* path, int) {
  // The mode argument is ignored. The path counts as accessible when it opens with flags 0, and
  // the handle is closed at once.
  int h = qd_file_open(path, 0, 0400);
  if (h < 0) return -1;
  qd_file_close(h);
  return 0;
}

int qd_fopen(const char* path, int flags) { return qd_file_open(path, flags, 0600); }
int qd_creat(const char* path) { return qd_file_open(path, O_RDWR | O_CREAT | O_TRUNC, 0600); }
int qd_fclose(int h) { return qd_file_close(h); }
int qd_fseek(int h, int offset, int whence) { return qd_file_lseek(h, offset, whence); }
int qd_fread(int h, void* buf, int n) { return qd_file_read(h, buf, n); }
int qd_fwrite(int h, const void* buf, int n) { return qd_file_write(h, buf, n); }
// Same call as qd_fwrite; no separate flush is made here.
int qd_fsyncwrite(int h, const void* buf, int n) { return qd_file_write(h, buf, n); }
int qd_fdelete(const char* path) { return qd_file_unlink(path); }
int qd_ftell(int h) { return qd_file_lseek(h, 0, SEEK_CUR); }
// Uses the C library rename directly rather than a qd_file call.
int qd_frename(const char* from, const char* to) { return std::rename(from, to); }

int qd_fsetlength(const char* path, int len) {
  // Creates the file if it is absent. The truncate result is ignored, so only an open failure
  // returns nonzero.
  int h = qd_file_open(path, O_RDWR | O_CREAT, 0600);
  if (h < 0) return h;
  qd_file_truncate(h, len);
  qd_file_close(h);
  return 0;
}

int qd_fgetlength(const char* path) {
  int h = qd_file_open(path, 0, 0400);
  if (h < 0) return -1;
  // Seeking to the end returns that offset, which is the file size.
  int size = qd_file_lseek(h, 0, SEEK_END);
  qd_file_close(h);
  return size;
}

int qd_fchmod(void) { return 0; }

}  // extern "C"
