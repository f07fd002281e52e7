/* System module of the MID layer: the start of the device layer in a
 * process, opening and closing the devices, beeps, battery, random bytes,
 * sleep, software timers in tenths of a second, the 20-byte terminal
 * information, serial numbers, the environment store and the legacy calls
 * this platform has no use for. */
#ifndef POSVANE_MID_SYS_H
#define POSVANE_MID_SYS_H

#ifdef __cplusplus
extern "C" {
#endif

#define MID_MAIN_APP_DIR "/data/app/POSVANE"
#define MID_START_STAMP "./SYSTEMINITDATA"
#define MID_TERM_INFO_SIZE 20
#define MID_TIMER_COUNT 128

/* Start of the device layer: crash handlers, devices and the binder service
 * once per process, then the start stamp. 255 when the program file is the
 * one that ran before, 0 otherwise or on failure. In the main application
 * the service is published before the devices open; when another main
 * application already holds it, the process ends there with status 1. */
unsigned char SystemInit(void);
void Mid_OpenDevice(unsigned char flag);
void Mid_CloseDevice(unsigned char flag);
void CrashReportInit(void);
/* 1 when this process is the main application, else 0. */
int ChkIfPosvane(void);

void DelayMs(unsigned int ms);
void Beep(void);
void Beef(unsigned char tone, unsigned short ms);
void BeepF(unsigned char tone, unsigned short ms);
/* Battery level 0 to 6, 255 when unknown. */
unsigned char BatteryCheck(void);
void PciGetRandom(unsigned char* out8);
int SysSleep(unsigned char mode);

/* Timer ids 0 to 127; others are ignored (TimerCheck gives 0). */
void TimerSet(unsigned char id, unsigned int tenths);
unsigned int TimerCheck(unsigned char id);

/* Fills 20 bytes; 20, or 0 for NULL. */
int GetTermInfo(unsigned char* out);
/* Model code of a model name (case ignored), -1 when unknown. */
int MidModelCode(const char* name);
/* Serial numbers: at most 31 characters and the NUL (out: 32 bytes). */
void ReadSN(char* out);
void EXReadSN(char* out);
int GetMidVersion(char* out);
int ReadVerInfo(char* out);

/* Environment store "./data/ENVFILE": names up to 7 characters, values up
 * to 119 (longer ones are cut on a copy; the caller's texts are never
 * changed). Values come back with at most 119 characters and the NUL. */
int GetEnv(const char* name, char* value);
int PutEnv(const char* name, const char* value);
int GetIni(const char* name, char* value);
int PutIni(const char* name, const char* value);
int ReadEnvFile(void);
int WriteEnvFile(void);
int FindEnvFile(void);

/* Forget the state held in memory, as a new start of the program does: the
 * first-start flag, the timers, the environment store's and the ini
 * dictionary's copies (MidSysReset includes MidEnvReset); for test fixtures. */
void MidSysReset(void);
void MidEnvReset(void);

int ReadFontLib(void);
int SysConfig(void);
void LedDisplay(void);
void SysIdle(void);
int OnBase(void);

/* Diagnostic helpers. start_debug exists in debug builds only (the CMake
 * option POSVANE_DEBUG_SERVER; elsewhere it logs and gives -1); its
 * debugger server listens on loopback. */
void Getbuffer(const char* text);
int start_debug(void);

#ifdef __cplusplus
}
#endif
#endif
