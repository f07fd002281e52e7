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

}  // namespace tamrix
