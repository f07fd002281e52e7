// Ring record files: header, count, append until full, then overwrite the
// oldest slot.
#include "cfg_ring.h"

#include <cstring>
#include <string>

#include "MIDfile.h"
#include "MIDlog.h"
#include "cfg_file.h"
#include "cfg_io.h"
#include "private_file.h"

namespace {

// Layouts the application relies on: a header of one of these files that
// says otherwise is damaged, and trusting its record size would let a read
// or write run past the caller's record.
struct KnownRing {
  const char* name;
  uint32_t max_records;
  uint32_t record_size;
  uint32_t age_at;  // where a record's serial number, date and time lie
};
constexpr KnownRing kKnownRings[] = {
    {TRNLOG_FILE, TRNLOG_MAX_RECORDS, TRNLOG_RECORD_SIZE, TRNLOG_AGE_AT},
    {LASTTRN_FILE, LASTTRN_MAX_RECORDS, LASTTRN_RECORD_SIZE, LASTTRN_AGE_AT},
};

// Seek offsets are signed 32-bit, and one read or write moves at most
// DMG_FILE_COUNT_MAX bytes.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

bool header_ok(const char* name, const RecFileHeader& h) {
  if (h.dwMaxRecords == 0 || h.dwRecordSize == 0 || h.dwRecordSize > DMG_FILE_COUNT_MAX) return false;
  if (REC_FILE_HEADER_SIZE + uint64_t{h.dwMaxRecords} * h.dwRecordSize > kMaxFileSize) return false;
  for (const auto& k : kKnownRings) {
    if (std::strcmp(k.name, name) == 0) return h.dwMaxRecords == k.max_records && h.dwRecordSize == k.record_size;
  }
  return true;
}

uint32_t get_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t slot_offset(const RecFileHeader& h, uint32_t slot) {
  return static_cast<int32_t>(REC_FILE_HEADER_SIZE + slot * h.dwRecordSize);
}

// Slot written last, from the header's offset; false when the offset names
// no slot (a damaged header).
bool last_slot(const RecFileHeader& h, uint32_t* slot) {
  const uint32_t off = h.dwLastOffset;
  if (off < REC_FILE_HEADER_SIZE || (off - REC_FILE_HEADER_SIZE) % h.dwRecordSize != 0) return false;
  *slot = (off - REC_FILE_HEADER_SIZE) / h.dwRecordSize;
  return *slot < h.dwMaxRecords;
}

// Count and header of a file that must have one.
bool count_and_header(const char* name, uint32_t* count, RecFileHeader* h) {
  return cFile_GetReordCount(name, count) == 1 && cFile_GetFileHeader(name, h) == 1;
}

// Whether the slot a header names as written last can be so in a file of
// `held` records: while the file grows it is the newest record, or the one
// before it when a cut came between a record and its header (0 before any
// header names a record); once full, any slot.
bool last_fits(const RecFileHeader& h, uint32_t held) {
  uint32_t slot = 0;
  if (held >= h.dwMaxRecords) return last_slot(h, &slot);
  if (h.dwLastOffset == 0) return held <= 1;
  return last_slot(h, &slot) && slot < held && slot + 2 >= held;
}

// When a record was made, as the record itself says: its serial number and
// its date and time as one text YYYYMMDDHHMMSS.
struct Age {
  uint32_t stan;
  char stamp[15];
};

bool all_digits(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return text[n] == '\0';
}

// The age of the record in `slot`; false when it cannot be read or holds no
// serial number, date or time this terminal writes.
bool read_age(cfg::File& f, const KnownRing& k, const RecFileHeader& h, uint32_t slot, Age* age) {
  uint8_t bytes[REC_AGE_SIZE];
  if (!f.read_at(slot_offset(h, slot) + static_cast<int32_t>(k.age_at), bytes, sizeof bytes)) return false;
  const char* date = reinterpret_cast<const char*>(bytes + 4);
  const char* time = reinterpret_cast<const char*>(bytes + 13);
  age->stan = get_le32(bytes);
  if (age->stan == 0 || age->stan > CFG_TRN_SERIAL_MAX || !all_digits(date, 8) || !all_digits(time, 6)) return false;
  std::memcpy(age->stamp, date, 8);
  std::memcpy(age->stamp + 8, time, 6);
  age->stamp[14] = '\0';
  return true;
}

// What the record after `a` in the ring is to it: written after it, when its
// serial number follows (counting on past the wrap of the serial numbers) and
// its date and time are not earlier; written before it, when both say so;
// otherwise the two disagree.
enum class Step { Later, Earlier, Doubt };
Step step(const Age& a, const Age& b) {
  const uint32_t ahead = (b.stan + CFG_TRN_SERIAL_MAX - a.stan) % CFG_TRN_SERIAL_MAX;
  const int order = std::strcmp(b.stamp, a.stamp);
  if (ahead != 0 && ahead < CFG_TRN_SERIAL_MAX / 2 && order >= 0) return Step::Later;
  if (ahead > CFG_TRN_SERIAL_MAX / 2 && order < 0) return Step::Earlier;
  return Step::Doubt;
}

// The newest slot of a full ring as its records tell it: each record follows
// the one before it, but for the newest, which the oldest follows. False
// when any record cannot be read or dated, or the records do not tell one
// slot without doubt (no such step or more than one, or a step where serial
// number and date disagree, as after the clock was set back).
bool newest_by_records(const KnownRing& k, const RecFileHeader& h, uint32_t* newest) {
  cfg::File f;
  if (!f.open(k.name, DMG_FILE_OPEN)) return false;
  Age first{}, prev{};
  uint32_t breaks = 0;
  for (uint32_t slot = 0; slot <= h.dwMaxRecords; ++slot) {
    Age age{};
    if (slot == h.dwMaxRecords)
      age = first;
    else if (!read_age(f, k, h, slot, &age))
      return false;
    if (slot == 0) {
      first = prev = age;
      continue;
    }
    const Step s = step(prev, age);
    if (s == Step::Doubt) return false;
    if (s == Step::Earlier) {
      ++breaks;
      *newest = slot - 1;
    }
    prev = age;
  }
  return breaks == 1;
}

// A known ring whose header is damaged gets one rebuilt from its layout and
// the records the file holds, so none of them is lost. The newest record of
// a full file whose header names no slot is told by the records' serial
// numbers, dates and times; when they leave it in doubt the file is kept as
// it is and takes no record until it is looked at. 0 when a rebuilt header
// could not be written.
int check_header(const KnownRing& k, uint32_t size) {
  uint8_t bytes[REC_FILE_HEADER_SIZE] = {};
  if (size >= REC_FILE_HEADER_SIZE && !cfg::read_record(k.name, 0, bytes, sizeof bytes)) return 1;
  const RecFileHeader stored{get_le32(bytes), get_le32(bytes + 4), get_le32(bytes + 8)};
  const uint32_t whole = size < REC_FILE_HEADER_SIZE ? 0 : (size - REC_FILE_HEADER_SIZE) / k.record_size;
  const uint32_t held = whole < k.max_records ? whole : k.max_records;
  RecFileHeader h{k.max_records, k.record_size, stored.dwLastOffset};
  if (size >= REC_FILE_HEADER_SIZE && stored.dwMaxRecords == h.dwMaxRecords &&
      stored.dwRecordSize == h.dwRecordSize && last_fits(h, held))
    return 1;
  if (!last_fits(h, held)) {
    uint32_t newest = held == 0 ? 0 : held - 1;
    if (held >= k.max_records && !newest_by_records(k, h, &newest)) {
      LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__,
               "%s: damaged header (maximum %u, record size %u, last written at %u) in a full file whose records "
               "do not tell the newest without doubt; the file is kept and takes no record, so no card "
               "transaction goes until its transactions are removed",
               k.name, stored.dwMaxRecords, stored.dwRecordSize, stored.dwLastOffset);
      return 1;
    }
    h.dwLastOffset = held == 0 ? 0 : static_cast<uint32_t>(slot_offset(h, newest));
  }
  LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__,
           "%s: damaged header (maximum %u, record size %u, last written at %u) rebuilt for the %u records the "
           "file holds, the newest at %u",
           k.name, stored.dwMaxRecords, stored.dwRecordSize, stored.dwLastOffset, held, h.dwLastOffset);
  return cFile_UpdateFileHeader(k.name, &h) == 1 && SyncFileData(std::string(FileGetPath(k.name)).c_str()) == 0
             ? 1
             : 0;
}

}  // namespace

