/* The C library's clock calls that the device layer makes directly (times,
 * sysconf(_SC_CLK_TCK), gettimeofday), answered from the simulator's one
 * clock so that virtual time in tests moves them too. */
#ifndef POSVANE_PLATFORM_FIRST_LIBC_CLOCK_H
#define POSVANE_PLATFORM_FIRST_LIBC_CLOCK_H

#include <sys/time.h>
#include <sys/times.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Elapsed clock ticks since the simulator started, as times() returns them;
 * `buf` (may be null) gets the same count as user time, 0 for the rest. */
clock_t PlatTimes(struct tms* buf);
/* Clock ticks per second, as sysconf(_SC_CLK_TCK) reports them (100 unless a
 * test set another rate). */
long PlatClockTicksPerSecond(void);
/* Tests: the rate PlatClockTicksPerSecond reports; 0 restores 100. */
void PlatSetClockTicksPerSecond(long rate);
/* Wall clock as gettimeofday() gives it; 0. */
int PlatGetTimeOfDay(struct timeval* tv);

#ifdef __cplusplus
}
#endif
#endif
