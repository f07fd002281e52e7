/* Clocks of the MID layer: the wall clock in the legacy packed form and the
 * millisecond clock used for time-outs. Both read the platform's clock and
 * keep no state, so any thread may call them. */
#ifndef POSVANE_MID_CLOCK_H
#define POSVANE_MID_CLOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Local date and time now as 6 BCD bytes YY MM DD hh mm ss and a 0 byte
 * (out: 7 bytes). */
void GetTime(unsigned char* out);
/* Milliseconds from the elapsed clock ticks; wraps at 32 bits, so callers
 * compare differences of two readings. */
unsigned int GetTimerCount(void);

#ifdef __cplusplus
}
#endif
#endif
