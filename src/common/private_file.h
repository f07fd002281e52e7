/* Files that only the terminal's own user may read: logs and state files are
 * created with mode 0600 (and their folders 0700) whatever the umask. */
#ifndef POSVANE_PRIVATE_FILE_H
#define POSVANE_PRIVATE_FILE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* fopen for the modes "w", "wb", "a", "a+", "r+" ..., with a file that has
 * to be created made 0600. NULL with errno set on failure or another mode. */
FILE* OpenPrivateFile(const char* path, const char* mode);

/* Replaces the file at `path` by `size` bytes in one step: they are written
 * to "<path>.tmp" (mode 0600), flushed, renamed over the file, and the
 * folder is flushed, so a power cut leaves the old file or the new one.
 * 0, or -1 with errno set and the file as it was. */
int WriteFileWhole(const char* path, const void* data, size_t size);

/* Flushes the folder holding `path`, so that a rename or a new file in it
 * survives a power cut. */
void SyncParentFolder(const char* path);

/* Flushes the data of the file at `path` that was written in place, so it
 * survives a power cut. 0, or -1 with errno set. */
int SyncFileData(const char* path);

#ifdef __cplusplus
}
#endif
#endif