extern "C" {

int cFile_InitFiles(void) {
  for (const auto& k : kKnownRings) {
    const uint32_t size = dmgFile_GetSize(k.name);
    if (size > 0) {
      if (check_header(k, size) != 1) return 0;
      continue;
    }
    const RecFileHeader h{k.max_records, k.record_size, 0};
    if (cFile_UpdateFileHeader(k.name, &h) != 1) return 0;
  }
  return 1;
}

int cFile_CanAddRecord(const char* name) {
  uint32_t count = 0, last = 0;
  RecFileHeader h;
  if (!count_and_header(name, &count, &h)) return 0;
  return count < h.dwMaxRecords || last_slot(h, &last) ? 1 : 0;
}

int cFile_UpdateFileHeader(const char* name, const RecFileHeader* header) {
  if (!name || !header || !header_ok(name, *header)) return 0;
  uint8_t bytes[REC_FILE_HEADER_SIZE];
  put_le32(bytes, header->dwMaxRecords);
  put_le32(bytes + 4, header->dwRecordSize);
  put_le32(bytes + 8, header->dwLastOffset);
  cfg::File f;
  const uint8_t mode = dmgFile_GetSize(name) > 0 ? DMG_FILE_OPEN_CREATE : DMG_FILE_REWRITE;
  return f.open(name, mode) && f.write_at(0, bytes, sizeof bytes) && f.close() ? 1 : 0;
}

int cFile_GetFileHeader(const char* name, RecFileHeader* header) {
  if (!name || !header) return 0;
  if (dmgFile_GetSize(name) < REC_FILE_HEADER_SIZE) return 0;
  uint8_t bytes[REC_FILE_HEADER_SIZE];
  if (!cfg::read_record(name, 0, bytes, sizeof bytes)) return 0;
  const RecFileHeader h{get_le32(bytes), get_le32(bytes + 4), get_le32(bytes + 8)};
  if (!header_ok(name, h)) return 0;
  *header = h;
  return 1;
}

int cFile_GetReordCount(const char* name, uint32_t* count) {
  if (!count) return 0;
  *count = 0;
  if (!name) return 0;
  const uint32_t size = dmgFile_GetSize(name);
  if (size == 0) return 1;
  RecFileHeader h;
  if (cFile_GetFileHeader(name, &h) != 1) return 0;
  const uint32_t n = (size - REC_FILE_HEADER_SIZE) / h.dwRecordSize;
  *count = n < h.dwMaxRecords ? n : h.dwMaxRecords;
  return 1;
}

int cFile_AddRecord(const char* name, const void* record) {
  uint32_t count = 0;
  RecFileHeader h;
  if (!record || !count_and_header(name, &count, &h)) return 0;
  uint32_t target_slot = count;
  if (count >= h.dwMaxRecords) {
    uint32_t last = 0;
    if (!last_slot(h, &last)) return 0;
    target_slot = (last + 1) % h.dwMaxRecords;
  }
  // While the file grows the slot comes from the count, not the header: a
  // header left behind by a cut between the two writes below, or a record
  // cut short, is then simply written over.
  const int32_t target = slot_offset(h, target_slot);
  cfg::File f;
  if (!f.open(name, DMG_FILE_OPEN_CREATE) || !f.write_at(target, record, h.dwRecordSize) || !f.close()) return 0;
  h.dwLastOffset = static_cast<uint32_t>(target);
  if (cFile_UpdateFileHeader(name, &h) != 1) return 0;
  // Both writes were made in place: the record is kept only once they are
  // on the disk.
  return SyncFileData(std::string(FileGetPath(name)).c_str()) == 0 ? 1 : 0;
}

int cFile_ReadRecord(const char* name, uint32_t index, void* record) {
  uint32_t count = 0;
  RecFileHeader h;
  int32_t offset = 0;
  if (!record || !count_and_header(name, &count, &h) || !cFile_GetRecordOffset(&h, count, index, &offset)) return 0;
  return cfg::read_record(name, offset, record, h.dwRecordSize) ? 1 : 0;
}

int cFile_GetRecordOffset(const RecFileHeader* header, uint32_t count, uint32_t index, int32_t* offset) {
  if (!header || !offset) return 0;
  const RecFileHeader& h = *header;
  if (count == 0 || index >= count || index >= h.dwMaxRecords) return 0;
  uint32_t slot = index;
  if (count >= h.dwMaxRecords) {
    uint32_t last = 0;
    if (!last_slot(h, &last)) return 0;
    slot = (last + 1 + index) % h.dwMaxRecords;
  }
  *offset = slot_offset(h, slot);
  return 1;
}

}  // extern "C"
