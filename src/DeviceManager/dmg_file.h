/* Files of the device API, addressed by bare names (kept under "./data") and
 * by handles that are the system descriptor plus one. Results: 0 on success,
 * otherwise the system error number (errno). */
#ifndef POSVANE_DMG_FILE_H
#define POSVANE_DMG_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMG_FILE_NAME_MAX 51    /* characters of a file name */
#define DMG_FILE_COUNT_MAX 65535 /* bytes one read or write may move */

/* Open modes. */
#define DMG_FILE_OPEN 1         /* existing file, read and write (2 is the same) */
#define DMG_FILE_OPEN2 2
#define DMG_FILE_OPEN_CREATE 4  /* read and write, created when absent */
#define DMG_FILE_REWRITE 8      /* created empty; replaces the file on close */

int dmgFile_Open(const char* name, uint8_t mode, int32_t* handle);
/* Closing a handle opened with DMG_FILE_REWRITE puts what was written in
 * place of the file in one step (until then the file keeps its old
 * content); a failure leaves the old file, except a failed flush of the
 * folder after the replacement, which fails the close all the same. */
int dmgFile_Close(int32_t handle);
/* Writes `count` bytes at the current position; a short write fails (EIO).
 * Counts above DMG_FILE_COUNT_MAX are refused with EINVAL. */
int dmgFile_Write(int32_t handle, const void* buf, uint32_t count);
/* Reads up to `count` bytes; a short read at the end of the file succeeds. */
int dmgFile_Read(int32_t handle, void* buf, uint32_t count);
/* whence 0 start, 1 current, 2 end. */
int dmgFile_Seek(int32_t handle, int32_t offset, uint8_t whence);
int dmgFile_Truncate(int32_t handle, int32_t length);
/* Removes the file and flushes its folder; an error when either fails. */
int dmgFile_Remove(const char* name);
/* Size in bytes; 0 when the file is missing or cannot be examined. */
uint32_t dmgFile_GetSize(const char* name);
int dmgFile_ClearContent(const char* name);
/* Copies `old_name` into `new_name` and deletes it; 0 when `old_name` is
 * missing or empty. A failed copy leaves `new_name` as it was. */
int dmgFile_Rename(const char* old_name, const char* new_name);
int dmgFile_GetTermFilesInfo(int a, int b);

#ifdef __cplusplus
}
#endif
#endif
