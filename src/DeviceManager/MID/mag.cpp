// Magnetic-stripe reader over the platform's reader calls.
#include "mag.h"

#include <openssl/crypto.h>

#include <cstring>

#include "mid_support.h"
#include "osal.h"

extern "C" {

// Closes first, ignoring that result, so every call starts from a closed reader; any nonzero open
// result is logged and becomes -1.
int MagOpen(void) {
  OsMsrClose();
  int r = OsMsrOpen();
  if (r == 0) return 0;
  MIDLOG(MID_ERR, "MagOpen:OsMsrOpen return %d", r);
  return -1;
}

int MagClose(void) { return OsMsrClose(); }

int MagReset(void) { return OsMsrReset(); }

// Turns the platform's 1 into 0 and every other result into 255; only results other than 0 and 1
// are logged.
unsigned char MagSwiped(void) {
  int r = OsMsrSwiped();
  if (r == 1) return 0;
  if (r != 0) MIDLOG(MID_ERR, "MagSwiped:OsMsrSwiped return %d", r);
  return 255;
}

unsigned char MagRead(unsigned char* track1, unsigned char* track2, unsigned char* track3) {
  ST_MSR_DATA tracks[3];
  std::memset(tracks, 0, sizeof tracks);
  int r = OsMsrRead(&tracks[0], &tracks[1], &tracks[2]);
  if (r != 0) {
    MIDLOG(MID_ERR, "MagRead:OsMsrRead return %d", r);
    return 0;
  }
  unsigned char* out[3] = {track1, track2, track3};
  unsigned char mask = 0;
  for (int i = 0; i < 3; ++i) {
    // A track's bit is set whenever its Status is 0, even when its buffer is NULL; for example,
    // good tracks 1 and 3 give 1 | 4 = 5.
    if (tracks[i].Status != 0) continue;
    mask = static_cast<unsigned char>(mask | (1u << i));
    if (!out[i]) continue;
    // DataLen is clamped to 0..MSR_TRACK_MAX before the copy, and a terminator follows the copied
    // bytes, so each buffer needs one byte more than the clamped length.
    int n = tracks[i].DataLen;
    if (n < 0) n = 0;
    if (n > MSR_TRACK_MAX) n = MSR_TRACK_MAX;
    std::memcpy(out[i], tracks[i].TrackData, static_cast<size_t>(n));
    out[i][n] = 0;
  }
  // The swipe's data stays in the caller's buffers only.
  OPENSSL_cleanse(tracks, sizeof tracks);
  return mask;
}

}  // extern "C"
