/* Simulated platform: the wireless (GPRS) module (OsWl*). The module lock
 * (OsWlLock, OsWlUnLock) is in osal.h. Besides these calls the module
 * answers AT commands on its multiplexer channel "/dev/mux1" (a
 * pseudo-terminal under the sim root) from replies a test scripts. */
#ifndef POSVANE_OSAL_WL_H
#define POSVANE_OSAL_WL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WL_ERR_NO_SIM (-3309)     /* no SIM in the selected slot */
#define WL_ERR_PIN (-3509)        /* SIM PIN refused */
#define WL_ERR_NOT_INIT (-3504)   /* module not started */
#define WL_ERR_LINK_DOWN (-3505)  /* PPP link not up */
#define WL_ERR_LOGIN (-3506)      /* PPP login refused */
#define WL_ERR_POWER (-3507)      /* module switched off */

int OsWlInit(const char* SimPin);
/* Signal level 0-5, or a negative code. */
int OsWlGetSignal(void);
int OsWlLogin(const char* Apn, const char* User, const char* Password, int Auth, int TimeoutMs,
              int KeepAliveMs, int Reserved);
int OsWlLogout(void);
/* 0 while the PPP link is up. */
int OsWlCheck(void);
int OsWlSwitchPower(int On);
int OsWlSelSim(int SimNo);

#ifdef __cplusplus
}

#include <map>
#include <string>
#include <vector>

namespace simctl::wl {
void set_sim_pin(const std::string& pin);  // "" accepts any
void set_signal(int level);
void set_sim_present(bool present);
struct Login {
  std::string apn, user;
  int auth = 0, timeout_ms = 0, keepalive_ms = 0;
};
Login last_login();
/* AT module on "/dev/mux1": each command (as written, line end included)
 * is answered with its reply chunks, each written separately after the
 * reader has taken the one before. Unknown commands get "\r\nERROR\r\n". */
bool start_at_module(const std::map<std::string, std::vector<std::string>>& replies);
void stop_at_module();
std::vector<std::string> at_commands();
void reset();
/* The module lock for the calling thread when it is (or becomes) free within
 * `ms` of real time; false when another thread holds it all that time. The
 * thread gives it back with OsWlUnLock. */
bool try_lock_for(int ms);
}  // namespace simctl::wl
#endif
#endif
