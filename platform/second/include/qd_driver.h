/* Driver library of the second platform (stand-in): files under the
 * platform's path prefixes, the on-chip flash and random numbers. */
#ifndef SECOND_QD_DRIVER_H
#define SECOND_QD_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Files. Paths starting "xxxx\", "data\" or "appm\" live in the folders of
 * those names under the simulator root; flags and whence are Linux values.
 * Results: the system call's result, -1 on failure. */
int qd_file_open(const char* path, int flags, int mode);
int qd_file_close(int fd);
int qd_file_lseek(int fd, int offset, int whence);
int qd_file_read(int fd, void* buf, int len);
int qd_file_write(int fd, const void* buf, int len);
int qd_file_unlink(const char* path);
int qd_file_truncate(int fd, int len);

/* On-chip flash: QD_FLASH_SIZE bytes kept in one file, erased in pages of
 * QD_FLASH_PAGE bytes to 0xFF; a write only clears bits, as on the part. */
#define QD_FLASH_PAGE 4096
#define QD_FLASH_SIZE (128 * 1024)
int qd_onchip_flash_read(void* buf, uint32_t address, int len);
int qd_onchip_flash_erase(uint32_t address, int len);
int qd_onchip_flash_write(const void* buf, uint32_t address, int len);

/* Fills words x 4 bytes from the system's random source; 0 or -1. */
int qd_get_random_number(int words, unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
