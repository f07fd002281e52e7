/* The journal of a folder's file steps (see private_file.h): what a step
 * changed in the folder is appended to one file, "steps.jnl", and flushed
 * once, in place of a flush of every file changed and of the folder. The
 * files are changed at once all the same (readers see them) and reach the
 * disk later, at a checkpoint; after a power cut, opening the journal plays
 * it back over them. Used by private_file.cpp only. */
#ifndef POSVANE_FILE_JOURNAL_H
#define POSVANE_FILE_JOURNAL_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace fjournal {

// A file's change in a step: replaced or removed (`whole`), or written in
// place over `ranges` (offset, size).
struct Change {
  std::string path;
  bool whole = false;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// Plays back the journal of `folder` (as callers spell their paths in it)
// and keeps one from now on. 0, or -1 with errno set.
int Open(const std::string& folder);
// Ends the journals of this process: the files changed are flushed and
// the journals emptied. Done at the process's exit too.
void CloseAll();
// True when a journal keeps `folder`'s changes.
bool Covers(const std::string& folder);

// Before `path` in a kept folder is replaced or removed: makes sure the
// journal can give back what it holds now. 0, or -1.
int Prepare(const std::string& folder, const std::string& path);
// A thread's step has changes in `folder` not yet committed: no checkpoint
// is made until its Commit.
void Hold(const std::string& folder);
// Appends `changes` (paths in `folder`) to its journal as one batch and
// flushes it, ending the caller's hold. 0, or -1 (the caller then flushes
// the files itself).
int Commit(const std::string& folder, const std::vector<Change>& changes);

}  // namespace fjournal

#endif
