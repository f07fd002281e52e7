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
/* Puts what was written to the file on the storage; 0 or -1. */
int qd_file_fsync(int fd);
/* Replaces `to` by `from` in one step and flushes their folder: once it
 * returns 0 the new name survives a power cut. */
int qd_file_rename(const char* from, const char* to);
/* Creates a folder ("appm", "data" or "xxxx"); 0 when it exists afterwards. */
int qd_file_mkdir(const char* name);

/* On-chip flash: QD_FLASH_SIZE bytes kept in one file, erased in pages of
 * QD_FLASH_PAGE bytes to 0xFF; a write only clears bits, as on the part. */
#define QD_FLASH_PAGE 4096
#define QD_FLASH_SIZE (128 * 1024)
int qd_onchip_flash_read(void* buf, uint32_t address, int len);
int qd_onchip_flash_erase(uint32_t address, int len);
int qd_onchip_flash_write(const void* buf, uint32_t address, int len);

/* Fills words x 4 bytes from the system's random source; 0 or -1. */
int qd_get_random_number(int words, unsigned char* out);

/* ---- contactless reader (ISO 14443 T=CL) ------------------------------
 * A virtual card in the field answers each APDU; see second_sim.h. */
int qd_rfid_init(int port, int baud);
/* Powers the field and activates a card; 0 when one answered, negative
 * (QD_RFID_NO_CARD, QD_RFID_MULTI = -30) otherwise. */
#define QD_RFID_NO_CARD (-1)
#define QD_RFID_MULTI (-30)
int qd_rfid_tcl_open(int mode);
/* One APDU; *resp points into the driver's own buffer until the next call.
 * 0 or a negative status; *respLen is set in every case. */
int qd_rfid_tcl_exchange(const unsigned char* apdu, unsigned short len, unsigned char** resp,
                         unsigned short* respLen);
int qd_rfid_tcl_close(void);

/* ---- magnetic-stripe reader ------------------------------------------ */
int qd_mag_flush(void);
/* 1 when a swipe waits; the tracks (NUL-terminated, caps 80, 107, 107 with
 * the NUL) are copied out and the swipe taken; 0 when none. */
int qd_mag_read(char* track1, char* track2, char* track3);

/* ---- contact card reader ------------------------------------------------ */
int icc_open(int slot);
int icc_close(int slot);
/* 1 when a card sits in the slot. */
int icc_present(int slot);
/* The ATR's length (> 0) when the card answered. */
int icc_powerup(int slot, unsigned char* atr, int cap);
int icc_powerdown(int slot);
/* One APDU: 0 with the response (data and status word), negative on failure. */
int icc_send_apdu(int slot, const unsigned char* apdu, int len, unsigned char* resp, int* respLen);


/* ---- touch screen ----------------------------------------------------- */
/* Raw panel readings at the screen's left, right, top and bottom edges. */
int qd_touch_calibration(int* left, int* right, int* top, int* bottom);

/* Device type: 1 countertop with a printer, 2 PIN pad without a modem. */
int qd_get_devtype(void);

#ifdef __cplusplus
}
#endif

#endif
