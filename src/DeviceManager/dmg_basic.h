/* Basic services of the device API: count-down timers, the clock as texts
 * and packed numbers, fitted hardware, the terminal's identity, sound, power,
 * heap blocks and application installs. Thin calls over the MID system
 * services and the platform; no state, no logging. */
#ifndef POSVANE_DMG_BASIC_H
#define POSVANE_DMG_BASIC_H

#include <stddef.h>
#include <stdint.h>

#include "osal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's count-down record; the caller owns it for one wait. */
typedef OS_TIMER DmgTimer;

/* ---- timers and clock --------------------------------------------------- */
/* Clears the record and starts a count-down of `ms`: OsTimerSet's result. */
int dmgBasic_Timeropen(DmgTimer* timer, uint32_t ms);
/* Milliseconds left; 0 once the time has run out. */
uint32_t dmgBasic_GetTimerCount(DmgTimer* timer);
int dmgBasic_GTimerClose(DmgTimer* timer);
void dmgBasic_GetStrTime(char* out);        /* "HHMMSS" (7 bytes) */
void dmgBasic_GetStrDate(char* out);        /* "20YYMMDD" (9 bytes) */
void dmgBasic_GetStrDAteTime(char* out);    /* "20YYMMDDHHMMSS" (15 bytes) */
void dmgBasic_GetStrFormatTime(char* out);  /* "HH:MM:SS" (9 bytes) */
uint32_t dmgBasic_GetDate(void);            /* YYYYMMDD, a digit a nibble */
uint32_t dmgBasic_GetTime(void);            /* HHMMSS, a digit a nibble */
/* Sets the clock from twelve digits YYMMDDhhmmss: SetTime's result. */
int dmgBasic_SetStrDate(const char* digits);

/* ---- fitted hardware (1 or 0, read afresh on every call) --------------- */
int dmgBasic_IsGprsSupported(void);
int dmgBasic_IsLanSupported(void);
int dmgBasic_IsWifiSupported(void);
int dmgBasic_IsHdlcSupported(void);

/* ---- identity ----------------------------------------------------------- */
#define DMG_SERIAL_SIZE 32
#define DMG_APP_VERSION "N4X8"
/* Serial number (property "ro.fac.sn"); `out` holds DMG_SERIAL_SIZE bytes. */
char* dmgBasic_GetTerminalSerialNumber(char* out);
/* IMEI text; `out` holds OS_PROP_VALUE_MAX bytes. */
int dmgBasic_GetImei(char* out);
/* "J9M", "J7R" or "W9H3" by the platform's terminal type (out: 5 bytes);
 * other types leave `out` as it was. */
void dmgBasic_GetTerminalModel(char* out);
void dmgBasic_GetAppVersion(char* out);     /* 5 bytes */
void dmgBasic_SetAppVersion(const char* version);
void dmgBasic_GetSimNumber(char* out);

/* ---- power, sound and display ------------------------------------------- */
void dmgBasic_Beep(uint16_t tone, uint16_t duration_ms);
/* Battery level 0-6, 255 without a battery or on a failed reading. */
uint8_t dmgBasic_BatteryCheck(void);
int dmgBasic_CheckCharger(void);
void dmgBasic_BackLightOn(void);
void dmgBasic_PowerOff(void);
void dmgBasic_Reboot(void);
void dmgBasic_DelayMs(uint32_t ms);
void dmgBasic_Sleep(int value);
void dmgScrGotoxy(uint8_t column, uint8_t row);
/* 1 on a terminal without a printer; every model has one (0). */
uint8_t dmgBasic_NotSupportPrinter(void);
uint8_t dmgBasic_TorvNotSupportPrinter(void);
void torv_cp1256_utf8_convert(const char* a, char* b, int c);

/* ---- memory ------------------------------------------------------------- */
void* dmgBasic_AllocateMemory(uint32_t size);
void dmgBasic_FreeMemory(void* block);
void* dmgBasic_calloc(uint32_t count, uint32_t size);

/* ---- installation ------------------------------------------------------- */
/* Installs the package `name` from the data folder and reboots; 1 when the
 * name holds no ".aip"; -1 for a name with "/" or ".." or one that does not
 * fit the path; else the platform's result. */
int dmgBasic_InstallAppFile(const char* name);

#ifdef __cplusplus
}
#endif
#endif
