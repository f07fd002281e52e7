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

/* The one way a file is replaced so that a power cut leaves its old content
 * or its new one: the new bytes go to a temporary file beside it, which is
 * flushed, renamed over the file, and the folder flushed. A flush that fails
 * fails the replacement, as a failed write does. */

/* Replaces the file at `path` by `size` bytes: written to "<path>.tmp"
 * (mode 0600), then as CommitTempFile. 0, or -1 with errno set. */
int WriteFileWhole(const char* path, const void* data, size_t size);

/* Puts the temporary file `tmp`, written through `fd`, in place of `path`:
 * flushes and closes `fd` (closed in every case), renames `tmp` over `path`
 * and flushes the folder. 0, or -1 with errno set: `tmp` is removed and
 * `path` is as it was, except when only the folder flush failed; the new
 * content is then in place but may not survive a power cut. */
int CommitTempFile(int fd, const char* tmp, const char* path);

/* Renames `from` over `to` and flushes the folder of `to`. 0, or -1 with
 * errno set (after a failed folder flush the rename is made but may not
 * survive a power cut). */
int RenameDurably(const char* from, const char* to);

/* Flushes the folder holding `path`, so that a rename, a removal or a new
 * file in it survives a power cut. Inside a file step (below) the folder is
 * only noted, and flushed once at the step's end. 0, or -1 with errno set
 * when the folder could not be opened or flushed. */
int SyncParentFolder(const char* path);

/* Flushes the data of the file at `path` that was written in place, so it
 * survives a power cut. Inside a file step the folders noted so far are
 * flushed first, so the change never survives without the renames and
 * removals made before it. 0, or -1 with errno set (also when one of those
 * folders could not be flushed). */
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
 * receipt printed). Other threads' changes are not put off.
 * FileStepEnd gives 0, or -1 with errno set when the outermost end, or a
 * flush made earlier inside the step, could not flush a folder it owed: the
 * step's changes may then not survive a power cut. An inner end gives 0. */
void FileStepBegin(void);
int FileStepEnd(void);

#ifdef __cplusplus
}

/* A file step over a scope; end() ends it early, before work that needs its
 * changes kept, and tells whether they are on the disk (true also when the
 * step had already ended). */
class FileStep {
 public:
  FileStep() { FileStepBegin(); }
  ~FileStep() { (void)end(); }
  FileStep(const FileStep&) = delete;
  FileStep& operator=(const FileStep&) = delete;
  bool end() {
    const bool ok = !open_ || FileStepEnd() == 0;
    open_ = false;
    return ok;
  }

 private:
  bool open_ = true;
};
#endif
#endif
