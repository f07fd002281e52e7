// Files of the device API over the MID file calls.
#include "dmg_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "MIDfile.h"

namespace {

// System open flags of each mode; 0 marks a mode without flags.
constexpr int kModeFlags[9] = {0, O_RDWR, O_RDWR, 0, O_RDWR | O_CREAT, 0, 0, 0, O_RDWR | O_CREAT};

int last_error() {
  int e = GetLastError();
  return e != 0 ? e : EIO;
}

bool name_ok(const char* name) { return name && std::memchr(name, '\0', DMG_FILE_NAME_MAX + 1) != nullptr; }

// Files being rewritten, by handle: the handle writes "<name>.tmp", which
// replaces the file when the handle is closed. Until then the file keeps
// its old content, so a power cut in the middle loses neither.
std::mutex g_rewrite_mutex;
std::map<int32_t, std::string> g_rewrites;

std::string temp_name(const std::string& name) { return name + ".tmp"; }

// The name a rewriting handle replaces; false for any other handle, which
// is then forgotten.
bool take_rewrite(int32_t handle, std::string* name) {
  std::lock_guard<std::mutex> lock(g_rewrite_mutex);
  auto it = g_rewrites.find(handle);
  if (it == g_rewrites.end()) return false;
  *name = it->second;
  g_rewrites.erase(it);
  return true;
}

// Closes a rewriting handle without replacing its file.
void abandon(int32_t handle) {
  std::string name;
  const bool rewrite = take_rewrite(handle, &name);
  MIDclose(handle - 1);
  if (rewrite) (void)MIDremove(temp_name(name).c_str());
}

}  // namespace

extern "C" {

int dmgFile_Open(const char* name, uint8_t mode, int32_t* handle) {
  if (!handle) return EFAULT;
  if (!name_ok(name)) return ENAMETOOLONG;
  if (mode >= sizeof kModeFlags / sizeof kModeFlags[0] || kModeFlags[mode] == 0) return EINVAL;
  if (mode != DMG_FILE_REWRITE) {
    int fd = MIDopen(name, static_cast<unsigned char>(kModeFlags[mode]));
    if (fd < 0) return last_error();
    *handle = fd + 1;
    return 0;
  }
  // A rewrite starts an empty file beside the old one.
  const std::string tmp = temp_name(name);
  int fd = MIDopen(tmp.c_str(), static_cast<unsigned char>(kModeFlags[mode]));
  if (fd < 0) return last_error();
  if (MIDtruncate(fd, 0) < 0) {
    const int e = last_error();
    MIDclose(fd);
    return e;
  }
  *handle = fd + 1;
  std::lock_guard<std::mutex> lock(g_rewrite_mutex);
  g_rewrites[*handle] = name;
  return 0;
}

int dmgFile_Close(int32_t handle) {
  std::string name;
  if (!take_rewrite(handle, &name)) return MIDclose(handle - 1) < 0 ? last_error() : 0;
  // The new content goes on the disk whole before it replaces the file, and
  // the replacement is kept once its folder is flushed.
  return MIDreplace(handle - 1, temp_name(name).c_str(), name.c_str()) < 0 ? last_error() : 0;
}

int dmgFile_Write(int32_t handle, const void* buf, uint32_t count) {
  if (count > DMG_FILE_COUNT_MAX) return EINVAL;
  int n = MIDwrite(handle - 1, buf, static_cast<int>(count));
  if (n < 0) return last_error();
  return static_cast<uint32_t>(n) == count ? 0 : EIO;
}

int dmgFile_Read(int32_t handle, void* buf, uint32_t count) {
  if (count > DMG_FILE_COUNT_MAX) return EINVAL;
  return MIDread(handle - 1, buf, static_cast<int>(count)) < 0 ? last_error() : 0;
}

int dmgFile_Seek(int32_t handle, int32_t offset, uint8_t whence) {
  return seek(handle - 1, offset, whence) < 0 ? last_error() : 0;
}

int dmgFile_Truncate(int32_t handle, int32_t length) {
  return MIDtruncate(handle - 1, length) < 0 ? last_error() : 0;
}

// A removed file must stay removed after a power cut (a pending reversal
// or advice that came back would be sent again): its folder is flushed, and
// a removal whose folder could not be flushed has failed.
int dmgFile_Remove(const char* name) {
  if (MIDremove(name) < 0 || MIDsyncFolder(name) < 0) return last_error();
  return 0;
}

uint32_t dmgFile_GetSize(const char* name) {
  // A missing file is an ordinary answer here (nothing stored yet), asked
  // about on every pass of the idle loop: it is looked for first, which
  // logs only at trace level, so the day log keeps to real failures.
  if (fexist(name) != 0) return 0;
  int n = filesize(name);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

int dmgFile_ClearContent(const char* name) {
  int32_t h = 0;
  int r = dmgFile_Open(name, DMG_FILE_REWRITE, &h);
  if (r != 0) return r;
  return dmgFile_Close(h);
}

int dmgFile_Rename(const char* old_name, const char* new_name) {
  const uint32_t size = dmgFile_GetSize(old_name);
  if (size == 0) return 0;
  // Renaming a file onto itself would delete it at the end.
  if (new_name && std::strcmp(old_name, new_name) == 0) return 0;
  int32_t from = 0, to = 0;
  int r = dmgFile_Open(old_name, DMG_FILE_OPEN, &from);
  if (r != 0) return r;
  r = dmgFile_Open(new_name, DMG_FILE_REWRITE, &to);
  if (r != 0) {
    dmgFile_Close(from);
    return r;
  }
  constexpr uint32_t kPiece = 512;
  auto buf = std::make_unique<unsigned char[]>(kPiece);
  for (uint32_t off = 0; off < size && r == 0; off += kPiece) {
    const uint32_t n = size - off < kPiece ? size - off : kPiece;
    r = dmgFile_Seek(from, static_cast<int32_t>(off), 0);
    if (r == 0) r = dmgFile_Read(from, buf.get(), n);
    if (r == 0) r = dmgFile_Write(to, buf.get(), n);
  }
  buf.reset();
  dmgFile_Close(from);
  // A failed copy leaves `new_name` as it was.
  if (r != 0) {
    abandon(to);
    return r;
  }
  r = dmgFile_Close(to);
  if (r != 0) return r;
  dmgFile_Remove(old_name);
  return 0;
}

int dmgFile_GetTermFilesInfo(int, int) { return 0; }

}  // extern "C"
