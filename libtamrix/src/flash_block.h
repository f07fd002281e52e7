// Blocks of on-chip flash that survive a power cut. A block keeps two copies:
// its home pages and a spare set of pages. Each write goes to the copy that
// is not current, ends with a trailer (sequence number and CRC-32 written
// after the data), and the newer copy with a valid trailer wins on reading.
// A cut at any erase or write leaves the previous copy current.
//
// A block written before trailers existed (home pages only, no valid trailer
// in either copy) reads as its home pages, so stores written by earlier
// releases stay readable; its first rewrite goes to the spare pages.
#pragma once
#include <cstdint>

namespace tamrix {

// Reads the current copy of the block at home address `home` into buf
// (len bytes). 0, or -1 when the flash cannot be read or `home` is not a
// block.
int flash_block_read(uint32_t home, void *buf, int len);

// Writes len bytes as the block's new copy. 0, or -1 when an erase, a write
// or the check of the written copy fails; the previous copy then stays
// current.
int flash_block_write(uint32_t home, const void *buf, int len);

// Pages whose every byte is data (no room for a trailer) keep their stored
// layout at home and are rewritten through a journal: the new page goes
// first, with a trailer naming its home, into a journal of two pages; then
// the home page is rewritten and the journal erased. A valid journal wins
// over its home page on reading, and the next write completes it first, so a
// cut at any erase or write leaves the old page or the new one.
constexpr int kFlashPageBytes = 4096;

// Reads the page at `home` (kFlashPageBytes into buf). 0, or -1 when the
// flash cannot be read or `home` is not such a page.
int flash_page_read(uint32_t home, void *buf);

// Stores a new page at `home`. 0, or -1 when an erase, a write or a check of
// what was written fails (the page then reads as the old or the new one).
int flash_page_write(uint32_t home, const void *buf);

}  // namespace tamrix
