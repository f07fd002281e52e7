// Helpers the page modules of libtamrix share (not exported).
#pragma once

namespace tamrix {

// key_wait's pseudo keys for a paint message and for any other message.
constexpr int kPaintKey = -100;
constexpr int kNoKey = -101;

// Top pixel row of a text line, and of a text centred in that line.
int line_y(int line);
int text_top(int line);
// Clears lines first..last (inclusive) to white.
void clear_lines(int first, int last);
void text_centred(int line, const char* gbk);
// Waits up to pollMs for a message: false when none came; otherwise *key is
// the key, kPaintKey or kNoKey.
bool key_wait(int pollMs, int* key);

}  // namespace tamrix
