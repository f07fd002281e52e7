/* Simulated platform: the magnetic-stripe reader (OsMsr*).
 *
 * Swipes are scripted: a test (or the control socket's "swipe" command)
 * queues the texts of the three tracks; OsMsrSwiped reports a waiting swipe
 * and OsMsrRead hands it out. A track given as empty counts as not read
 * (its status is MSR_TRACK_ERR). */
#ifndef POSVANE_OSAL_MSR_H
#define POSVANE_OSAL_MSR_H

#ifdef __cplusplus
extern "C" {
#endif

#define MSR_ERR_NOT_OPEN (-2701) /* reader not opened */
#define MSR_ERR_NO_SWIPE (-2702) /* read without a waiting swipe */
#define MSR_ERR_PARAM (-2703)
#define MSR_TRACK_ERR 1          /* status of a track that was not read */
#define MSR_TRACK_MAX 256        /* bytes of track data */

typedef struct {
  unsigned char TrackData[MSR_TRACK_MAX];
  int DataLen;
  int Status; /* 0: read correctly */
} ST_MSR_DATA;

int OsMsrOpen(void);
int OsMsrClose(void);
/* Drops any waiting swipe. */
int OsMsrReset(void);
/* 1 when a swipe waits to be read, 0 when none, negative on failure. */
int OsMsrSwiped(void);
/* Takes the waiting swipe; each record may be NULL. */
int OsMsrRead(ST_MSR_DATA *Track1, ST_MSR_DATA *Track2, ST_MSR_DATA *Track3);

#ifdef __cplusplus
}

#include <string>

namespace simctl::msr {
/* Queues a swipe; an empty track was not read. Texts longer than
 * MSR_TRACK_MAX are cut. */
void swipe(const std::string& track1, const std::string& track2, const std::string& track3);
bool is_open();
void reset();  /* closes the reader and drops every swipe (tests) */
}  // namespace simctl::msr
#endif
#endif
