/* Diagnostic log of the MID layer: one text file a day, "./log/YYYYMMDD.log"
 * in the working folder, each line headed by the caller's source file and
 * line, the local time to the millisecond and the level tag. The state (level,
 * rotation limits, count of day files, oldest-search date) is the 20-byte
 * file "./loginfo.dat".
 *
 * The log never reports its own failures through itself: they come back as
 * the codes below with a text from LogGetLastErrMsg (kept per thread). The
 * state is shared by every thread and guarded by one lock. */
#ifndef POSVANE_MID_LOG_H
#define POSVANE_MID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

#define LOG_ERR_PARAM 10900        /* missing or bad argument */
#define LOG_ERR_OPEN 10901         /* state file or day file cannot be opened */
#define LOG_ERR_SHORT_STATE 10902  /* state file holds fewer than 20 bytes */
#define LOG_ERR_WRITE_STATE 10903  /* state record cannot be stored whole */
#define LOG_ERR_LEVEL 10904        /* line's level above the configured level */
#define LOG_ERR_NO_FILE 10905      /* LogDelOne: no non-empty day file of that date */
#define LOG_ERR_TOO_LONG 10906     /* day file already above the maximum size */
#define LOG_ERR_NONE_FOUND 10907   /* no day file between the oldest-search date and today */
#define LOG_ERR_REMOVE 10908       /* a day file cannot be removed */
#define LOG_ERR_MKDIR 10909        /* "./log" cannot be made */
#define LOG_ERR_NO_MEMORY 10910    /* no memory for a hex dump */

/* Levels; bit 0x80 of the level byte writes the line without its head. */
#define LOG_LEVEL_ERROR 1
#define LOG_LEVEL_WARNING 2
#define LOG_LEVEL_TRACE 3
#define LOG_NO_HEAD 0x80

/* Appends one line when (level & 0x7F) is at or below the configured level.
 * 0 when written, else a LOG_ERR_* code. */
int LogWrite(unsigned char level, const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
/* Logs "Length=[n], data=[...]" with the bytes as "%02X " groups, a line
 * feed before every 30 bytes. */
int LogWriteHex(unsigned char level, const char* file, int line, const unsigned char* data, int length);
/* Loads (or creates) the state, sets the level (1 to 3, else 1), the maximum
 * file count and, when 0 or more, the maximum size; stores it. */
int MIDLogInit(int level, int max_files, int max_size);
/* Appends "YYYYMMDD[size];" for every non-empty day file from the day after
 * the oldest-search date to today to the terminated text `out` of `cap`
 * bytes; LOG_ERR_PARAM when an item does not fit (what fitted stays). */
int LogQueAll(char* out, int cap);
/* Removes the day file of `date` ("YYYYMMDD"). */
int LogDelOne(const char* date);
/* Removes every non-empty day file up to today. */
int LogDelAll(void);
const char* LogGetVer(void);
const char* LogGetLastErrMsg(void);
/* Forgets the state held in memory, as a new start of the program does
 * (MIDLogInit loads it again); for test fixtures. */
void MidLogReset(void);

/* Date helpers, local time. */
void GetCurDate(char* out);   /* "YYYYMMDDhhmmss" (out: 15 bytes) */
void GetCurDate2(char* out);  /* the same and 3 digits of milliseconds (out: 18) */
/* First 8 characters of `date` moved by `days` days (out: 9 bytes). */
void CalDate(const char* date, int days, char* out);
/* Size of that day's file, 0 when it cannot be examined. */
int GetFileInfo(const char* date);
/* Removes that day's file; a missing file counts as removed. */
int DelOneFile(const char* date);
/* Oldest non-empty day file after the oldest-search date (out: 9 bytes);
 * "00000000" and LOG_ERR_NONE_FOUND when there is none up to today. */
int GetFirstLog(char* out);

#ifdef __cplusplus
}
#endif
#endif
