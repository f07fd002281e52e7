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
 * survives a power cut. Inside a file step (below) the folder is only noted,
 * and flushed once at the step's end. */
void SyncParentFolder(const char* path);

/* Flushes the data of the file at `path` that was written in place, so it
 * survives a power cut. Inside a file step the folders noted so far are
 * flushed first, so the change never survives without the renames and
 * removals made before it. 0, or -1 with errno set. */
int SyncFileData(const char* path);

/* A file step: several replacements and removals that one flush of their
 * folder covers. While a step is open on the calling thread, the folder
 * flushes of WriteFileWhole, SyncParentFolder and the callers of them are
 * put off to the end of the outermost step, which flushes each noted folder
 * once. The changes themselves are made at once, so readers see them, and
 * every replaced file's data is still flushed before its rename; only the
 * renames' and removals' reaching the disk waits for the step's end. File
 * systems that journal their folders (all a terminal runs on) commit the
 * renames of one folder in the order they were made, so a power cut inside
 * a step keeps a leading part of its changes, as without the step. A step
 * ends before the work that needs its changes kept (a message sent, a
 * receipt printed). Other threads' changes are not put off. */
void FileStepBegin(void);
void FileStepEnd(void);

#ifdef __cplusplus
}

/* A file step over a scope; end() ends it early, before work that needs its
 * changes kept. */
class FileStep {
 public:
  FileStep() { FileStepBegin(); }
  ~FileStep() { end(); }
  FileStep(const FileStep&) = delete;
  FileStep& operator=(const FileStep&) = delete;
  void end() {
    if (open_) FileStepEnd();
    open_ = false;
  }

 private:
  bool open_ = true;
};
#endif
#endif
