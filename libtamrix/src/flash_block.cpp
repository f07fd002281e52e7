// Two-copy flash blocks with a trailer; see flash_block.h.
#include "flash_block.h"

#include <array>
#include <cstring>
#include <vector>

#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace tamrix {
namespace {

struct BlockPlace {
  uint32_t home;
  uint32_t spare;
  uint32_t pages;
};

// The blocks of the library and where their spare copies live (free flash
// above the DUKPT records).
constexpr std::array<BlockPlace, 8> kBlocks = {{
    {0x6000, 0x14000, 1},   // key page: transport key, indexes 0..39
    {0xE000, 0x15000, 1},   // key page: indexes 40..79
    {0xF000, 0x16000, 1},   // key page: indexes 80..119
    {0x10000, 0x17000, 1},  // key page: indexes 120..159
    {0x11000, 0x18000, 1},  // key page: indexes 160..199
    {0x7000, 0x19000, 1},   // DUKPT future-key image, groups 0..7
    {0x8000, 0x1A000, 1},   // RSA key slots
    {0x12000, 0x1B000, 2},  // DUKPT records, groups 8..107
}};
static_assert(0x1B000 + 2 * QD_FLASH_PAGE <= QD_FLASH_SIZE, "spare pages fit the flash");

// Trailer in the last 16 bytes of a copy's pages; integers big-endian.
constexpr uint32_t kTrailerTag = 0x54524C31u;  // "TRL1"
constexpr int kTrailerSize = 16;               // tag, sequence, length, CRC-32

const BlockPlace *place_of(uint32_t home) {
  for (const auto &b : kBlocks)
    if (b.home == home) return &b;
  return nullptr;
}

int span_of(const BlockPlace &b) { return static_cast<int>(b.pages) * QD_FLASH_PAGE; }

uint32_t crc_of(const unsigned char *data, int len, uint32_t seq) {
  unsigned char seqBytes[4];
  put_be32(seqBytes, seq);
  // CRC of the data followed by the sequence number, chained by hand.
  std::vector<unsigned char> all(data, data + len);
  all.insert(all.end(), seqBytes, seqBytes + 4);
  uint32_t crc = static_cast<uint32_t>(qd_crc32(all.data(), static_cast<int>(all.size())));
  cleanse(all.data(), all.size());
  return crc;
}

// Erases a copy's pages (span bytes at addr) and writes len bytes of data,
// then the trailer: tag, a word (sequence number or home address), the
// length and the CRC-32 of the data and that word. The trailer goes last:
// until it is written the copy is not valid.
int write_with_trailer(uint32_t addr, int span, const void *buf, int len, uint32_t tag, uint32_t word) {
  unsigned char trailer[kTrailerSize];
  put_be32(trailer, tag);
  put_be32(trailer + 4, word);
  put_be32(trailer + 8, static_cast<uint32_t>(len));
  put_be32(trailer + 12, crc_of(static_cast<const unsigned char *>(buf), len, word));
  return qd_onchip_flash_erase(addr, span) == 0 && qd_onchip_flash_write(buf, addr, len) == 0 &&
                 qd_onchip_flash_write(trailer, addr + static_cast<uint32_t>(span - kTrailerSize), kTrailerSize) == 0
             ? 0
             : -1;
}

struct Copy {
  std::vector<unsigned char> bytes;
  bool valid = false;
  uint32_t seq = 0;
};

// Reads one copy's pages and checks its trailer for a block of len bytes.
int read_copy(uint32_t addr, int span, int len, Copy *c) {
  c->bytes.assign(static_cast<size_t>(span), 0);
  if (qd_onchip_flash_read(c->bytes.data(), addr, span) != 0) return -1;
  const unsigned char *t = c->bytes.data() + span - kTrailerSize;
  c->seq = get_be32(t + 4);
  c->valid = get_be32(t) == kTrailerTag && get_be32(t + 8) == static_cast<uint32_t>(len) &&
             get_be32(t + 12) == crc_of(c->bytes.data(), len, c->seq);
  return 0;
}

// Newer of two sequence numbers, allowing for wrap-around.
bool newer(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

struct Current {
  bool spare;    // the spare copy is current
  uint32_t seq;  // its sequence number (0 for a block without trailers)
};

int current_of(const BlockPlace &b, int len, Copy *home, Copy *spare, Current *cur) {
  int span = span_of(b);
  if (read_copy(b.home, span, len, home) != 0 || read_copy(b.spare, span, len, spare) != 0) return -1;
  if (spare->valid && (!home->valid || newer(spare->seq, home->seq)))
    *cur = Current{true, spare->seq};
  else
    *cur = Current{false, home->valid ? home->seq : 0};
  return 0;
}

void wipe(Copy *c) { cleanse(c->bytes.data(), c->bytes.size()); }

// Finds the block at `home` and reads its current copy for a block of len
// bytes; -1 for an unknown block, a bad length or a flash that cannot be read.
int locate(uint32_t home, const void *buf, int len, const BlockPlace **b, Copy *h, Copy *s, Current *cur) {
  *b = place_of(home);
  if (!*b || !buf || len < 0 || len > span_of(**b) - kTrailerSize) return -1;
  return current_of(**b, len, h, s, cur);
}

// ---- journaled pages ---------------------------------------------------

// The pages of the RSA key files (two 2048-byte files a page) and their
// journal in the free flash above the spare copies.
constexpr uint32_t kJournalPagesFirst = 0x9000, kJournalPagesLast = 0xD000;
constexpr uint32_t kJournal = 0x1D000;
constexpr int kJournalSpan = 2 * QD_FLASH_PAGE;
constexpr uint32_t kJournalTag = 0x4A524E31u;  // "JRN1"
static_assert(kFlashPageBytes == QD_FLASH_PAGE, "a journaled page is one flash page");
static_assert(kJournal + kJournalSpan <= QD_FLASH_SIZE, "the journal fits the flash");

bool journaled(uint32_t home) {
  return home >= kJournalPagesFirst && home <= kJournalPagesLast && home % QD_FLASH_PAGE == 0;
}

// The journal's page and its home; home is 0 when the journal holds nothing
// valid. Trailer: tag, home, length, CRC-32 of the page and the home.
struct Journal {
  Copy copy;
  uint32_t home = 0;
};

int read_journal(Journal *j) {
  j->home = 0;
  j->copy.bytes.assign(kJournalSpan, 0);
  if (qd_onchip_flash_read(j->copy.bytes.data(), kJournal, kJournalSpan) != 0) return -1;
  const unsigned char *t = j->copy.bytes.data() + kJournalSpan - kTrailerSize;
  uint32_t home = get_be32(t + 4);
  if (get_be32(t) == kJournalTag && journaled(home) &&
      get_be32(t + 8) == static_cast<uint32_t>(kFlashPageBytes) &&
      get_be32(t + 12) == crc_of(j->copy.bytes.data(), kFlashPageBytes, home))
    j->home = home;
  return 0;
}

bool page_is(uint32_t addr, const void *want, int len) {
  std::vector<unsigned char> got(static_cast<size_t>(len));
  bool same = qd_onchip_flash_read(got.data(), addr, len) == 0 && std::memcmp(got.data(), want, got.size()) == 0;
  cleanse(got.data(), got.size());
  return same;
}

// Erases and writes one home page, then checks it.
int rewrite_home(uint32_t home, const void *buf) {
  if (qd_onchip_flash_erase(home, kFlashPageBytes) != 0 || qd_onchip_flash_write(buf, home, kFlashPageBytes) != 0)
    return -1;
  return page_is(home, buf, kFlashPageBytes) ? 0 : -1;
}

// Carries a valid journal to its home page and empties the journal.
int settle_journal(const Journal &j) {
  if (j.home == 0) return 0;
  if (rewrite_home(j.home, j.copy.bytes.data()) != 0) return -1;
  return qd_onchip_flash_erase(kJournal, kJournalSpan);
}

}  // namespace

int flash_page_read(uint32_t home, void *buf) {
  if (!journaled(home) || !buf) return -1;
  Journal j;
  int rc = read_journal(&j);
  if (rc == 0 && j.home == home)
    std::memcpy(buf, j.copy.bytes.data(), kFlashPageBytes);
  else if (rc == 0)
    rc = qd_onchip_flash_read(buf, home, kFlashPageBytes) == 0 ? 0 : -1;
  wipe(&j.copy);
  return rc;
}

int flash_page_write(uint32_t home, const void *buf) {
  if (!journaled(home) || !buf) return -1;
  Journal j;
  // A write cut short before this one is completed first: the journal has
  // room for one page only.
  int rc = read_journal(&j) == 0 && settle_journal(j) == 0 ? 0 : -1;
  wipe(&j.copy);
  if (rc != 0) return -1;
  if (write_with_trailer(kJournal, kJournalSpan, buf, kFlashPageBytes, kJournalTag, home) != 0) return -1;
  if (read_journal(&j) != 0 || j.home != home || std::memcmp(j.copy.bytes.data(), buf, kFlashPageBytes) != 0) {
    wipe(&j.copy);
    return -1;
  }
  rc = settle_journal(j);
  wipe(&j.copy);
  return rc;
}

int flash_block_read(uint32_t home, void *buf, int len) {
  const BlockPlace *b = nullptr;
  Copy h, s;
  Current cur{};
  int rc = locate(home, buf, len, &b, &h, &s, &cur);
  if (rc == 0) std::memcpy(buf, (cur.spare ? s : h).bytes.data(), static_cast<size_t>(len));
  wipe(&h);
  wipe(&s);
  return rc;
}

int flash_block_write(uint32_t home, const void *buf, int len) {
  const BlockPlace *b = nullptr;
  Copy h, s;
  Current cur{};
  int rc = locate(home, buf, len, &b, &h, &s, &cur);
  wipe(&h);
  wipe(&s);
  if (rc != 0) return -1;
  uint32_t target = cur.spare ? b->home : b->spare;
  int span = span_of(*b);
  uint32_t seq = cur.seq + 1;
  if (write_with_trailer(target, span, buf, len, kTrailerTag, seq) != 0) return -1;
  // A write the part did not take (a worn cell) must not count as stored.
  Copy check;
  rc = read_copy(target, span, len, &check) == 0 && check.valid && check.seq == seq &&
               std::memcmp(check.bytes.data(), buf, static_cast<size_t>(len)) == 0
           ? 0
           : -1;
  wipe(&check);
  return rc;
}

}  // namespace tamrix
