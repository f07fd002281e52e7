/* Files that only the terminal's own user may read: logs and state files are
 * created with mode 0600 (and their folders 0700) whatever the umask. */
#ifndef POSVANE_PRIVATE_FILE_H
#define POSVANE_PRIVATE_FILE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* fopen for the modes "w", "wb", "a", "a+", "r+" ..., with a file that has
 * to be created made 0600. NULL with errno set on failure or another mode. */
FILE* OpenPrivateFile(const char* path, const char* mode);

#ifdef __cplusplus
}
#endif
#endif
