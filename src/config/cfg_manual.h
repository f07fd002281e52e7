/* The supervisor's connection-settings screens: a medium menu and an editor
 * for each of the four connection records. The screens edit the live copy
 * in sGVar and write the file only on a confirmed save; a cancelled edit puts
 * the record back as it was. Screen functions return the entry page's
 * result: 0 accepted, 3 Back, anything else cancelled. */
#ifndef POSVANE_CFG_MANUAL_H
#define POSVANE_CFG_MANUAL_H

#include <stdint.h>

#include "cfg_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Editor steps. */
enum CfgStep {
  CFG_STEP_MEDIUM = 0,
  CFG_STEP_APN = 1,
  CFG_STEP_SIM_PIN = 2,
  CFG_STEP_WIFI = 3,
  CFG_STEP_TEL = 4,
  CFG_STEP_ADDR_TYPE = 6,
  CFG_STEP_IP = 7,
  CFG_STEP_DNS = 8,
  CFG_STEP_PORT = 9,
  CFG_STEP_NII = 10,
  CFG_STEP_TLS = 11,
  CFG_STEP_SAVE = 12,
  CFG_STEP_PREFIX = 13
};

/* Editors: 1 when the record was saved, else 0. `leave_on_cancel` (callers
 * pass 1) leaves on Esc; 0 starts again at the first step instead. */
int cfgManual_GetTranConnectionConfig(uint8_t leave_on_cancel);
int cfgManual_GetTmsConnectionConfig(uint8_t leave_on_cancel);
int cfgManual_GetchangeTerminalConnectionConfig(uint8_t leave_on_cancel);
int cfgManual_GetCashConnectionConfig(uint8_t leave_on_cancel);

/* Medium menus: the result of the last screen run, 0 when all accepted. */
int cfgManual_TranNetMenu(void);
int cfgManual_TmsNetMenu(void);
int cfgManual_ChangeTerminalNetMenu(void);
int cfgManual_CashNetMenu(void);

/* Savers: 1 when the file was written. `print` asks for the follow-up
 * print-out where there is one (callers pass 1). */
int cfgManual_SaveTranConnectionConfig(uint8_t print);
int cfgManual_SaveTmsConnectionConfig(uint8_t print);
int cfgManual_SaveChangeTerminalConnectionConfig(uint8_t print);
int cfgManual_SaveashConnectionConfig(uint8_t print);

/* Step machine of the host-link editors: 1 when `step` is known. */
int cfgManual_GetConnectionConfigNextStep(int step, int* next, uint8_t addr_type);
int cfgManual_GetConnectionConfigPreStep(int step, int* prev, uint8_t addr_type);

/* Wi-Fi link screens: `search` 0 joins the saved network, 1 searches afresh.
 * Shows 540 (joined), 541 (failed) or 542 (no network); returns the device
 * API's result (0, 8 or 7). */
int cfgManual_WifiLink(uint8_t search);
int cfgManual_TmsWifiLink(uint8_t search);

/* Keeps the current identity of the merchant record as the previous one and
 * saves the record; 1. When the record cannot be written: message 4, the
 * live record as it was, 0. */
int cfgManual_setTerminalConfig(void);

/* Entry screens, each on the live record. */
int cfgManual_getTranServerAddrType(void);
int cfgManual_getTmsServerAddrType(void);
int cfgManual_getChangeTerminalServerAddrType(void);
int cfgManual_getTranServerIp(void);
int cfgManual_getTmsServerIp(void);
int cfgManual_getChangeTerminalServerIp(void);
int cfgManual_getTranServerDns(void);
int cfgManual_getTmsServerDns(void);
int cfgManual_getChangeTerminalServerDns(void);
int cfgManual_getTranServerPort(void);
int cfgManual_getTmsServerPort(void);
int cfgManual_getChangeTerminalServerPort(void);
int cfgManual_TranActOrDisactSSL(void);
int cfgManual_ChangeTerminalActOrDisactSSL(void);
int cfgManual_getTranGprsApnName(void);
int cfgManual_getTmsGprsApnName(void);
int cfgManual_getChangeTerminalGprsApnName(void);
int cfgManual_getTranTel(void);
int cfgManual_getTmsTel(void);
int cfgManual_getTranTelPrifix(void);
int cfgManual_getTmsTelPrifix(void);
int cfgManual_getCashPort(void);
int cfgManual_getTranGprsApn(void);
int cfgManual_getTmsGprsApn(void);
int cfgManual_getTranGprsSimPin(void);
int cfgManual_getTmsGprsSimPin(void);
int cfgManual_getChangeTerminalGprsSimPin(void);
int cfgManual_getChangeTerminalGprsApn(void);
int cfgManual_getTranNii(void);
int cfgManual_getTerminalId(void);

#ifdef __cplusplus
}
#endif
#endif
