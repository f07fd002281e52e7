/* OS layer of the second platform (stand-in): log, clock, terminal identity,
 * DES/AES engines and the ini-profile calls. */
#ifndef SECOND_OSL_PUB_H
#define SECOND_OSL_PUB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Log lines go to "/log/osl.log" under the simulator root. */
void osl_log(int level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void osl_log_buff(int level, const char* tag, const void* buf, int len);
void osl_log_buff_tip(int level, const char* tag, const char* tip, const void* buf, int len);

/* Milliseconds since start (the simulator's monotonic clock). */
uint32_t osl_RunTick(void);

typedef struct {
  int year, month, day, hour, minute, second;
} OslDateTime;
int osl_GetDateTime(OslDateTime* out);

/* Terminal identifier text (from "/etc/terminal_id" under the simulator root,
 * "123456789" when absent); returns its length or -1. */
int osl_getTerminalID(char* out, int cap);
/* 16-byte device serial-number key; 0 or -1. */
int osl_get_snkey(unsigned char out[16]);

/* On-chip flash write of the OS layer; the same store as the driver's. */
int osl_onchip_flash_write(const void* buf, uint32_t address, int len);

/* DES engine. mode 0 encipher, 1 decipher; chaining 0 ECB, 1 CBC with a
 * zero initial vector; keyLen 8 (DES), 16 or 24 (triple DES); len a multiple
 * of 8. 0 or -1. */
int RunDes(int mode, int chaining, const unsigned char* in, unsigned char* out, int len, const unsigned char* key,
           int keyLen);
/* The same with the caller's 8-byte initial vector for CBC. */
int RunDes2(int mode, int chaining, const unsigned char* in, const unsigned char* iv, unsigned char* out, int len,
            const unsigned char* key, int keyLen);
/* AES-ECB over len bytes (a multiple of 16); mode 0 encipher, 1 decipher;
 * keyLen 16, 24 or 32. 0 or -1. */
int pub_aes_crypt_ecb(int mode, const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out,
                      int len);

/* Ini profiles: "[section]" headers and "key=value" lines. The file path goes
 * through the same prefixes as qd_file_open. */
int read_profile_int(const char* section, const char* key, int def, const char* file);
/* Copies at most cap - 1 characters and a NUL; returns the length copied. */
int read_profile_string(const char* section, const char* key, char* out, int cap, const char* def,
                        const char* file);
int write_profile_int(const char* section, const char* key, int value, const char* file);
int write_profile_string(const char* section, const char* key, const char* value, const char* file);

/* Number of payment applications installed on the terminal. */
int appm_appcount(void);

/* Key sound of the keypad for one key. */
void argot_keyinput(int key);

/* Waits `ms` milliseconds on the simulator's clock. */
void osl_sleep(int ms);

/* Sounds the buzzer for `ms` milliseconds. */
void osl_beep(int ms);

/* 1 when `ms` milliseconds have passed since the tick `start` (osl_RunTick). */
int osl_CheckTimeover(uint32_t start, uint32_t ms);

/* Printer blocks: a raster of `width` dots a row (a multiple of 8, at most
 * 384), rows of width / 8 bytes, most significant bit first, 1 black. */
int osl_print_block_width(int width);
/* Adds `len` bytes of raster rows to the block being built. */
int osl_print_add(const unsigned char* data, int len);
/* Prints the block built so far and starts a new one. */
int osl_print_block(void);

/* Bit pattern of an ASCII character in a platform font ("file-vbf-asc-12x24"
 * or "file-vbf-asc-16x32"): rows of (width + 7) / 8 bytes, most significant
 * bit first. Returns the bytes written, -1 for an unknown font. */
int osl_get_en_bit(const char* font, unsigned char ch, unsigned char* out, int cap);

/* Writes `len` bytes at `offset` of a file (the path prefixes of
 * qd_file_open), creating it; the bytes reach the disk before it returns.
 * 0 or -1. */
int File_WriteBlockByName(const char* path, int offset, const void* data, int len);

#ifdef __cplusplus
}
#endif

#endif
