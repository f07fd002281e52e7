/* Legacy calls of the GPRS radio module, and readers of its identity,
 * signal, registration, operator and cells by AT commands on "/dev/mux1". */
#ifndef POSVANE_MID_WIRELESS_H
#define POSVANE_MID_WIRELESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  char mcc[4];
  char mnc[4];
  char lac[6];
  char cell_id[6];
  char bsic[6];
  char arfcn[6];
  char rxlev[6];
  uint8_t reserved[32];
} WlCellInfo;

typedef struct {
  char imsi[21];
  char iccid[26];
  char oper_name[32];
  char model[64];
  char manufacturer[64];
  char revision[64];
  uint8_t csq;
  uint8_t reserved[256];
  int32_t reg_status;
  WlCellInfo cell[7];
} WlModuleInfo;

/* Capacity of an AT reply buffer handed to WlSendCmd. */
#define WL_AT_REPLY_SIZE 2048

int WlRet(const char* name, int code);
int WlInit(const char* sim_pin);
int WlGetSignal(uint8_t* level);
int WlPppLogin(const char* apn, const char* user, const char* password, int auth, int timeout_ms,
               int keepalive_s);
int WlPppLogout(void);
int WlPppCheck(void);
int WlOpenPort(void);
int WlClosePort(void);
int WlSwitchPower(uint8_t on);
int WlSelSim(uint8_t sim_no);
int WlAutoStart(const char* sim_pin, const char* apn, const char* user, const char* password, int auth,
                int timeout_ms, int keepalive);
int WlAutoCheck(void);
int WlPppLoginEx(const char* a, const char* b, const char* c, int d);

/* `reply` holds WL_AT_REPLY_SIZE bytes. */
int WlSendCmd(const char* cmd, char* reply, uint16_t per_read, uint16_t extra_reads);
int get_wireless_module_type(char* out);
int get_imsi_value(int kind, char* imsi);
int get_ccid_value(int kind, char* iccid);
int get_module_info(int kind, WlModuleInfo* info);
int get_wirrless_csq(int kind, uint8_t* csq);
int get_wireless_net_status(int kind, int32_t* status);
int check_wireless_register(int kind, int32_t* status);
int get_isp_name(int kind, WlModuleInfo* info);
int get_cell_info_G610(WlModuleInfo* info);
int get_cell_info_MG323(WlModuleInfo* info);
int get_cell_info_MU509(WlModuleInfo* info);
int get_wireless_cell_info(int kind, WlModuleInfo* info);
int WlGetInfo(WlModuleInfo* info);

/* Reply parsers (the text the module sent). */
int get_cimi_info_from_str(const char* reply, char* imsi);
/* Text after `prefix` up to CRLF, at most `max_len` characters, into a
 * field of `cap` bytes (terminated when it fits). */
int get_useful_info_from_str(const char* reply, const char* prefix, char* out, int max_len, int cap);

#ifdef __cplusplus
}

namespace mid {
int wl_module_kind(const char* radio);
int wl_parse_csq(const char* reply, uint8_t* csq);
int wl_parse_cgreg(const char* reply, int32_t* status);
int wl_parse_cops(const char* reply, char* name);
int wl_parse_ati(const char* reply, WlModuleInfo* info);
int wl_parse_mcell(const char* reply, WlModuleInfo* info);
int wl_parse_smond(const char* reply, WlModuleInfo* info);
int wl_parse_cced(const char* reply, WlModuleInfo* info);
}  // namespace mid
#endif
#endif
