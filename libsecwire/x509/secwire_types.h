// Value types shared by the parser and the library interface. The public
// header of the library defines the same types under the same guard, so
// whichever header is included first provides them.
#ifndef SECWIRE_SHARED_TYPES_DEFINED
#define SECWIRE_SHARED_TYPES_DEFINED

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A view of caller-owned bytes.
typedef struct BUF_PTR_T {
  unsigned char* ptr;
  int32_t len;
} BUF_PTR_T;

// Broken-down time as the host's time operation delivers it.
typedef struct SslTime {
  int16_t year;    // full year, e.g. 2011
  int16_t month;   // 1..12
  int16_t day;     // 1..31
  int16_t hour;    // 0..23
  int16_t minute;  // 0..59
  int16_t second;  // 0..59
  int16_t zone_hour;
  int16_t zone_minute;
} SslTime;

#ifdef __cplusplus
}
#endif

#endif
