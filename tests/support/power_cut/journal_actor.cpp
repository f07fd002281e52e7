// Makes journaled file steps in the current folder, for the tests of the
// records' journal under the power-cut library. After each step it appends
// the step's number to the file its argument names (outside the folder), so
// the test knows which steps had ended when the power went.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "private_file.h"

namespace {

const char* g_progress = nullptr;

void done(int step) {
  if (FILE* f = std::fopen(g_progress, "a")) {
    std::fprintf(f, "%d\n", step);
    std::fclose(f);
  }
}

bool put(const char* path, const std::string& text) { return WriteFileWhole(path, text.data(), text.size()) == 0; }

// Writes `text` at `offset` of an existing file in place, as the ring files
// are written, and keeps it.
bool patch(const char* path, long offset, const std::string& text) {
  PrepareFileWrite(path);
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && pwrite(fd, text.data(), text.size(), offset) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  NoteFileWrite(path, static_cast<uint32_t>(offset), static_cast<uint32_t>(text.size()));
  return ok && SyncFileData(path) == 0;
}

bool removeFile(const char* path) {
  PrepareFileChange(path);
  if (unlink(path) != 0) return false;
  SyncParentFolder(path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || FileJournalOpen(".") != 0) return 1;
  g_progress = argv[1];
  bool ok = true;
  {
    FileStep step;
    ok = put("./a", "a1") && put("./b", "b1") && patch("./r", 1, "X");
  }
  done(1);
  {
    FileStep step;
    ok = ok && put("./a", "a2") && removeFile("./b") && patch("./r", 2, "Y");
  }
  done(2);
  ok = ok && put("./c", "c3");
  done(3);
  {
    // Enough for a checkpoint at the step's end.
    FileStep step;
    ok = ok && put("./d", std::string(70000, 'd'));
  }
  done(4);
  ok = ok && put("./a", "a5");
  done(5);
  return ok ? 0 : 1;
}
