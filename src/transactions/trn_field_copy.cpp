// Whole-record reads of the transaction files.
#include "trn_field_copy.h"

#include "dmg_file.h"

namespace trnfiles {

ReadResult readWholeRecord(const char* name, void* out, uint32_t size) {
  std::memset(out, 0, size);
  const uint32_t have = dmgFile_GetSize(name);
  if (have == 0) return ReadResult::Absent;
  int32_t h = 0;
  if (dmgFile_Open(name, DMG_FILE_OPEN, &h) != 0) return ReadResult::Failed;
  // A shorter file is not an error: the fields past its end read as empty.
  const int r = dmgFile_Read(h, out, have < size ? have : size);
  dmgFile_Close(h);
  return r == 0 ? ReadResult::Ok : ReadResult::Failed;
}

}  // namespace trnfiles
