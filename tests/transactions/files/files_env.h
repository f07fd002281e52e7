// Shared set-up of the transaction-file tests: requests and responses with
// distinct values in every field, readers of the files, and images of the
// record layouts built from offsets alone (not from the C structs).
#pragma once
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "cfg_ring.h"
#include "config_fixture.h"  // with_file_limit
#include "receipt_env.h"
#include "trn_files.h"

namespace trnfix {

// Reads the whole file under data/; a missing file gives an empty string, because the failed
// stream yields an empty iterator range.
inline std::string fileBytes(const std::string& name) {
  std::ifstream f("data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// Truncates first, so the file then holds exactly `bytes`; an empty string leaves an empty file
// rather than none.
inline void putFile(const std::string& name, const std::string& bytes) {
  std::ofstream f("data/" + name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// True for any entry under data/, even an empty file, since only stat's success is checked.
inline bool exists(const std::string& name) {
  struct stat st{};
  return stat(("data/" + name).c_str(), &st) == 0;
}

// A byte image of a record of `size` bytes, filled at the offsets a file
// format gives; little-endian integers.
class Image {
 public:
  // Starts all zero, so every offset not set reads as zero, which also supplies the terminators
  // and padding of text fields.
  explicit Image(size_t size) : bytes_(size, '\0') {}
  // Writes no terminator of its own; the text must fit within the record, or replace grows or
  // throws.
  Image& text(size_t off, const std::string& t) {
    bytes_.replace(off, t.size(), t);
    return *this;
  }
  Image& u8(size_t off, uint8_t v) {
    bytes_[off] = static_cast<char>(v);
    return *this;
  }
  // Low byte first, e.g. 16 gives the bytes 10 00.
  Image& u16(size_t off, uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_[off + i] = static_cast<char>(v >> (8 * i));
    return *this;
  }
  // Little-endian as u16, e.g. 124 gives 7c 00 00 00.
  Image& u32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<char>(v >> (8 * i));
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// First differing offset, for readable failures.
inline std::string firstDiff(const std::string& a, const std::string& b) {
  // A size mismatch is reported before any byte is compared.
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "offset " + std::to_string(i) + ": " + std::to_string(uint8_t(a[i])) + " != " +
             std::to_string(uint8_t(b[i]));
  // Tests compare against this exact word to assert equality.
  return "equal";
}

inline TrnRequest request(uint8_t type) {
  TrnRequest r;
  // Zeroing the whole struct also clears padding and unused tails, so records written from it
  // compare byte for byte.
  std::memset(&r, 0, sizeof r);
  r.byType = type;
  std::strcpy(r.szAmount, "1250000");
  r.dwStan = 124;
  std::strcpy(r.szDate, "20240321");
  std::strcpy(r.szTime, "093005");
  std::strcpy(r.card.szTrack2, "6037991234567890=27121010000000000000");
  r.card.byPanLen = 16;
  std::strcpy(r.card.szPan, rcpt::kPan);
  std::strcpy(r.card.szExpiry, "2712");
  std::strcpy(r.szBillId, "1117854800126");
  std::strcpy(r.szPaymentId, "125000160");
  std::strcpy(r.szChargeKind, "7");
  std::strcpy(r.szMobile, "09351112233");
  std::strcpy(r.szProductCode, "935");
  std::strcpy(r.szCustomerMobile, "09121234567");
  // The receipt image expects this at offset 370 and the log image at 258.
  r.byCashRegister = 1;
  return r;
}

inline TrnResponse response(uint8_t type, uint8_t code) {
  TrnResponse r;
  std::memset(&r, 0, sizeof r);
  r.byType = type;
  std::strcpy(r.szAmount, "000000990000");
  r.dwStan = 124;
  std::strcpy(r.szDate, "20240322");
  std::strcpy(r.szTime, "101112");
  std::strcpy(r.szApprovalCode, "654321");
  std::strcpy(r.szRrn, "402112345678");
  std::strcpy(r.szText1, "TEXT-ONE");
  std::strcpy(r.szText2, "TEXT-TWO");
  // The tests pass 0 for an approval and 51 or 255 for failures.
  r.byResponseCode = code;
  r.wChargeLen1 = 10;
  // Equals the 16 characters of szChargeText2; the receipt stores it at offset 368.
  r.wChargeLen2 = 16;
  std::strcpy(r.szChargeText2, "1234567890123456");
  std::strcpy(r.szChargeText1, "SERIAL-0042");
  return r;
}

}  // namespace trnfix
