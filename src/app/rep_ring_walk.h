// One ring record file opened once and read record by record by age (0 the
// oldest), as the reports walk it from the newest (C++ only).
#pragma once
#include <cstdint>
#include <cstring>

#include "cfg_io.h"
#include "cfg_ring.h"
#include "ui_msg.h"

namespace app {

class RingWalk {
 public:
  enum class Open { Ok, Empty, Failed };

  explicit RingWalk(const char* name) : name_(name) {}
  // Empty when the file holds no record; Failed when its count, its header
  // or the file itself cannot be had.
  Open open() {
    if (cFile_GetReordCount(name_, &count_) != 1) return Open::Failed;
    if (count_ == 0) return Open::Empty;
    if (cFile_GetFileHeader(name_, &header_) != 1 || !file_.open(name_, DMG_FILE_OPEN)) return Open::Failed;
    return Open::Ok;
  }
  uint32_t count() const { return count_; }
  // The record of age `index`, zeroed first; false when it cannot be read
  // or the file's records are not of this size.
  template <class Record>
  bool read(uint32_t index, Record* out) {
    std::memset(out, 0, sizeof *out);
    int32_t offset = 0;
    return header_.dwRecordSize == sizeof *out && cFile_GetRecordOffset(&header_, count_, index, &offset) == 1 &&
           file_.read_at(offset, out, sizeof *out);
  }
  // Hands the records to `visit` from the newest down, until it returns
  // false; false when a record could not be read.
  template <class Record, class Visit>
  bool newestFirst(Visit visit) {
    for (uint32_t i = count_; i-- > 0;) {
      Record r;
      if (!read(i, &r)) return false;
      if (!visit(r, i)) break;
    }
    return true;
  }
  // Hands every record to `visit` as newestFirst does, or, in a full file
  // whose header names no newest slot, in the order of its slots: for a
  // tally of the whole file, which needs no order. False when a record
  // could not be read.
  template <class Record, class Visit>
  bool everyRecord(Visit visit) {
    int32_t offset = 0;
    if (count_ == 0 || cFile_GetRecordOffset(&header_, count_, 0, &offset) == 1)
      return newestFirst<Record>(visit);
    for (uint32_t slot = 0; slot < count_; ++slot) {
      Record r;
      std::memset(&r, 0, sizeof r);
      const int32_t at = static_cast<int32_t>(REC_FILE_HEADER_SIZE + slot * header_.dwRecordSize);
      if (header_.dwRecordSize != sizeof r || !file_.read_at(at, &r, sizeof r)) return false;
      if (!visit(r, slot)) break;
    }
    return true;
  }
  void close() { file_.close(); }

 private:
  const char* name_;
  uint32_t count_ = 0;
  RecFileHeader header_{};
  cfg::File file_;
};

constexpr uint32_t kReportBoxMs = 5000;

inline int showReadError() {
  return uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kReportBoxMs);
}
inline int showNotFound() {
  return uiDisplayShowMessageWithID(UI_BOX_NO_TRANSACTION_FOUND, UI_WAIT_ENTER_ESC, kReportBoxMs);
}
// The message of a file that did not open: none found, or a read error.
inline int showOpenFailure(RingWalk::Open o) { return o == RingWalk::Open::Empty ? showNotFound() : showReadError(); }

}  // namespace app
