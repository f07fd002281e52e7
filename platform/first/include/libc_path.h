/* Where a platform path ("/data/x", "/dev/mux1") lies in the file system the
 * program opens. On the terminal a path is its own place; the simulator puts
 * absolute paths under its terminal root and leaves relative ones alone. */
#ifndef POSVANE_PLATFORM_FIRST_LIBC_PATH_H
#define POSVANE_PLATFORM_FIRST_LIBC_PATH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the path to open for `platform_path` into `buf` (`size` bytes) and
 * returns buf; NULL when an argument is missing or the path does not fit. */
char* PlatHostPath(const char* platform_path, char* buf, unsigned int size);

#ifdef __cplusplus
}
#endif
#endif
