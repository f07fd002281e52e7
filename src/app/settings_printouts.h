/* Settings print-outs: the terminal and merchant identity and each host or
 * cash-register link, printed like a receipt or shown on a terminal without
 * a printer. Secrets (SIM PINs) are never printed, only whether one is set.
 * Results: 1 printed, 0 printing failed, the screen view's result when
 * shown, 3 when the merchant chose neither. */
#ifndef POSVANE_SETTINGS_PRINTOUTS_H
#define POSVANE_SETTINGS_PRINTOUTS_H

#include <stdint.h>

#include "cfg_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of the change-terminal print-out. */
enum { PRN_CHANGE_TERM_LINK = 0, PRN_CHANGE_TERM_DONE = 1 };

/* Reads the terminal and merchant records; message 2 when either fails. */
int printTerminalConfigReport(uint8_t unused);
int printMerchantSpec(MerchantSpec merchant);
/* Reads the merchant record (going on with what it gives) and the
 * transaction link; message 2 when the link cannot be read. */
int printConnectionConfigReport(void);
int printConnectionConfig(MerchantSpec merchant, TranConnConfig link);
int printTmsConnectionConfig(MerchantSpec merchant, TmsConnConfig link);
void printChangeTerminalConnectionConfigReport(uint8_t kind);
void printChangeTerminalConnectionConfig(uint8_t kind, MerchantSpec merchant, ChangeTermConnConfig link);
int printCashConnectionConfig(CashConnConfig link);
/* The cash-register link's editor followed, once the settings were saved,
 * by that link's print-out of the live record. Returns the editor's result. */
int cfgApp_EditCashConnection(uint8_t leave_on_cancel);

#ifdef __cplusplus
}
#endif
#endif
