/* Terminal-management download: the management link's record turned into
 * the platform client's communication settings, the client run, "TRLDA.DAT"
 * written after a successful download, the result shown, and a reboot. */
#ifndef POSVANE_TMS_DOWNLOAD_H
#define POSVANE_TMS_DOWNLOAD_H

#include "cfg_records.h"
#include "rendox.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TMS_DOWNLOAD_FILE "TRLDA.DAT"
#define TMS_DOWNLOAD_RECORD_SIZE 60

/* 0 after a successful download (the terminal then reboots) or when the
 * server has no task for it; -1 when the settings could not be prepared;
 * otherwise the client's error as a positive number. */
int tmsRemoteDownload(void);
int onlineSrvTMSConnect(void);
/* Fills `settings` (zeroed first) from the management record: 0, or the
 * GPRS login's error. Buffers it allocates are released by
 * tmsFreeCommConfigMemory, also after a failure. */
int tmsSetCommConfig(TmsCommConfig* settings);
void tmsFreeCommConfigMemory(TmsCommConfig* settings);
/* Completes the Wi-Fi key fields from the saved network by its security mode. */
void local_tms_init_wifi_key(TmsCommConfig* settings, const WifiPara* saved);

#ifdef __cplusplus
}
#endif
#endif
