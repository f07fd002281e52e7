/* OS library of the first platform (simulated): properties, clock, timers,
 * sleep, code conversion, the wireless-module lock, logging, sound, power and
 * system information. Every call returns 0 (or a count of 0 or more) on
 * success and a negative OS_ERR_* code on failure, and every call that
 * returns a code can be made to fail by the simulator's fault injection
 * (sim::fault::set with the call's name; OsGetTickCount and OsTimerCheck
 * then return the chosen number). Family headers of the other devices
 * are included at the end. */
#ifndef POSVANE_PLATFORM_FIRST_OSAL_H
#define POSVANE_PLATFORM_FIRST_OSAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes shared by every family -------------------------------- */
#define OS_OK 0
#define OS_ERR_FAIL (-1001)       /* general failure */
#define OS_ERR_PARAM (-1003)      /* invalid argument (null, out of range) */
#define OS_ERR_BUSY (-1004)       /* device or lock held by someone else */
#define OS_ERR_OVERFLOW (-1005)   /* output did not fit the caller's buffer */
#define OS_ERR_NOT_OPEN (-1006)   /* device not opened */
#define OS_ERR_NOT_FOUND (-1008)  /* no such property, file or application */
#define OS_ERR_TIMEOUT (-1011)    /* time-out passed */
#define OS_ERR_NOT_SUPPORT (-1012)
#define OS_ERR_PERMISSION (-1013) /* caller does not hold the lock */
#define OS_ERR_SYS_SLEEP (-1015)  /* the terminal refused to sleep */

/* ---- properties ----------------------------------------------------------
 * Kept in the text file "/sim/properties" under the sim root, one
 * "name=value" a line; tests may preset it or call OsRegSetValue. */
#define OS_PROP_NAME_MAX 32   /* bytes of a name, without the NUL */
#define OS_PROP_VALUE_MAX 92  /* bytes of a value buffer, with the NUL */

/* Writes the value (NUL-terminated, at most OS_PROP_VALUE_MAX bytes with the
 * NUL) into `value`; returns its length, 0 when the property is not set (the
 * text is then empty). */
int OsRegGetValue(const char *name, char *value);
/* Sets a property; an empty value removes it. Names hold no '=', newline or
 * blank; values no newline. */
int OsRegSetValue(const char *name, const char *value);

/* ---- clock, timers and sleep (all on the simulator's one clock) ---------- */
/* Milliseconds since start, wrapping at 32 bits. */
uint32_t OsGetTickCount(void);
/* Pauses the calling thread. */
void OsSleep(unsigned int ms);

/* Count-down timer owned by the caller. */
typedef struct {
  uint64_t start_ms;
  uint64_t end_ms;
} OS_TIMER;
/* Starts a count-down of `ms` milliseconds in `timer`. */
int OsTimerSet(OS_TIMER *timer, unsigned int ms);
/* Milliseconds left, 0 once the time has run out (or for a null record). */
unsigned int OsTimerCheck(OS_TIMER *timer);

/* Local wall-clock time. `week` is the day of the week (0 Sunday) on
 * reading; OsSetTime ignores it. */
typedef struct {
  int year;   /* four digits */
  int month;  /* 1-12 */
  int day;    /* 1-31 */
  int hour;
  int minute;
  int second;
  int week;
} OS_TIME;
int OsGetTime(OS_TIME *time);
/* Sets the simulated wall clock (never the host's) and records a "settime"
 * event "YYYY-MM-DD hh:mm:ss". */
int OsSetTime(const OS_TIME *time);

/* ---- code conversion ------------------------------------------------------
 * Converts the NUL-terminated `in` from the code page `from` to `to` (iconv
 * names such as "cp1256", "UTF-8") into `out` of `out_size` bytes, always
 * NUL-terminated. Returns the output length; OS_ERR_OVERFLOW when only a
 * prefix fitted (the prefix is kept), OS_ERR_NOT_FOUND for an unknown code
 * page, OS_ERR_FAIL for input that is not valid in `from`. */
int OsCodeConvert(const char *from, const char *to, const char *in, char *out, unsigned int out_size);

/* ---- wireless-module lock: the one lock of the program -------------------
 * Recursive: a thread that holds it may take it again and must release it as
 * often. Releasing a lock the thread does not hold gives OS_ERR_PERMISSION. */
int OsWlLock(void);
int OsWlUnLock(void);

/* ---- logging ----------------------------------------------------------------
 * Priorities: 1 error, 2 warning, 3 information, 4 debug. Lines go to
 * "/sim/oslog.txt" under the sim root ("<tick> <priority> <tag>: <text>"),
 * or to standard error when that file cannot be written. A null tag uses
 * the tag set by OsLogSetTag. Returns the length of the text. */
int OsLog(int priority, const char *tag, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int OsLogSetTag(const char *tag);

/* ---- sound, lights and power (recorded as simulator events) -------------- */
int OsBeep(int tone, int duration_ms);          /* event "beep" "tone=T ms=D"; returns when the tone ends */
int OsSetKeyTone(int on, int volume);           /* event "keytone" */
int OsKbBacklight(int mode);                    /* event "kblight" */
int OsScrBrightness(int level);                 /* event "brightness", level 0-8 */
/* Battery state: 0-4 charge level, 5 charging, 6 full, 7 no battery. Read
 * from the property "sim.battery" (default 6). */
int OsCheckBattery(void);
int OsPowerOff(void);                           /* event "poweroff" */
int OsReboot(void);                             /* event "reboot" */
/* Low-power sleep; the property "sim.nosleep" set to "1" makes it refuse
 * with OS_ERR_SYS_SLEEP. Event "syssleep". */
int OsSysSleep(void);
/* Screen power state: 0 awake, 1 dimmed, 2 asleep; OS_ERR_PARAM for any
 * other. Recorded as event "power" ("dim", "sleep" every time, "awake" when
 * the screen was not awake). */
int OsSysSleepEx(int mode);

/* ---- system information, applications and crash reports ------------------ */
/* Random bytes from the host's generator. */
int OsGetRandom(unsigned char *buf, int len);
/* Version text of a part of the terminal by kind (property "sim.sysver.N",
 * with built-in defaults for the fitted parts); `out` holds at least 32
 * bytes. Returns the length, 0 when the part has no version. */
int OsGetSysVer(int kind, char *out);
/* Installs a file (type 1 application, 2 parameter file, 3 font, 4 user
 * public key) from `path`: the file must exist; event "install". */
int OsInstallFile(const char *name, const char *path, int type);
int OsUninstallFile(const char *name, int type); /* event "uninstall" */
/* Runs another application by its id with an optional NULL-terminated
 * argument list; event "runapp". Returns the application's exit code (0). */
int OsRunApp(const char *app_id, char **argv);
/* Signal handler: writes "/sim/crash.txt" under the sim root and ends the
 * process with the signal's default action. */
void OsSaveCrashReport(int signo);

#ifdef __cplusplus
}
#endif

/* ---- device families ------------------------------------------------------
 * Each family of the OS library has its own header and source file; add its
 * include line here:
 *   #include "osal_<family>.h"
 */
#include "osal_ped.h"
#include "osal_icc.h"
#include "osal_port.h"
#include "osal_net.h"
#include "osal_msr.h"
#include "osal_wl.h"
#include "osal_modem.h"
#include "osal_prn.h"
#include "osal_crypto.h"
#include "osal_wifi.h"

#endif
