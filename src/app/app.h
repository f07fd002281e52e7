/* The application shell of posvane: start-up and first-time load, the main
 * loop with its idle page and dispatchers, the access codes (supervisor
 * password, terminal PIN), the merchant's settings dialogs and the
 * information pages. */
#ifndef POSVANE_APP_H
#define POSVANE_APP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- start-up and first-time load --------------------------------------- */
/* Seconds left before the screen dims (120 when loaded) and before the
 * terminal sleeps. */
extern int iPosIdleTimeout;
extern int iPosIdleTimeoutDeep;
/* Packed date and time (a digit a nibble) of the last minute check. */
extern uint32_t g_dwAutoSettLastDate;
extern uint32_t g_dwAutoSettLastTime;

/* The start-up, then the main loop; returns only when appRequestStop was
 * called (a terminal never does): 0, or 1 when the first-time load refused
 * the records and the terminal only showed why. Reads no command line. */
int ulmos_main(void);
/* Writes every missing configuration file with its defaults and loads the
 * live records; restores the pending-work state. 1 when complete, 0 when the
 * customer-menu file could not be made (the rest is done all the same); -1,
 * with nothing loaded and the reason on the screen, when the records' folder
 * holds records this build cannot trust (the terminal must not go on). */
int FirstTimeTerminalLoad(void);
/* Loads the payment service provider's two keys into the PIN pad; the
 * keys-injected flag is set and saved only when both loads succeeded.
 * 1 saved, 0 otherwise. */
int injectZarvKey(void);
int event_main(int event);

/* ---- main loop ----------------------------------------------------------- */
/* Packed date and time of the idle page's last full redraw. */
extern uint32_t g_dwLastDate;
extern uint32_t g_dwLastTime;
/* One pass of the main loop: returns after whatever the pass found has run. */
void appMainLoopPass(void);
/* Start-of-loop state: redraw flag set, link-check stamp now. */
void appMainLoopReset(void);
/* Makes ulmos_main's loop end after its current pass (signal-safe). */
void appRequestStop(void);
int appStopRequested(void);
/* The main loop has ended and its thread ends the program: 1, or 0 when
 * the stop signal's thread already ends it (the main thread must then go no
 * further). */
int appLoopEnded(void);
/* For the stop signal's thread: waits up to `ms` for the main loop to end;
 * 1 when it has (the main thread ends the program), 0 when it has not, and
 * from now on it will not: the caller ends the program itself. */
int appAwaitLoopEnd(uint32_t ms);
/* Stops what runs beside the main loop (the cash-register server, the
 * binder service, the status-bar threads) and closes the devices. */
void appStopBackground(void);
/* Re-arms the dim and sleep countdowns from TermConfig's sleep time. */
void appRearmIdleCountdowns(void);

/* Idle page: draws it; reads and clears the loop's redraw flag. */
void showIdlePage(uint8_t* redraw);
void ulmosShowIdlePage(uint8_t* redraw);
/* Creates and shows the three idle-screen buttons; 0. */
int main_menu_btn_on(void);
/* Hides (0) or shows (1) the idle-screen buttons. */
void appShowIdleButtons(int show);
/* Removes the buttons and frees their pictures (when the program stops). */
void appIdleButtonsOff(void);

/* Runs the transaction of a swiped card whose track 2 is `track2`. */
void appRunCardTransaction(const char* track2);

int processKeypadEvent(uint8_t key);
int handelMenueEvent(int32_t event);

/* Registers what the lower layers call upward through tables: the toolkit's
 * boxes for the device API, and the password checks for the menus. The
 * start-up does it first; test programs that start elsewhere call it. */
void appRegisterLayerHooks(void);

/* ---- supervisor password and terminal PIN -------------------------------- */
/* Kind 0: the day's five-digit manager password; any other kind the fixed
 * four-digit supervisor password. 1 when entered correctly. */
int peCheckSupervisorPassword(uint8_t kind);
int checkTerminalPin(void);
int changeTerminalPin(void);
int resetTerminalPin(void);
/* The day's manager password into `out` (at least 6 bytes); returns out. */
char* GetDynamicManagerPass(char* out);
/* Not 0 when `entered` is not the stored-advice delete code. */
int checkDeleteSafData(const char* entered);
/* A numeric code of `length` digits (at most 19) derived from the inputs
 * under the manager password key; an empty text when the key setting is
 * empty or not hex. */
char* gGeneratePIN(uint32_t a, uint32_t b, uint32_t c, uint32_t multiplier, uint8_t length, char* out);

/* ---- merchant settings ---------------------------------------------------- */
int cfgManual_SetMerchantReceiptStatus(void);
int cfgManual_SetDigitalReceipt(void);
int cfgManual_SetKeypadSound(void);
int cfgManual_SetSleepTime(void);

/* ---- information pages ---------------------------------------------------- */
int displayVersion(void);
int torvDisplayVersion(void);
int displayInfo(void);
int torvDisplayInfo(void);
int torvAboutInfo(void);
void showPSPName(void);

#ifdef __cplusplus
}
#endif
#endif
