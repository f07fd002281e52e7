// The files start-up recovery reads back from the terminal's own folder:
// the two ring files (header, count, records by age), the stored reversal
// or advice, the unprinted reversal receipt and the receipt flags. Each
// reader's result is checked against the file's bytes as written:
//
//   [0..11]  "TRNLOG.DAT" header     [12..13] its slots (LE, mod 1001)  [14] tail bytes
//   [15..26] "LASTTRNRPURCHASES.DAT" header  [27] its slots (mod 11)   [28] tail bytes
//   [29] "ONADVICE.DAT"  [30] "ONREVREP.DAT"  [31] "gvar.dat": 0 absent, else length + 1
//   [32..]   the bytes every record and file is filled from, in turn
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cfg_ring.h"
#include "scratch_root.h"
#include "trn_file_records.h"
#include "trn_files.h"
#include "trn_records.h"
#include "trn_store_forward.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t kHead = 32;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Hands out the fill bytes in turn, over again when they run out.
class Fill {
 public:
  Fill(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::string take(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n && size_ > 0; ++i, pos_ = (pos_ + 1) % size_) out[i] = static_cast<char>(data_[pos_]);
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string PathOf(const char* name) { return std::string("data/") + name; }

// Writes the file, or removes it when `bytes` is null.
void Put(const char* name, const std::string* bytes) {
  std::remove(PathOf(name).c_str());
  if (bytes) std::ofstream(PathOf(name), std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
}

// A ring file of the header, `slots` whole records and a cut tail; then
// what its readers say about it.
void RingFile(const char* name, uint32_t maxRecords, uint32_t recordSize, const uint8_t* header, uint32_t slots,
              uint32_t tail, Fill& fill) {
  std::string file(reinterpret_cast<const char*>(header), REC_FILE_HEADER_SIZE);
  file += fill.take(static_cast<size_t>(slots) * recordSize + tail);
  Put(name, &file);

  RecFileHeader h{};
  const bool headerOk = cFile_GetFileHeader(name, &h) == 1;
  const uint32_t lastOffset = Le32(header + 8);
  if (headerOk)
    Check(h.dwMaxRecords == maxRecords && h.dwRecordSize == recordSize && Le32(header) == maxRecords &&
          Le32(header + 4) == recordSize && h.dwLastOffset == lastOffset);
  uint32_t count = 12345;
  const int counted = cFile_GetReordCount(name, &count);
  if (!headerOk) {
    Check(counted == 0 && count == 0);
    return;
  }
  Check(counted == 1 && count == (slots < maxRecords ? slots : maxRecords));
  if (count == 0) return;

  // Where the records of age 0 (oldest) and count - 1 (newest) lie: in
  // order until the file is full, after that the oldest follows the slot
  // written last.
  const bool full = count == maxRecords;
  const bool lastValid = lastOffset >= REC_FILE_HEADER_SIZE && (lastOffset - REC_FILE_HEADER_SIZE) % recordSize == 0 &&
                         (lastOffset - REC_FILE_HEADER_SIZE) / recordSize < maxRecords;
  std::vector<char> record(recordSize);
  for (uint32_t age : {0u, count - 1}) {
    const int read = cFile_ReadRecord(name, age, record.data());
    if (full && !lastValid) continue;  // a refused last offset: either answer, checked no further
    Check(read == 1);
    const uint32_t last = full ? (lastOffset - REC_FILE_HEADER_SIZE) / recordSize : 0;
    const uint32_t slot = full ? (last + 1 + age) % maxRecords : age;
    const size_t offset = REC_FILE_HEADER_SIZE + static_cast<size_t>(slot) * recordSize;
    Check(std::memcmp(record.data(), file.data() + offset, recordSize) == 0);
  }
}

// A file of `code` - 1 bytes, or none for 0.
std::string* SmallFile(const char* name, uint8_t code, Fill& fill, std::string* keep) {
  if (code == 0) {
    Put(name, nullptr);
    return nullptr;
  }
  *keep = fill.take(code - 1u);
  Put(name, keep);
  return keep;
}

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The record as a reader that takes a shorter file as its leading fields
// sees it: the file's bytes, zeros past its end.
template <typename T>
bool ReadAsShortOrWhole(const T& got, const std::string& file) {
  T want;
  std::memset(&want, 0, sizeof want);
  std::memcpy(&want, file.data(), file.size() < sizeof want ? file.size() : sizeof want);
  return std::memcmp(&got, &want, sizeof want) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzroot::Prepare();
  if (size < kHead || size > 4096) return 0;
  Fill fill(data + kHead, size - kHead);

  RingFile(TRNLOG_FILE, TRNLOG_MAX_RECORDS, TRNLOG_RECORD_SIZE, data, (data[12] | data[13] << 8) % 1001u,
           data[14] % TRNLOG_RECORD_SIZE, fill);
  RingFile(LASTTRN_FILE, LASTTRN_MAX_RECORDS, LASTTRN_RECORD_SIZE, data + 15, data[27] % 11u,
           data[28] % LASTTRN_RECORD_SIZE, fill);

  // The stored reversal or advice: read only when whole and of one of the
  // two kinds; anything else is damaged and reads as nothing, but still
  // counts as stored.
  std::string adviceBytes;
  const std::string* advice = SmallFile("ONADVICE.DAT", data[29], fill, &adviceBytes);
  AdviceRecord rec;
  std::memset(&rec, 0x5A, sizeof rec);
  const int got = onlineSrvTrnGetAdviceTrnInfo(&rec);
  const bool present = advice && !advice->empty();
  Check(onlineSrvTrnCheckAdviceExistence() == (present ? 1 : 0));
  const bool usable = present && advice->size() >= sizeof rec &&
                      ((*advice)[0] == TRN_REVERSAL || (*advice)[0] == TRN_ADVICE);
  if (usable) {
    Check(got == 1 && ReadAsShortOrWhole(rec, *advice));
    Check(onlineSrvIfConfirmTrns() == (rec.byKind == TRN_ADVICE ? 0 : 2));
  } else {
    Check(got == 0 && AllZero(&rec, sizeof rec) && onlineSrvIfConfirmTrns() == -1);
  }

  // The reversal receipt owed: a shorter file gives its leading fields.
  std::string unprintedBytes;
  const std::string* unprinted = SmallFile(TRN_FILE_UNPRINTED_REVERSAL, data[30], fill, &unprintedBytes);
  UnprintedReversalRecord owed;
  std::memset(&owed, 0x5A, sizeof owed);
  const bool owedPresent = unprinted && !unprinted->empty();
  Check(onlineSrvRepCheckUnprintReversalExistence() == (owedPresent ? 1 : 0));
  Check(onlineSrvRepGetUnprintReversal(&owed) == (owedPresent ? 1 : 0));
  if (owedPresent) Check(ReadAsShortOrWhole(owed, *unprinted));

  // The receipt flags: an absent or empty file leaves those in memory.
  std::string flagBytes;
  const std::string* flags = SmallFile(TRN_FILE_GVARS, data[31] % (2 * GVAR_COUNT + 2), fill, &flagBytes);
  uint8_t before[GVAR_COUNT];
  for (uint8_t i = 0; i < GVAR_COUNT; ++i) before[i] = g_vars[i] = static_cast<uint8_t>(0xA0 + i);
  Check(onlineSrvGetGlobalVariables() == 0);
  if (flags && !flags->empty()) {
    uint8_t want[GVAR_COUNT] = {};
    std::memcpy(want, flags->data(), flags->size() < sizeof want ? flags->size() : sizeof want);
    Check(std::memcmp(g_vars, want, sizeof want) == 0);
  } else {
    Check(std::memcmp(g_vars, before, sizeof before) == 0);
  }
  return 0;
}
