/* Management requests to the switch, the terminal change that gives the
 * terminal a new identity and settings from the change-terminal server, the
 * removal of the transaction files and the purchase-code page. Each request
 * is one exchange through the transaction engine on records it owns for the
 * exchange; the terminal change is the one the application starts (menu,
 * idle-screen key, and once a day from the idle page). Main thread only. */
#ifndef POSVANE_MANAGEMENT_H
#define POSVANE_MANAGEMENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The requests: 1 on success, 0 otherwise (a message has then been shown).
 * Logon, PosInit and ChangeTerminal succeed only when approved; MerchantInfo
 * and GetTerminalInfo whenever a reply was read. Logon and PosInit need the
 * keys loaded; Logon with `ask` set first asks whether to go on. */
int Logon(uint8_t ask);
int MerchantInfo(void);
int ResetPassword(void);
int PosInit(void);
/* `automatic` set keeps the current terminal and merchant ids. */
int ChangeTerminal(uint8_t automatic);
int GetTerminalInfo(void);

/* Logon with the question; once approved the terminal is marked active and
 * its settings are printed. 1 done; 0 refused, or the active mark could not
 * be saved (message 4). */
int LogonTransaction(void);

/* The terminal change: a pending reversal or advice is sent first (the
 * change stops, returning 0, while one is still pending), the identity is
 * kept as the previous one, the change-terminal request runs and, when
 * approved, the old terminal's files are cleaned up, the terminal is marked
 * active and restarted. `automatic` 1 is the idle page's daily change: it
 * keeps the identity, shows nothing on success, and renews the schedule
 * whatever the outcome. Returns the change-terminal request's result; 0
 * with message 4 when the identity or the active mark cannot be saved (then
 * no restart). */
int zarvChangeTerminal(uint8_t automatic);
/* Clean-up after an approved change: marks the previous identity for the
 * reports (in memory) and, when the terminal id changed, prints the report
 * of every logged transaction and removes the old terminal's transaction,
 * PIN and account files; the log stays when its report did not print
 * whole. 1. */
int cfgManual_ChangeTerminal(uint8_t unused);
/* On the merchant's confirmation: prints the report of every logged
 * transaction and removes the log and the last-receipt files; the log is
 * then started afresh. Nothing is removed when the report did not print
 * whole. 1. */
int cfgManual_RemoveTransaction(void);
/* Removes every file of the application, says so and restarts. 1. */
int cfgManual_RemoveAllZarvFiles(void);
/* 1 when the terminal's serial number begins with "p" or "P". */
int checkSerialTerminal(void);
/* The purchase-code page (3 characters, starting from the stored code): 1
 * when the code was stored, 0 when cancelled or not saved. */
int onlineSrvGetPurcahseCode(int unused);

#ifdef __cplusplus
}
#endif
#endif
