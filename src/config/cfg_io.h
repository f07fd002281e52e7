// File access shared by the configuration store and the ring files: an open
// device-API file closed when it goes out of scope, and whole-record reads.
#pragma once

#include <cstdint>

#include "dmg_file.h"

namespace cfg {

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }
  bool open(const char* name, uint8_t mode) {
    close();
    if (dmgFile_Open(name, mode, &handle_) != 0) handle_ = 0;
    return handle_ > 0;
  }
  bool read_at(int32_t offset, void* buf, uint32_t n) {
    return handle_ > 0 && dmgFile_Seek(handle_, offset, 0) == 0 && dmgFile_Read(handle_, buf, n) == 0;
  }
  bool write_at(int32_t offset, const void* buf, uint32_t n) {
    return handle_ > 0 && dmgFile_Seek(handle_, offset, 0) == 0 && dmgFile_Write(handle_, buf, n) == 0;
  }
  // Closes now; false when the close reports an error (data may be lost).
  bool close() {
    if (handle_ <= 0) return true;
    const bool ok = dmgFile_Close(handle_) == 0;
    handle_ = 0;
    return ok;
  }

 private:
  int32_t handle_ = 0;
};

// Reads `n` bytes at `offset` of the existing file `name`. A file shorter
// than that reads as success, the bytes past its end left as they were.
inline bool read_record(const char* name, int32_t offset, void* buf, uint32_t n) {
  File f;
  return f.open(name, DMG_FILE_OPEN) && f.read_at(offset, buf, n) && f.close();
}

}  // namespace cfg
