/* The configuration files: one fixed-size record a file in the working
 * folder (see cfg_records.h), read whole from offset 0 and replaced whole
 * through the atomic writer, so a power cut leaves the old or the new record.
 * Every function returns 1 on success and 0 on failure.
 *
 * Readers marked "clears" zero the caller's record first, so a missing file
 * leaves it all zero; the others leave it as it was. A file shorter than its
 * record reads as success with the bytes past its end untouched. Writers of
 * the merchant and terminal records also take the record as the live copy in
 * `sGVar` once it is on disk; no other function here touches `sGVar`. */
#ifndef POSVANE_CFG_FILE_H
#define POSVANE_CFG_FILE_H

#include <stdint.h>

#include "cfg_records.h"
#include "cfg_services.h" /* cfgFile_UpdateMerchantSpec, cfgFile_WriteWhole, FormatIPAddress */

#ifdef __cplusplus
extern "C" {
#endif

/* File names of the records. */
#define CFG_FILE_MERCHANT "MERCHANTCFG.DAT"
#define CFG_FILE_TERMINAL "TERMCONFIG.DAT"
#define CFG_FILE_TRAN_CONN "CONNCONFIG.TXT"
#define CFG_FILE_TMS_CONN "TMSCONNCONFIG.TXT"
#define CFG_FILE_CHANGE_TERM_CONN "CHANGETERMCONNCONFIG.TXT"
#define CFG_FILE_CASH_CONN "CASHCONNCONFIG.TXT"
#define CFG_FILE_TERMINAL_PIN "TERMPIN.TXT"
#define CFG_FILE_SUPERVISOR_PIN "SWSVPIN.DAT"
#define CFG_FILE_ACTIVE_ACCOUNT "ACTMLTACC.DAT"
#define CFG_FILE_ACCOUNTS "MLTACCINFO.DAT"
#define CFG_FILE_SCHEDULE "AUTOSCHODULE.DAT"
#define CFG_FILE_LIMIT_AMOUNT "LIMITAMOUNT.DAT"
#define CFG_FILE_PURCHASE_INFO "PURCHASEINFO.DAT"

/* Highest transaction serial number; the next after it is 1. */
#define CFG_TRN_SERIAL_MAX 999999u

/* Merchant record (writer cfgFile_UpdateMerchantSpec in cfg_services.h). */
int cfgFile_ReadMerchantSpec(MerchantSpec* out);

/* Terminal record; the reader also takes what it read as the live copy. */
int cfgFile_ReadTerminalConfig(TermConfig* out);
int cfgFile_UpdateTerminalConfig(const TermConfig* rec);

/* Connection records (readers clear). */
int cfgFile_ReadTranConnConfig(TranConnConfig* out);
int cfgFile_UpdateTranConnConfig(const TranConnConfig* rec);
int cfgFile_ReadTmsConnConfig(TmsConnConfig* out);
int cfgFile_UpdateTmsConnConfig(const TmsConnConfig* rec);
int cfgFile_ReadChangeTerminalConnConfig(ChangeTermConnConfig* out);
int cfgFile_UpdateChangeTerminalConnConfig(const ChangeTermConnConfig* rec);
int cfgFile_ReadCashConnConfig(CashConnConfig* out);
int cfgFile_UpdateCashConnConfig(const CashConnConfig* rec);

/* 1 when the connection file exists and is not empty. */
int cfgFile_ChckTranConnConfig(void);
int cfgFile_ChckTmsConnConfig(void);
int cfgFile_ChckChangeTerminalConnConfig(void);
int cfgFile_ChckCashConnConfig(void);

/* Terminal PIN and supervisor attempt records (readers clear). The PIN text
 * is kept because the file format needs it; it is never logged. */
int cfgFile_ReadTerminalPinInfo(PinInfo* out);
int cfgFile_UpdateTerminalPinInfo(const PinInfo* rec);
int cfgFile_ReadSuperVisorPin(PinInfo* out);
int cfgFile_UpdateSuperVisorPin(const PinInfo* rec);

/* Settlement accounts: the active one (reader clears), the account at
 * `index` of the list (clears), and the list entry made the active one. */
int cfgFile_ReadActiveMultiAccInfo(MultiAccInfo* out);
int cfgFile_ReadMltAccFile(int index, MultiAccInfo* out);
int cfgFile_UpdateActiveMltAccFile(int index);

/* Schedule, amount limit and purchase code. */
int cfgFile_ReadAutoSchedule(AutoSchedule* out);
int cfgFile_UpdateAutoSchedule(const AutoSchedule* rec);
int cfgFile_ReadLimitAmount(LimitAmount* out);
int cfgFile_UpdateLimitAmount(const LimitAmount* rec);
int cfgFile_ReadPurchaseInfoSpec(PurchaseInfo* out);
int cfgFile_UpdatePurchaseInfoSpec(const PurchaseInfo* rec);

/* Advances the transaction serial number of the live terminal record (a
 * number at or past CFG_TRN_SERIAL_MAX, or 0, becomes 1) and saves the record.
 * The result is the save's; the number has advanced in memory either way and
 * is read from sGVar.terminal.dwTrnSerial. The argument is not used. */
int cfgFile_IncTrnserial(uint8_t unused);

/* Writes "IPDst = <address>, PortDst = 7057, ConType = 6, APN = mtnirancell"
 * into `text` (CFG_CONN_PARAM_SIZE bytes) and its length into `*length`;
 * returns 0. */
#define CFG_CONN_PARAM_SIZE 128
int cfg_GetConnParam(char* text, int* length);

#ifdef __cplusplus
}
#endif
#endif
