/* Magnetic-stripe reader of the MID layer. MagRead hands each correctly
 * read track to the caller as a NUL-terminated text (buffers of at least
 * MAG_TRACK_BUF bytes) and returns a mask: 1 track 1, 2 track 2, 4 track 3.
 * Track data is never logged. */
#ifndef POSVANE_MID_MAG_H
#define POSVANE_MID_MAG_H

#ifdef __cplusplus
extern "C" {
#endif

#define MAG_TRACK_BUF 257

/* Reopens the reader: 0, or -1 when it does not open. */
int MagOpen(void);
int MagClose(void);
int MagReset(void);
/* 0 when a swipe waits to be read, else 255. */
unsigned char MagSwiped(void);
/* Mask of the tracks read correctly, 0 on a failed read. Any buffer may be
 * NULL. */
unsigned char MagRead(unsigned char* track1, unsigned char* track2, unsigned char* track3);

#ifdef __cplusplus
}
#endif
#endif
