/* File calls of the MID layer over the POSIX file system. A bare name lands
 * in the data folder "./data"; a name with a '/' is used as it stands
 * (absolute platform paths live under the simulator's terminal root).
 * Results are those of the system calls: a descriptor, a count, 0, or -1
 * with errno, which the caller reads through GetLastError. Every failing
 * call is logged with its arguments first. */
#ifndef POSVANE_MID_FILE_H
#define POSVANE_MID_FILE_H

#ifdef __cplusplus
extern "C" {
#endif

#define MID_PATH_MAX 256  /* bytes of a path, with the NUL */
#define MID_NAME_SLOT 256 /* bytes of one name in a directory listing */

/* The path the rule gives: "" for NULL, the name when it holds a '/', else
 * "./data/<name>"; "" when it does not fit MID_PATH_MAX. The buffer is the
 * calling thread's own and valid until its next call. */
const char* FileGetPath(const char* name);

/* open(path rule, mode byte as flags, 0600). */
int MIDopen(const char* name, unsigned char mode);
/* open(path unchanged, flags, permissions). */
int ex_open(const char* path, int flags, int permissions);
int MIDread(int fd, void* buf, int len);
int MIDwrite(int fd, const void* buf, int len);
int MIDclose(int fd);
/* whence 0 start, 1 current, 2 end; 0 on success (not the position). */
int seek(int fd, long offset, unsigned char whence);
long tell(int fd);
int filesize(const char* name);
int MIDtruncate(int fd, long length);
int MIDremove(const char* name);
/* fsync(fd): what was written is on the disk. */
int MIDfsync(int fd);
/* Renames by the path rule, replacing `to`, and flushes the folder, so the
 * new name survives a power cut once it returns 0. */
int MIDrename(const char* from, const char* to);
/* Puts the temporary file `from`, written through `fd`, in place of `to`
 * (names by the path rule) as CommitTempFile does: flushed, `fd` closed in
 * every case, renamed, the folder flushed. 0 or -1. */
int MIDreplace(int fd, const char* from, const char* to);
/* Flushes the folder of the file the name names (inside a file step: noted
 * for the step's end), so a removal or rename there survives a power cut.
 * 0 or -1. */
int MIDsyncFolder(const char* name);
/* 0 when the name exists, else -1. */
int fexist(const char* name);
/* Free bytes of "/data/app"; saturates at 2,147,483,647; -1 on failure. */
int freesize(void);
int GetLastError(void);
void FsRecycle(int unused);
/* `result` unchanged; a negative one is logged first. */
int FileRet(const char* call, int result);

/* Directory helpers. A file is a regular file; a folder a directory whose
 * name does not begin with a dot. Listings fill at most `max` slots of
 * MID_NAME_SLOT bytes in the order the system lists them. */
int GetDirFileNum(const char* dir);
int GetDirFolderNum(const char* dir);
int GetDirFileName(const char* dir, char (*names)[MID_NAME_SLOT], int max);
int GetDirFolderName(const char* dir, char (*names)[MID_NAME_SLOT], int max);
/* Copies one file: the copy replaces the destination once it is whole, so
 * a failure or a power cut leaves the old destination. A file is never
 * copied onto itself. */
int CopyFile(const char* src, const char* dst, int permissions);
int CopyFiles(const char* src_dir, const char* dst_dir, int permissions);
int CopyFolder(const char* src_dir, const char* dst_dir, int permissions);
int chmodDir(const char* path, int permissions);

#ifdef __cplusplus
}
#endif
#endif
