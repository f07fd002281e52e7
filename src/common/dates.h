/* Date and time helpers: packed decimal dates and times, Gregorian <-> Jalali
 * (the official calendar's 33-year arithmetic leap rule), Iran local time to
 * GMT, time texts, and seconds since 1970.
 * Packed date: the digits YYYYMMDD one per nibble, first digit on top;
 * packed time: HHMMSS in the low 24 bits the same way. */
#ifndef POSVANE_DATES_H
#define POSVANE_DATES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gregorian month lengths (February 28). */
extern const uint8_t g_months[12];

typedef struct CalendarTime {
  uint16_t year;       /* full year */
  uint8_t month;       /* 1-12 */
  uint8_t day;
  uint8_t dayOfWeek;   /* 1 Monday .. 7 Sunday */
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint16_t reserved;   /* set to 0 */
} CalendarTime;

uint32_t utlSetDate(uint16_t year, uint8_t month, uint8_t day);
uint16_t utlGetYear(uint32_t date);
uint8_t utlGetMonth(uint32_t date);
uint8_t utlGetDay(uint32_t date);
/* The eight digits and a NUL into `out` (9 bytes; NULL skips); returns date. */
uint32_t utlDateToStr(uint32_t date, char* out);
uint32_t utlSetTime(uint8_t hour, uint8_t minute, uint8_t second);
uint8_t utlGetHour(uint32_t time);
uint8_t utlGetMinute(uint32_t time);
uint8_t utlGetSecond(uint32_t time);

/* Rewrites a Gregorian YYYYMMDD text in place as its Jalali date: mode 1
 * "YYYY/MM/DD", any other mode "YYYYMMDD". `cap` is the size of the text's
 * buffer (11 bytes for mode 1, 9 otherwise). Returns 0, or -1 (text
 * unchanged) for a text that is not a valid date or a buffer too small. */
int utlMiladi2Shamsy(char* text, uint8_t mode, size_t cap);
/* utlMiladi2Shamsy in mode 1 unless the text is empty (then 0). */
int utlFormatDate(char* text, size_t cap);
/* Display hook of the date text: does nothing. */
int utlFormatDateForTorv(const char* text);
/* Rewrites a Jalali YYYYMMDD text in place as the Gregorian "YYYYMMDD".
 * Returns 0, or -1 for a text that is not a valid Jalali date (unchanged). */
int utlShamsy2MiladiStr(char* text);
/* Jalali to Gregorian. */
void Shamsy2Miladi(uint16_t jy, uint16_t jm, uint16_t jd, uint16_t* gy, uint16_t* gm, uint16_t* gd);
/* Arithmetic Gregorian to Jalali on packed dates (0 for an invalid month). */
void utlGregorianToJalali(uint32_t gregorian, uint32_t* jalali);

int utlShamsi_Kabisse(int jalaliYear);  /* 1 leap, 0 not */
int Shamsi_Kabisse(int jalaliYear);
int utlMiladi_Kabisse(int year);
int Miladi_Kabisse(int year);
/* Days by which the Jalali new year has moved against the Gregorian year
 * relative to 1380 (0 for 1380). */
int16_t utlExceptionYear(int jalaliYear);
int16_t ExceptionYear(int jalaliYear);
/* Month ('M' or any other selector) or day ('D') of a Jalali day of the year. */
int utlCalc_DM(int dayOfYear, char selector);

/* Iran local date and time to GMT (4:30 before month 7, else 3:30). */
void utlConvertLocalDateTimeToGMT(uint32_t date, uint32_t time, uint32_t* gmtDate, uint32_t* gmtTime);
/* HHMMSS plus minutes, HHMMSS into out (7 bytes); the date never changes. */
void add_minutes_to_time(const char* time, int minutes, char* out);
/* HHMMSS to "HH:MM:SS" (out 9 bytes). */
void utlGetFormatTime(const char* time, char* out);
/* "HH:MM:SS" to HHMMSS in place; 0, or -1 for a shorter text. */
int utlGetSystemTimeString(char* text);

int64_t convertDateToUnixTime(const CalendarTime* t);
void convertUnixTimeToDate(int64_t seconds, CalendarTime* out);
/* 1 Monday .. 7 Sunday. */
uint8_t computeDayOfWeek(uint16_t year, uint8_t month, uint8_t day);

#ifdef __cplusplus
}
#endif
#endif
